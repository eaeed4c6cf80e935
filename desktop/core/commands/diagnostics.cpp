// diagnostics.

#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "core/platform/system.hpp"
#include "qvn/datadir.hpp"
#include "qvn/store.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// The most scan runs the history lists.
constexpr std::int64_t kDiagnosticRuns = 100;

}  // namespace

// Builds one JSON object from the store's health, scan history and issues, the rule count, the
// store size, whether the key file exists and whether the monitor runs.
Result<std::string> diagnostics(AppState& state, const CommandArgs&) {
  const Mode mode = current_mode(state);
  // The same path serves as the file of every store issue and as the file whose size is reported.
  const std::string store_file = (mode.folder / "qvn.db").string();
  std::vector<ScanRun> runs;
  std::vector<ScanIssue> issues;
  {
    // Only a failure to open the store fails the command; every later store read failure is turned
    // into an issue.
    auto store = open_mode_store(mode);
    if (!store.ok()) return Err(store.error());
    // A damaged store is what the diagnostics are for: each read that fails becomes an issue
    // of its own, and the rest is still shown.
    std::vector<ScanIssue> damage;
    auto store_issue = [&](std::string message) {
      damage.push_back(
          ScanIssue{store_file, std::nullopt, IssueKind::unreadable, std::move(message)});
    };
    if (auto check = check_store(*store); !check.ok()) {
      store_issue("the store could not be checked: " + store_error_text(check.error()));
    } else if (!check->empty()) {
      store_issue("the store is damaged: " + *check);
    }
    if (auto listed = list_scan_runs(*store, kDiagnosticRuns); listed.ok()) {
      runs = std::move(listed).value();
    } else {
      store_issue("the scan history could not be read: " + store_error_text(listed.error()));
    }
    // The current state counts the stored rows that cannot be read, and leads its issues (those
    // of the newest run) with them.
    if (auto loaded = load_state(*store); loaded.ok()) {
      issues = std::move(loaded->issues);
    } else {
      store_issue("the stored findings could not be read: " + store_error_text(loaded.error()));
      // When the full state cannot be loaded, the newest run's issues are read on their own, so
      // some issues can still be shown.
      if (auto latest = latest_scan_issues(*store); latest.ok()) issues = std::move(latest).value();
    }
    // Store damage issues go first, ahead of the loaded ones.
    issues.insert(issues.begin(), std::make_move_iterator(damage.begin()),
                  std::make_move_iterator(damage.end()));
  }

  std::uint64_t rules = 0;
  Json rule_error = nullptr;
  if (auto loaded = load_rule_set(); loaded.ok()) {
    rules = (*loaded)->rules.size();
  } else {
    // A rule set that fails to load leaves the count at 0 and puts its error text in ruleError;
    // otherwise ruleError stays null.
    rule_error = loaded.error();
  }
  struct stat st {};
  // A store file that stat cannot reach reports 0 bytes.
  const std::uint64_t database_bytes =
      ::stat(store_file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // Links are followed; a directory at the key path does not count as a key.
  const bool key_present = ::stat(key_file_path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  bool monitor_running = false;
  {
    std::lock_guard lock(state.monitor_mutex);
    monitor_running = state.monitor != nullptr;
  }

  Json o = Json::object();
  o["dataDir"] = mode.folder.string();
  o["databaseBytes"] = database_bytes;
  o["keyPresent"] = key_present;
  o["rules"] = rules;
  o["ruleError"] = std::move(rule_error);
  Json run_list = Json::array();
  // Each run is serialised and parsed again so that it nests as a JSON object, not as a string.
  for (const ScanRun& run : runs) run_list.push_back(Json::parse(serialize_scan_run(run)));
  o["runs"] = std::move(run_list);
  o["issues"] = Json::parse(serialize_issues(issues));
  // hardware_concurrency may give 0, so at least 1 is reported.
  o["threads"] = std::max(1u, std::thread::hardware_concurrency());
  o["os"] = platform_name();
  o["arch"] = arch_name();
  o["monitorRunning"] = monitor_running;
  return json_text(o);
}

}  // namespace qvn::app
