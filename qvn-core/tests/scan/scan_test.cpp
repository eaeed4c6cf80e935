/*
 * Tests for the scan run that merges per-file outcomes into one report, with `fake_scan` standing
 * in for the reader in most cases and the built-in rules reading real temporary files in the rest.
 * `ScanHarness` wires a stepping `FakeClock`, the seams, a status map, a cancel flag and a
 * `ProgressLog` into `run_planned_scan`; each test then feeds it a plan from `plan_of` and checks
 * the report and the progress reports it logged. Because `fake_scan` derives its findings, records
 * and bytes from the planned size alone, expected counts follow by arithmetic from the sizes.
 * Later tests go through `run_scan_with_reader` and `run_scan` to cover planning, rule selection
 * and deep-only rules end to end.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "scan/scan_run.hpp"
#include "support/fake_data.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

// Nanoseconds per millisecond, since the clock's monotonic readings are in nanoseconds.
constexpr std::int64_t kMs = 1'000'000;
// 2025-06-08T08:00:00Z as a file time.
constexpr FileTime kWall = kFileTimeUnixEpoch + 1'749'369'600LL * 10'000'000;

// A monotonic clock that moves `step` on every reading (negative: it goes backwards), and a
// fixed wall clock.
class FakeClock final : public ScanClock {
 public:
  explicit FakeClock(std::int64_t step = kMs, FileTime wall = kWall) : step_(step), wall_(wall) {}
  FileTime wall_now() const override { return wall_; }
  // `fetch_add` hands back the value before the step, so each reading returns the current time and
  // then moves it on. The counter is atomic and mutable, so concurrent workers reading through the
  // const method each get their own distinct reading.
  std::int64_t monotonic_ns() const override { return now_.fetch_add(step_); }

 private:
  const std::int64_t step_;
  const FileTime wall_;
  // Starts at 1000 s in nanoseconds, so a backwards step of a few milliseconds still leaves a
  // positive reading.
  mutable std::atomic<std::int64_t> now_{1'000'000 * kMs};
};

// Builds a codex JSONL file in the "sessions" area with a fixed mtime; only the path and size vary
// between tests, and the size is what drives `fake_scan`.
PlannedFile planned(std::string path, std::uint64_t size, AgentKind agent = AgentKind::codex) {
  PlannedFile f;
  f.path = std::move(path);
  f.area = "sessions";
  f.size = size;
  f.mtime = file_time_from_unix(1'700'000'000, 0);
  f.agent = agent;
  f.kind = FileKind::jsonl;
  return f;
}

// Each plan carries the same root, area and one unreadable-file issue of its own, which the tests
// expect at the head of the report's issues and count among them.
PlanResult plan_of(std::vector<PlannedFile> files) {
  PlanResult plan;
  plan.files = std::move(files);
  plan.roots = {"/home/u/.codex"};
  plan.areas = {"sessions"};
  plan.issues = {ScanIssue{"/home/u/.codex/locked", std::nullopt, IssueKind::unreadable,
                           "cannot open: permission denied"}};
  return plan;
}

// A stand-in for reading a file: the file's size decides how many findings it holds (size % 4),
// each on its own line, with fingerprints shared between files.
FileOutcome fake_scan(const PlannedFile& file, const ReadProgressFn& = {}) {
  FileOutcome out;
  const std::string path = file.path.string();
  // Size 5 gives one finding, size 6 two, size 103 three, size 0 or 4 none.
  for (std::uint64_t k = 0; k < file.size % 4; ++k) {
    Finding f;
    f.id = path + "#" + std::to_string(k);
    f.rule_name = "Test token";
    // Only the first finding of a file is high severity; the rest are medium.
    f.severity = k == 0 ? Severity::high : Severity::medium;
    f.confidence = 80;
    // The fingerprint depends only on k, so the first finding of every file shares "fp0"; that is
    // why five files with one finding each are scored as the same secret found 5 times.
    f.fingerprint = "fp" + std::to_string(k);
    f.agent = file.agent;
    f.location.path = path;
    f.location.line = k + 1;
    f.location.column = 1;
    out.findings.push_back(std::move(f));
  }
  // One issue per file, named by its path, so the order of the report's issues shows the order in
  // which outcomes were merged.
  out.issues.push_back(ScanIssue{path, 1, IssueKind::partial_record, "read " + path});
  out.records = 10;
  // Twice the planned size, so the report's byte count (taken from outcomes) can be told apart
  // from progress bytes (taken from planned sizes): the merge test expects 58 bytes scanned but 29
  // bytes done.
  out.bytes = file.size * 2;
  out.skipped_blobs = 1;
  return out;
}

// Records every report and whether the callback was ever entered twice at once.
struct ProgressLog {
  std::mutex mu;
  std::vector<ScanProgress> reports;  // guarded by mu
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};

  // The returned callback captures `this`, so the log must outlive the run it is handed to.
  ProgressCallback callback() {
    return [this](const ScanProgress& p) {
      // `exchange` returns the previous flag: true means another call had not yet left the
      // callback, which counts as an overlap.
      if (inside.exchange(true)) overlaps.fetch_add(1);
      {
        std::lock_guard lock(mu);
        reports.push_back(p);
      }
      // Yielding while `inside` is still set widens the window, so two calls entered at once would
      // be caught rather than slipping past each other.
      std::this_thread::yield();
      inside.store(false);
    };
  }
};

struct ScanHarness {
  ScanConfig config;
  FakeClock clock;
  ScanSeams seams;
  StatusMap statuses;
  std::atomic<bool> cancel{false};
  ProgressLog log;

  ScanHarness() {
    // The seams hold a pointer to this harness's own clock, so progress timing and
    // `take_scan_start` read the same stepping clock.
    seams.clock = &clock;
    seams.logical_processors = 4;
  }

  // The 7 is the number of enabled rules the report echoes back; the empty-plan test checks
  // `rules_enabled` against it.
  ScanReport operator()(PlanResult plan, const FileScanFn& scan_one = fake_scan) {
    return run_planned_scan(config, take_scan_start(clock), std::move(plan), 7, scan_one, statuses,
                            log.callback(), cancel, seams);
  }
};

// Paths in the order the report lists its scanned files, which is the merge order.
std::vector<std::string> scanned_paths(const ScanReport& r) {
  std::vector<std::string> out;
  for (const ScannedFile& f : r.scanned_files) out.push_back(f.path);
  return out;
}

TEST(ScanThreadName, IndexInDecimal) {
  EXPECT_EQ(scan_thread_name(0), "qvn-scan-0");
  EXPECT_EQ(scan_thread_name(63), "qvn-scan-63");
}

TEST(RunScan, EmptyPlanReportsTwiceAndScoresFullPosture) {
  ScanHarness run;
  PlanResult plan;
  const ScanReport r = run(std::move(plan));
  // Even with nothing to read there is a forced report at the start and one at the end.
  ASSERT_EQ(run.log.reports.size(), 2u);
  for (const ScanProgress& p : run.log.reports) {
    EXPECT_EQ(p.files_done + p.files_total + p.bytes_done + p.bytes_total + p.findings, 0u);
  }
  EXPECT_EQ(r.files_planned, 0u);
  EXPECT_EQ(r.files_scanned, 0u);
  EXPECT_EQ(r.bytes_scanned + r.records + r.skipped_blobs, 0u);
  EXPECT_TRUE(r.findings.empty());
  EXPECT_TRUE(r.issues.empty());
  EXPECT_TRUE(r.scanned_files.empty());
  EXPECT_FALSE(r.cancelled);
  Summary empty;
  empty.posture_score = 100;
  EXPECT_EQ(r.summary, empty);
  EXPECT_EQ(r.tool, "Quorvane");
  EXPECT_EQ(r.version, "0.1.0");
  EXPECT_EQ(r.rules_version, "2026.11.1");
  EXPECT_EQ(r.rules_enabled, 7u);
  // Start and finish are equal because the fake wall clock never moves; only the monotonic clock
  // steps.
  EXPECT_EQ(r.started_at, "2025-06-08T08:00:00Z");
  EXPECT_EQ(r.finished_at, "2025-06-08T08:00:00Z");
}

TEST(RunScan, MergesLargestFirstInPlanOrderForEqualSizes) {
  ScanHarness run;
  run.config.threads = 3;
  // Sizes 9, 9, 5, 5, 1, 0 in largest-first order, with plan order breaking ties, give b, e, a, c,
  // d, f whatever order the three workers finish in.
  const ScanReport r = run(plan_of({planned("a", 5), planned("b", 9), planned("c", 5),
                                    planned("d", 1), planned("e", 9), planned("f", 0)}));
  EXPECT_EQ(scanned_paths(r), (std::vector<std::string>{"b", "e", "a", "c", "d", "f"}));
  // The plan's issue first, then each file's, in the same order.
  std::vector<std::string> issues;
  for (const ScanIssue& i : r.issues) issues.push_back(i.path);
  EXPECT_EQ(issues,
            (std::vector<std::string>{"/home/u/.codex/locked", "b", "e", "a", "c", "d", "f"}));
  EXPECT_EQ(r.files_planned, 6u);
  EXPECT_EQ(r.files_scanned, 6u);
  // Ten records per file times six files; likewise one skipped blob per file gives six.
  EXPECT_EQ(r.records, 60u);
  EXPECT_EQ(r.skipped_blobs, 6u);
  EXPECT_EQ(r.bytes_scanned, 2u * 29);  // what the reader reports, not the planned sizes
  EXPECT_EQ(r.roots, std::vector<std::string>{"/home/u/.codex"});
  EXPECT_EQ(r.areas, std::vector<std::string>{"sessions"});
  // Findings: sizes 5, 9, 5, 1, 9, 0 give 1, 1, 1, 1, 1, 0, sorted by path and scored.
  ASSERT_EQ(r.findings.size(), 5u);
  std::vector<std::string> finding_paths;
  for (const Finding& f : r.findings) {
    finding_paths.push_back(f.location.path);
    ASSERT_FALSE(f.risk.factors.empty());
    // Every finding carries "fp0", so all five share one fingerprint and the last risk factor
    // counts five.
    EXPECT_EQ(f.risk.factors.back().label, "Same secret found 5 times");
  }
  EXPECT_EQ(finding_paths, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(r.summary.total, 5u);
  EXPECT_EQ(r.summary.unique_fingerprints, 1u);
  const ScanProgress& last = run.log.reports.back();
  // Files done and total are 6; bytes done and total are 29, the sum of planned sizes 5+9+5+1+9+0;
  // findings are 5. Elapsed time is taken from the report itself since it depends on clock
  // readings.
  EXPECT_EQ(last, (ScanProgress{6, 6, 29, 29, 5, last.elapsed_ms}));
}

TEST(RunScan, QuickModeDropsOnlyUnchangedFiles) {
  // The index maps a path to its previous size and mtime: "same" matches its planned size 10 and
  // mtime, "resized" differs in size (11 against 12) and "touched" in mtime, and "new" is absent.
  FileIndex previous{{"same", {10, 1'700'000'000}},
                     {"resized", {11, 1'700'000'000}},
                     {"touched", {12, 1'700'000'001}}};
  const struct {
    ScanMode mode;
    bool with_index;
    std::uint64_t unchanged;
  } cases[] = {
      {ScanMode::quick, true, 1}, {ScanMode::quick, false, 0},  {ScanMode::full, true, 0},
      {ScanMode::deep, true, 0},  {ScanMode::privacy, true, 0},
  };
  for (const auto& c : cases) {
    ScanHarness run;
    run.config.mode = c.mode;
    if (c.with_index) run.config.previous_files = previous;
    const ScanReport r = run(plan_of(
        {planned("same", 10), planned("resized", 12), planned("touched", 12), planned("new", 1)}));
    SCOPED_TRACE(std::string(name(c.mode)) + (c.with_index ? " with index" : ""));
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.files_planned, 4u);
    // Only quick mode with an index drops anything, and only "same" matches both size and mtime.
    EXPECT_EQ(r.files_unchanged, c.unchanged);
    EXPECT_EQ(r.files_scanned, 4 - c.unchanged);
    EXPECT_EQ(r.scanned_files.size(), 4 - c.unchanged);
    const ScanProgress& first = run.log.reports.front();
    EXPECT_EQ(first.files_total, 4 - c.unchanged);
    // Planned sizes are 10+12+12+1 = 35; dropping "same" removes its 10, leaving 25.
    EXPECT_EQ(first.bytes_total, 35 - 10 * c.unchanged);
  }
}

TEST(RunScan, CancelBeforeThePoolScansNothing) {
  ScanHarness run;
  // Set before the run starts, so no file is handed to the reader at all.
  run.cancel = true;
  std::atomic<int> calls{0};
  const ScanReport r = run(plan_of({planned("a", 5), planned("b", 6)}),
                           [&](const PlannedFile& f, const ReadProgressFn&) {
                             calls.fetch_add(1);
                             return fake_scan(f);
                           });
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.files_planned, 2u);
  EXPECT_EQ(r.files_scanned, 0u);
  EXPECT_TRUE(r.findings.empty());
  EXPECT_TRUE(r.scanned_files.empty());
  EXPECT_EQ(r.issues.size(), 1u);  // the plan's own
  EXPECT_EQ(r.summary.posture_score, 100);
  // The two forced reports still come, with the planned total of 2 files but none done.
  ASSERT_EQ(run.log.reports.size(), 2u);
  EXPECT_EQ(run.log.reports.back().files_done, 0u);
  EXPECT_EQ(run.log.reports.back().files_total, 2u);
}

TEST(RunScan, CancelMidScanKeepsWhatWasFound) {
  ScanHarness run;
  run.config.threads = 1;
  std::vector<PlannedFile> files;
  // Sizes 101, 97, 93, ... fall by 4, so each is 1 mod 4 (one finding per file) and largest-first
  // order equals plan order: the single worker reads f0 first and f3 fourth.
  for (int i = 0; i < 10; ++i) files.push_back(planned("f" + std::to_string(i), 100 - i * 4 + 1));
  const ScanReport r = run(plan_of(files), [&](const PlannedFile& f, const ReadProgressFn&) {
    FileOutcome out = fake_scan(f);
    if (f.path == "f3") run.cancel = true;  // the file being read still yields its result
    return out;
  });
  EXPECT_TRUE(r.cancelled);
  // ... but is not known to be read whole: the cancel may have cut it short.
  EXPECT_EQ(scanned_paths(r), (std::vector<std::string>{"f0", "f1", "f2"}));
  // Four files count as scanned, f3 included, and their four findings are kept, though only three
  // are listed as read whole.
  EXPECT_EQ(r.files_scanned, 4u);
  EXPECT_EQ(r.findings.size(), 4u);
  EXPECT_EQ(r.summary.total, 4u);
  EXPECT_EQ(run.log.reports.back().files_done, 4u);
  EXPECT_EQ(run.log.reports.back().files_total, 10u);
}

TEST(RunScan, CancelAfterTheLastFileStillMarksTheRun) {
  ScanHarness run;
  // The last forced report comes before the flag is read.
  const ScanReport r = run_planned_scan(
      run.config, take_scan_start(run.clock), plan_of({planned("a", 1), planned("b", 2)}), 0,
      fake_scan, run.statuses,
      [&](const ScanProgress& p) {
        // The callback sets the flag on the report where both files are done, which the existing
        // comment places before the run reads the flag.
        if (p.files_done == 2) run.cancel = true;
      },
      run.cancel, run.seams);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.files_scanned, 2u);
  EXPECT_EQ(r.findings.size(), 3u);
}

TEST(RunScan, ManyWorkersReportInTurnAndAgreeWithOneWorker) {
  std::vector<PlannedFile> files;
  for (int i = 0; i < 2000; ++i) {
    // Sizes run from 100 to 160, so files share sizes and plan order decides ties; every fifth
    // file is a different agent.
    files.push_back(planned("dir/file-" + std::to_string(i), 100 + (i * 7919) % 61,
                            i % 5 == 0 ? AgentKind::claude_code : AgentKind::codex));
  }
  std::optional<ScanReport> reference;
  for (std::uint32_t threads : {1u, 8u, 3u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ScanHarness run;
    run.config.threads = threads;
    // Marking "fp1" resolved makes triage status part of what every thread count must agree on.
    run.statuses = {{"fp1", TriageStatus::resolved}};
    std::mutex names_mu;
    std::set<std::string> names;
    ScanReport r = run(plan_of(files), [&](const PlannedFile& f, const ReadProgressFn&) {
      char buf[32] = {};
      // Each task records the name of the thread it runs on, to check below that only named scan
      // workers read files.
      pthread_getname_np(pthread_self(), buf, sizeof buf);
      {
        std::lock_guard lock(names_mu);
        names.insert(buf);
      }
      return fake_scan(f);
    });

    EXPECT_EQ(run.log.overlaps.load(), 0);
    const auto& reports = run.log.reports;
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().files_done, 0u);
    EXPECT_EQ(reports.back().files_done, 2000u);
    EXPECT_EQ(reports.back().findings, r.findings.size());
    // The clock moves 1 ms per reading and is read about twice per file: a few seconds pass,
    // so there are reports between the forced ones, but at most one per 100 ms.
    EXPECT_GT(reports.size(), 2u);
    // Two forced reports plus at most one per 100 ms over 12,000 ms of clock readings (2 × 2000 ×
    // 3 ms): 2 + 120 = 122.
    EXPECT_LE(reports.size(), 2 + 2 * 2000 * 3 / 100);
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i].elapsed_ms, reports[i - 1].elapsed_ms);
      EXPECT_GE(reports[i].files_done, reports[i - 1].files_done);
      if (threads == 1 && i + 1 < reports.size()) {
        // With one worker the throttle's 100 ms gap holds between all reports but the final forced
        // one, which may come sooner.
        EXPECT_GE(reports[i].elapsed_ms - reports[i - 1].elapsed_ms, 100u) << i;
      }
    }
    // At most one distinct name per worker, and each must carry the scan prefix.
    EXPECT_LE(names.size(), threads);
    for (const std::string& n : names) EXPECT_EQ(n.rfind("qvn-scan-", 0), 0u) << n;

    if (!reference) {
      reference = std::move(r);
      continue;
    }
    // The one-thread run is the reference; the 8- and 3-thread runs must merge to the same
    // findings, issues, files and totals.
    EXPECT_EQ(r.findings, reference->findings);
    EXPECT_EQ(r.issues, reference->issues);
    EXPECT_EQ(r.scanned_files, reference->scanned_files);
    EXPECT_EQ(r.summary, reference->summary);
    EXPECT_EQ(r.records, reference->records);
    EXPECT_EQ(r.bytes_scanned, reference->bytes_scanned);
  }
}

TEST(RunScan, ScanWideFindingsLimitKeepsTheFirstInPlanOrderAtAnyThreadCount) {
  // 300 files of 3 findings each (size % 4 == 3), all the same size so plan order decides.
  std::vector<PlannedFile> files;
  // Size 103 is 3 mod 4, so 300 files give 900 findings in all.
  for (int i = 0; i < 300; ++i) files.push_back(planned("f" + std::to_string(1000 + i), 103));
  const struct {
    std::uint64_t limit;
    std::size_t kept;
    bool issue;
  } cases[] = {{900, 900, false}, {899, 899, true}, {100, 100, true}, {3, 3, true}, {0, 0, true}};
  for (const auto& c : cases) {
    std::optional<std::vector<std::string>> reference;
    // Later files finishing first make the limit push out what it already holds: the first
    // eight files, taken at once by eight threads, end last and in reverse order. Files
    // finishing in plan order have their findings handed to the report before the limit is met.
    for (const bool later_first : {true, false}) {
      for (std::uint32_t threads : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(threads) + " threads" +
                     (later_first ? ", later files first" : ", in plan order"));
        ScanHarness run;
        run.config.threads = threads;
        run.config.limits.max_findings_per_scan = c.limit;
        const ScanReport r =
            run(plan_of(files), [later_first](const PlannedFile& f, const ReadProgressFn&) {
              const int index = std::stoi(f.path.string().substr(1)) - 1000;
              // The first eight files sleep longest, f1000 for 16,300 µs and f1007 for 2,293 µs,
              // while the rest sleep 300 minus their index, so later files finish sooner.
              const int slow_start = index < 8 ? (8 - index) * 2000 : 0;
              std::this_thread::sleep_for(
                  std::chrono::microseconds(later_first ? slow_start + 300 - index : index));
              return fake_scan(f);
            });
        ASSERT_EQ(r.findings.size(), c.kept);
        std::vector<std::string> ids;
        for (const Finding& f : r.findings) ids.push_back(f.id);
        if (c.kept > 0) {
          // Whatever the finishing order, the kept findings start with the first file in plan
          // order.
          EXPECT_EQ(ids.front(), "f1000#0");
        }
        if (c.kept == 100) {
          // Files f1000 to f1032 give 33 × 3 = 99 findings, and f1033's first makes the hundredth.
          EXPECT_EQ(ids.back(), "f1033#0");
        }
        if (reference) {
          EXPECT_EQ(ids, *reference);
        }
        reference = ids;
        const auto capped = std::count_if(r.issues.begin(), r.issues.end(), [](const ScanIssue& i) {
          return i.message.starts_with("too many findings in one scan");
        });
        EXPECT_EQ(capped, c.issue ? 1 : 0);
        if (c.issue) {
          // The message counts all 900 found, including those past the limit, and the cap issue
          // comes last among the issues.
          EXPECT_EQ(r.issues.back().message,
                    "too many findings in one scan; remaining findings not recorded (900 found, " +
                        std::to_string(c.limit) + " recorded)");
          EXPECT_EQ(r.issues.back().kind, IssueKind::oversized);
        }
        // The limit caps recorded findings only; reading and counting of files go on to the end.
        EXPECT_EQ(r.files_scanned, 300u);  // every file is still read and counted
      }
    }
  }
}

TEST(RunScan, FailuresOfAFileOrOfTheListenerStayContained) {
  ScanHarness run;
  run.config.threads = 4;
  std::atomic<int> reports{0};
  const ScanReport r = run_planned_scan(
      run.config, take_scan_start(run.clock),
      plan_of({planned("ok-1", 5), planned("throws", 6), planned("oom", 7), planned("ok-2", 9)}), 0,
      [](const PlannedFile& f, const ReadProgressFn&) -> FileOutcome {
        // The exception's text must not reach the report: the expected issue says only "internal
        // error".
        if (f.path == "throws") throw std::runtime_error("secret=hunter2 in the message");
        if (f.path == "oom") throw std::bad_alloc();
        return fake_scan(f);
      },
      run.statuses,
      [&](const ScanProgress&) {
        reports.fetch_add(1);
        throw std::runtime_error("listener gone");
      },
      run.cancel, run.seams);
  // The listener throws on every call yet is still called at least for both forced reports, and
  // the run finishes.
  EXPECT_GE(reports.load(), 2);
  EXPECT_EQ(r.files_scanned, 4u);
  // A file whose reading failed was not read whole: it is not among the scanned files.
  EXPECT_EQ(scanned_paths(r), (std::vector<std::string>{"ok-2", "ok-1"}));
  std::vector<ScanIssue> failures;
  for (const ScanIssue& i : r.issues) {
    if (i.path == "throws" || i.path == "oom") failures.push_back(i);
  }
  EXPECT_EQ(failures,
            (std::vector<ScanIssue>{
                {"oom", std::nullopt, IssueKind::unreadable, "scan failed: out of memory"},
                {"throws", std::nullopt, IssueKind::unreadable, "scan failed: internal error"}}));
  // Only ok-1 (size 5, one finding) and ok-2 (size 9, one finding) contribute; the failed files
  // add an issue each but no findings.
  EXPECT_EQ(r.findings.size(), 2u);
}

TEST(RunScan, FilesNotReadWholeAreLeftOutOfTheScannedFiles) {
  ScanHarness run;
  const ScanReport r = run(plan_of({planned("whole", 5), planned("cut-short", 6)}),
                           [](const PlannedFile& f, const ReadProgressFn&) {
                             FileOutcome out = fake_scan(f);
                             // Clearing `read_whole` for one file keeps its findings and issue in
                             // the report but drops it from the scanned files.
                             out.read_whole = f.path != "cut-short";
                             return out;
                           });
  EXPECT_EQ(r.files_scanned, 2u);
  EXPECT_EQ(scanned_paths(r), std::vector<std::string>{"whole"});
  // What was found before the failure is still reported.
  EXPECT_EQ(r.findings.size(), 1u + 2u);
}

// A clock that fails when read on a scan worker: the work of a file around its reading (the
// progress bookkeeping) then throws out of the task.
class FailingOnWorkersClock final : public ScanClock {
 public:
  FileTime wall_now() const override { return kWall; }
  // Throws only on threads whose name carries the scan prefix, so readings on the calling thread,
  // such as `take_scan_start`, still work.
  std::int64_t monotonic_ns() const override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::string_view(name).starts_with("qvn-scan-")) throw std::runtime_error("clock gone");
    return now_.fetch_add(kMs);
  }

 private:
  mutable std::atomic<std::int64_t> now_{0};
};

TEST(RunScan, TaskWhoseFailureEscapesBecomesAnIssueOfItsFile) {
  ScanHarness run;
  run.config.threads = 2;
  FailingOnWorkersClock clock;
  run.seams.clock = &clock;
  const ScanReport r = run_planned_scan(run.config, take_scan_start(clock),
                                        plan_of({planned("a", 1), planned("b", 2)}), 0, fake_scan,
                                        run.statuses, run.log.callback(), run.cancel, run.seams);
  // Both files count as scanned although each task failed; neither is listed as read and neither
  // adds findings.
  EXPECT_EQ(r.files_scanned, 2u);
  EXPECT_TRUE(r.scanned_files.empty());
  EXPECT_TRUE(r.findings.empty());
  // The failures come largest first: "b" (size 2) before "a" (size 1).
  std::vector<ScanIssue> failures(r.issues.begin() + 1, r.issues.end());  // after the plan's
  EXPECT_EQ(failures,
            (std::vector<ScanIssue>{
                {"b", std::nullopt, IssueKind::unreadable, "scan failed: internal error"},
                {"a", std::nullopt, IssueKind::unreadable, "scan failed: internal error"}}));
}

TEST(RunScan, ThreadThatCannotStartLeavesTheScanToTheCaller) {
  ScanHarness run;
  run.config.threads = 8;
  int starts = 0;
  run.seams.start_thread = [&](std::thread& out, std::function<void()> body) {
    // The third start fails; the test then expects every file to be read on the calling thread,
    // still largest first, and the run not to be marked cancelled.
    if (++starts == 3) return false;
    return start_system_thread(out, std::move(body));
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> order;
  const ScanReport r = run(plan_of({planned("a", 1), planned("b", 2), planned("c", 3),
                                    planned("d", 4), planned("e", 5)}),
                           [&](const PlannedFile& f, const ReadProgressFn&) {
                             EXPECT_EQ(std::this_thread::get_id(), caller);
                             order.push_back(f.path.string());
                             return fake_scan(f);
                           });
  EXPECT_EQ(order, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  EXPECT_EQ(r.files_scanned, 5u);
  EXPECT_FALSE(r.cancelled);
}

TEST(RunScan, OnAPoolCleansUpAfterTheFilesAndReleasesTheThreads) {
  std::vector<PlannedFile> files;
  for (int i = 0; i < 50; ++i) files.push_back(planned("f-" + std::to_string(i), 10 + i));
  ScanHarness run;
  WorkerPool pool(4, "qvn-scan-");
  std::atomic<int> read{0};
  // Stays -1 unless the clean-up callback runs.
  int read_before_clean_up = -1;
  bool clean_up_on_threads = false;
  const ScanReport r = run_planned_scan(
      run.config, take_scan_start(run.clock), plan_of(files), 7,
      [&](const PlannedFile& f, const ReadProgressFn&) {
        read.fetch_add(1);
        return fake_scan(f);
      },
      run.statuses, run.log.callback(), run.cancel, run.seams, pool,
      [&] {
        read_before_clean_up = read.load();
        // Running one empty job per pool thread shows the pool still has live threads while the
        // clean-up runs.
        clean_up_on_threads = pool.run(pool.threads(), [](std::size_t) {}).on_threads;
      });
  // The clean-up runs only after all 50 files were read.
  EXPECT_EQ(read_before_clean_up, 50);
  EXPECT_TRUE(clean_up_on_threads);
  EXPECT_EQ(r.files_scanned, 50u);
  EXPECT_EQ(pool.threads(), 0u);  // released once the findings were scored
}

TEST(RunScan, ClockGoingBackwardsGivesZeroDurations) {
  ScanHarness run;
  // Each reading steps 5 ms back, so elapsed times come out negative before they are reported.
  FakeClock backwards(-5 * kMs, kFileTimeUnixEpoch - 15'000'000);  // 1.5 s before 1970
  run.seams.clock = &backwards;
  const ScanReport r =
      run_planned_scan(run.config, take_scan_start(backwards), plan_of({planned("a", 1)}), 0,
                       fake_scan, run.statuses, run.log.callback(), run.cancel, run.seams);
  // A negative elapsed time is reported as zero, for the run's duration as for every progress
  // report.
  EXPECT_EQ(r.duration_ms, 0u);
  for (const ScanProgress& p : run.log.reports) EXPECT_EQ(p.elapsed_ms, 0u);
  EXPECT_EQ(run.log.reports.size(), 2u);  // an earlier time never passes the throttle
  EXPECT_EQ(r.started_at, "1969-12-31T23:59:59Z");

  ScanHarness forward;
  // 250 ms per reading: even an empty plan reads the clock at least twice, so the duration reaches
  // 250 ms.
  FakeClock slow(250 * kMs);
  forward.seams.clock = &slow;
  const ScanReport f =
      run_planned_scan(forward.config, take_scan_start(slow), plan_of({}), 0, fake_scan,
                       forward.statuses, forward.log.callback(), forward.cancel, forward.seams);
  EXPECT_GE(f.duration_ms, 250u);
  EXPECT_GE(f.duration_ms, forward.log.reports.back().elapsed_ms);
  EXPECT_GT(forward.log.reports.back().elapsed_ms, forward.log.reports.front().elapsed_ms);
}

TEST(RunScan, ScannedFileRecordsThePlannedFile) {
  ScanHarness run;
  PlannedFile old = planned("old", 3, AgentKind::claude_code);
  // An mtime before 1970 is recorded as 0, as is a missing one; a fraction of a second is dropped,
  // leaving whole seconds.
  old.mtime = file_time_from_unix(-10, 0);
  PlannedFile none = planned("none", 2);
  none.mtime.reset();
  PlannedFile fraction = planned("fraction", 1);
  fraction.mtime = file_time_from_unix(1'700'000'000, 999'999'999);
  PlannedFile invalid = planned("bad-\xff.jsonl", 0);
  const ScanReport r = run(plan_of({old, none, fraction, invalid}));
  ASSERT_EQ(r.scanned_files.size(), 4u);
  // Largest first: "old" (size 3) before "none" (size 2).
  EXPECT_EQ(r.scanned_files[0], (ScannedFile{"old", AgentKind::claude_code, "sessions", 3, 0, ""}));
  EXPECT_EQ(r.scanned_files[1], (ScannedFile{"none", AgentKind::codex, "sessions", 2, 0, ""}));
  EXPECT_EQ(r.scanned_files[2].mtime, 1'700'000'000);
  // The invalid 0xFF byte in the path is replaced by the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(r.scanned_files[3].path, "bad-\xEF\xBF\xBD.jsonl");
}

TEST(RunScan, ProjectFilterRunsBeforeScoring) {
  ScanHarness run;
  // The filter keeps both "/p/app-one/a" and "/p/APP-ONE/c", so it matches regardless of letter
  // case.
  run.config.project = "APP-ONE";
  const ScanReport r = run(plan_of(
      {planned("/p/app-one/a", 5), planned("/p/app-two/b", 5), planned("/p/APP-ONE/c", 6)}));
  // "a" (size 5) has fp0; "c" (size 6) has fp0 and fp1; "b"'s fp0 is dropped before scoring, so
  // fp0 counts 2 times.
  ASSERT_EQ(r.findings.size(), 3u);  // a: 1 finding, c: 2 findings; b filtered out
  for (const Finding& f : r.findings) EXPECT_NE(f.location.path, "/p/app-two/b");
  EXPECT_EQ(r.summary.total, 3u);
  // Only the kept findings group: fp0 twice, fp1 once.
  EXPECT_EQ(r.findings[0].risk.factors.back().label, "Same secret found 2 times");
  EXPECT_EQ(r.files_scanned, 3u);
  // Progress counts all 4 findings, including "b"'s one, because it is told while reading, before
  // the filter.
  EXPECT_EQ(run.log.reports.back().findings, 4u);  // progress counts before the filter
}

std::shared_ptr<const RuleSet> builtin_rules() {
  static const std::shared_ptr<const RuleSet> rules = [] {
    // Loaded once per test process and shared; if loading fails the failure is recorded and an
    // empty rule set stands in so later tests still run.
    auto loaded = load_rules({});
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? loaded.value() : std::make_shared<const RuleSet>();
  }();
  return rules;
}

TEST(RunScanWithReader, NoAgentHomeAndNoPathGivesAnEmptyRun) {
  ScanHarness run;
  // An empty root list and no custom paths leave nothing to plan, so the reader must never be
  // called.
  run.config.agent_roots = std::vector<AgentRoot>{};
  const ScanReport r = run_scan_with_reader(
      run.config, builtin_rules(), run.statuses, run.log.callback(), run.cancel, run.seams,
      [](const PlannedFile&, const RuleSelection&, const ReadProgressFn&) -> FileOutcome {
        ADD_FAILURE() << "nothing to read";
        return {};
      });
  ASSERT_EQ(run.log.reports.size(), 2u);
  EXPECT_EQ(run.log.reports.front(), (ScanProgress{0, 0, 0, 0, 0, run.log.reports[0].elapsed_ms}));
  EXPECT_EQ(r.files_planned, 0u);
  EXPECT_TRUE(r.roots.empty());
  EXPECT_EQ(r.summary.posture_score, 100);
  EXPECT_GT(r.rules_enabled, 0u);
  EXPECT_FALSE(r.cancelled);
}

TEST(RunScanWithReader, ModeAndFilterDecideTheEnabledRules) {
  const auto rules = builtin_rules();
  // Runs an empty scan per mode and category list and returns only how many rules it enabled; no
  // progress callback is passed.
  auto enabled_for = [&](ScanMode mode, std::vector<std::string> categories) {
    ScanHarness run;
    run.config.agent_roots = std::vector<AgentRoot>{};
    run.config.mode = mode;
    run.config.categories = std::move(categories);
    return run_scan_with_reader(run.config, rules, run.statuses, {}, run.cancel, run.seams,
                                [](const PlannedFile&, const RuleSelection&,
                                   const ReadProgressFn&) { return FileOutcome{}; })
        .rules_enabled;
  };
  // Full mode is the baseline: quick enables the same rules, deep more, privacy fewer but some,
  // and an unknown category none.
  const std::uint64_t full = enabled_for(ScanMode::full, {});
  EXPECT_EQ(enabled_for(ScanMode::quick, {}), full);
  EXPECT_GT(enabled_for(ScanMode::deep, {}), full);
  EXPECT_LT(enabled_for(ScanMode::privacy, {}), full);
  EXPECT_GT(enabled_for(ScanMode::privacy, {}), 0u);
  EXPECT_EQ(enabled_for(ScanMode::full, {"no-such-category"}), 0u);
  EXPECT_LT(enabled_for(ScanMode::full, {"cloud"}), full);
}

TEST(CheckScanRuleFilter, EveryCategoryAndDisabledIdMustNameARule) {
  const struct {
    std::vector<std::string> categories;
    std::vector<std::string> disabled;
    std::optional<std::string> error;
  } cases[] = {
      {{}, {}, std::nullopt},
      {{"cloud", "passwords"}, {"github-token"}, std::nullopt},
      {{"cloud", "clouds"}, {}, "unknown category 'clouds'"},
      {{"Cloud"}, {}, "unknown category 'Cloud'"},  // exact, as the selection compares
      {{}, {"github-token", "no-such-rule"}, "unknown rule id 'no-such-rule'"},
      {{"nope"}, {"nada"}, "unknown category 'nope'"},
  };
  // Categories are checked before disabled ids: with both unknown, the category is the one
  // reported.
  const auto rules = builtin_rules();
  for (const auto& c : cases) {
    ScanConfig config;
    config.categories = c.categories;
    config.disabled_rule_ids = c.disabled;
    const auto checked = check_scan_rule_filter(config, *rules);
    // A case with no expected error must pass; one with an error must fail with exactly that text.
    EXPECT_EQ(checked.ok(), !c.error) << (c.error ? *c.error : "");
    if (c.error && !checked.ok()) {
      EXPECT_EQ(checked.error(), *c.error);
    }
  }
}

TEST(RunScanWithReader, ReadsPlannedCustomFilesLargestFirstWithOneSelection) {
  test::TempDir dir;
  dir.write("notes/small.txt", "a");
  dir.write("notes/large.txt", std::string(300, 'x'));
  dir.write("notes/medium.txt", std::string(20, 'y'));
  ScanHarness run;
  run.config.agent_roots = std::vector<AgentRoot>{};
  // Custom paths are planned in the "custom" area with the custom agent.
  run.config.custom_paths = {dir / "notes"};
  run.config.threads = 2;
  const auto rules = builtin_rules();
  std::mutex mu;
  std::set<const RuleSelection*> selections;  // guarded by mu
  const ScanReport r = run_scan_with_reader(
      run.config, rules, run.statuses, run.log.callback(), run.cancel, run.seams,
      [&](const PlannedFile& f, const RuleSelection& selection, const ReadProgressFn&) {
        EXPECT_EQ(selection.rules, rules);
        std::lock_guard lock(mu);
        selections.insert(&selection);
        return fake_scan(f);
      });
  // Both workers get the same selection object, built once for the run.
  EXPECT_EQ(selections.size(), 1u);
  std::vector<std::string> names;
  for (const ScannedFile& f : r.scanned_files) {
    names.push_back(std::filesystem::path(f.path).filename().string());
    EXPECT_EQ(f.area, "custom");
    EXPECT_EQ(f.agent, AgentKind::custom);
  }
  // Sizes 300, 20 and 1 give largest-first order, and bytes done sum to 321.
  EXPECT_EQ(names, (std::vector<std::string>{"large.txt", "medium.txt", "small.txt"}));
  EXPECT_EQ(r.files_planned, 3u);
  EXPECT_EQ(run.log.reports.back().bytes_done, 321u);
}

// Texts that wake several rules go through the gate, read by one worker or by eight, each with
// its own scratch and copy of the gate's rest; both must find the same.
TEST(RunScanEndToEnd, FindingsDoNotDependOnTheThreadCount) {
  test::TempDir dir;
  for (int i = 0; i < 40; ++i) {
    // The token's last argument cycles through seven values, so forty files hold seven distinct
    // tokens and seven unique fingerprints.
    const std::string token = test::fake_token("ghp_", test::kAlnum, 36, i % 7);
    dir.write("logs/run-" + std::to_string(i) + ".txt",
              std::string(static_cast<std::size_t>(i) * 50, '.') +
                  "\nthe password, secret, api key and token rotation is documented at "
                  "https://docs.example.com/auth\ntoken " +
                  token + "\n");
  }
  const FingerprintKey key(std::array<std::uint8_t, 32>{1, 2, 3});
  std::optional<ScanReport> reference;
  for (std::uint32_t threads : {1u, 8u}) {
    ScanConfig config;
    config.agent_roots = std::vector<AgentRoot>{};
    config.custom_paths = {dir / "logs"};
    config.threads = threads;
    std::atomic<bool> cancel{false};
    ProgressLog log;
    ScanReport r = run_scan(config, builtin_rules(), key, {}, log.callback(), cancel);
    EXPECT_EQ(log.overlaps.load(), 0);
    EXPECT_EQ(r.files_scanned, 40u);
    EXPECT_EQ(r.findings.size(), 40u);
    // Forty findings, one per file, grouped under the seven distinct tokens.
    EXPECT_EQ(r.summary.unique_fingerprints, 7u);
    if (!reference) {
      reference = std::move(r);
      continue;
    }
    EXPECT_EQ(r.findings, reference->findings);
    EXPECT_EQ(r.scanned_files, reference->scanned_files);
    EXPECT_EQ(r.summary, reference->summary);
    EXPECT_EQ(r.bytes_scanned, reference->bytes_scanned);
  }
}

// Outside deep mode, the files that had findings of the deep-only rules have those rules run
// too when read changed, and give what a Deep Scan gives them; a file read unchanged, and one
// that had none, give what the scan's own rules find. A Deep Scan runs them everywhere anyway.
TEST(RunScanEndToEnd, DeepOnlyRulesRunOnChangedFilesThatHadTheirFindings) {
  test::TempDir dir;
  // Each file gets two fresh salts, so tokens and blobs differ between files.
  std::uint64_t salt = 50;
  for (const char* name : {"had", "same", "none"}) {
    const std::string token = test::fake_token("ghp_", test::kAlnum, 36, ++salt);
    const std::string blob = test::fake_token("", test::kAlnum, 64, ++salt);
    dir.write(std::string("logs/") + name + ".txt", "token " + token + "\nblob " + blob + "\n");
  }
  const FingerprintKey key(std::array<std::uint8_t, 32>{4, 5, 6});
  // With an index it runs twice: the first run's scanned files build the index, then "had" is
  // marked changed and the second run's report is returned.
  const auto scan = [&](ScanMode mode, bool with_index, bool had_deep_only = true) {
    ScanConfig config;
    config.agent_roots = std::vector<AgentRoot>{};
    config.custom_paths = {dir / "logs"};
    config.mode = mode;
    if (had_deep_only) {
      config.deep_only_files = {(dir / "logs/had.txt").native(), (dir / "logs/same.txt").native()};
    }
    std::atomic<bool> cancel{false};
    ScanReport first = run_scan(config, builtin_rules(), key, {}, {}, cancel);
    // Without an index the first run's report is the result.
    if (!with_index) return first;
    FileIndex index;  // `same` is unchanged, `had` has changed since
    for (const ScannedFile& f : first.scanned_files) index[f.path] = {f.size, f.mtime};
    // Bumping the recorded size by one makes "had" differ from the file on disk, so it counts as
    // changed while "same" and "none" stay unchanged.
    index[(dir / "logs/had.txt").native()].size += 1;
    config.previous_files = index;
    return run_scan(config, builtin_rules(), key, {}, {}, cancel);
  };
  // Per file, what each finding is and where (its risk is scored against the whole report).
  const auto by_file = [](const ScanReport& r) {
    std::map<std::string, std::vector<std::string>> out;
    for (const Finding& f : r.findings) {
      out[std::filesystem::path(f.location.path).stem().string()].push_back(f.id + " " + f.rule_id +
                                                                            " " + f.fingerprint);
    }
    return out;
  };
  // A Deep Scan finds both the token and the blob in "none"; a full scan without deep-only files
  // finds one.
  auto deep = by_file(scan(ScanMode::deep, false));
  ASSERT_EQ(deep["none"].size(), 2u);
  auto plain = by_file(scan(ScanMode::full, false, false));
  ASSERT_EQ(plain["none"].size(), 1u);

  struct Case {
    const char* name;
    ScanMode mode;
    bool with_index;
    std::vector<std::string> deep_checked;  // the files on which the deep-only rules ran
  };
  // The deep-only rules run on the listed files that are read: both with no index, only the
  // changed "had" with an index; a Deep Scan lists none because it runs them everywhere.
  const std::vector<Case> cases = {
      {"full scan, no index", ScanMode::full, false, {"had", "same"}},
      {"full scan", ScanMode::full, true, {"had"}},
      {"quick scan", ScanMode::quick, true, {"had"}},
      {"Deep Scan", ScanMode::deep, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanReport r = scan(c.mode, c.with_index);
    std::vector<std::string> checked;
    for (const std::string& path : r.deep_checked_files) {
      checked.push_back(std::filesystem::path(path).stem().string());
    }
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, c.deep_checked);
    auto found = by_file(r);
    for (const char* name : {"had", "same", "none"}) {
      const bool deep_ran = c.mode == ScanMode::deep ||
                            std::find(checked.begin(), checked.end(), name) != checked.end();
      // Quick mode reads only the changed file; the others add nothing.
      const bool read = c.mode != ScanMode::quick || std::string_view(name) == "had";
      EXPECT_EQ(found[name], !read      ? std::vector<std::string>{}
                             : deep_ran ? deep[name]
                                        : plain[name])
          << name;
    }
  }
}

TEST(RunScanEndToEnd, CancelledBeforeThePoolScansNoFile) {
  test::TempDir dir;
  dir.write("logs/a.txt", "token " + test::fake_token("ghp_", test::kAlnum, 36, 1) + "\n");
  ScanConfig config;
  config.agent_roots = std::vector<AgentRoot>{};
  config.custom_paths = {dir / "logs"};
  // Set before the run: planning still finds the one file, but no worker reads it.
  std::atomic<bool> cancel{true};
  ProgressLog log;
  const ScanReport r =
      run_scan(config, builtin_rules(), FingerprintKey{}, {}, log.callback(), cancel);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.files_planned, 1u);
  EXPECT_EQ(r.files_scanned, 0u);
  EXPECT_TRUE(r.findings.empty());
  // Only the two forced reports are sent, with nothing read between them.
  EXPECT_EQ(log.reports.size(), 2u);
  EXPECT_EQ(r.summary.posture_score, 100);
}

}  // namespace
}  // namespace qvn
