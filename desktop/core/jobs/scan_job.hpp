// The scan job: the one routine through which every scan runs, whoever starts it (the front
// end's start_scan, the tray's Quick Scan, the folder monitor). It keeps scans from
// overlapping through the state's running flag, checks the options, runs the scan pipeline
// with progress events, saves the run, counts the fingerprints that are high-risk for the
// first time and announces the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"

namespace qvn::app {

struct AppState;

// The options of one scan, as the front end sends them (camelCase keys in JSON).
struct ScanOptions {
  std::string mode;                 // "quick", "full", "deep" or "privacy"
  std::vector<std::string> agents;  // empty: every agent
  std::vector<std::string> areas;   // empty: the areas' defaults
  bool include_optional = false;
  std::optional<std::string> project;
  std::vector<std::string> categories;    // empty: every category
  std::vector<std::string> custom_paths;  // only absolute paths are scanned
  std::uint64_t threads = 0;              // 0: the pipeline chooses; at most 32 are used

  friend bool operator==(const ScanOptions&, const ScanOptions&) = default;
};

// The result of a completed job (cancelled or not); the payload of "scan://finished".
struct ScanOutcome {
  bool cancelled = false;
  std::uint64_t files_scanned = 0;
  std::uint64_t files_unchanged = 0;
  std::uint64_t bytes_scanned = 0;
  std::uint64_t duration_ms = 0;
  std::uint64_t findings = 0;       // current findings after the save (all files)
  std::uint64_t new_high_risk = 0;  // distinct fingerprints high or critical for the first time
  std::uint64_t issues = 0;         // issues of this scan
  // When the run finished, as stored: the first sighting of every finding it saved first.
  std::string finished_at;

  friend bool operator==(const ScanOutcome&, const ScanOutcome&) = default;
};

// Why a job did not complete. A refusal because another scan runs is its own kind, so that
// callers (the folder monitor's retry) never need to read the text.
struct ScanJobError {
  enum class Kind : std::uint8_t { already_running, failed };
  Kind kind = Kind::failed;
  std::string message;  // the plain English text shown to the user
};

inline constexpr std::string_view kScanAlreadyRunning = "a scan is already running";
inline constexpr std::size_t kMaxScanListItems = 64;
inline constexpr std::uint64_t kMaxScanThreads = 32;

// "quick", "full", "deep" or "privacy" exactly; otherwise "unknown scan mode '{text}'".
Result<ScanMode> parse_scan_mode(std::string_view text);

// The project filter a scan uses: none when `project` is absent or only Unicode white space,
// else its first 256 characters (Unicode scalar values), not trimmed.
std::optional<std::string> scan_project_filter(const std::optional<std::string>& project);

// Runs one scan on the calling thread and blocks until it is over. Takes the running flag and
// clears the cancel flag; refuses with already_running (and leaves the flag alone) while the
// flag is held (another job, or a command that needs no scan running). Emits "scan://progress"
// for every progress report and, on success, "scan://finished" after the running flag is
// cleared; with `notify` a desktop notification follows when new high-risk fingerprints were
// found. On every way out after the start, the store is closed before the flag is cleared.
// Sends no event for a failure: that is the caller's.
Result<ScanOutcome, ScanJobError> run_scan_job(AppState& state, const ScanOptions& options,
                                               bool notify);

// Takes the running flag (and clears the cancel flag) on the calling thread, then starts the
// thread "qvn-scan" that runs the job without notification under that flag and emits
// "scan://error" with the failure text when it fails. So once this returns, the scan is the one
// running: nothing can take the flag before its job. Fails with "a scan is already running"
// while the flag is held, and (releasing the flag) when the thread cannot be started; nothing
// runs then.
Result<Ok> start_scan_thread(AppState& state, ScanOptions options);

// The tray's Quick Scan: an unnamed thread running a quick scan with the notification on; its
// result, a failure included, is dropped. False (and nothing runs) when the thread cannot be
// created; never ends the process.
bool start_quick_scan(AppState& state);

// JSON payloads of the scan events and the notification text.
std::string scan_progress_json(const ScanProgress& progress);
std::string scan_outcome_json(const ScanOutcome& outcome);
// "Quorvane detected a new high-risk finding." or "Quorvane detected {n} new high-risk
// findings."
std::string new_high_risk_message(std::uint64_t count);

}  // namespace qvn::app
