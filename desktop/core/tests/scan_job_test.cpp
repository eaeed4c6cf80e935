// The scan job over a small agent tree under a temporary data folder: events, counts, the
// running flag, refusals, option checks, notifications and the threads that start it.

#include <nlohmann/json.hpp>

#include <thread>

#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/routines.hpp"
#include "core/jobs/scan_job.hpp"
#include "qvn/store.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Fixture over the app fixture's state_, port_ and dir_: it writes a two-project agent tree,
// builds options that set only a mode, and counts what the store holds after a job.
class ScanJobTest : public test::AppTest {
 protected:
  // The returned tokens are kept so a later scan can write a token that was already found and
  // check that its fingerprint is not counted as new.
  void write_tree() { tokens_ = test::write_two_projects(dir_); }

  // Only the mode is set; every other option keeps the ScanOptions defaults.
  ScanOptions options(std::string mode) {
    ScanOptions o;
    o.mode = std::move(mode);
    return o;
  }

  // Reopens the store and loads the state afresh, so the count is what the job saved, not what its
  // outcome reports.
  std::uint64_t stored_findings() {
    auto store = open_app_store(state_);
    EXPECT_TRUE(store.ok());
    auto loaded = load_state(*store);
    EXPECT_TRUE(loaded.ok());
    return loaded->findings.size();
  }

  test::TwoProjects tokens_;
};

TEST_F(ScanJobTest, FullScanEmitsProgressThenFinishedWithCounts) {
  write_tree();
  // Starts true so the final check passes only if the callback actually saw the flag clear.
  bool running_at_finish = true;
  port_.on_emit = [&](std::string_view name) {
    if (name == "scan://finished") running_at_finish = state_.scan_running->load();
  };

  // The third argument is false, so no notification is expected at the end.
  auto result = run_scan_job(state_, options("full"), false);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const ScanOutcome& outcome = result.value();
  EXPECT_FALSE(outcome.cancelled);
  // On a fresh store the tree's two files give four findings, and three are new high-risk because
  // no fingerprint was stored before.
  EXPECT_EQ(outcome.files_scanned, 2u);
  EXPECT_EQ(outcome.files_unchanged, 0u);
  EXPECT_EQ(outcome.findings, 4u);
  EXPECT_EQ(outcome.findings, stored_findings());
  EXPECT_EQ(outcome.new_high_risk, 3u);
  EXPECT_GT(outcome.bytes_scanned, 0u);

  // Progress first (at least once before the first and once after the last file), then
  // finished, last; the running flag is already clear when finished goes out.
  const auto events = port_.events();
  ASSERT_GE(events.size(), 3u);
  // Every event except the last must be progress; the size check above keeps this loop and the
  // second-to-last index in range.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].name, "scan://progress");
  EXPECT_EQ(events.back().name, "scan://finished");
  EXPECT_EQ(events.back().payload, scan_outcome_json(outcome));
  EXPECT_FALSE(running_at_finish);
  EXPECT_FALSE(state_.scan_running->load());
  // The last progress event already carries the final totals: 2 of 2 files done and 4 findings.
  const json last_progress = json::parse(events[events.size() - 2].payload);
  EXPECT_EQ(last_progress["files_done"], 2);
  EXPECT_EQ(last_progress["files_total"], 2);
  EXPECT_EQ(last_progress["findings"], 4);
  EXPECT_TRUE(port_.notifications().empty());  // notify was off
}

TEST_F(ScanJobTest, NewHighRiskCountsFingerprintsNotSeenBeforeAndDrivesTheNotification) {
  write_tree();
  auto first = run_scan_job(state_, options("full"), true);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->new_high_risk, 3u);

  // Unchanged data: nothing new, no notification. The quick scan skips both files.
  auto again = run_scan_job(state_, options("quick"), true);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->new_high_risk, 0u);
  EXPECT_EQ(again->files_unchanged, 2u);
  EXPECT_EQ(again->findings, 4u);

  // One more token in a new file: exactly one new fingerprint.
  dir_.write("claude/projects/gamma/s3.jsonl",
             test::user_record("/work/gamma", "new " + test::fake_token("ghp_", 36, 4)) +
                 test::user_record("/work/gamma", "old " + tokens_.github));
  // The new file holds one new token and one repeat of the earlier GitHub-style token, so only one
  // fingerprint is new.
  auto third = run_scan_job(state_, options("quick"), true);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->new_high_risk, 1u);

  // The second run found nothing new and sent nothing, so only two entries are recorded: plural
  // wording for 3 and singular wording for 1.
  EXPECT_EQ(port_.notifications(),
            (std::vector<std::string>{"Quorvane|Quorvane detected 3 new high-risk findings.",
                                      "Quorvane|Quorvane detected a new high-risk finding."}));
}

TEST_F(ScanJobTest, NotificationTexts) {
  // The count 1 gets its own wording, and any other count is written as a numeral with a plural
  // noun.
  EXPECT_EQ(new_high_risk_message(1), "Quorvane detected a new high-risk finding.");
  EXPECT_EQ(new_high_risk_message(2), "Quorvane detected 2 new high-risk findings.");
  EXPECT_EQ(new_high_risk_message(3), "Quorvane detected 3 new high-risk findings.");
}

TEST_F(ScanJobTest, SecondJobDuringAScanIsRefusedAndTheFirstCompletes) {
  write_tree();
  // first_progress tells the test that the runner is inside the job; release keeps the runner
  // blocked in the emit callback until the test has tried a second job.
  test::Gate first_progress, release;
  // Only the first progress event blocks; after that the gate is open and later events pass
  // straight through.
  port_.on_emit = [&](std::string_view name) {
    if (name == "scan://progress" && !first_progress.is_open()) {
      first_progress.open();
      release.wait();
    }
  };
  // Filled on the runner thread and read only after join.
  std::optional<Result<ScanOutcome, ScanJobError>> first;
  std::thread runner([&] { first.emplace(run_scan_job(state_, options("full"), false)); });
  ASSERT_TRUE(first_progress.wait());

  auto second = run_scan_job(state_, options("full"), true);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ScanJobError::Kind::already_running);
  EXPECT_EQ(second.error().message, "a scan is already running");
  // The first job is still blocked mid-scan, so the flag it set must still be set.
  EXPECT_TRUE(state_.scan_running->load());  // the refusal left the flag alone

  // Opened before join, because the runner waits on this gate and join would otherwise never
  // return.
  release.open();
  runner.join();
  ASSERT_TRUE(first && first->ok());
  EXPECT_FALSE(state_.scan_running->load());
  // Only the first job emits "finished"; the refused job emits none.
  EXPECT_EQ(port_.events_named("scan://finished").size(), 1u);
}

TEST_F(ScanJobTest, OptionErrorsInOrderAndTheFlagIsCleared) {
  // Builds n-1 valid areas followed by `last`, so the count and the final value can be varied
  // separately.
  auto areas = [](std::size_t n, std::string last) {
    std::vector<std::string> out(n - 1, "claude.projects");
    out.push_back(std::move(last));
    return out;
  };
  struct Case {
    std::string label;
    ScanOptions options;
    std::string error;
  };
  // Each case also fixes the order of checks: the mode first, then agents before areas, an unknown
  // name before the count limit of 64, and long values cut to 200 bytes plus an ellipsis. For
  // categories the cut applies to the whole message, not only the value.
  const std::vector<Case> cases = {
      {"capital mode", {.mode = "Quick"}, "unknown scan mode 'Quick'"},
      {"blank before mode", {.mode = " quick"}, "unknown scan mode ' quick'"},
      {"agent before area",
       {.mode = "full", .agents = {"claude", "nobody"}, .areas = {"nope"}},
       "unknown agent 'nobody'"},
      {"unknown area before the count",
       {.mode = "full", .areas = areas(65, "claude.nope")},
       "unknown area 'claude.nope'"},
      {"65 areas", {.mode = "full", .areas = areas(65, "claude.plans")}, "too many items"},
      {"65 categories",
       {.mode = "full", .categories = std::vector<std::string>(65, "cloud")},
       "too many items"},
      {"65 custom paths",
       {.mode = "full", .custom_paths = std::vector<std::string>(65, "/nonexistent")},
       "too many items"},
      {"category no rule has",
       {.mode = "full", .categories = {"cloud", "clouds"}},
       "unknown category 'clouds'"},
      // A value sent by the megabyte is repeated by its first 200 bytes only.
      {"long agent",
       {.mode = "full", .agents = {std::string(1 << 20, 'a')}},
       "unknown agent '" + std::string(200, 'a') + "…'"},
      {"long area",
       {.mode = "full", .areas = {std::string(1 << 20, 'b')}},
       "unknown area '" + std::string(200, 'b') + "…'"},
      {"long category",
       {.mode = "full", .categories = {std::string(1 << 20, 'c')}},
       ("unknown category '" + std::string(1 << 20, 'c')).substr(0, 200) + "…"},
  };
  // Every refusal is kind failed and leaves the running flag clear.
  for (const Case& c : cases) {
    auto result = run_scan_job(state_, c.options, false);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error().kind, ScanJobError::Kind::failed) << c.label;
    EXPECT_EQ(result.error().message, c.error) << c.label;
    EXPECT_FALSE(state_.scan_running->load()) << c.label;
  }
  EXPECT_TRUE(port_.events_named("scan://finished").empty());

  // Exactly 64 of each pass.
  ScanOptions at_limit{.mode = "full",
                       .areas = areas(64, "claude.plans"),
                       .categories = std::vector<std::string>(64, "cloud"),
                       .custom_paths = std::vector<std::string>(64, "relative/ignored")};
  // Exactly 64 of each list is accepted, and relative custom paths cause no error.
  EXPECT_TRUE(run_scan_job(state_, at_limit, false).ok());
}

TEST_F(ScanJobTest, StoreErrorComesBeforeOptionErrors) {
  // A plain file at "data" stops the store from opening, so the store error wins even though the
  // agent option is also invalid.
  dir_.write("data", "a file where the data folder should be");
  ScanOptions bad{.mode = "full", .agents = {"nobody"}};
  auto result = run_scan_job(state_, bad, false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("database: ", 0), 0u) << result.error().message;
  EXPECT_FALSE(state_.scan_running->load());
}

TEST_F(ScanJobTest, CancelBeforeTheJobIsForgottenCancelDuringItEndsItEarly) {
  write_tree();
  // A cancel set before the job is cleared when the job starts: the job is not cancelled and still
  // scans both files.
  state_.cancel_requested->store(true);
  auto before = run_scan_job(state_, options("full"), false);
  ASSERT_TRUE(before.ok());
  EXPECT_FALSE(before->cancelled);
  EXPECT_EQ(before->files_scanned, 2u);

  // Setting cancel on a progress event ends the job early, and the "finished" payload carries
  // cancelled true.
  port_.on_emit = [&](std::string_view name) {
    if (name == "scan://progress") state_.cancel_requested->store(true);
  };
  auto during = run_scan_job(state_, options("full"), false);
  ASSERT_TRUE(during.ok());
  EXPECT_TRUE(during->cancelled);
  EXPECT_EQ(json::parse(port_.events_named("scan://finished").back())["cancelled"], true);
}

TEST_F(ScanJobTest, ProjectFilterKeepsOtherProjectsFindings) {
  write_tree();
  ASSERT_TRUE(run_scan_job(state_, options("full"), false).ok());
  ASSERT_EQ(stored_findings(), 4u);

  // A full scan filtered to "ALPHA" reads both files but may only replace alpha's findings.
  ScanOptions alpha = options("full");
  // The filter "ALPHA" still reads both files, and the stored count stays at 4 because beta's
  // findings are kept.
  alpha.project = "ALPHA";
  auto filtered = run_scan_job(state_, alpha, false);
  ASSERT_TRUE(filtered.ok());
  EXPECT_EQ(filtered->files_scanned, 2u);
  EXPECT_EQ(filtered->findings, 4u);
  EXPECT_EQ(stored_findings(), 4u);
}

TEST(ScanProjectFilterTest, BlankIsNoneLongIsCut) {
  // 250 ASCII letters plus 7 two-byte letters is 257 characters; the cut at 256 characters keeps
  // 250 plus 6 letters, which is 262 bytes.
  const std::string long_text =
      std::string(250, 'p') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  // Input that is empty or only whitespace, Unicode spaces included, becomes no filter. Any other
  // input is kept as is, surrounding blanks too, and is cut to 256 characters. The last case shows
  // the cut can leave only blanks, and that result is returned rather than dropped.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   \t\n", std::nullopt},
      {"\u3000\u00a0\u2003", std::nullopt},
      {"  api  ", "  api  "},
      {std::string(300, 'x'), std::string(256, 'x')},
      // Characters, not bytes: 250 ASCII and 6 two-byte letters.
      {long_text, long_text.substr(0, 250 + 12)},
      {std::string(256, ' ') + "x", std::string(256, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_project_filter(c.in), c.out) << (c.in ? *c.in : "(none)");
  }
}

TEST(ScanModeTest, ExactLowerCaseNamesOnly) {
  EXPECT_EQ(*parse_scan_mode("quick"), ScanMode::quick);
  EXPECT_EQ(*parse_scan_mode("full"), ScanMode::full);
  EXPECT_EQ(*parse_scan_mode("deep"), ScanMode::deep);
  EXPECT_EQ(*parse_scan_mode("privacy"), ScanMode::privacy);
  // Case, surrounding blanks, empty text and unknown names are all refused, and the error quotes
  // the input unchanged.
  for (const char* bad : {"Quick", " quick", "quick ", "", "fast"}) {
    auto parsed = parse_scan_mode(bad);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "unknown scan mode '" + std::string(bad) + "'");
  }
}

TEST_F(ScanJobTest, ScanThreadReportsFailureAsErrorEventTrayScanDropsIt) {
  ASSERT_TRUE(start_scan_thread(state_, ScanOptions{.mode = "slow"}).ok());
  ASSERT_TRUE(port_.wait_for("scan://error", 1));
  EXPECT_EQ(port_.events_named("scan://error"),
            std::vector<std::string>{"\"unknown scan mode 'slow'\""});

  // A tray scan refused while another scan runs leaves no trace.
  state_.scan_running->store(true);
  // Runs the body in place so its effects are visible when start_quick_scan returns; the test also
  // expects the tray path to pass an empty thread name.
  state_.start_thread = [](std::string_view name, std::function<void()> body) -> Result<Ok> {
    EXPECT_EQ(name, "");
    body();  // run in place so the test sees its end
    return Ok{};
  };
  // The thread started, so the call returns true; the refused job adds no event beyond the earlier
  // error and sends no notification.
  EXPECT_TRUE(start_quick_scan(state_));
  EXPECT_EQ(port_.events().size(), 1u);
  EXPECT_TRUE(port_.notifications().empty());
}

TEST_F(ScanJobTest, ThreadThatCannotStartIsAnErrorAndNothingRuns) {
  state_.start_thread = [](std::string_view, std::function<void()>) -> Result<Ok> {
    // This error text comes back unchanged from start_scan_thread, while start_quick_scan only
    // reports false.
    return Err(std::string("cannot start thread qvn-scan: Resource temporarily unavailable"));
  };
  EXPECT_FALSE(start_quick_scan(state_));
  auto started = start_scan_thread(state_, ScanOptions{.mode = "full"});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "cannot start thread qvn-scan: Resource temporarily unavailable");
  EXPECT_TRUE(port_.events().empty());
  // Nothing ran, no event went out, and the flag is not left set.
  EXPECT_FALSE(state_.scan_running->load());
}

TEST_F(ScanJobTest, TrayQuickScanRunsOnItsOwnThreadWithNotification) {
  write_tree();
  ASSERT_TRUE(start_quick_scan(state_));
  ASSERT_TRUE(port_.wait_for("scan://finished", 1));
  // The notification follows the finished event on the same thread.
  ASSERT_TRUE(test::wait_until([&] { return !port_.notifications().empty(); }));
  EXPECT_EQ(port_.notifications(),
            std::vector<std::string>{"Quorvane|Quorvane detected 3 new high-risk findings."});
}

}  // namespace
}  // namespace qvn::app
