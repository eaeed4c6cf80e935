// Folders chosen inside an agent home, through the real dispatcher on the demo agent homes: the
// files of such a folder keep the agent, area, origin and risk that a scan of the home gives
// them, and a folder outside every home stays custom. A store that holds such files under the
// custom labels takes the home's at the next quick scan.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/app/dispatcher.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Each finding, by its file, rule and place, as "agent|area|origin|risk score|risk factors".
using Labels = std::map<std::string, std::string>;

class CustomInHomeTest : public test::AppTest {
 protected:
  CustomInHomeTest() { EXPECT_TRUE(write_demo_homes(dir_.path()).ok()); }

  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end.
  void scan(const Json& options) { test::scan_and_wait(dispatcher_, port_, options); }

  static Labels labels_of(const Json& snap) {
    Labels out;
    for (const Json& f : snap["findings"]) {
      const Json& at = f["location"];
      std::string factors;
      for (const Json& factor : f["risk"]["factors"]) factors += factor["label"].get<std::string>();
      out[at["path"].get<std::string>() + "|" + f["rule_id"].get<std::string>() + "|" +
          at["line"].dump() + "|" + at["column"].dump()] =
          f["agent"].get<std::string>() + "|" + f["area"].get<std::string>() + "|" +
          f["origin"].get<std::string>() + "|" + f["risk"]["score"].dump() + "|" + factors;
    }
    return out;
  }

  Dispatcher dispatcher_{state_, 2};
};

// How many findings lie in `folder` (below it, or the file itself).
std::size_t count_in(const Labels& labels, const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& [key, label] : labels) {
    if (key.rfind(folder.string() + "/", 0) == 0 || key.rfind(folder.string() + "|", 0) == 0) ++n;
  }
  return n;
}

// A full scan of the homes, then a scan of only a folder inside a home (as the AI Sources page
// starts it: a mode and the custom paths) and of a folder outside every home: every finding of
// the homes keeps its agent, area, origin, risk score and risk factors, the counts by agent
// grow by the outside folder's custom findings alone, and no area of a home counts as read
// that was not.
TEST_F(CustomInHomeTest, FolderInsideAHomeKeepsTheHomesLabels) {
  const std::string token = test::fake_token("ghp_", 36, 7);
  dir_.write("work/notes.txt", "export GITHUB_TOKEN=" + token + "\n");
  const struct {
    const char* name;
    fs::path folder;
  } cases[] = {
      {"a Claude Code project", claude() / "projects/C--Work-demo-shop"},
      {"a Codex sessions subfolder", codex() / "sessions/2026/11"},
      {"the Claude Code home", claude()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv data("QVN_HOME", (dir_ / "data" / c.name).string());
    scan({{"mode", "full"}});
    const Json before = call_json("snapshot");
    const Labels homes = labels_of(before);
    ASSERT_GT(count_in(homes, c.folder), 0u);

    scan({{"mode", "full"}, {"customPaths", {c.folder.string(), (dir_ / "work").string()}}});
    const Json after = call_json("snapshot");
    Labels kept = labels_of(after);
    Labels outside;
    for (auto at = kept.begin(); at != kept.end();) {
      if (at->first.rfind((dir_ / "work").string() + "/", 0) == 0) {
        outside.insert(*at);
        at = kept.erase(at);
      } else {
        ++at;
      }
    }
    EXPECT_EQ(kept, homes);
    ASSERT_FALSE(outside.empty());
    for (const auto& [key, label] : outside) EXPECT_EQ(label.rfind("custom|custom|", 0), 0u) << key;

    Json by_agent = before["summary"]["by_agent"];
    by_agent["custom"] = outside.size();
    EXPECT_EQ(after["summary"]["by_agent"], by_agent);
    Json areas = before["scanned_areas"];
    areas.push_back("custom");
    EXPECT_EQ(after["scanned_areas"], areas);
  }
}

// A store that holds the files of a project folder under the custom agent and area (as a folder
// scan of an older version left them), then a quick scan of the
// homes or of the folder: the files are read again although their size and time did not change,
// and their findings end as a full scan of the homes leaves them.
TEST_F(CustomInHomeTest, QuickScanRelabelsFilesStoredAsCustom) {
  const fs::path project = claude() / "projects/C--Work-demo-shop";
  const struct {
    const char* name;
    Json quick;
  } cases[] = {
      {"a quick scan of the homes", {{"mode", "quick"}}},
      {"a quick scan of the folder", {{"mode", "quick"}, {"customPaths", {project.string()}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / "data" / c.name;
    test::ScopedEnv data("QVN_HOME", folder.string());
    scan({{"mode", "full"}});
    const Labels homes = labels_of(call_json("snapshot"));
    ASSERT_GT(count_in(homes, project), 0u);

    const std::string in_project = " WHERE path LIKE '" + project.string() + "/%'";
    test::run_sql(folder / "qvn.db",
                  "UPDATE files SET agent = 'custom', area = 'custom'" + in_project);
    test::run_sql(folder / "qvn.db",
                  "UPDATE findings SET data = json_set(data, '$.agent', 'custom', '$.area', "
                  "'custom')" +
                      in_project);
    const Labels stored = labels_of(call_json("snapshot"));
    for (const auto& [key, label] : stored) {
      if (key.rfind(project.string() + "/", 0) == 0) {
        EXPECT_EQ(label.rfind("custom|custom|", 0), 0u) << key;
      }
    }

    scan(c.quick);
    EXPECT_EQ(labels_of(call_json("snapshot")), homes);
  }
}

}  // namespace
}  // namespace qvn::app
