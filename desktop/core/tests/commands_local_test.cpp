// Demo switch, rule editing, settings, purge, diagnostics and the monitor commands, driven
// through the real dispatcher.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include "core/app/dispatcher.hpp"
#include "core/commands/routines.hpp"
#include "core/platform/system.hpp"
#include "qvn/rules.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using test::builtin_rule_count;
using test::read_file;

// Exact reply of monitor_stop and monitor_status while no monitor exists. stop_monitor expects it
// from every stop, whether or not a monitor ran, so monitor_stop replies with the state after
// stopping.
const std::string kNoMonitor =
    R"({"running":false,"watched":[],"events":0,"scans":0,"lastScan":null,"lastError":null})";

// Smallest rule file the tests need: one [[rule]] table with the given id, a fixed name, category
// and severity, and a regex. It serves as custom file content and to make two files clash on one
// id.
std::string rule_text(std::string_view id) {
  return "[[rule]]\nid = \"" + std::string(id) +
         "\"\nname = \"Rule\"\ncategory = \"test\"\nseverity = \"low\"\nregex = '''ab+c'''\n";
}

class CommandsLocalTest : public test::AppTest {
 protected:
  // Stops any monitor and waits for its thread, because that thread uses state_, which the base
  // fixture destroys after this body runs.
  ~CommandsLocalTest() override { stop_monitor(); }

  Reply call(std::string_view name, std::string args) {
    return test::dispatch_and_wait(dispatcher_, name, std::move(args))
        .value_or(Reply{false, "Command " + std::string(name) + " not found"});
  }

  // On a failed reply it records a test failure and returns a null Json, so the test goes on.
  // ordered_json keeps the reply's key order for the key-order checks.
  Json call_json(std::string_view name, std::string args) {
    const Reply reply = call(name, std::move(args));
    EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    return reply.ok ? Json::parse(reply.body) : Json();
  }

  // The monitor thread uses state_: it must have ended before the fixture goes.
  std::optional<std::shared_future<void>> monitor_thread() {
    // state_.monitor is read under state_.monitor_mutex. When no monitor exists it returns
    // nullopt; otherwise it returns the future that becomes ready when the monitor's thread ends.
    std::lock_guard lock(state_.monitor_mutex);
    if (!state_.monitor) return std::nullopt;
    return state_.monitor->thread_ended();
  }
  void stop_monitor() {
    // The future is taken before the stop because afterwards the monitor is no longer reachable
    // through state_.
    auto ended = monitor_thread();
    EXPECT_EQ(call("monitor_stop", "{}").body, kNoMonitor);
    if (ended) {
      // The stop reply can come before the thread has finished, so the wait for its end is
      // separate and bounded at 60 seconds.
      EXPECT_EQ(ended->wait_for(60s), std::future_status::ready);
    }
  }

  fs::path custom_file() const { return data() / "rules" / "custom.toml"; }

  // As in the other fixture, constructed after state_ and destroyed before it.
  Dispatcher dispatcher_{state_, 2};
};

// Argument checks and size limits, each case against the same state in order. A key of 64
// characters passes and 65 fails. A value of 16384 bytes passes and 16385 fails. A rule text of
// 1048576 bytes validates and one more byte is "rule file too large". At the end no custom rule
// file may exist, since no save in the table succeeded.
TEST_F(CommandsLocalTest, ArgumentsLimitsAndErrorTexts) {
  struct Case {
    std::string name;
    std::string args;
    bool ok;
    std::string body;
  };
  const std::string key64(64, 'k');
  const std::string key65(65, 'k');
  const std::string value16k(16384, 'v');
  // Only line ends, so at exactly the size limit it is a valid file with 0 rules; with "#"
  // appended it is one byte over.
  const std::string rules_limit(1048576, '\n');
  // purge_data ignores its extra key and leaves settings alone: the empty key still reads "" after
  // it. A null debounceMs is accepted like a missing one and fails only because no agent folder
  // exists.
  const std::vector<Case> cases = {
      {"set_demo", "{}", false,
       "invalid args `enabled` for command `set_demo`: command set_demo missing required key "
       "enabled"},
      {"set_demo", R"({"enabled":"true"})", false,
       "invalid args `enabled` for command `set_demo`: invalid type: string \"true\", expected a "
       "boolean"},
      {"set_demo", R"({"enabled":1})", false,
       "invalid args `enabled` for command `set_demo`: invalid type: integer `1`, expected a "
       "boolean"},
      {"validate_custom_rules", "{}", false,
       "invalid args `text` for command `validate_custom_rules`: command validate_custom_rules "
       "missing required key text"},
      {"save_custom_rules", R"({"text":null})", false,
       "invalid args `text` for command `save_custom_rules`: invalid type: null, expected a "
       "string"},
      {"validate_custom_rules", Json{{"text", rules_limit + "#"}}.dump(), false,
       "rule file too large"},
      {"save_custom_rules", Json{{"text", rules_limit + "#"}}.dump(), false, "rule file too large"},
      {"validate_custom_rules", Json{{"text", rules_limit}}.dump(), true,
       R"({"valid":true,"rules":0,"errors":[]})"},
      {"validate_custom_rules", R"({"text":""})", true, R"({"valid":true,"rules":0,"errors":[]})"},
      {"get_setting", "{}", false,
       "invalid args `key` for command `get_setting`: command get_setting missing required key "
       "key"},
      {"get_setting", R"({"key":5})", false,
       "invalid args `key` for command `get_setting`: invalid type: integer `5`, expected a "
       "string"},
      {"set_setting", R"({"key":"k"})", false,
       "invalid args `value` for command `set_setting`: command set_setting missing required key "
       "value"},
      {"get_setting", Json{{"key", key65}}.dump(), false, "invalid key"},
      {"set_setting", Json{{"key", key65}, {"value", ""}}.dump(), false, "invalid setting"},
      {"set_setting", Json{{"key", key64}, {"value", value16k + "v"}}.dump(), false,
       "invalid setting"},
      {"get_setting", Json{{"key", key64}}.dump(), true, "null"},
      {"set_setting", Json{{"key", key64}, {"value", value16k}}.dump(), true, "null"},
      {"get_setting", Json{{"key", key64}}.dump(), true, "\"" + value16k + "\""},
      {"set_setting", R"({"key":"","value":""})", true, "null"},
      {"get_setting", R"({"key":""})", true, "\"\""},
      {"get_setting", R"({"key":"scanThreads","other":1})", true, "null"},
      {"purge_data", R"({"key":"x"})", true, "null"},
      {"get_setting", R"({"key":""})", true, "\"\""},
      {"monitor_start", R"({"debounceMs":-1})", false,
       "invalid args `debounceMs` for command `monitor_start`: invalid value: integer `-1`, "
       "expected u64"},
      {"monitor_start", R"({"debounceMs":1.5})", false,
       "invalid args `debounceMs` for command `monitor_start`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"monitor_start", R"({"debounceMs":"3000"})", false,
       "invalid args `debounceMs` for command `monitor_start`: invalid type: string \"3000\", "
       "expected u64"},
      // Neither agent home exists in the fixture.
      {"monitor_start", R"({"debounceMs":null})", false,
       "no AI agent data directories found to watch"},
      {"monitor_start", "{}", false, "no AI agent data directories found to watch"},
      {"monitor_stop", "{}", true, kNoMonitor},
      {"monitor_status", R"({"id":"x"})", true, kNoMonitor},
  };
  // Same loop as the frame test: both ok and body must match, and the message is cut to 120 bytes
  // of arguments.
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args.substr(0, 120);
    EXPECT_EQ(reply.body, c.body) << c.name << " " << c.args.substr(0, 120);
  }
  EXPECT_FALSE(fs::exists(custom_file()));
}

// Every other case sets "true" again, so each following value must turn the flag off rather than
// leave it unchanged. "closetotray" is a different key: it leaves the flag true from the "true"
// before it. The final get_setting shows that it was stored as its own setting.
TEST_F(CommandsLocalTest, CloseToTrayFollowsOnlyTheExactLowerCaseTrue) {
  struct Case {
    std::string key;
    std::string value;
    bool flag;
  };
  const std::vector<Case> cases = {
      {"closeToTray", "true", true},  {"closeToTray", "TRUE", false},
      {"closeToTray", "true", true},  {"closeToTray", "1", false},
      {"closeToTray", "true", true},  {"closeToTray", "true ", false},
      {"closeToTray", "true", true},  {"closetotray", "false", true},
      {"closeToTray", "True", false}, {"closeToTray", "", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(call("set_setting", Json{{"key", c.key}, {"value", c.value}}.dump()).ok);
    EXPECT_EQ(state_.close_to_tray.load(), c.flag) << c.key << "=" << c.value;
  }
  EXPECT_EQ(call("get_setting", R"({"key":"closetotray"})").body, "\"false\"");
}

TEST_F(CommandsLocalTest, StatusesOfABatchAreWrittenTogetherOrNotAtAll) {
  Json fingerprints = Json::array();
  // 1200 distinct 16-digit fingerprints from %016x of 0xa000 + i; for i = 0 that is
  // "000000000000a000". fp holds the 16 digits plus the terminating NUL.
  for (int i = 0; i < 1200; ++i) {
    char fp[17];
    std::snprintf(fp, sizeof fp, "%016x", 0xa000 + i);
    fingerprints.push_back(fp);
  }
  const auto args = [&](std::string_view status, std::string_view note) {
    return Json{{"fingerprints", fingerprints}, {"status", status}, {"note", note}}.dump();
  };
  // Counts the snapshot's status rows by "status|note", so one map compares all 1200 rows at once.
  const auto stored = [&] {
    std::map<std::string, int> by_status;
    const Json snapshot = call_json("snapshot", "{}");
    for (const auto& row : snapshot["statuses"]) {
      ++by_status[row["status"].get<std::string>() + "|" + row["note"].get<std::string>()];
    }
    return by_status;
  };

  // The reply is the number of fingerprints written.
  EXPECT_EQ(call("set_status", args("investigating", "first look")).body, "1200");
  EXPECT_EQ(stored(), (std::map<std::string, int>{{"investigating|first look", 1200}}));

  // The store refuses one row in the middle of the batch, as a lock or a full disk would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
  // The trigger aborts only the update of fingerprints[700]. It fires on UPDATE because the first
  // call already stored every row, so the second call updates them.
  const std::string trigger =
      "CREATE TRIGGER refuse BEFORE UPDATE ON statuses WHEN NEW.fingerprint = '" +
      fingerprints[700].get<std::string>() + "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END";
  ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  const Reply refused = call("set_status", args("rotated", "done"));
  // The refusal must fail the whole call and say that nothing was changed.
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.find("nothing was changed"), std::string::npos) << refused.body;
  // All 1200 rows keep the first status and note: the rows written before the refused one were not
  // kept.
  EXPECT_EQ(stored(), (std::map<std::string, int>{{"investigating|first look", 1200}}));

  // The trigger is dropped and this separate connection closed before the same batch is sent
  // again, which then writes all 1200 rows.
  ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(call("set_status", args("rotated", "done")).body, "1200");
  EXPECT_EQ(stored(), (std::map<std::string, int>{{"rotated|done", 1200}}));
}

// Normal and demo mode keep separate stores. Normal gets scanThreads 4 and exception "x" with id
// 1. Demo gets scanThreads 2 and "y", whose id is also 1 because its store starts empty. A purge
// in demo empties only demo's exceptions and keeps its setting 2. Back in normal, "x" and 4 are
// still there, and a purge there clears "x" but keeps 4.
TEST_F(CommandsLocalTest, PurgeEmptiesOnlyTheCurrentModeAndKeepsSettings) {
  ASSERT_TRUE(call("set_setting", R"({"key":"scanThreads","value":"4"})").ok);
  ASSERT_EQ(call("add_exception", R"({"kind":"rule","value":"x","reason":""})").body, "1");
  ASSERT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  ASSERT_TRUE(call("set_setting", R"({"key":"scanThreads","value":"2"})").ok);
  ASSERT_EQ(call("add_exception", R"({"kind":"rule","value":"y","reason":""})").body, "1");

  EXPECT_EQ(call("purge_data", "{}").body, "null");
  EXPECT_EQ(call("exceptions", "{}").body, "[]");
  EXPECT_EQ(call("get_setting", R"({"key":"scanThreads"})").body, "\"2\"");

  ASSERT_EQ(call("set_demo", R"({"enabled":false})").body, "false");
  EXPECT_EQ(call_json("exceptions", "{}").size(), 1u);
  EXPECT_EQ(call("get_setting", R"({"key":"scanThreads"})").body, "\"4\"");
  EXPECT_EQ(call("purge_data", "{}").body, "null");
  EXPECT_EQ(call("exceptions", "{}").body, "[]");
  EXPECT_EQ(call("get_setting", R"({"key":"scanThreads"})").body, "\"4\"");
}

// The first switch to demo writes both agent homes under data/demo/home.
TEST_F(CommandsLocalTest, DemoTreeIsWrittenOnceAndKeptWhenSwitchedOff) {
  const fs::path home = data() / "demo" / "home";
  EXPECT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  EXPECT_TRUE(state_.demo.load());
  ASSERT_TRUE(fs::is_directory(home / "claude"));
  ASSERT_TRUE(fs::is_directory(home / "codex"));

  // Not rewritten: a removed Codex home stays removed.
  fs::remove_all(home / "codex");
  // A second switch does not write the tree again, so the removed Codex home stays missing.
  EXPECT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  EXPECT_FALSE(fs::exists(home / "codex"));

  ASSERT_EQ(call("add_exception", R"({"kind":"rule","value":"demo","reason":""})").body, "1");

  // Switching off keeps the demo tree on disk and shows the normal store, which has no exceptions.
  // Switching back on shows the demo exception again.
  EXPECT_EQ(call("set_demo", R"({"enabled":false})").body, "false");
  EXPECT_FALSE(state_.demo.load());
  EXPECT_TRUE(fs::is_directory(home / "claude"));
  EXPECT_EQ(call("exceptions", "{}").body, "[]");
  EXPECT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  EXPECT_EQ(call_json("exceptions", "{}")[0]["value"], "demo");
}

// Four switches race from separate threads. Each must reply "true", and the home ends with exactly
// the two agent folders.
TEST_F(CommandsLocalTest, ConcurrentFirstSwitchesWriteOneTree) {
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 4; ++i) {
    replies.push_back(
        std::async(std::launch::async, [&] { return call("set_demo", R"({"enabled":true})"); }));
  }
  for (auto& reply : replies) EXPECT_EQ(reply.get().body, "true");
  const fs::path home = data() / "demo" / "home";
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(home)) {
    entries.push_back(entry.path().filename().string());
  }
  // Sorted because directory_iterator gives no fixed order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"claude", "codex"}));
}

TEST_F(CommandsLocalTest, DemoSwitchPresenceAndFailure) {
  // A plain file where the Claude Code home belongs counts as written.
  dir_.write("data/demo/home/claude", "x");
  // A plain file in the Claude home's place counts as an existing tree, so nothing is written and
  // no Codex home appears.
  EXPECT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  EXPECT_FALSE(fs::exists(data() / "demo" / "home" / "codex"));
  ASSERT_EQ(call("set_demo", R"({"enabled":false})").body, "false");

  // A home that cannot be written leaves normal mode in force.
  fs::remove_all(data() / "demo");
  // A file where the home folder belongs makes the tree impossible to create: the switch fails
  // with the "cannot write demo data " text and demo stays off.
  dir_.write("data/demo/home", "not a folder");
  const Reply failed = call("set_demo", R"({"enabled":true})");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.body.starts_with("cannot write demo data ")) << failed.body;
  EXPECT_FALSE(state_.demo.load());
}

TEST_F(CommandsLocalTest, ScansBesideDemoSwitchesKeepToOneMode) {
  // The user's homes hold nothing, the demo homes hold fake secrets. However a scan and a switch
  // interleave, a scan reads the store and the homes of one mode: no demo finding may be saved
  // into the user's store.
  fs::create_directories(claude());
  // Counts the scans whose start was accepted; the count is passed to wait_for_any in each round.
  std::size_t ended = 0;
  for (int round = 0; round < 25; ++round) {
    // Each round starts from normal mode and races a switch to demo against a full scan.
    ASSERT_EQ(call("set_demo", R"({"enabled":false})").body, "false");
    auto switched =
        std::async(std::launch::async, [&] { return call("set_demo", R"({"enabled":true})"); });
    const Reply started = call("start_scan", R"({"options":{"mode":"full"}})");
    const Reply demo = switched.get();
    // The switch either wins or is refused while the scan holds the running flag.
    EXPECT_TRUE(demo.body == "true" || demo.body == "a scan is running") << demo.body;
    if (started.ok) {
      ++ended;
      // A scan that lost the start to the switch ends with "a scan is already running".
      ASSERT_TRUE(port_.wait_for_any({"scan://finished", "scan://error"}, ended));
    }
  }
  // The round ends in normal mode, so the snapshot shows the user's store: no findings, and every
  // run recorded with 0 findings.
  ASSERT_EQ(call("set_demo", R"({"enabled":false})").body, "false");
  const Json snapshot = call_json("snapshot", "{}");
  EXPECT_EQ(snapshot["findings"].size(), 0u) << snapshot["findings"].dump().substr(0, 400);
  for (const Json& run : snapshot["runs"]) EXPECT_EQ(run["findings"], 0) << run.dump();
}

// The running flag is set by hand, so no real scan is needed. Both directions of the switch are
// refused, and the mode and the monitor stay as they were.
TEST_F(CommandsLocalTest, ScanRunningRefusesTheSwitchAndKeepsTheMonitor) {
  fs::create_directories(claude());
  ASSERT_EQ(call_json("monitor_start", "{}")["running"], true);
  state_.scan_running->store(true);
  for (const char* args : {R"({"enabled":true})", R"({"enabled":false})"}) {
    EXPECT_EQ(call("set_demo", args).body, "a scan is running");
  }
  state_.scan_running->store(false);
  EXPECT_FALSE(state_.demo.load());
  EXPECT_EQ(call_json("monitor_status", "{}")["running"], true);

  // The thread's future is taken before the switch, since afterwards no monitor remains to ask.
  auto ended = monitor_thread();
  ASSERT_TRUE(ended);
  // A switch that goes through stops the monitor even when the mode is already off.
  EXPECT_EQ(call("set_demo", R"({"enabled":false})").body, "false");
  EXPECT_EQ(call("monitor_status", "{}").body, kNoMonitor);
  EXPECT_EQ(ended->wait_for(60s), std::future_status::ready);
}

// Only agent homes that exist as folders are watched: a plain file at the Claude path is skipped,
// and with no folder at all the start fails.
TEST_F(CommandsLocalTest, MonitorWatchesExistingFoldersOnly) {
  struct Case {
    bool claude_dir;
    bool codex_dir;
    bool claude_file;
    std::vector<std::string> watched;
  };
  const std::vector<Case> cases = {
      {true, true, false, {claude().string(), codex().string()}},
      {false, true, false, {codex().string()}},
      {false, true, true, {codex().string()}},
      {true, false, false, {claude().string()}},
  };
  for (const Case& c : cases) {
    fs::remove_all(claude());
    fs::remove_all(codex());
    if (c.claude_dir) fs::create_directories(claude());
    if (c.codex_dir) fs::create_directories(codex());
    if (c.claude_file) dir_.write("claude", "x");
    // Different debounce values on the two starts do not change the reply: a second start while
    // one runs returns the same state as the first, and monitor_status agrees.
    const Json first = call_json("monitor_start", R"({"debounceMs":499})");
    EXPECT_EQ(first["running"], true);
    EXPECT_EQ(first["watched"], Json(c.watched));
    // A second start changes nothing.
    EXPECT_EQ(call_json("monitor_start", R"({"debounceMs":60001})"), first);
    EXPECT_EQ(call_json("monitor_status", "{}"), first);
    stop_monitor();
  }
  fs::remove_all(claude());
  dir_.write("claude", "x");
  EXPECT_EQ(call("monitor_start", "{}").body, "no AI agent data directories found to watch");
}

// In demo mode the monitor watches the two demo homes instead of the user's, and diagnostics
// reports it as running.
TEST_F(CommandsLocalTest, MonitorInDemoModeWatchesTheDemoHomes) {
  ASSERT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  const fs::path home = data() / "demo" / "home";
  EXPECT_EQ(call_json("monitor_start", "{}")["watched"],
            Json({(home / "claude").string(), (home / "codex").string()}));
  EXPECT_EQ(call_json("diagnostics", "{}")["monitorRunning"], true);
  stop_monitor();
}

// The rule catalogue lists the built-in rules, the custom file's path and text, and an error or
// null, in that key order.
TEST_F(CommandsLocalTest, RuleCatalogueAndCustomFile) {
  const std::size_t builtin = builtin_rule_count();
  ASSERT_GT(builtin, 0u);
  Json listed = call_json("list_rules", "{}");
  EXPECT_EQ(listed["rules"].size(), builtin);
  EXPECT_EQ(listed["version"], "2026.11.1");
  EXPECT_EQ(listed["customPath"], custom_file().string());
  EXPECT_EQ(listed["customText"], "");
  EXPECT_EQ(listed["error"], nullptr);
  std::vector<std::string> keys;
  for (const auto& item : listed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"rules", "version", "customPath", "customText", "error"}));

  // Saved byte for byte, without a trailing line end added, into a folder created on demand.
  const std::string text = rule_text("my-token") + "# no line end";
  // A valid save replies the validation result and writes the text unchanged.
  EXPECT_EQ(call("save_custom_rules", Json{{"text", text}}.dump()).body,
            R"({"valid":true,"rules":1,"errors":[]})");
  EXPECT_EQ(read_file(custom_file()), text);
  listed = call_json("list_rules", "{}");
  EXPECT_EQ(listed["customText"], text);
  EXPECT_EQ(listed["rules"].size(), builtin + 1);

  // Invalid texts write nothing: a repeated built-in id, a syntax error.
  const std::string builtin_id = listed["rules"][0]["id"];
  for (const std::string& bad : {rule_text(builtin_id), std::string("[[rule]]\nid = ")}) {
    const Json validation = call_json("save_custom_rules", Json{{"text", bad}}.dump());
    EXPECT_EQ(validation["valid"], false) << bad;
    ASSERT_FALSE(validation["errors"].empty());
    // Each error starts with the file name.
    EXPECT_TRUE(validation["errors"][0].get<std::string>().starts_with("custom.toml"));
    // Both invalid texts leave the file as the last valid save wrote it.
    EXPECT_EQ(read_file(custom_file()), text);
  }
  EXPECT_EQ(call("save_custom_rules", R"({"text":""})").body,
            R"({"valid":true,"rules":0,"errors":[]})");
  EXPECT_EQ(read_file(custom_file()), "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data() / "rules")) {
    names.push_back(entry.path().filename().string());
  }
  // Only custom.toml is left in the rules folder, so a save leaves no other file behind.
  EXPECT_EQ(names, std::vector<std::string>{"custom.toml"});
}

TEST_F(CommandsLocalTest, ABrokenUserFileShowsAsTheErrorWithTheBuiltInRules) {
  // A second user file with the same rule id that the custom file will get.
  dir_.write("data/rules/team.toml", rule_text("shared-id"));
  // Valid on its own: the other user files take no part in the check.
  EXPECT_EQ(call("save_custom_rules", Json{{"text", rule_text("shared-id")}}.dump()).body,
            R"({"valid":true,"rules":1,"errors":[]})");
  // Together the two user files clash. The listing falls back to the built-in rules only and names
  // the clashing id in "error".
  const Json listed = call_json("list_rules", "{}");
  EXPECT_EQ(listed["rules"].size(), builtin_rule_count());
  ASSERT_TRUE(listed["error"].is_string());
  EXPECT_NE(listed["error"].get<std::string>().find("shared-id"), std::string::npos);

  // Diagnostics counts 0 rules here while list_rules still lists the built-in ones, and it reports
  // the same error text.
  const Json diag = call_json("diagnostics", "{}");
  EXPECT_EQ(diag["rules"], 0);
  EXPECT_EQ(diag["ruleError"], listed["error"]);

  // Text that is not UTF-8 reads as empty.
  dir_.write("data/rules/custom.toml", "# \xff\xfe");
  EXPECT_EQ(call_json("list_rules", "{}")["customText"], "");
}

// The user's file is read as the rule loader reads it: what is no regular file, or larger than
// the loader takes, shows as empty text beside the loader's error, and never holds the call.
TEST_F(CommandsLocalTest, CustomFileOfAnyKindIsListedWithoutWaiting) {
  const std::string text = rule_text("my-token");
  // One byte over the loader's limit, kMaxRuleFileBytes.
  const std::string too_large(kMaxRuleFileBytes + 1, '#');
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string custom_text;
    std::string error_part;  // empty: no error
  };
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(custom_file().c_str(), 0600), 0); }, "",
       "not a regular file"},
      {"link to a fifo",
       [&] {
         ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
         fs::create_symlink(dir_ / "pipe", custom_file());
       },
       "", "not a regular file"},
      {"larger than the loader reads", [&] { dir_.write("data/rules/custom.toml", too_large); }, "",
       "larger than 4 MiB"},
      {"folder", [&] { fs::create_directory(custom_file()); }, "", "custom.toml"},
      {"link to a rule file",
       [&] {
         dir_.write("shared.toml", text);
         fs::create_symlink(dir_ / "shared.toml", custom_file());
       },
       text, ""},
  };
  // Each case starts clean: no pipe, no custom file, and an existing rules folder for make() to
  // fill.
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "pipe");
    fs::remove_all(custom_file());
    fs::create_directories(custom_file().parent_path());
    c.make();

    // Dispatched by hand with a promise rather than through call(), so the wait can time out
    // instead of hanging on a read from a fifo.
    std::promise<Reply> promise;
    auto future = promise.get_future();
    ASSERT_TRUE(dispatcher_.dispatch("list_rules", "{}",
                                     [&](Reply r) { promise.set_value(std::move(r)); }));
    if (future.wait_for(60s) != std::future_status::ready) {
      // A reader blocked on the pipe: a writer that comes and goes lets it end.
      const int writer = ::open((dir_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
      const int direct = ::open(custom_file().c_str(), O_WRONLY | O_NONBLOCK);
      ::close(writer);
      ::close(direct);
      ADD_FAILURE() << c.name << ": list_rules did not answer";
      // The test still waits for the reply, so the callback cannot run after the promise it sets
      // has been destroyed.
      future.wait();
      continue;
    }
    const Reply reply = future.get();
    ASSERT_TRUE(reply.ok) << c.name << ": " << reply.body;
    const Json listed = Json::parse(reply.body);
    // Compared as a whole, not printed: a wrong answer may be megabytes long.
    EXPECT_TRUE(listed["customText"] == c.custom_text)
        << c.name << ": " << listed["customText"].dump().size() << " bytes of text";
    // The custom rule adds one rule only in the case without an error, the link to a rule file;
    // every other case lists just the built-in rules.
    EXPECT_EQ(listed["rules"].size(), builtin_rule_count() + (c.error_part.empty() ? 1 : 0))
        << c.name;
    if (c.error_part.empty()) {
      EXPECT_EQ(listed["error"], nullptr) << c.name;
    } else {
      ASSERT_TRUE(listed["error"].is_string()) << c.name;
      EXPECT_NE(listed["error"].get<std::string>().find(c.error_part), std::string::npos)
          << c.name << ": " << listed["error"];
    }
  }
}

// A fresh installation reports its diagnostics in a fixed key order: the data folder, a non-empty
// database, no key, all built-in rules with no error, no runs or issues, and at least one thread.
TEST_F(CommandsLocalTest, DiagnosticsOfAFreshInstallationAndOfDemoMode) {
  Json diag = call_json("diagnostics", "{}");
  std::vector<std::string> keys;
  for (const auto& item : diag.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"dataDir", "databaseBytes", "keyPresent", "rules",
                                            "ruleError", "runs", "issues", "threads", "os", "arch",
                                            "monitorRunning"}));
  EXPECT_EQ(diag["dataDir"], data().string());
  EXPECT_GT(diag["databaseBytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(diag["keyPresent"], false);
  EXPECT_EQ(diag["rules"], builtin_rule_count());
  EXPECT_EQ(diag["ruleError"], nullptr);
  EXPECT_EQ(diag["runs"], Json::array());
  EXPECT_EQ(diag["issues"], Json::array());
  EXPECT_GE(diag["threads"].get<std::uint64_t>(), 1u);
  EXPECT_EQ(diag["os"], std::string(platform_name()));
  EXPECT_EQ(diag["monitorRunning"], false);

  // The key is the data folder's also in demo mode; a folder in its place is no key.
  fs::create_directories(data() / "fingerprint.qvn-key");
  EXPECT_EQ(call_json("diagnostics", "{}")["keyPresent"], false);
  fs::remove(data() / "fingerprint.qvn-key");
  dir_.write("data/fingerprint.qvn-key", "k");
  // With a key file in the data folder, demo mode reports the demo folder and demo database size,
  // but still finds the key in the data folder.
  ASSERT_EQ(call("set_demo", R"({"enabled":true})").body, "true");
  diag = call_json("diagnostics", "{}");
  EXPECT_EQ(diag["dataDir"], (data() / "demo").string());
  EXPECT_EQ(diag["databaseBytes"], fs::file_size(data() / "demo" / "qvn.db"));
  EXPECT_EQ(diag["keyPresent"], true);
}

}  // namespace
}  // namespace qvn::app
