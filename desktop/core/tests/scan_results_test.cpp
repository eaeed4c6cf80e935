// What a finished scan leaves for the pages, through the real dispatcher: a chosen folder that
// was not scanned is named with its reason in the run's issues, and an exported report shows
// the figures of the run that was saved.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app/dispatcher.hpp"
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

  Dispatcher dispatcher_{state_, 2};
};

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
  const struct {
    const char* name;
    Json options;
    std::vector<std::string> roots;
  } cases[] = {
      {"homes", {{"mode", "full"}}, {claude().string()}},
      {"custom folder",
       {{"mode", "full"}, {"customPaths", {(dir_ / "work").string()}}},
       {(dir_ / "work").string()}},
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
    if (c.options.contains("customPaths")) {
      EXPECT_EQ(areas, std::vector<std::string>{"custom"});
    } else {
      EXPECT_NE(std::find(areas.begin(), areas.end(), "claude.projects"), areas.end());
    }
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

}  // namespace
}  // namespace qvn::app
