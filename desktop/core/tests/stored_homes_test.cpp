// How the agent homes are named in the store, through the real dispatcher on the demo agent
// homes: a home reached through a link, a relative home used from two working folders, and a
// project folder that can be listed but not entered. Each store is compared with a fresh data
// folder given one plain scan of the same files: one file is one set of findings, under one name.

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/app/dispatcher.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The demo project that holds the Claude Code home's findings.
constexpr std::string_view kShopProject = "projects/C--Work-demo-shop";

// Changes the process's working folder until the end of the scope.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingFolder() {
    std::error_code ec;
    fs::current_path(old_, ec);
    if (ec) ADD_FAILURE() << "cannot return to " << old_;
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  fs::path old_;
};

// Gives a folder a mode until the end of the scope, then its mode before.
class ScopedMode {
 public:
  ScopedMode(const fs::path& folder, mode_t mode) : folder_(folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    old_ = st.st_mode & 07777;
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
  }
  ~ScopedMode() { ::chmod(folder_.c_str(), old_); }
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

 private:
  fs::path folder_;
  mode_t old_ = 0755;
};

// What a store shows of its findings: each finding as the file, rule and place it names (ids
// hold the data folder's own key), the summary's figures, the issues and the roots of a JSON
// report.
struct Shown {
  std::multiset<std::string> findings;  // "path|rule|line|column"
  std::set<std::string> paths;
  Json summary;
  Json issues;
  std::set<std::string> report_roots;
};

class StoredHomesTest : public test::AppTest {
 protected:
  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end.
  void scan(const Json& options) { test::scan_and_wait(dispatcher_, port_, options); }

  Shown shown() {
    Shown out;
    const Json snap = call_json("snapshot");
    for (const Json& f : snap["findings"]) {
      const Json& at = f["location"];
      out.findings.insert(at["path"].get<std::string>() + "|" + f["rule_id"].get<std::string>() +
                          "|" + at["line"].dump() + "|" + at["column"].dump());
      out.paths.insert(at["path"].get<std::string>());
    }
    out.summary = snap["summary"];
    out.issues = snap["issues"];
    const fs::path report = dir_ / "report.json";
    EXPECT_EQ(call_json("export_report", {{"format", "json"}, {"path", report.string()}}),
              Json(report.string()));
    const Json written = Json::parse(test::read_file(report));
    for (const Json& root : written["roots"]) out.report_roots.insert(root);
    fs::remove(report);
    return out;
  }

  // What a fresh data folder shows after one full scan of the homes the environment names now.
  Shown fresh(std::string_view name) {
    test::ScopedEnv data("QVN_HOME", (dir_ / name).string());
    scan({{"mode", "full"}});
    return shown();
  }

  Dispatcher dispatcher_{state_, 2};
};

// No stored file, and no root a report names, goes through `link`.
void expect_not_through(const Shown& shown, const fs::path& link) {
  const std::string prefix = link.string() + "/";
  for (const std::string& path : shown.paths) EXPECT_NE(path.rfind(prefix, 0), 0u) << path;
  for (const std::string& root : shown.report_roots) {
    EXPECT_NE((root + "/").rfind(prefix, 0), 0u) << root;
  }
}

// A home reached through a link, then a folder scan of one of its projects by the project's
// real path, then the home given by its real path: every file keeps one name, the real one,
// and the store ends as one plain scan of the real home leaves a fresh one.
TEST_F(StoredHomesTest, HomeThroughALinkStoresEachFileOnce) {
  ASSERT_TRUE(write_demo_homes(dir_ / "real").ok());
  const fs::path real = dir_ / "real" / kDemoClaudeHome;
  const fs::path link = dir_ / "claude-link";
  fs::create_directory_symlink(real, link);
  test::ScopedEnv codex("CODEX_HOME", (dir_ / "real" / kDemoCodexHome).string());

  Shown reference;
  {
    test::ScopedEnv claude("CLAUDE_CONFIG_DIR", real.string());
    reference = fresh("fresh");
  }
  ASSERT_GT(reference.findings.size(), 10u);
  expect_not_through(reference, link);

  {
    test::ScopedEnv claude("CLAUDE_CONFIG_DIR", link.string());
    const Json homes = call_json("discover");
    ASSERT_EQ(homes.size(), 2u);
    EXPECT_EQ(homes[0]["root"], real.string());
    EXPECT_EQ(homes[0]["root_origin"], "CLAUDE_CONFIG_DIR");
    EXPECT_EQ(homes[0]["status"], "supported");

    scan({{"mode", "full"}});
    const Shown first = shown();
    expect_not_through(first, link);
    EXPECT_EQ(first.findings, reference.findings);
    EXPECT_EQ(first.summary, reference.summary);

    scan({{"mode", "full"}, {"customPaths", {(real / kShopProject).string()}}});
    const Shown folder = shown();
    expect_not_through(folder, link);
    EXPECT_EQ(folder.paths, reference.paths);
  }

  test::ScopedEnv claude("CLAUDE_CONFIG_DIR", real.string());
  scan({{"mode", "full"}});
  const Shown last = shown();
  expect_not_through(last, link);
  EXPECT_EQ(last.findings, reference.findings);
  EXPECT_EQ(last.summary, reference.summary);
}

// Relative homes are made absolute when they are found: a scan stores absolute names, and a
// later Codex-only quick scan started from another working folder, with the same environment,
// leaves the Claude Code findings whose files are still on disk.
TEST_F(StoredHomesTest, RelativeHomeFromTwoWorkingFolders) {
  const fs::path work = dir_ / "work";
  ASSERT_TRUE(write_demo_homes(work).ok());
  const fs::path elsewhere = dir_.mkdir("elsewhere");

  Shown reference;
  {
    test::ScopedEnv claude("CLAUDE_CONFIG_DIR", (work / kDemoClaudeHome).string());
    test::ScopedEnv codex("CODEX_HOME", (work / kDemoCodexHome).string());
    reference = fresh("fresh");
  }
  ASSERT_GT(reference.findings.size(), 10u);

  test::ScopedEnv claude("CLAUDE_CONFIG_DIR", std::string(kDemoClaudeHome));
  test::ScopedEnv codex("CODEX_HOME", std::string(kDemoCodexHome));
  {
    ScopedWorkingFolder cwd(work);
    const Json homes = call_json("discover");
    ASSERT_EQ(homes.size(), 2u);
    EXPECT_EQ(homes[0]["root"], (work / kDemoClaudeHome).string());
    EXPECT_EQ(homes[1]["root"], (work / kDemoCodexHome).string());
    scan({{"mode", "full"}});
  }
  const Shown first = shown();
  EXPECT_EQ(first.findings, reference.findings);
  EXPECT_EQ(first.summary, reference.summary);
  EXPECT_EQ(first.report_roots, reference.report_roots);

  {
    ScopedWorkingFolder cwd(elsewhere);
    const Json homes = call_json("discover");
    ASSERT_EQ(homes.size(), 2u);
    EXPECT_EQ(homes[0]["root"], (elsewhere / kDemoClaudeHome).string());
    EXPECT_EQ(homes[0]["status"], "not_found");
    scan({{"mode", "quick"}, {"agents", {"codex"}}});
  }
  const Shown later = shown();
  EXPECT_EQ(later.findings, reference.findings);
  EXPECT_EQ(later.summary, reference.summary);
}

// A project folder that can be listed but not entered (mode 644) is reported as a folder that
// cannot be listed at all (mode 000) is, not passed over as if it were empty. The system lets
// the superuser enter any folder: the planner's own test covers this through its platform seam.
TEST_F(StoredHomesTest, FolderThatCannotBeEnteredIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder modes do not bind the superuser";
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  const fs::path project = claude() / kShopProject;
  const Json expected = {{{"path", project.string()},
                          {"kind", "unreadable"},
                          {"message", "cannot read directory entry"}}};

  const Shown whole = fresh("whole");
  ASSERT_TRUE(std::any_of(whole.paths.begin(), whole.paths.end(), [&](const std::string& path) {
    return path.rfind(project.string() + "/", 0) == 0;
  }));

  std::map<mode_t, Json> issues;
  for (const mode_t mode : {mode_t{0644}, mode_t{0}}) {
    SCOPED_TRACE(mode);
    ScopedMode refused(project, mode);
    const Shown first = fresh(mode == 0 ? "mode-000" : "mode-644");
    for (const std::string& path : first.paths) EXPECT_NE(path.rfind(project.string(), 0), 0u);
    issues[mode] = first.issues;
  }
  EXPECT_EQ(issues[0], expected);
  EXPECT_EQ(issues[0644], issues[0]);
}

}  // namespace
}  // namespace qvn::app
