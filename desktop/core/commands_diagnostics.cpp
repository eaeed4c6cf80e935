// diagnostics.

#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "core/app_state.hpp"
#include "core/command_bodies.hpp"
#include "core/json_text.hpp"
#include "core/routines.hpp"
#include "qvn/datadir.hpp"
#include "qvn/store.hpp"

namespace qvn::app {
namespace {

// The maximum number of scan runs listed in the report.
constexpr std::int64_t kDiagnosticRuns = 100;

}  // namespace

Result<std::string> diagnostics(AppState& state, const CommandArgs&) {
  std::vector<ScanRun> runs;
  std::vector<ScanIssue> issues;
  std::filesystem::path folder = data_dir();
  // In demo mode the folder that is reported and the database that is measured are both under
  // "demo".
  if (state.demo.load(std::memory_order_relaxed)) folder /= "demo";
  {
    // The store is opened in its own block so that it goes out of scope before the file checks
    // below.
    auto store = open_app_store(state);
    if (!store.ok()) return Err(store.error());
    auto listed = list_scan_runs(*store, kDiagnosticRuns);
    if (!listed.ok()) return Err(store_error_text(listed.error()));
    runs = std::move(listed).value();
    auto latest = latest_scan_issues(*store);
    if (!latest.ok()) return Err(store_error_text(latest.error()));
    issues = std::move(latest).value();
  }

  std::uint64_t rules = 0;
  nlohmann::ordered_json rule_error = nullptr;
  // A rule load failure does not fail this command: rules stays 0 and the reason goes into
  // ruleError, which is otherwise null.
  if (auto loaded = load_rule_set(); loaded.ok()) {
    rules = (*loaded)->rules.size();
  } else {
    rule_error = loaded.error();
  }
  struct stat st {};
  // A missing or unreadable database reports 0 bytes instead of an error.
  const std::uint64_t database_bytes =
      ::stat((folder / "qvn.db").c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // The key counts as present when anything but a folder stands at its path; st is reused from the
  // check above.
  const bool key_present = ::stat(key_file_path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  bool monitor_running = false;
  {
    // Read under the same mutex that set_demo holds when it drops the monitor.
    std::lock_guard lock(state.monitor_mutex);
    monitor_running = state.monitor != nullptr;
  }
  // hardware_concurrency returns 0 when the count is unknown, so at least 1 is reported.
  const std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());

  // The JSON is assembled by hand: text goes through json_text for quoting, while numbers,
  // booleans and the serialized runs and issues are inserted as they are.
  std::string out = "{\"dataDir\":" + json_text(folder.string());
  out += ",\"databaseBytes\":" + std::to_string(database_bytes);
  out += ",\"keyPresent\":" + std::string(key_present ? "true" : "false");
  out += ",\"rules\":" + std::to_string(rules);
  out += ",\"ruleError\":" + json_text(rule_error);
  out += ",\"runs\":[";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) out += ',';
    out += serialize_scan_run(runs[i]);
  }
  out += "],\"issues\":" + serialize_issues(issues);
  out += ",\"threads\":" + std::to_string(threads);
  out += ",\"os\":" + json_text(platform_name());
  out += ",\"arch\":" + json_text(arch_name());
  out += ",\"monitorRunning\":" + std::string(monitor_running ? "true" : "false") + "}";
  return out;
}

}  // namespace qvn::app
