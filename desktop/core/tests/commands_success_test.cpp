// What each command changes, read back through the real dispatcher as the front end reads it:
// a scan's findings in the snapshot, statuses and exceptions on them, custom rules in the next
// scan, the purge, the monitor's scans, and the refusals and failures that must leave
// everything as it was.

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "core/app/dispatcher.hpp"
#include "qvn/rules.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using test::builtin_rule_count;
using test::read_file;

// The monitor status the commands report when no monitor runs. Both the reply to monitor_stop and
// a later monitor_status must equal it exactly, so every field has to be back at its idle value.
const Json kNoMonitor = Json::parse(
    R"({"running":false,"watched":[],"events":0,"scans":0,"lastScan":null,"lastError":null})");

// A user rule that no built-in rule overlaps.
const std::string kMarkerRule =
    "[[rule]]\nid = \"my-marker\"\nname = \"Marker\"\ncategory = \"test\"\nseverity = "
    "\"high\"\nregex = '''qvnmark-[0-9]{6}'''\n";

// The number of findings of each project in a list of findings as the commands send them.
std::map<std::string, int> by_project(const Json& findings) {
  // A std::map keeps its keys sorted, so the result compares equal to a literal map whatever order
  // the findings came in. A project with no findings is absent rather than counted as zero, so a
  // comparison fails if a project that should be empty still appears.
  std::map<std::string, int> out;
  for (const Json& f : findings) ++out[f["project"].get<std::string>()];
  return out;
}

// Sorting lets two lists of ids be compared without regard to the order the commands list findings
// in. Duplicate ids are kept, so a repeated finding still shows.
std::vector<std::string> ids_of(const Json& findings) {
  std::vector<std::string> out;
  for (const Json& f : findings) out.push_back(f["id"]);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs every command through a real Dispatcher built over the fixture's shared state_. Events and
// notifications land on port_, and files are written under dir_.
class CommandsSuccessTest : public test::AppTest {
 protected:
  // The monitor thread uses state_: it must have ended before the fixture goes.
  ~CommandsSuccessTest() override {
    // The monitor's end is taken under monitor_mutex before the stop. After monitor_stop there is
    // no monitor left to ask, as the monitor test's final status checks show.
    std::optional<std::shared_future<void>> ended;
    {
      std::lock_guard lock(state_.monitor_mutex);
      if (state_.monitor) ended = state_.monitor->thread_ended();
    }
    // Sent in every test, whether a monitor ran or not; only the arrival of a reply is checked.
    call("monitor_stop", Json::object());
    if (ended) {
      // The 60 s bound turns a thread that never ends into a reported failure instead of a hung
      // test binary.
      EXPECT_EQ(ended->wait_for(60s), std::future_status::ready);
    }
  }

  // A missing reply is recorded as a failure naming the command, and a default-constructed Reply
  // is returned so the test can go on to its other checks.
  Reply call(std::string_view name, const Json& args) {
    std::optional<Reply> reply = test::dispatch_and_wait(dispatcher_, name, args.dump());
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Reply{});
  }

  // Only a successful body is parsed. A refusal becomes an expectation failure carrying the body,
  // and the caller gets a null Json rather than a parse exception.
  Json call_json(std::string_view name, const Json& args = Json::object()) {
    const Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    return reply.ok ? Json::parse(reply.body) : Json();
  }

  Json snapshot() { return call_json("snapshot"); }

  // Starts a scan as the front end does and waits for its end; the finished event's payload.
  Json scan(const Json& options) { return test::scan_and_wait(dispatcher_, port_, options); }

  // The tokens the helper planted are kept in tokens_. The tree it writes gives the counts the
  // tests below rely on: two transcripts, for /work/alpha and /work/beta, with 4 findings and 3
  // distinct fingerprints.
  void write_tree() { tokens_ = test::write_two_projects(dir_); }

  // The user rule file lives under the normal data folder, and demo mode still reports this same
  // path.
  fs::path custom_file() const { return data() / "rules" / "custom.toml"; }

  Dispatcher dispatcher_{state_, 2};
  test::TwoProjects tokens_;
};

TEST_F(CommandsSuccessTest, AppInfoAndDiscoverDescribeTheCurrentMode) {
  write_tree();
  // The marker rule is the one user rule, so app_info counts the built-in rules plus one.
  dir_.write("data/rules/custom.toml", kMarkerRule);

  Json info = call_json("app_info");
  EXPECT_EQ(info["data_dir"], data().string());
  EXPECT_EQ(info["demo"], false);
  EXPECT_EQ(info["rules"], builtin_rule_count() + 1);
  EXPECT_EQ(info["user_rule_files"], Json::array({custom_file().string()}));

  Json roots = call_json("discover");
  // The two agent roots come in a fixed order. The second root is never written by write_tree, so
  // it must be reported as missing rather than left out.
  ASSERT_EQ(roots.size(), 2u) << roots.dump();
  EXPECT_EQ(roots[0]["agent"], "claude_code");
  EXPECT_EQ(roots[0]["root"], claude().string());
  EXPECT_EQ(roots[0]["exists"], true);
  // One file and one session each for alpha's and beta's transcripts.
  EXPECT_EQ(roots[0]["files"], 2);
  EXPECT_EQ(roots[0]["sessions"], 2);
  EXPECT_EQ(roots[1]["agent"], "codex");
  EXPECT_EQ(roots[1]["root"], codex().string());
  EXPECT_EQ(roots[1]["exists"], false);

  // Demo mode: its own folder and its generated homes; the user's rule files stay.
  ASSERT_EQ(call("set_demo", {{"enabled", true}}).body, "true");
  // Once demo is on, data_dir moves to a demo subfolder while user_rule_files is unchanged.
  info = call_json("app_info");
  EXPECT_EQ(info["data_dir"], (data() / "demo").string());
  EXPECT_EQ(info["demo"], true);
  EXPECT_EQ(info["user_rule_files"], Json::array({custom_file().string()}));
  roots = call_json("discover");
  ASSERT_EQ(roots.size(), 2u);
  const fs::path home = data() / "demo" / "home";
  EXPECT_EQ(roots[0]["root"], (home / "claude").string());
  EXPECT_EQ(roots[1]["root"], (home / "codex").string());
  // Demo mode generates content under both homes, so each root must exist and hold files, unlike
  // the second root in normal mode.
  for (const Json& root : roots) {
    EXPECT_EQ(root["exists"], true) << root["root"];
    EXPECT_GT(root["files"].get<int>(), 0) << root["root"];
  }
}

TEST_F(CommandsSuccessTest, AScanFromTheFrontEndIsStoredAndShown) {
  write_tree();
  EXPECT_EQ(call("scan_running", Json::object()).body, "false");
  // The finished payload's counts come from the two transcripts. newHighRisk is 3, equal here to
  // the count of distinct fingerprints checked below.
  const Json finished = scan({{"mode", "full"}});
  EXPECT_EQ(finished["cancelled"], false);
  EXPECT_EQ(finished["filesScanned"], 2);
  EXPECT_EQ(finished["findings"], 4);
  EXPECT_EQ(finished["newHighRisk"], 3);
  EXPECT_EQ(call("scan_running", Json::object()).body, "false");

  Json snap = snapshot();
  EXPECT_EQ(by_project(snap["findings"]),
            (std::map<std::string, int>{{"/work/alpha", 2}, {"/work/beta", 2}}));
  EXPECT_EQ(snap["summary"]["total"], 4);
  // Four findings carry only three fingerprints, so one secret is counted more than once. The seen
  // map below has one entry per fingerprint.
  EXPECT_EQ(snap["summary"]["unique_fingerprints"], 3);
  EXPECT_LT(snap["summary"]["posture_score"].get<int>(), 100);
  EXPECT_EQ(snap["seen"].size(), 3u);
  EXPECT_EQ(snap["demo"], false);
  ASSERT_EQ(snap["runs"].size(), 1u);
  EXPECT_EQ(snap["last_run"], snap["runs"][0]);
  EXPECT_EQ(snap["last_run"]["mode"], "full");
  EXPECT_EQ(snap["last_run"]["files_scanned"], 2);
  EXPECT_EQ(snap["last_run"]["findings"], 4);

  const Json diag = call_json("diagnostics");
  // Diagnostics reports the same runs list the snapshot holds.
  EXPECT_EQ(diag["runs"], snap["runs"]);
  EXPECT_EQ(diag["keyPresent"], true);

  // A quick scan of unchanged files reads none of them and keeps every finding.
  const Json quick = scan({{"mode", "quick"}});
  // The quick scan finds both files unchanged in the index and reads neither. Its findings count,
  // 4, is the stored total, and with no new sighting newHighRisk is 0.
  EXPECT_EQ(quick["filesScanned"], 0);
  EXPECT_EQ(quick["filesUnchanged"], 2);
  EXPECT_EQ(quick["findings"], 4);
  EXPECT_EQ(quick["newHighRisk"], 0);
  snap = snapshot();
  EXPECT_EQ(snap["findings"].size(), 4u);
  ASSERT_EQ(snap["runs"].size(), 2u);
  EXPECT_EQ(snap["last_run"]["mode"], "quick");
}

TEST_F(CommandsSuccessTest, AScanWhileOneRunsIsRefusedAndCancelEndsTheRunningOne) {
  write_tree();
  test::Gate at_progress, release;
  // The hook runs on the scan's thread. The first progress event opens at_progress and blocks the
  // scan until release opens, which holds the scan mid-run while the refusals and the cancel are
  // sent.
  port_.on_emit = [&](std::string_view name) {
    if (name == "scan://progress" && !at_progress.is_open()) {
      at_progress.open();
      release.wait();
    }
  };
  // start_scan replies null at once; the scan itself runs in the background.
  ASSERT_EQ(call("start_scan", {{"options", {{"mode", "full"}}}}).body, "null");
  ASSERT_TRUE(at_progress.wait());

  EXPECT_EQ(call("scan_running", Json::object()).body, "true");
  // A scan in either mode is refused with the same message while one runs, and ok is false.
  for (const char* mode : {"full", "quick"}) {
    const Reply refused = call("start_scan", {{"options", {{"mode", mode}}}});
    EXPECT_FALSE(refused.ok) << mode;
    EXPECT_EQ(refused.body, "a scan is already running") << mode;
  }
  // Cancelling before the release means the scan sees the request as soon as it resumes.
  EXPECT_EQ(call("cancel_scan", Json::object()).body, "null");
  release.open();

  ASSERT_TRUE(port_.wait_for("scan://finished", 1));
  EXPECT_EQ(Json::parse(port_.events_named("scan://finished")[0])["cancelled"], true);
  // A cancelled scan ends with a finished event flagged cancelled, not with an error event.
  EXPECT_TRUE(port_.events_named("scan://error").empty());
  EXPECT_EQ(call("scan_running", Json::object()).body, "false");
  const Json snap = snapshot();
  ASSERT_EQ(snap["runs"].size(), 1u);
  EXPECT_EQ(snap["last_run"]["cancelled"], true);
  // A cancelled scan has read no area to its end.
  EXPECT_EQ(snap["scanned_areas"], Json::array());

  // The next scan starts afresh: the cancel request was for the one that ran.
  port_.on_emit = nullptr;
  // A run that is not cancelled shows the earlier cancel request was not carried over to the next
  // scan.
  EXPECT_EQ(scan({{"mode", "full"}})["cancelled"], false);
}

// The snapshot names the areas that scans which ran to their end read: a scan of one agent whose
// home is missing reads none, one of chosen areas reads those.
TEST_F(CommandsSuccessTest, TheSnapshotNamesTheAreasFinishedScansRead) {
  write_tree();
  // A fresh store has no scanned areas.
  EXPECT_EQ(snapshot()["scanned_areas"], Json::array());
  scan({{"mode", "full"}, {"agents", {"codex"}}});
  // A scan of an agent whose home is missing finishes but adds no area.
  EXPECT_EQ(snapshot()["scanned_areas"], Json::array());
  scan({{"mode", "full"}, {"agents", {"claude_code"}}, {"areas", {"claude.history"}}});
  EXPECT_EQ(snapshot()["scanned_areas"], Json::array({"claude.history"}));
  scan({{"mode", "full"}});
  // Other areas may be listed as well, so only membership is checked, not equality.
  const auto areas = snapshot()["scanned_areas"].get<std::vector<std::string>>();
  for (const char* area : {"claude.history", "claude.projects"})
    EXPECT_NE(std::find(areas.begin(), areas.end(), area), areas.end()) << area;
}

TEST_F(CommandsSuccessTest, AProjectFilterReplacesOnlyThatProjectsFindings) {
  write_tree();
  ASSERT_EQ(scan({{"mode", "full"}})["findings"], 4);
  const Json before = snapshot()["findings"];
  Json beta_before = Json::array();
  for (const Json& f : before) {
    // Beta's findings are set aside so their ids can be compared after alpha is rescanned.
    if (f["project"] == "/work/beta") beta_before.push_back(f);
  }
  ASSERT_EQ(beta_before.size(), 2u);

  // Alpha's secrets are gone from its transcript; beta has gained one.
  dir_.write("claude/projects/alpha/s1.jsonl", test::user_record("/work/alpha", "all clean"));
  dir_.write("claude/projects/beta/s3.jsonl",
             test::user_record("/work/beta", "new " + test::fake_token("ghp_", 36, 4)));

  // Matched without regard to case; beta's stored findings stay as they were, and its new
  // secret waits for a scan of beta.
  const Json filtered = scan({{"mode", "full"}, {"project", "ALPHA"}});
  // The filter "ALPHA" still selects /work/alpha. The count is the stored total: beta's 2, since
  // alpha now yields none.
  EXPECT_EQ(filtered["findings"], 2);
  const Json after = snapshot()["findings"];
  EXPECT_EQ(by_project(after), (std::map<std::string, int>{{"/work/beta", 2}}));
  // The same ids show beta's rows were left in place, not rescanned and rewritten.
  EXPECT_EQ(ids_of(after), ids_of(beta_before));

  // Beta's scan stores its two earlier findings plus the one in the new file.
  EXPECT_EQ(scan({{"mode", "full"}, {"project", "beta"}})["findings"], 3);
  EXPECT_EQ(by_project(snapshot()["findings"]), (std::map<std::string, int>{{"/work/beta", 3}}));
}

TEST_F(CommandsSuccessTest, StatusesChangeRiskPostureAndDetail) {
  write_tree();
  scan({{"mode", "full"}});
  const Json before = snapshot();
  std::map<std::string, int> score_before;  // by finding id
  std::vector<std::string> fingerprints;
  for (const Json& f : before["findings"]) {
    score_before[f["id"]] = f["risk"]["score"];
    // Fingerprints are kept once each, in the order they are first seen.
    if (std::find(fingerprints.begin(), fingerprints.end(), f["fingerprint"]) ==
        fingerprints.end()) {
      fingerprints.push_back(f["fingerprint"]);
    }
  }
  ASSERT_EQ(fingerprints.size(), 3u);
  EXPECT_TRUE(before["statuses"].empty());

  // Every secret closed: the posture is whole again and each finding's risk is a fifth.
  EXPECT_EQ(call("set_status",
                 {{"fingerprints", fingerprints}, {"status", "resolved"}, {"note", "keys rotated"}})
                .body,
            "3");
  Json snap = snapshot();
  ASSERT_EQ(snap["statuses"].size(), 3u);
  for (const Json& row : snap["statuses"]) {
    EXPECT_EQ(row["status"], "resolved");
    EXPECT_EQ(row["note"], "keys rotated");
  }
  EXPECT_EQ(snap["summary"]["posture_score"], 100);
  for (const Json& f : snap["findings"]) {
    // Integer division by 5, so a score of 87 would become 17. The resolved factor is always the
    // last one listed.
    EXPECT_EQ(f["risk"]["score"], score_before[f["id"]] / 5) << f["id"];
    EXPECT_EQ(f["risk"]["factors"].back()["label"], "Marked as resolved by the user");
  }

  // One secret confirmed: it weighs on the posture again, with 5 more risk.
  const std::string confirmed = fingerprints[0];
  EXPECT_EQ(call("set_status",
                 {{"fingerprints", {confirmed}}, {"status", "confirmed"}, {"note", "live key"}})
                .body,
            "1");
  snap = snapshot();
  EXPECT_LT(snap["summary"]["posture_score"].get<int>(), 100);
  for (const Json& f : snap["findings"]) {
    if (f["fingerprint"] != confirmed) continue;
    // Computed from the score before any status, so confirmed replaces the resolved cut rather
    // than stacking on it. 5 is added and capped at 100, so 97 would give 100.
    EXPECT_EQ(f["risk"]["score"], std::min(score_before[f["id"]] + 5, 100)) << f["id"];
  }

  // The detail of one finding: its occurrences, its rule and its status.
  Json first;
  // first ends up as the last listed finding carrying that fingerprint.
  for (const Json& f : snap["findings"]) {
    if (f["fingerprint"] == confirmed) first = f;
  }
  const Json detail = call_json("finding_detail", {{"id", first["id"]}});
  ASSERT_FALSE(detail["occurrences"].empty());
  // The finding that was asked for is listed first among its occurrences.
  EXPECT_EQ(detail["occurrences"][0]["id"], first["id"]);
  for (const Json& o : detail["occurrences"]) EXPECT_EQ(o["fingerprint"], confirmed);
  // The count is tied to the project: two occurrences when the finding is alpha's, one otherwise.
  EXPECT_EQ(detail["occurrences"].size(), first["project"] == "/work/alpha" ? 2u : 1u);
  EXPECT_EQ(detail["rule"]["id"], first["rule_id"]);
  EXPECT_EQ(detail["status"]["status"], "confirmed");
  EXPECT_EQ(detail["status"]["note"], "live key");
  // seen maps each fingerprint to a pair: its first and last sighting.
  EXPECT_EQ(detail["firstSeen"], snap["seen"][confirmed][0]);
  EXPECT_EQ(detail["lastSeen"], snap["seen"][confirmed][1]);
  // Found by its fingerprint too.
  EXPECT_EQ(call_json("finding_detail", {{"id", confirmed}})["occurrences"].size(),
            detail["occurrences"].size());
}

// The store refuses one row of a batch, as a full disk or a damaged file would: the caller
// hears of it, and no status of the batch is written, nor any risk changed.
TEST_F(CommandsSuccessTest, AFailedStatusWriteReachesTheCallerAndChangesNothing) {
  write_tree();
  scan({{"mode", "full"}});
  // Fingerprints are kept once each, as in the status test.
  Json fingerprints = Json::array();
  const Json scanned = snapshot()["findings"];
  for (const Json& f : scanned) {
    if (std::find(fingerprints.begin(), fingerprints.end(), f["fingerprint"]) ==
        fingerprints.end()) {
      fingerprints.push_back(f["fingerprint"]);
    }
  }
  ASSERT_EQ(fingerprints.size(), 3u);
  // Giving one secret a status first means the later comparison checks that an existing status row
  // survives.
  ASSERT_EQ(call("set_status",
                 {{"fingerprints", {fingerprints[0]}}, {"status", "investigating"}, {"note", "a"}})
                .body,
            "1");
  const Json before = snapshot();

  sqlite3* db = nullptr;
  // Opens a second connection to the store's own database file.
  ASSERT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
  // Aborts any insert of a status row for the third fingerprint, with the text the reply must
  // carry.
  const std::string trigger =
      "CREATE TRIGGER refuse BEFORE INSERT ON statuses WHEN NEW.fingerprint = '" +
      fingerprints[2].get<std::string>() + "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END";
  ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  // Both batches are refused: the lone refused row, and all three with the refused one last. In
  // the second batch, the rows written earlier in it must not persist either.
  for (const Json& batch : {Json::array({fingerprints[2]}), fingerprints}) {
    const Reply refused =
        call("set_status", {{"fingerprints", batch}, {"status", "resolved"}, {"note", "b"}});
    EXPECT_FALSE(refused.ok) << batch.dump();
    EXPECT_NE(refused.body.find("disk I/O error"), std::string::npos) << refused.body;
    // The refusal text ends by telling the caller nothing was changed.
    EXPECT_TRUE(refused.body.ends_with("; nothing was changed")) << refused.body;
    const Json after = snapshot();
    EXPECT_EQ(after["statuses"], before["statuses"]) << batch.dump();
    EXPECT_EQ(after["findings"], before["findings"]) << batch.dump();
    EXPECT_EQ(after["summary"], before["summary"]) << batch.dump();
  }

  // Once the trigger is dropped, the same batch writes all three rows.
  ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(
      call("set_status", {{"fingerprints", fingerprints}, {"status", "resolved"}, {"note", "b"}})
          .body,
      "3");
  EXPECT_EQ(snapshot()["summary"]["posture_score"], 100);
}

TEST_F(CommandsSuccessTest, ExceptionsHideFindingsFromSnapshotAndReportUntilRemoved) {
  write_tree();
  scan({{"mode", "full"}});
  const Json all = snapshot()["findings"];
  std::string alpha_fingerprint;
  std::string gitlab_rule;
  for (const Json& f : all) {
    // Keeps the last alpha fingerprint found, and the rule id whose name the loop searches for.
    if (f["project"] == "/work/alpha") alpha_fingerprint = f["fingerprint"];
    if (f["rule_id"].get<std::string>().find("gitlab") != std::string::npos)
      gitlab_rule = f["rule_id"];
  }
  ASSERT_FALSE(alpha_fingerprint.empty());
  ASSERT_FALSE(gitlab_rule.empty());

  // add_exception replies with the new exception's id, here 1 and then 2. remove_exception later
  // takes that id.
  EXPECT_EQ(call("add_exception",
                 {{"kind", "fingerprint"}, {"value", alpha_fingerprint}, {"reason", "test key"}})
                .body,
            "1");
  EXPECT_EQ(call("add_exception", {{"kind", "rule"}, {"value", gitlab_rule}, {"reason", ""}}).body,
            "2");
  const Json listed = call_json("exceptions");
  ASSERT_EQ(listed.size(), 2u);
  // Exceptions are listed in the order they were added.
  EXPECT_EQ(listed[0]["kind"], "fingerprint");
  EXPECT_EQ(listed[0]["value"], alpha_fingerprint);
  EXPECT_EQ(listed[0]["reason"], "test key");
  EXPECT_EQ(listed[1]["value"], gitlab_rule);

  Json snap = snapshot();
  ASSERT_EQ(snap["findings"].size(), 1u) << snap["findings"].dump();
  EXPECT_EQ(snap["findings"][0]["project"], "/work/beta");
  EXPECT_NE(snap["findings"][0]["rule_id"], gitlab_rule);
  // suppressed counts the hidden findings: 4 stored minus 1 shown gives 3.
  EXPECT_EQ(snap["suppressed"], 3);
  EXPECT_EQ(snap["summary"]["total"], 1);

  // A report holds what the snapshot shows.
  const fs::path report = dir_ / "report.json";
  // The reply is the written path as a JSON string.
  ASSERT_EQ(call("export_report", {{"format", "json"}, {"path", report.string()}}).body,
            Json(report.string()).dump());
  const Json exported = Json::parse(read_file(report));
  EXPECT_EQ(ids_of(exported["findings"]), ids_of(snap["findings"]));
  // The exported summary matches the snapshot's, so suppressed findings are left out of it too.
  EXPECT_EQ(exported["summary"], snap["summary"]);

  // Removing the fingerprint exception brings both of alpha's findings back, so they share that
  // fingerprint. The rule exception still hides one of beta's.
  EXPECT_EQ(call("remove_exception", {{"id", 1}}).body, "true");
  EXPECT_EQ(call_json("exceptions").size(), 1u);
  snap = snapshot();
  EXPECT_EQ(by_project(snap["findings"]),
            (std::map<std::string, int>{{"/work/alpha", 2}, {"/work/beta", 1}}));
  EXPECT_EQ(snap["suppressed"], 1);
}

TEST_F(CommandsSuccessTest, CustomRulesTakePartInTheNextScan) {
  // The only transcript, holding a value the marker rule's regex matches.
  dir_.write("claude/projects/p/s.jsonl", test::user_record("/work/p", "see qvnmark-123456"));

  // Checked without being written.
  EXPECT_EQ(call("validate_custom_rules", {{"text", kMarkerRule}}).body,
            R"({"valid":true,"rules":1,"errors":[]})");
  EXPECT_FALSE(fs::exists(custom_file()));
  EXPECT_EQ(scan({{"mode", "full"}})["findings"], 0);

  // Once the rules are saved, the next scan uses them.
  ASSERT_EQ(call("save_custom_rules", {{"text", kMarkerRule}}).body,
            R"({"valid":true,"rules":1,"errors":[]})");
  EXPECT_EQ(scan({{"mode", "full"}})["findings"], 1);
  const Json findings = snapshot()["findings"];
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0]["rule_id"], "my-marker");
  EXPECT_EQ(findings[0]["rule_name"], "Marker");

  // Empty text is valid with zero rules; saving it drops the marker rule from the next scan.
  ASSERT_EQ(call("save_custom_rules", {{"text", ""}}).body,
            R"({"valid":true,"rules":0,"errors":[]})");
  EXPECT_EQ(scan({{"mode", "full"}})["findings"], 0);
}

TEST_F(CommandsSuccessTest, PurgeEmptiesTheStoreAndTheNextQuickScanReadsEverything) {
  write_tree();
  scan({{"mode", "full"}});
  const std::string fingerprint = snapshot()["findings"][0]["fingerprint"];
  ASSERT_TRUE(
      call("set_status", {{"fingerprints", {fingerprint}}, {"status", "rotated"}, {"note", ""}})
          .ok);
  // The exception value need not match anything; it only has to be stored so the purge can be seen
  // to remove it.
  ASSERT_TRUE(call("add_exception", {{"kind", "rule"}, {"value", "x"}, {"reason", ""}}).ok);
  ASSERT_TRUE(call("set_setting", {{"key", "lang"}, {"value", "nl"}}).ok);

  // The purge clears findings, statuses, runs, sightings and exceptions, but the setting survives.
  EXPECT_EQ(call("purge_data", Json::object()).body, "null");
  const Json snap = snapshot();
  EXPECT_EQ(snap["findings"], Json::array());
  EXPECT_EQ(snap["statuses"], Json::array());
  EXPECT_EQ(snap["runs"], Json::array());
  EXPECT_EQ(snap["last_run"], nullptr);
  EXPECT_EQ(snap["seen"], Json::object());
  EXPECT_EQ(snap["summary"]["total"], 0);
  EXPECT_EQ(call("exceptions", Json::object()).body, "[]");
  EXPECT_EQ(call_json("diagnostics")["runs"], Json::array());
  EXPECT_EQ(call("get_setting", {{"key", "lang"}}).body, "\"nl\"");

  // The index of scanned files went with the rest: a quick scan reads both files again.
  const Json quick = scan({{"mode", "quick"}});
  // With the file index gone, a quick scan reads both files. It reports all three secrets as new
  // high-risk again, since their first sightings were cleared too.
  EXPECT_EQ(quick["filesScanned"], 2);
  EXPECT_EQ(quick["filesUnchanged"], 0);
  EXPECT_EQ(quick["findings"], 4);
  EXPECT_EQ(quick["newHighRisk"], 3);
}

TEST_F(CommandsSuccessTest, TheMonitorScansWhatChangesNoSoonerThanItsShortestPeriod) {
  // Only the first agent's root exists, so it is the one root watched.
  dir_.mkdir("claude/projects/p");
  // A period below the shortest is raised to it (500 ms).
  const Json started = call_json("monitor_start", {{"debounceMs", 1}});
  EXPECT_EQ(started["running"], true);
  EXPECT_EQ(started["watched"], Json::array({claude().string()}));
  EXPECT_EQ(call_json("diagnostics")["monitorRunning"], true);

  // Shared with the monitor thread, which may outlive a failed assertion here.
  auto scanned_at = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  // The hook captures the shared_ptr by value, so the optional stays alive if the test returns
  // while the monitor thread still emits. Only the first scan's time is kept.
  port_.on_emit = [scanned_at](std::string_view name) {
    if (name == "monitor://scan" && !*scanned_at) *scanned_at = std::chrono::steady_clock::now();
  };
  // The time is taken before the write, so the measured delay can only err long.
  const auto changed_at = std::chrono::steady_clock::now();
  dir_.write("claude/projects/p/s.jsonl",
             test::user_record("/work/p", "key " + test::fake_token("ghp_", 36, 5)));
  ASSERT_TRUE(port_.wait_for("monitor://scan", 1));
  ASSERT_TRUE(*scanned_at);
  // The scan may not come sooner than the raised period after the change.
  EXPECT_GE(**scanned_at - changed_at, 500ms);

  const Json event = Json::parse(port_.events_named("monitor://scan")[0]);
  // The one new file holds one new high-risk secret. A single notification follows, given as title
  // and body joined by "|".
  EXPECT_EQ(event["filesScanned"], 1);
  EXPECT_EQ(event["newHighRisk"], 1);
  EXPECT_EQ(event["scans"], 1);
  EXPECT_EQ(port_.notifications(),
            std::vector<std::string>{"Quorvane|Quorvane detected a new high-risk finding."});
  EXPECT_EQ(by_project(snapshot()["findings"]), (std::map<std::string, int>{{"/work/p", 1}}));
  // Monitor scans are stored as quick runs.
  EXPECT_EQ(snapshot()["last_run"]["mode"], "quick");
  // The secret it counted is listed by its first sighting, the run's finish time the event names.
  const Json after = snapshot();
  // The event's finishedAt is the stored run's finish time and the secret's first sighting.
  EXPECT_EQ(event["finishedAt"], after["last_run"]["finished_at"]);
  ASSERT_EQ(after["findings"].size(), 1u);
  EXPECT_EQ(after["seen"][after["findings"][0]["fingerprint"].get<std::string>()][0],
            event["finishedAt"]);

  const Json status = call_json("monitor_status");
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["scans"], 1);
  // At least one event, since one write may raise several file events.
  EXPECT_GE(status["events"].get<int>(), 1);
  EXPECT_EQ(status["lastScan"], event["lastScan"]);
  EXPECT_EQ(status["lastError"], nullptr);

  // The thread's end is taken before the stop, as in the destructor, so it can be awaited
  // afterwards.
  std::shared_future<void> ended;
  {
    std::lock_guard lock(state_.monitor_mutex);
    ASSERT_TRUE(state_.monitor);
    ended = state_.monitor->thread_ended();
  }
  // Stopping replies with the idle status, and later status and diagnostics show no monitor
  // running.
  EXPECT_EQ(call_json("monitor_stop"), kNoMonitor);
  EXPECT_EQ(ended.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(call_json("monitor_status"), kNoMonitor);
  EXPECT_EQ(call_json("diagnostics")["monitorRunning"], false);
}

}  // namespace
}  // namespace qvn::app
