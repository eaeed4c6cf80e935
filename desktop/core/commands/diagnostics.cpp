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

constexpr std::int64_t kDiagnosticRuns = 100;

}  // namespace

Result<std::string> diagnostics(AppState& state, const CommandArgs&) {
  const Mode mode = current_mode(state);
  std::vector<ScanRun> runs;
  std::vector<ScanIssue> issues;
  {
    auto store = open_mode_store(mode);
    if (!store.ok()) return Err(store.error());
    auto listed = list_scan_runs(*store, kDiagnosticRuns);
    if (!listed.ok()) return Err(store_error_text(listed.error()));
    runs = std::move(listed).value();
    auto latest = latest_scan_issues(*store);
    if (!latest.ok()) return Err(store_error_text(latest.error()));
    issues = std::move(latest).value();
  }

  std::uint64_t rules = 0;
  Json rule_error = nullptr;
  if (auto loaded = load_rule_set(); loaded.ok()) {
    rules = (*loaded)->rules.size();
  } else {
    rule_error = loaded.error();
  }
  struct stat st {};
  const std::uint64_t database_bytes = ::stat((mode.folder / "qvn.db").c_str(), &st) == 0
                                           ? static_cast<std::uint64_t>(st.st_size)
                                           : 0;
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
  for (const ScanRun& run : runs) run_list.push_back(Json::parse(serialize_scan_run(run)));
  o["runs"] = std::move(run_list);
  o["issues"] = Json::parse(serialize_issues(issues));
  o["threads"] = std::max(1u, std::thread::hardware_concurrency());
  o["os"] = platform_name();
  o["arch"] = arch_name();
  o["monitorRunning"] = monitor_running;
  return json_text(o);
}

}  // namespace qvn::app
