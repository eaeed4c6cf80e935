// export_report.

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <system_error>
#include <utility>

#include "base/platform_memory.hpp"
#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/output_paths.hpp"
#include "core/commands/routines.hpp"
#include "core/jobs/scan_job.hpp"
#include "core/platform/file_replace.hpp"
#include "qvn/report.hpp"
#include "qvn/store.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute path with a file name whose folder exists, and where nothing but a regular file
// (links followed) already stands.
bool valid_report_location(const fs::path& path) {
  if (!path.is_absolute() || !path.has_filename() || !is_folder(path.parent_path())) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// The rules a scan would use now, or none when they do not load. The set is let go at once.
std::uint64_t enabled_rule_count() {
  auto rules = load_rule_set();
  return rules.ok() ? (*rules)->rules.size() : 0;
}

// Everything of the report but its findings, which the state's stream hands over.
//
// The findings come from every stored run (a scan of fewer homes or areas replaces only what
// it read, a cancelled one only adds), so the roots and areas named are those of every stored
// run, which cover them all; with no run stored, the homes a scan would look at now. The run's
// facts are the newest run's.
//
// The store keeps no count of records nor of the files a run planned: those stay 0, the value
// of a count that was not kept, which the page leaves unsaid. A run that ended planned exactly
// the files it read or skipped as unchanged; of a cancelled run that is only a lower bound, so
// its plan is not stated.
ScanReport current_report(const Mode& app_mode, const LoadedState& loaded, ScanScope scope,
                          std::uint64_t rules) {
  ScanReport report;
  report.rules_enabled = rules;
  report.roots = std::move(scope.roots);
  report.areas = std::move(scope.areas);
  if (report.roots.empty()) {
    for (const AgentRoot& root : agent_roots(app_mode)) report.roots.push_back(root.root.string());
  }
  if (const auto& run = loaded.last_run) {
    report.rules_version = run->rules_version;
    auto mode = parse_scan_mode(run->mode);
    report.mode = mode.ok() ? *mode : ScanMode::full;
    report.started_at = run->started_at;
    report.finished_at = run->finished_at;
    report.duration_ms = run->duration_ms;
    report.cancelled = run->cancelled;
    report.files_scanned = run->files_scanned;
    report.files_unchanged = run->files_unchanged;
    if (!run->cancelled) report.files_planned = run->files_scanned + run->files_unchanged;
    report.bytes_scanned = run->bytes;
    report.issues = loaded.issues;
  } else {
    report.rules_version = kRulesVersion;
    report.mode = ScanMode::full;
    report.finished_at = now_utc_timestamp();
  }
  report.summary = loaded.summary;
  return report;
}

}  // namespace

Result<std::string> export_report(AppState& state, const CommandArgs& args) {
  auto format_name = args.text("format");
  if (!format_name.ok()) return Err(format_name.error());
  auto path_text = args.text("path");
  if (!path_text.ok()) return Err(path_text.error());

  const auto format = parse_report_format(*format_name);
  if (!format) return Err(std::string("unknown format"));
  const fs::path path(*path_text);
  // The system reads a path up to its first NUL: the rest would be dropped without a word.
  if (holds_nul(*path_text) || !valid_report_location(path) || inside_data_folder(path)) {
    return Err(std::string("choose a valid location"));
  }

  const Mode mode = current_mode(state);
  auto store = open_mode_store(mode);
  if (!store.ok()) return Err(store.error());
  auto stream = stream_state(*store);
  if (!stream.ok()) return Err(store_error_text(stream.error()));
  auto scope = stored_scan_scope(*store);
  if (!scope.ok()) return Err(store_error_text(scope.error()));
  const ScanReport report =
      current_report(mode, stream->state(), std::move(scope).value(), enabled_rule_count());

  // The document goes straight into the file's temporary copy, the findings read from the store
  // one at a time: neither is ever held whole.
  std::optional<StoreError> read_error;
  const FindingSource findings = [&](const FindingVisitor& visit) {
    auto walked = stream->for_each(visit);
    if (!walked) read_error = std::move(walked).error();
  };
  auto replaced = replace_file_with(path, [&](std::ostream& out) -> Result<Ok> {
    auto written = write_report(out, report, findings, *format);
    if (read_error) return Err(store_error_text(*read_error));
    return written;
  });
  platform::release_free_memory();
  if (!replaced.ok()) return Err(replaced.error());
  return json_text(Json(*path_text));
}

}  // namespace qvn::app
