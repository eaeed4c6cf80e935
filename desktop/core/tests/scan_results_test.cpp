// What a finished scan leaves for the pages, through the real dispatcher: a chosen folder that
// was not scanned is named with its reason in the run's issues, and an exported report names
// where every finding it lists was gathered and states the figures of the run that was saved,
// as measured, and no figure that was not.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/dispatcher.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class ScanResultsTest : public test::AppTest {
 protected:
  Json call(std::string_view name, const Json& args) {
    std::optional<Reply> reply = test::dispatch_and_wait(dispatcher_, name, args.dump());
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->body : "no reply");
    return reply && reply->ok ? Json::parse(reply->body) : Json();
  }

  // Starts a scan of `options` and waits for it to finish; its "scan://finished" payload.
  Json scan(const Json& options) {
    const std::size_t before = port_.events_named("scan://finished").size();
    call("start_scan", {{"options", options}});
    EXPECT_TRUE(port_.wait_for("scan://finished", before + 1));
    const auto finished = port_.events_named("scan://finished");
    return finished.size() > before ? Json::parse(finished.back()) : Json();
  }

  // The report exported in `format`, as text.
  std::string exported(const char* format) {
    const fs::path path = dir_ / (std::string("report.") + format);
    call("export_report", {{"format", format}, {"path", path.string()}});
    return test::read_file(path);
  }

  // The realistic agent homes of demo mode, in the homes the scans look at.
  void write_demo_homes() {
    ASSERT_TRUE(write_demo_claude_tree(claude()).ok());
    ASSERT_TRUE(write_demo_codex_sessions(codex()).ok());
    ASSERT_TRUE(write_demo_archived_rollouts(codex()).ok());
  }

  Dispatcher dispatcher_{state_, 2};
};

// Whether `path` is `root` or lies below it.
bool under(std::string_view path, std::string_view root) {
  return path == root || (path.starts_with(root) && path.size() > root.size() &&
                          (root.ends_with('/') || path[root.size()] == '/'));
}

// The agent an area key belongs to, in the findings' names.
std::string agent_of_area(std::string_view area) {
  if (area.starts_with("claude.")) return "claude_code";
  if (area.starts_with("codex.")) return "codex";
  return std::string(area);  // custom
}

// Checks that the roots and areas of a JSON report cover every finding it lists: each finding's
// file lies below a named root, and an area of its agent is named. The HTML page names the same
// roots.
void expect_scope_covers_findings(const Json& report, const std::string& html) {
  const std::vector<std::string> roots = report["roots"];
  std::set<std::string> area_agents;
  for (const Json& area : report["areas"]) {
    area_agents.insert(agent_of_area(area.get<std::string>()));
  }
  ASSERT_FALSE(report["findings"].empty());
  for (const Json& f : report["findings"]) {
    const std::string path = f["location"]["path"];
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                            [&](const std::string& root) { return under(path, root); }))
        << path << " lies below none of " << report["roots"].dump();
    EXPECT_TRUE(area_agents.contains(f["agent"])) << path << ": no area of " << f["agent"];
  }
  std::string sources = "<td>Sources</td><td class=\"mono loc\">";
  for (std::size_t i = 0; i < roots.size(); ++i) sources += (i ? "<br>" : "") + roots[i];
  EXPECT_NE(html.find(sources + "</td>"), std::string::npos) << sources;
}

TEST_F(ScanResultsTest, AFolderInAnotherUsersProfileIsNamedWithWhatToChooseInstead) {
  const fs::path own = dir_.mkdir("home/alice");
  test::ScopedEnv home("HOME", own.string());
  const fs::path chosen = dir_ / "home/bob/.claude/projects";
  dir_.write("home/bob/.claude/projects/p/s.jsonl",
             test::user_record("/w", "key " + test::fake_token("ghp_", 36, 4)));

  const Json finished = scan({{"mode", "full"}, {"customPaths", {chosen.string()}}});
  EXPECT_EQ(finished["filesScanned"], 0);
  EXPECT_EQ(finished["issues"], 1);

  // The run's issues, as the snapshot gives them to the pages and Diagnostics lists them: the
  // chosen path as it was sent, why it was passed over, and what the user can choose instead
  // (never an option of a command line, which the application has none of).
  const std::string expected =
      chosen.string() +
      " is (or contains) another user's profile and was not scanned; choose a folder inside "
      "your own profile (" +
      own.string() + ") or outside " + (dir_ / "home").string() + " instead";
  for (const char* command : {"snapshot", "diagnostics"}) {
    const Json issues = call(command, Json::object())["issues"];
    ASSERT_EQ(issues.size(), 1u) << command << ": " << issues.dump();
    EXPECT_EQ(issues[0]["path"], chosen.string()) << command;
    EXPECT_EQ(issues[0]["kind"], "skipped") << command;
    EXPECT_EQ(issues[0]["message"], expected) << command;
  }
}

TEST_F(ScanResultsTest, AnExportedReportShowsTheScopeOfTheSavedRun) {
  test::write_two_projects(dir_);
  dir_.write("work/notes.txt", "nothing secret\n");
  // The second scan reads the chosen folder alone: the findings of the first stay listed, and
  // so does the home where they were found.
  const struct {
    const char* name;
    Json options;
    std::vector<std::string> roots;
  } cases[] = {
      {"homes", {{"mode", "full"}}, {claude().string()}},
      {"custom folder",
       {{"mode", "full"}, {"customPaths", {(dir_ / "work").string()}}},
       {(dir_ / "work").string(), claude().string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json finished = scan(c.options);
    ASSERT_GT(finished["bytesScanned"].get<std::uint64_t>(), 0u);
    const Json last_run = call("snapshot", Json::object())["last_run"];
    ASSERT_TRUE(last_run.is_object());

    const fs::path json_path = dir_ / "report.json";
    call("export_report", {{"format", "json"}, {"path", json_path.string()}});
    const Json report = Json::parse(test::read_file(json_path));
    EXPECT_EQ(report["roots"], Json(c.roots));
    const std::vector<std::string> areas = report["areas"];
    ASSERT_FALSE(areas.empty());
    EXPECT_TRUE(std::is_sorted(areas.begin(), areas.end()));
    EXPECT_NE(std::find(areas.begin(), areas.end(), "claude.projects"), areas.end());
    EXPECT_EQ(std::find(areas.begin(), areas.end(), "custom") != areas.end(),
              c.options.contains("customPaths"));
    EXPECT_EQ(report["bytes_scanned"], last_run["bytes"]);

    const fs::path html_path = dir_ / "report.html";
    call("export_report", {{"format", "html"}, {"path", html_path.string()}});
    const std::string html = test::read_file(html_path);
    std::string area_cell = "<td>Areas</td><td>";
    for (std::size_t i = 0; i < areas.size(); ++i) area_cell += (i ? ", " : "") + areas[i];
    EXPECT_NE(html.find(area_cell + "</td>"), std::string::npos) << area_cell;
    // The store keeps no count of records: none is claimed, least of all 0.
    EXPECT_EQ(html.find(" records</td>"), std::string::npos);
  }
}

TEST_F(ScanResultsTest, AReportAfterNarrowerScansNamesWhereEveryFindingWasGathered) {
  write_demo_homes();
  ASSERT_EQ(scan({{"mode", "full"}})["cancelled"], false);
  const Json full = Json::parse(exported("json"));
  expect_scope_covers_findings(full, exported("html"));
  const std::vector<std::string> both = {claude().string(), codex().string()};
  EXPECT_EQ(full["roots"], Json(both));
  const std::size_t listed = full["findings"].size();

  // A quick scan that finds nothing changed reads nothing, and says so.
  const Json quick = scan({{"mode", "quick"}});
  ASSERT_EQ(quick["filesScanned"], 0);
  const std::uint64_t unchanged = quick["filesUnchanged"];
  ASSERT_GT(unchanged, 0u);
  Json report = Json::parse(exported("json"));
  EXPECT_EQ(report["files_scanned"], 0);
  EXPECT_EQ(report["files_unchanged"], unchanged);
  EXPECT_EQ(report["files_planned"], unchanged);
  EXPECT_EQ(report["bytes_scanned"], 0);
  std::string html = exported("html");
  const std::string files_cell = "<td>Files scanned</td><td>0 of " + std::to_string(unchanged) +
                                 " planned (" + std::to_string(unchanged) + " unchanged)</td>";
  EXPECT_NE(html.find(files_cell), std::string::npos) << files_cell;
  EXPECT_NE(html.find("</b>. 0 files scanned in "), std::string::npos);
  EXPECT_NE(html.find("<td>Data scanned</td><td>0.0 MB</td>"), std::string::npos);

  // A scan of Codex alone: the Claude Code findings stay listed, and their home named.
  ASSERT_EQ(scan({{"mode", "quick"}, {"agents", {"codex"}}})["cancelled"], false);
  report = Json::parse(exported("json"));
  EXPECT_EQ(report["findings"].size(), listed);
  EXPECT_EQ(report["roots"], Json({codex().string(), claude().string()}));
  EXPECT_EQ(report["areas"], full["areas"]);
  expect_scope_covers_findings(report, exported("html"));
}

TEST_F(ScanResultsTest, AReportOfACancelledScanStatesWhatTheScanRead) {
  write_demo_homes();
  ASSERT_EQ(scan({{"mode", "full"}})["cancelled"], false);
  // A large transcript, cancelled while the scan reads it (or, on a fast machine, at the end).
  std::string big;
  for (std::uint64_t i = 0; big.size() < (std::size_t{24} << 20); ++i) {
    big += test::user_record("/work/big", "note " + test::fake_token("", 200, i));
  }
  dir_.write("claude/projects/-work-big/big.jsonl", big);
  std::atomic<int> progress{0};
  port_.on_emit = [&](std::string_view name) {
    if (name == "scan://progress" && ++progress == 2) state_.cancel_requested->store(true);
  };
  const Json finished = scan({{"mode", "full"}, {"threads", 1}});
  port_.on_emit = nullptr;
  ASSERT_EQ(finished["cancelled"], true);

  const Json report = Json::parse(exported("json"));
  EXPECT_EQ(report["cancelled"], true);
  EXPECT_EQ(report["files_scanned"], finished["filesScanned"]);
  EXPECT_EQ(report["files_unchanged"], finished["filesUnchanged"]);
  EXPECT_EQ(report["bytes_scanned"], finished["bytesScanned"]);
  EXPECT_EQ(report["duration_ms"], finished["durationMs"]);
  // Neither the plan of a cancelled run nor the records are kept: not stated as counted.
  EXPECT_EQ(report["files_planned"], 0);
  EXPECT_EQ(report["records"], 0);
  // The findings of the full scan before it stay listed, below the homes named.
  const std::string html = exported("html");
  expect_scope_covers_findings(report, html);

  const std::string files_cell = "<td>Files scanned</td><td>" + finished["filesScanned"].dump() +
                                 " (" + finished["filesUnchanged"].dump() +
                                 " unchanged), scan cancelled</td>";
  EXPECT_NE(html.find(files_cell), std::string::npos) << files_cell;
  EXPECT_EQ(html.find(" records</td>"), std::string::npos);
}

}  // namespace
}  // namespace qvn::app
