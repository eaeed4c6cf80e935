// The parts of a scan run after planning, with the per-file work and the platform behind
// seams, so that pooling, progress, cancellation and the merge can be exercised without rules
// or files. Internal to the core library.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/worker_pool.hpp"
#include "qvn/detect.hpp"
#include "qvn/discovery.hpp"
#include "qvn/scan.hpp"
#include "qvn/scanfile.hpp"

namespace qvn {

// What reading one planned file yielded, as the merge needs it.
struct FileOutcome {
  std::vector<Finding> findings;
  std::vector<ScanIssue> issues;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped_blobs = 0;
  // False when the file's content was not read to its end: it is then left out of the
  // report's scanned files, so that a save keeps what the file held before.
  bool read_whole = true;
  // Outside deep mode: the deep-only rules ran on the file as well (ScanConfig::deep_only_files).
  bool deep_checked = false;
};

// Reads one planned file, telling how far it has read (so that the run's progress moves while
// a large file is read). Called from worker threads, several at once. May throw: the run turns
// an escaped exception into an issue of that file.
using FileScanFn = std::function<FileOutcome(const PlannedFile&, const ReadProgressFn&)>;

// The platform as a run sees it.
struct ScanSeams {
  const ScanClock* clock = &system_scan_clock();
  unsigned logical_processors = 0;  // as the system reports it; 0 = unknown
  ThreadStarter start_thread = start_system_thread;
};

// The seams of a real run: system clocks, the system's processor count, real threads.
ScanSeams system_scan_seams();

// When a run began: the wall clock, then the monotonic clock.
struct ScanStart {
  FileTime wall = 0;
  std::int64_t monotonic_ns = 0;
};

ScanStart take_scan_start(const ScanClock& clock);

// Everything of a run after the plan: drops unchanged files (quick mode), sorts largest first,
// runs `scan_one` on the pool with progress and cancellation, merges in list order, applies
// the project filter, scores, summarises and fills the header. `rules_enabled` goes into the
// report as given.
ScanReport run_planned_scan(const ScanConfig& config, const ScanStart& start, PlanResult plan,
                            std::uint64_t rules_enabled, const FileScanFn& scan_one,
                            const StatusMap& statuses, const ProgressCallback& progress,
                            const std::atomic<bool>& cancel, const ScanSeams& seams);

// As above, on the threads of `pool`, which it releases once the findings are scored (they
// end while the summary is built). `after_files`, when given, is called on the calling thread
// once every file has been read, before the merge; it may run a batch on `pool`.
ScanReport run_planned_scan(const ScanConfig& config, const ScanStart& start, PlanResult plan,
                            std::uint64_t rules_enabled, const FileScanFn& scan_one,
                            const StatusMap& statuses, const ProgressCallback& progress,
                            const std::atomic<bool>& cancel, const ScanSeams& seams,
                            WorkerPool& pool, const std::function<void()>& after_files = {});

// Reads one planned file with the run's rule selection, as FileScanFn.
using SelectionFileScanFn =
    std::function<FileOutcome(const PlannedFile&, const RuleSelection&, const ReadProgressFn&)>;

// The filter of a scan's rule selection: categories and disabled rules from the configuration,
// deep-only rules in deep mode, only privacy rules in privacy mode.
RuleFilter scan_rule_filter(const ScanConfig& config);

// A whole run with the per-file reader given: takes the start times, selects the rules, plans
// the files, then continues as run_planned_scan.
ScanReport run_scan_with_reader(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                                const StatusMap& statuses, const ProgressCallback& progress,
                                const std::atomic<bool>& cancel, const ScanSeams& seams,
                                const SelectionFileScanFn& read_file);

}  // namespace qvn
