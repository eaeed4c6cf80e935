// Running a scan: plan the files, read them in parallel on a pool of the scan's own, report
// progress, honour cancellation, and turn what was found into a scored report.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qvn/model.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/status.hpp"
#include "qvn/timestamp.hpp"

namespace qvn {

struct RuleSet;
struct FingerprintKey;

// The clocks a scan reads: the wall clock for the report's times and for risk ages, and a
// monotonic clock for durations and the progress throttle. Tests substitute their own, for
// instance one that goes backwards. Implementations must be safe to call from any thread.
class ScanClock {
 public:
  virtual ~ScanClock() = default;
  // The current wall-clock time (100 ns ticks since 1601, UTC).
  virtual FileTime wall_now() const = 0;
  // A monotonic time in nanoseconds from an arbitrary origin.
  virtual std::int64_t monotonic_ns() const = 0;
};

// The system's clocks. Stateless; shared by every caller.
const ScanClock& system_scan_clock();

// Runs one scan and blocks the calling thread until it is over. Plans the files of `config`,
// drops unchanged ones in quick mode, reads the rest largest first on a pool of worker threads
// ("qvn-scan-0", "qvn-scan-1", ...) that is built for this run and joined before returning,
// keeps the findings of the project filter, scores every finding's risk against `statuses` and
// builds the summary.
//
// Never fails: problems with paths and files become issues of the report. `progress` (may be
// empty) is called at most once per 100 ms while files are scanned and always once before the
// first and once after the last file; never by two threads at once; an exception it throws is
// dropped. `cancel` is only read: once set, no further file starts, a file being read stops
// early, and the report, holding what was found so far, says `cancelled`.
//
// `rules` (not null) and `key` are only read, by several threads at once. A configuration
// whose categories or disabled rule ids name no rule of `rules` selects fewer rules than asked
// (none, for an unknown category alone): check it first with check_scan_rule_filter.
ScanReport run_scan(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                    const FingerprintKey& key, const StatusMap& statuses,
                    const ProgressCallback& progress, const std::atomic<bool>& cancel);

// As above, with the clocks given.
ScanReport run_scan(const ScanConfig& config, std::shared_ptr<const RuleSet> rules,
                    const FingerprintKey& key, const StatusMap& statuses,
                    const ProgressCallback& progress, const std::atomic<bool>& cancel,
                    const ScanClock& clock);

// Whether every category and every disabled rule id of `config` names at least one rule of
// `rules` (exact byte comparison). Failure: "unknown category '<text>'" or "unknown rule id
// '<text>'" for the first unknown value, categories first, each in the configuration's order.
Result<Ok, std::string> check_scan_rule_filter(const ScanConfig& config, const RuleSet& rules);

// "qvn-scan-" followed by the worker's index in decimal, the first worker being 0.
std::string scan_thread_name(unsigned index);

// Sets the process's memory allocator up for scans. Call it once, at the start of main() and
// before any thread starts; it acts on the whole process. Each thread's heap then grows and
// is trimmed by megabytes rather than by pages, and blocks of up to 4 MiB come from the heaps.
// Without it, eight scan threads grow their heaps hundreds of times a scan, and each growth
// holds up the other threads' page faults. Does nothing where the C library has no such
// settings.
void tune_allocator_for_scans();

}  // namespace qvn
