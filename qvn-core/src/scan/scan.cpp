#include "scan/scan_run.hpp"

#include <time.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/platform_fs.hpp"
#include "base/platform_memory.hpp"
#include "base/unicode.hpp"
#include "discovery/discovery_internal.hpp"
#include "findings/project_filter.hpp"
#include "findings/score_on_pool.hpp"
#include "qvn/risk.hpp"
#include "qvn/rules.hpp"
#include "qvn/scanfile.hpp"

namespace qvn {
namespace {

constexpr std::int64_t kProgressIntervalNs = 100'000'000;

class SystemScanClock final : public ScanClock {
 public:
  FileTime wall_now() const override { return now_file_time(); }
  std::int64_t monotonic_ns() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
};

// Whole milliseconds from `from` to `to`; 0 when the clock went backwards.
std::uint64_t elapsed_ms(std::int64_t from, std::int64_t to) {
  return to < from ? 0 : static_cast<std::uint64_t>(to - from) / 1'000'000;
}

std::int64_t unix_seconds(FileTime t) { return unix_seconds_from_file_time(t); }

// The shared state of one run, lent to the workers.
class RunContext {
 public:
  RunContext(const ScanClock& clock, std::int64_t start_ns, std::uint64_t files_total,
             std::uint64_t bytes_total, const ProgressCallback& progress)
      : clock_(clock),
        start_ns_(start_ns),
        files_total_(files_total),
        bytes_total_(bytes_total),
        progress_(progress),
        throttle_(kProgressIntervalNs, start_ns) {}

  // `read` of the file's bytes were counted already while it was read (file_read). A file
  // dealt with to its end counts whole (one passed over for its size, one that could not be
  // opened, one read to its end); the rest of a file whose reading the cancel cut short was
  // never read and is not counted.
  void file_done(std::uint64_t size, std::uint64_t read, bool cut_short, std::uint64_t findings) {
    files_done_.fetch_add(1, std::memory_order_relaxed);
    if (!cut_short) bytes_done_.fetch_add(size - std::min(read, size), std::memory_order_relaxed);
    findings_.fetch_add(findings, std::memory_order_relaxed);
  }

  // Counts `more` bytes read of a file still being read, so that the bytes done grow inside a
  // large file too, and reports (subject to the throttle).
  void file_read(std::uint64_t more) {
    bytes_done_.fetch_add(more, std::memory_order_relaxed);
    report_progress(false);
  }

  // Sends the counters to the callback, at most once per interval unless forced.
  void report_progress(bool forced) {
    const std::int64_t now = clock_.monotonic_ns();
    throttle_.report(now, forced, [this] {
      ScanProgress p;
      p.files_done = files_done_.load(std::memory_order_relaxed);
      p.files_total = files_total_;
      p.bytes_done = bytes_done_.load(std::memory_order_relaxed);
      p.bytes_total = bytes_total_;
      p.findings = findings_.load(std::memory_order_relaxed);
      p.elapsed_ms = elapsed_ms(start_ns_, clock_.monotonic_ns());
      if (!progress_) return;
      try {
        progress_(p);
      } catch (...) {
        // Progress is advisory: a failing listener must not stop or break the scan.
      }
    });
  }

 private:
  const ScanClock& clock_;
  const std::int64_t start_ns_;
  const std::uint64_t files_total_;
  const std::uint64_t bytes_total_;
  const ProgressCallback& progress_;
  std::atomic<std::uint64_t> files_done_{0};
  std::atomic<std::uint64_t> bytes_done_{0};
  std::atomic<std::uint64_t> findings_{0};
  ProgressThrottle throttle_;  // holds the progress lock; the callback runs under it
};

// The outcome of a file whose reading threw: no findings, one issue saying so. The exception's
// own text is not used: it could quote the content being read.
FileOutcome failed_outcome(const PlannedFile& file, std::string_view reason) {
  FileOutcome out;
  ScanIssue issue;
  issue.path = platform::display_path(file.path);
  issue.kind = IssueKind::unreadable;
  issue.message = "scan failed: " + std::string(reason);
  out.issues.push_back(std::move(issue));
  out.read_whole = false;
  return out;
}

std::optional<FileOutcome> scan_file_task(RunContext& run, const PlannedFile& file,
                                          const FileScanFn& scan_one,
                                          const std::atomic<bool>& cancel) {
  if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
  // The bytes of the file counted so far, never more than its planned size.
  struct Reading {
    RunContext& run;
    const std::uint64_t size;
    std::uint64_t counted = 0;
  } reading{run, file.size};
  const ReadProgressFn told = [&reading](std::uint64_t read) {
    const std::uint64_t now = std::min(read, reading.size);
    if (now <= reading.counted) return;
    const std::uint64_t more = now - reading.counted;
    reading.counted = now;
    reading.run.file_read(more);
  };
  FileOutcome out;
  try {
    out = scan_one(file, told);
  } catch (const std::bad_alloc&) {
    out = failed_outcome(file, "out of memory");
  } catch (...) {
    out = failed_outcome(file, "internal error");
  }
  // Once the cancel is set the reader stops at its next test point, at the end of the file or
  // before: only what it told (its last count included) is known to be read, and the file is
  // not known to be read whole (a save then only adds its findings).
  const bool cut_short = cancel.load(std::memory_order_relaxed);
  if (cut_short) out.read_whole = false;
  run.file_done(file.size, reading.counted, cut_short, out.findings.size());
  run.report_progress(false);
  return out;
}

// Holds the outcomes of the files as they finish, within the scan's findings limit. What it
// keeps is always the first findings in plan order among the files finished so far: a file that
// finishes pushes the findings of later files out, last first. So the outcome does not depend
// on the order in which files finish (nor on the number of threads), and memory holds the
// limit plus the findings of the files being scanned.
//
// Once every file up to one has finished, their findings are final: the files before it hold
// no more than the limit, and any later finding is pushed out before them. So they are moved
// to the report's list while the other files are still being scanned, rather than all at the
// end, when the other threads have nothing left to do. One worker at a time moves them, outside
// the lock, so that the others never wait for the list to grow.
class ScanFindingsCap {
 public:
  ScanFindingsCap(std::vector<std::optional<FileOutcome>>& results, std::uint64_t limit,
                  std::vector<Finding>& handed)
      : results_(results), limit_(limit), handed_(handed), finished_(results.size(), 0) {}

  void keep(std::size_t index, std::optional<FileOutcome> outcome) {
    {
      const std::lock_guard lock(mutex_);
      results_[index] = std::move(outcome);
      finished_[index] = 1;
      if (results_[index] && !results_[index]->findings.empty()) cap(index);
      // Final from here on: out of the limit's reach.
      while (final_ < finished_.size() && finished_[final_]) holding_.erase(final_++);
      if (handing_over_ || handed_files_ == final_) return;
      handing_over_ = true;
    }
    hand_over();
  }

  std::uint64_t found() const { return found_; }
  std::uint64_t dropped() const { return found_ - kept_; }

 private:
  void cap(std::size_t index) {
    const std::uint64_t n = results_[index]->findings.size();
    found_ += n;
    kept_ += n;
    holding_.insert(index);
    while (kept_ > limit_ && !holding_.empty()) {
      const std::size_t last = *holding_.rbegin();
      std::vector<Finding>& findings = results_[last]->findings;
      const std::uint64_t drop = std::min<std::uint64_t>(kept_ - limit_, findings.size());
      findings.resize(findings.size() - drop);
      kept_ -= drop;
      if (findings.empty()) {
        findings.shrink_to_fit();
        holding_.erase(last);
      }
    }
  }

  // Moves the findings of the final files to the report's list, in plan order, until none is
  // left; run by the one worker that set `handing_over_`. A file's findings move all together
  // or, when the list cannot grow, not at all: the merge after the scan moves what is left.
  void hand_over() {
    std::size_t to = 0;
    try {
      while (true) {
        {
          const std::lock_guard lock(mutex_);
          if (handed_files_ == final_) {
            handing_over_ = false;
            return;
          }
          to = final_;
        }
        for (; handed_files_ < to; ++handed_files_) {
          std::optional<FileOutcome>& out = results_[handed_files_];
          if (!out || out->findings.empty()) continue;
          std::vector<Finding>& findings = out->findings;
          handed_.insert(handed_.end(), std::make_move_iterator(findings.begin()),
                         std::make_move_iterator(findings.end()));
          findings.clear();
          findings.shrink_to_fit();
        }
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      handing_over_ = false;
      throw;
    }
  }

  std::vector<std::optional<FileOutcome>>& results_;
  const std::uint64_t limit_;
  std::vector<Finding>& handed_;  // the report's list; only the worker handing over writes it
  std::mutex mutex_;
  // Guarded by mutex_:
  std::vector<char> finished_;     // per file, set once its outcome is kept
  std::size_t final_ = 0;          // the files before it have all finished
  bool handing_over_ = false;      // a worker is moving findings to the report's list
  std::set<std::size_t> holding_;  // files after `final_` that hold findings
  std::uint64_t found_ = 0;
  std::uint64_t kept_ = 0;
  // Written only by the worker handing over, and read by others only under mutex_ while no
  // worker is (or after the scan): the files before it have had their findings moved.
  std::size_t handed_files_ = 0;
};

// The threads of one run: they list the folders, read the files and score the findings.
WorkerPool scan_pool(const ScanConfig& config, const ScanSeams& seams) {
  return WorkerPool(worker_count(config.threads, seams.logical_processors), "qvn-scan-",
                    seams.start_thread);
}

// Whether the deep-only rules run on `file` although the scan is not a Deep Scan: it has stored
// findings of theirs and changed since the file index given (see ScanConfig::deep_only_files).
bool checks_deep_only(const ScanConfig& config, const PlannedFile& file) {
  if (config.mode == ScanMode::deep ||
      !std::binary_search(config.deep_only_files.begin(), config.deep_only_files.end(),
                          file.path.native())) {
    return false;
  }
  std::uint64_t unchanged = 0;
  return !config.previous_files || !is_unchanged(*config.previous_files, unchanged, file);
}

ScannedFile scanned_file_of(const PlannedFile& file) {
  ScannedFile s;
  s.path = platform::display_path(file.path);
  if (file.path.native() != s.path) s.raw_path = file.path.native();
  s.agent = file.agent;
  s.area = file.area;
  s.size = file.size;
  s.mtime = file.mtime ? std::max<std::int64_t>(unix_seconds(*file.mtime), 0) : 0;
  return s;
}

}  // namespace

const ScanClock& system_scan_clock() {
  static const SystemScanClock clock;
  return clock;
}

ScanSeams system_scan_seams() {
  ScanSeams seams;
  seams.logical_processors = std::thread::hardware_concurrency();
  return seams;
}

std::string scan_thread_name(unsigned index) { return "qvn-scan-" + std::to_string(index); }

void tune_allocator_for_scans() {
  constexpr std::size_t kHeapSpare = std::size_t{2} << 20;
  constexpr std::size_t kOwnMappingFrom = std::size_t{4} << 20;
  platform::set_heap_growth(kHeapSpare, kOwnMappingFrom);
}

ScanStart take_scan_start(const ScanClock& clock) {
  ScanStart start;
  start.wall = clock.wall_now();
  start.monotonic_ns = clock.monotonic_ns();
  return start;
}

ScanReport run_planned_scan(const ScanConfig& config, const ScanStart& start, PlanResult plan,
                            std::uint64_t rules_enabled, const FileScanFn& scan_one,
                            const StatusMap& statuses, const ProgressCallback& progress,
                            const std::atomic<bool>& cancel, const ScanSeams& seams) {
  WorkerPool pool = scan_pool(config, seams);
  return run_planned_scan(config, start, std::move(plan), rules_enabled, scan_one, statuses,
                          progress, cancel, seams, pool);
}

ScanReport run_planned_scan(const ScanConfig& config, const ScanStart& start, PlanResult plan,
                            std::uint64_t rules_enabled, const FileScanFn& scan_one,
                            const StatusMap& statuses, const ProgressCallback& progress,
                            const std::atomic<bool>& cancel, const ScanSeams& seams,
                            WorkerPool& pool, const std::function<void()>& after_files) {
  const ScanClock& clock = *seams.clock;
  ScanReport report;
  report.rules_enabled = rules_enabled;
  report.mode = config.mode;
  report.roots = std::move(plan.roots);
  report.areas = std::move(plan.areas);
  report.issues = std::move(plan.issues);
  report.files_planned = plan.files.size();

  std::vector<PlannedFile> files;
  if (config.mode == ScanMode::quick && config.previous_files) {
    files.reserve(plan.files.size());
    for (PlannedFile& f : plan.files) {
      if (!is_unchanged(*config.previous_files, report.files_unchanged, f)) {
        files.push_back(std::move(f));
      }
    }
  } else {
    files = std::move(plan.files);
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const PlannedFile& a, const PlannedFile& b) { return a.size > b.size; });

  std::uint64_t bytes_total = 0;
  for (const PlannedFile& f : files) bytes_total += f.size;
  RunContext run(clock, start.monotonic_ns, files.size(), bytes_total, progress);

  run.report_progress(true);
  std::vector<std::optional<FileOutcome>> results(files.size());
  ScanFindingsCap cap(results, config.limits.max_findings_per_scan, report.findings);
  // A task whose failure escaped it (its own bookkeeping failed) is marked here, without
  // allocating, and becomes the file's issue in the merge.
  std::vector<char> escaped(files.size(), 0);
  pool.run(files.size(), [&](std::size_t i) {
    try {
      cap.keep(i, scan_file_task(run, files[i], scan_one, cancel));
    } catch (...) {
      escaped[i] = 1;
    }
  });
  run.report_progress(true);
  report.cancelled = cancel.load();
  if (after_files) after_files();

  // The findings the workers did not hand over follow those they did, in plan order.
  std::size_t kept = report.findings.size();
  for (const std::optional<FileOutcome>& out : results) kept += out ? out->findings.size() : 0;
  report.findings.reserve(kept);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!results[i] && escaped[i]) results[i] = failed_outcome(files[i], "internal error");
    if (!results[i]) continue;
    ++report.files_scanned;
    FileOutcome& out = *results[i];
    std::move(out.findings.begin(), out.findings.end(), std::back_inserter(report.findings));
    std::move(out.issues.begin(), out.issues.end(), std::back_inserter(report.issues));
    report.records += out.records;
    report.bytes_scanned += out.bytes;
    report.skipped_blobs += out.skipped_blobs;
    if (!out.read_whole) continue;
    report.scanned_files.push_back(scanned_file_of(files[i]));
    if (out.deep_checked) {
      report.deep_checked_files.push_back(files[i].path.native());
    }
  }
  if (cap.dropped() > 0) {
    ScanIssue issue;
    issue.kind = IssueKind::oversized;
    issue.message = "too many findings in one scan; remaining findings not recorded (" +
                    std::to_string(cap.found()) + " found, " +
                    std::to_string(config.limits.max_findings_per_scan) + " recorded)";
    report.issues.push_back(std::move(issue));
  }

  if (config.project) {
    const std::string filter = unicode::lower_case_full(*config.project);
    std::erase_if(report.findings,
                  [&](const Finding& f) { return !matches_project_filter(filter, f); });
  }

  score_findings_at(report.findings, statuses,
                    std::max<std::int64_t>(unix_seconds(clock.wall_now()), 0), pool);
  pool.release();
  report.summary = summarize_findings(report.findings, statuses);

  report.started_at = format_utc_timestamp(unix_seconds(start.wall));
  report.finished_at = format_utc_timestamp(unix_seconds(clock.wall_now()));
  report.duration_ms = elapsed_ms(start.monotonic_ns, clock.monotonic_ns());
  return report;
}

Result<Ok, std::string> check_scan_rule_filter(const ScanConfig& config, const RuleSet& rules) {
  std::set<std::string_view> categories;
  std::set<std::string_view> ids;
  for (const CompiledRule& rule : rules.rules) {
    categories.insert(rule.category);
    ids.insert(rule.id);
  }
  for (const std::string& category : config.categories) {
    if (!categories.contains(category)) return Err("unknown category '" + category + "'");
  }
  for (const std::string& id : config.disabled_rule_ids) {
    if (!ids.contains(id)) return Err("unknown rule id '" + id + "'");
  }
  return Ok{};
}

RuleFilter scan_rule_filter(const ScanConfig& config) {
  RuleFilter filter;
  filter.categories = config.categories;
  filter.disabled_rule_ids = config.disabled_rule_ids;
  filter.deep = config.mode == ScanMode::deep;
  filter.exclude_secret_rules = config.mode == ScanMode::privacy;
  filter.exclude_privacy_rules = false;
  filter.min_severity = config.min_severity;
  return filter;
}

ScanReport run_scan_with_reader(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                                const StatusMap& statuses, const ProgressCallback& progress,
                                const std::atomic<bool>& cancel, const ScanSeams& seams,
                                const SelectionFileScanFn& read_file) {
  const ScanStart start = take_scan_start(*seams.clock);
  const RuleSelection selection = [&] {
    RuleSelection s = select_rules(std::move(rules), scan_rule_filter(config));
    s.rule_times = config.rule_times;
    return s;
  }();
  const auto enabled = static_cast<std::uint64_t>(
      std::count(selection.enabled.begin(), selection.enabled.end(), true));
  // The selection of the files that have the deep-only rules run as well: that of a Deep Scan
  // with the same filter, sharing the workers' scratch spaces.
  std::optional<RuleSelection> deep_selection;
  if (config.mode != ScanMode::deep && !config.deep_only_files.empty()) {
    RuleFilter filter = scan_rule_filter(config);
    filter.deep = true;
    deep_selection = select_rules(selection.rules, filter);
    deep_selection->scratch_pool = selection.scratch_pool;
    deep_selection->rule_times = selection.rule_times;
  }
  WorkerPool pool = scan_pool(config, seams);
  PlanResult plan = plan_scan(config, platform::system_platform(), pool);
  // The workers' scratch spaces, thousands of blocks each, are let go on the workers, side by
  // side, rather than one after another on this thread once the scan is over.
  const auto let_go_of_scratch = [&] {
    pool.run(pool.threads(), [&](std::size_t) { selection.scratch_pool->take(); });
  };
  return run_planned_scan(
      config, start, std::move(plan), enabled,
      [&](const PlannedFile& file, const ReadProgressFn& told) {
        const bool deep = deep_selection && checks_deep_only(config, file);
        FileOutcome out = read_file(file, deep ? *deep_selection : selection, told);
        out.deep_checked = deep;
        return out;
      },
      statuses, progress, cancel, seams, pool, let_go_of_scratch);
}

ScanReport run_scan(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                    const FingerprintKey& key, const StatusMap& statuses,
                    const ProgressCallback& progress, const std::atomic<bool>& cancel,
                    const ScanClock& clock) {
  ScanSeams seams = system_scan_seams();
  seams.clock = &clock;
  return run_scan_with_reader(
      config, std::move(rules), statuses, progress, cancel, seams,
      [&](const PlannedFile& file, const RuleSelection& selection, const ReadProgressFn& told) {
        FileScanResult result = scan_file(file, selection, key, config.limits, cancel, told);
        FileOutcome out;  // the secret spans are only for redacted copies
        out.findings = std::move(result.findings);
        out.issues = std::move(result.issues);
        out.records = result.records;
        out.bytes = result.bytes;
        out.skipped_blobs = result.skipped_blobs;
        out.read_whole = result.read_whole;
        return out;
      });
}

ScanReport run_scan(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                    const FingerprintKey& key, const StatusMap& statuses,
                    const ProgressCallback& progress, const std::atomic<bool>& cancel) {
  return run_scan(config, std::move(rules), key, statuses, progress, cancel, system_scan_clock());
}

}  // namespace qvn
