// Commands that meet a running scan, through the real dispatcher on the demo agent homes.
// Deleting all data is refused while a scan runs, whoever started it, so a deletion that was
// answered ok stays done and a refused one leaves the store as the scan leaves it. A scan that
// start_scan accepted runs to its end: a demo switch asked right after it is refused instead,
// and a cancel asked right after it stops it.

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>

#include "core/app/dispatcher.hpp"
#include "core/jobs/scan_job.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::string_view kKeyFile = "fingerprint.qvn-key";

// What a store holds, without the dates and run ids that differ from one scan to the next.
struct Tables {
  std::set<std::string> findings;  // "id path fingerprint rule"
  std::set<std::string> files;     // "path agent area size mtime"
  int runs = 0;
  int statuses = 0;
  int exceptions = 0;

  friend bool operator==(const Tables&, const Tables&) = default;
};

std::ostream& operator<<(std::ostream& out, const Tables& t) {
  return out << t.findings.size() << " findings, " << t.files.size() << " file rows, " << t.runs
             << " runs, " << t.statuses << " statuses, " << t.exceptions << " exceptions";
}

Tables read_tables(const fs::path& db_path) {
  Tables t;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& each) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) each(stmt);
    sqlite3_finalize(stmt);
  };
  auto joined = [](sqlite3_stmt* stmt) {
    std::string line;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      line += (i > 0 ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    return line;
  };
  rows("SELECT id, path, fingerprint, rule_id FROM findings",
       [&](sqlite3_stmt* s) { t.findings.insert(joined(s)); });
  rows("SELECT path, agent, area, size, mtime FROM files",
       [&](sqlite3_stmt* s) { t.files.insert(joined(s)); });
  auto count = [&](const char* sql, int& into) {
    rows(sql, [&](sqlite3_stmt* s) { into = sqlite3_column_int(s, 0); });
  };
  count("SELECT count(*) FROM scan_runs", t.runs);
  count("SELECT count(*) FROM statuses", t.statuses);
  count("SELECT count(*) FROM exceptions", t.exceptions);
  sqlite3_close(db);
  return t;
}

// Holds the scan threads that start_scan starts until the test lets them go.
test::Gate* g_scan_threads = nullptr;

Result<Ok> start_held_thread(std::string_view name, std::function<void()> body) {
  return start_detached_thread(name, [body = std::move(body)] {
    if (g_scan_threads->wait()) body();
  });
}

class ScanConflictsTest : public test::AppTest {
 protected:
  void SetUp() override { ASSERT_TRUE(write_demo_homes(dir_.path()).ok()); }

  Reply call(std::string_view name, const Json& args = Json::object()) {
    std::optional<Reply> reply = test::dispatch_and_wait(dispatcher_, name, args.dump());
    return reply ? *reply : Reply{false, "no reply"};
  }

  std::size_t ended() const {
    return port_.events_named("scan://finished").size() + port_.events_named("scan://error").size();
  }

  // Starts a scan as the front end does and waits for its end.
  void scan(std::string_view mode) {
    const std::size_t before = ended();
    ASSERT_EQ(call("start_scan", {{"options", {{"mode", mode}}}}).body, "null");
    ASSERT_TRUE(port_.wait_for_any({"scan://finished", "scan://error"}, before + 1));
    ASSERT_TRUE(port_.events_named("scan://error").empty())
        << port_.events_named("scan://error")[0];
  }

  Tables stored() const { return read_tables(data() / "qvn.db"); }

  // One stored finding's fingerprint.
  std::string any_fingerprint() {
    const Json snap = Json::parse(call("snapshot").body);
    return snap["findings"].empty() ? std::string()
                                    : snap["findings"][0]["fingerprint"].get<std::string>();
  }

  // The store of a data folder of its own, with this one's fingerprint key, after one plain
  // scan of the same homes in `mode`.
  Tables plain_scan(std::string_view mode) {
    const fs::path fresh = dir_ / ("fresh-" + std::to_string(++fresh_folders_));
    fs::create_directories(fresh);
    fs::copy_file(data() / kKeyFile, fresh / kKeyFile);
    test::ScopedEnv home("QVN_HOME", fresh.string());
    test::RecordingPort port;
    AppState state;
    state.port = &port;
    {
      Dispatcher dispatcher(state, 1);
      const std::optional<Reply> started = test::dispatch_and_wait(
          dispatcher, "start_scan", Json{{"options", {{"mode", mode}}}}.dump());
      EXPECT_TRUE(started && started->ok);
      EXPECT_TRUE(port.wait_for("scan://finished", 1));
    }
    EXPECT_TRUE(test::wait_until([&] { return !state.scan_running->load(); }));
    return read_tables(fresh / "qvn.db");
  }

  Dispatcher dispatcher_{state_, 2};
  int fresh_folders_ = 0;
};

// Every starter of a scan: the front end's start_scan in full and quick mode, the tray's Quick
// Scan and the folder monitor. Each scan is held at its first progress report while all data is
// to be deleted; the store before it holds one earlier scan and a status.
TEST_F(ScanConflictsTest, DeleteAllDataIsRefusedWhileAnyScanRunsAndHoldsOnceAnswered) {
  struct Case {
    const char* name;
    const char* mode;  // the mode the scan runs in
    std::function<void()> start;
    bool monitor = false;  // the monitor announces its scan after the scan's end
  };
  const std::vector<Case> cases = {
      {"full scan", "full",
       [&] {
         EXPECT_EQ(call("start_scan", {{"options", {{"mode", "full"}}}}).body, "null");
       }},
      {"quick scan", "quick",
       [&] {
         EXPECT_EQ(call("start_scan", {{"options", {{"mode", "quick"}}}}).body, "null");
       }},
      {"tray quick scan", "quick", [&] { EXPECT_TRUE(start_quick_scan(state_)); }},
      {"folder monitor scan", "quick",
       [&] {
         ASSERT_TRUE(call("monitor_start", {{"debounceMs", 500}}).ok);
         dir_.write("claude/projects/-work-kestrel/late.jsonl",
                    test::user_record("/work/kestrel", "mail els.dekker@kestrel-voorbeeld.nl"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port_.on_emit = nullptr;
    ASSERT_TRUE(call("purge_data").ok);
    scan("full");
    const Tables first = stored();
    ASSERT_GT(first.findings.size(), 20u) << first;
    ASSERT_GT(first.files.size(), 5u) << first;
    ASSERT_EQ(call("set_status",
                   {{"fingerprints", {any_fingerprint()}}, {"status", "confirmed"}, {"note", ""}})
                  .body,
              "1");

    test::Gate at_progress, release;
    port_.on_emit = [&](std::string_view name) {
      if (name == "scan://progress" && !at_progress.is_open()) {
        at_progress.open();
        release.wait();
      }
    };
    const std::size_t before = ended();
    c.start();
    ASSERT_TRUE(at_progress.wait());

    const Reply refused = call("purge_data");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "a scan is running");
    release.open();
    ASSERT_TRUE(port_.wait_for_any({"scan://finished", "scan://error"}, before + 1));
    EXPECT_TRUE(port_.events_named("scan://error").empty());
    if (c.monitor) {
      EXPECT_TRUE(port_.wait_for("monitor://scan", 1));
    }
    EXPECT_TRUE(test::wait_until([&] { return !state_.scan_running->load(); }));
    ASSERT_TRUE(call("monitor_stop").ok);

    // The refused deletion left the earlier run and the status; the findings and file rows are
    // those one plain scan of the same files gives a data folder of its own.
    Tables expected = plain_scan(c.mode);
    expected.runs = 2;
    expected.statuses = 1;
    EXPECT_EQ(stored(), expected);

    // With no scan running the deletion is done and stays done.
    EXPECT_EQ(call("purge_data").body, "null");
    EXPECT_EQ(stored(), Tables{});
    fs::remove(dir_ / "claude/projects/-work-kestrel/late.jsonl");
  }
}

// start_scan's reply takes the scan's place: a demo switch right after it is refused (the scan
// then runs in the mode it was asked in) and a cancel right after it stops it. The scan thread is
// held until both were answered.
TEST_F(ScanConflictsTest, AScanAcceptedByStartScanRunsAndCommandsAfterItMeetIt) {
  test::Gate threads;
  g_scan_threads = &threads;
  state_.start_thread = start_held_thread;

  ASSERT_EQ(call("start_scan", {{"options", {{"mode", "full"}}}}).body, "null");
  EXPECT_EQ(call("scan_running").body, "true");
  const Reply demo = call("set_demo", {{"enabled", true}});
  EXPECT_FALSE(demo.ok);
  EXPECT_EQ(demo.body, "a scan is running");
  EXPECT_EQ(call("start_scan", {{"options", {{"mode", "quick"}}}}).body,
            "a scan is already running");
  threads.open();
  ASSERT_TRUE(port_.wait_for_any({"scan://finished", "scan://error"}, 1));
  EXPECT_EQ(port_.events_named("scan://error"), std::vector<std::string>{});
  ASSERT_TRUE(test::wait_until([&] { return !state_.scan_running->load(); }));
  EXPECT_EQ(Json::parse(call("app_info").body)["demo"], false);
  EXPECT_EQ(stored(), plain_scan("full"));

  // Now the switch is free; a cancel sent right after start_scan's reply reaches its scan.
  test::Gate second;
  g_scan_threads = &second;
  EXPECT_EQ(call("set_demo", {{"enabled", false}}).body, "false");
  ASSERT_EQ(call("start_scan", {{"options", {{"mode", "full"}}}}).body, "null");
  EXPECT_EQ(call("cancel_scan").body, "null");
  second.open();
  ASSERT_TRUE(port_.wait_for_any({"scan://finished", "scan://error"}, 2));
  ASSERT_EQ(port_.events_named("scan://finished").size(), 2u);
  EXPECT_EQ(Json::parse(port_.events_named("scan://finished").back())["cancelled"], true);
  EXPECT_TRUE(test::wait_until([&] { return !state_.scan_running->load(); }));
  g_scan_threads = nullptr;
}

}  // namespace
}  // namespace qvn::app
