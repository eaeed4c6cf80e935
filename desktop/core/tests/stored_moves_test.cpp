// What the store holds when files change kind or name between scans, through the real
// dispatcher on the demo agent homes: a history file replaced by a link or a folder, a Codex
// session archived, a Codex log rotated, and a Claude Code home reached through a link, then a
// folder chosen inside it by its real path, then the home given by its real path. After each
// sequence the store holds what a fresh data folder holds after one scan of the same files,
// every file under one name, and every secret keeps the first sighting it had before.

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "core/app/dispatcher.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The date the test gives every stored row after the first scan of a sequence.
constexpr std::string_view kPast = "2020-01-01T00:00:00Z";

struct Row {
  std::string path, first_seen;
};
using Rows = std::map<std::string, Row>;  // by id

class StoredMovesTest : public test::AppTest {
 protected:
  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end.
  void scan(const Json& options) { test::scan_and_wait(dispatcher_, port_, options); }

  void sql(const std::string& statement) { test::run_sql(data() / "qvn.db", statement); }

  Rows stored() {
    Rows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db, "SELECT id, path, first_seen FROM findings", -1, &stmt, nullptr),
        SQLITE_OK);
    auto text = [&](int column) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) rows[text(0)] = Row{text(1), text(2)};
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // What the front end is shown: each finding's id with its agent, area and file.
  std::map<std::string, std::string> shown() {
    std::map<std::string, std::string> out;
    const Json snap = call_json("snapshot");
    for (const Json& f : snap["findings"]) {
      out[f["id"]] = f["agent"].get<std::string>() + " " + f["area"].get<std::string>() + " " +
                     f["location"]["path"].get<std::string>();
    }
    return out;
  }

  // Both demo homes as written, and the test's Codex log holding a credential.
  void write_homes() {
    fs::remove_all(claude());
    fs::remove_all(codex());
    ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
    dir_.write(codex() / "log/codex-tui.log",
               "2026-11-21T10:00:00Z INFO starting\n"
               "2026-11-21T10:00:01Z DEBUG request header Authorization: token " +
                   test::fake_token("ghp_", 36, 41) + "\n");
  }

  // The one Codex session rollout that is not archived.
  fs::path codex_session() const {
    for (const auto& entry : fs::recursive_directory_iterator(codex() / "sessions")) {
      if (entry.is_regular_file()) return entry.path();
    }
    ADD_FAILURE() << "no Codex session";
    return {};
  }

  // The Claude Code project folder with the most files.
  fs::path largest_project() const {
    fs::path best;
    std::size_t most = 0;
    for (const auto& project : fs::directory_iterator(claude() / "projects")) {
      std::size_t n = 0;
      for (const auto& entry : fs::recursive_directory_iterator(project.path())) {
        n += entry.is_regular_file() ? 1 : 0;
      }
      if (n > most) {
        most = n;
        best = project.path();
      }
    }
    return best;
  }

  std::optional<test::ScopedEnv> claude_home_;  // CLAUDE_CONFIG_DIR as a sequence sets it
  Dispatcher dispatcher_{state_, 2};
};

// No two stored names of `rows` reach the same file.
void expect_one_name_per_file(const Rows& rows) {
  std::map<fs::path, std::set<std::string>> names;
  for (const auto& [id, row] : rows) names[fs::weakly_canonical(row.path)].insert(row.path);
  for (const auto& [file, stored] : names) {
    EXPECT_EQ(stored.size(), 1u) << file << " is stored under " << stored.size() << " names";
  }
}

TEST_F(StoredMovesTest, SequencesEndAsAFreshScanOfTheSameFiles) {
  write_homes();
  const fs::path project = largest_project();
  const fs::path link = dir_ / "claude-link";
  auto claude_through_link = [&] {
    claude_home_.reset();
    fs::remove(link);
    fs::create_directory_symlink(claude(), link);
    claude_home_.emplace("CLAUDE_CONFIG_DIR", link.string());
  };
  auto claude_by_real_path = [&] { claude_home_.reset(); };
  auto replace_history = [&](const std::function<void(const fs::path&)>& by) {
    const fs::path history = claude() / "history.jsonl";
    ASSERT_TRUE(fs::remove(history));
    by(history);
  };

  struct Step {
    std::function<void()> before;  // run before the scan, when set
    Json options;
    bool settled;  // the store should now hold what a fresh scan of the files holds
  };
  struct Case {
    const char* name;
    std::function<void()> setup;   // the configuration of the first scan
    std::function<void()> change;  // what happens to the files after it
    std::vector<Step> steps;
    std::function<void()> final_setup;  // the configuration of the fresh scan
  };
  const Json quick = {{"mode", "quick"}};
  const Json full = {{"mode", "full"}};
  const std::vector<Step> quick_then_full = {{{}, quick, true}, {{}, full, true}};
  const std::vector<Case> cases = {
      {"history replaced by a link to /dev/null", claude_by_real_path,
       [&] { replace_history([](const fs::path& p) { fs::create_symlink("/dev/null", p); }); },
       quick_then_full, claude_by_real_path},
      {"history replaced by a dangling link", claude_by_real_path,
       [&] {
         replace_history([&](const fs::path& p) { fs::create_symlink(dir_ / "nowhere", p); });
       },
       quick_then_full, claude_by_real_path},
      {"history replaced by a folder", claude_by_real_path,
       [&] { replace_history([](const fs::path& p) { fs::create_directory(p); }); },
       quick_then_full, claude_by_real_path},
      {"Codex session archived", claude_by_real_path,
       [&] {
         const fs::path session = codex_session();
         fs::rename(session, codex() / "archived_sessions" / session.filename());
       },
       quick_then_full, claude_by_real_path},
      {"Codex log rotated", claude_by_real_path,
       [&] {
         fs::rename(codex() / "log/codex-tui.log", codex() / "log/codex-tui.log.1");
         dir_.write(codex() / "log/codex-tui.log", "2026-11-22T09:00:00Z INFO starting\n");
       },
       quick_then_full, claude_by_real_path},
      {"home through a link, a folder inside it, then the home by its real path",
       claude_through_link,
       {},
       {{{}, {{"mode", "full"}, {"customPaths", {project.string()}}}, false},
        {claude_by_real_path, full, true},
        {{}, quick, true}},
       claude_by_real_path},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What one scan of the files as they end up stores in a fresh data folder.
    ASSERT_EQ(call_json("purge_data"), Json());
    write_homes();
    c.setup();
    if (c.change) c.change();
    c.final_setup();
    scan(full);
    const Rows fresh = stored();
    const std::map<std::string, std::string> fresh_shown = shown();
    ASSERT_GT(fresh.size(), 20u);

    ASSERT_EQ(call_json("purge_data"), Json());
    write_homes();
    c.setup();
    scan(full);
    sql("UPDATE findings SET first_seen = '" + std::string(kPast) + "'");
    if (c.change) c.change();
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("scan " + std::to_string(++n));
      if (step.before) step.before();
      scan(step.options);
      const Rows rows = stored();
      expect_one_name_per_file(rows);
      // No secret is new: each keeps the first sighting it had, in every row.
      for (const auto& [id, row] : rows) EXPECT_EQ(row.first_seen, kPast) << row.path;
      const Json snap = call_json("snapshot");
      for (const auto& [fingerprint, range] : snap["seen"].items()) {
        EXPECT_EQ(range[0], kPast) << fingerprint;
      }
      if (!step.settled) continue;
      std::set<std::string> ids, fresh_ids;
      for (const auto& [id, row] : rows) ids.insert(id + " " + row.path);
      for (const auto& [id, row] : fresh) fresh_ids.insert(id + " " + row.path);
      EXPECT_EQ(ids, fresh_ids);
      EXPECT_EQ(shown(), fresh_shown);
    }
  }
}

}  // namespace
}  // namespace qvn::app
