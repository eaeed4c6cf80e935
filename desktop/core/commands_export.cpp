// export_report and redact_copy.

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <system_error>

#include "base/platform_memory.hpp"
#include "core/app_state.hpp"
#include "core/command_bodies.hpp"
#include "core/file_replace.hpp"
#include "core/json_text.hpp"
#include "core/routines.hpp"
#include "core/scan_job.hpp"
#include "qvn/datadir.hpp"
#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/redact.hpp"
#include "qvn/report.hpp"
#include "qvn/store.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The rules version of a report when no scan run is stored.
constexpr std::string_view kDefaultRulesVersion = "2026.11.1";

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

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// True when `a` is `b` or lies below it; both absolute and normal.
bool within(const fs::path& a, const fs::path& b) {
  auto [a_at, b_at] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return b_at == b.end() || (std::next(b_at) == b.end() && b_at->empty());
}

// True when writing at `path` would put or replace a file in the data folder: the store, the
// key file, the rule files and the web data live there, and a report written over one of them
// destroys it. Compared after resolving links and ".." both in the path's folder and in the
// path itself (where it names something already), and in the data folder.
bool inside_data_folder(const fs::path& path) {
  const fs::path folder = data_dir();
  if (folder.empty()) return false;
  std::error_code error;
  fs::path root = fs::weakly_canonical(folder, error);
  if (error) root = folder.lexically_normal();
  const fs::path in_folder = fs::weakly_canonical(path.parent_path(), error) / path.filename();
  if (within((error ? path : in_folder).lexically_normal(), root)) return true;
  const fs::path resolved = fs::weakly_canonical(path, error);
  return !error && within(resolved.lexically_normal(), root);
}

ScanReport current_report(const AppState& state, LoadedState loaded, std::uint64_t rules) {
  ScanReport report;
  report.rules_enabled = rules;
  for (const AgentRoot& root : agent_roots(state)) report.roots.push_back(root.root.string());
  if (const auto& run = loaded.last_run) {
    report.rules_version = run->rules_version;
    auto mode = parse_scan_mode(run->mode);
    report.mode = mode.ok() ? *mode : ScanMode::full;
    report.started_at = run->started_at;
    report.finished_at = run->finished_at;
    report.duration_ms = run->duration_ms;
    report.files_planned = run->files_scanned + run->files_unchanged;
    report.files_scanned = report.files_planned;
    report.files_unchanged = run->files_unchanged;
    report.bytes_scanned = run->bytes;
    report.issues = std::move(loaded.issues);
  } else {
    report.rules_version = kDefaultRulesVersion;
    report.mode = ScanMode::full;
    report.finished_at = now_utc_timestamp();
  }
  report.cancelled = false;
  report.findings = std::move(loaded.findings);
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

  ScanReport report;
  {
    auto store = open_app_store(state);
    if (!store.ok()) return Err(store.error());
    auto loaded = load_state(*store);
    if (!loaded.ok()) return Err(store_error_text(loaded.error()));
    auto rules = load_rule_set();
    const std::uint64_t rule_count = rules.ok() ? (*rules)->rules.size() : 0;
    report = current_report(state, std::move(loaded).value(), rule_count);
  }
  // The document goes straight into the file's temporary copy: it is never held whole.
  auto replaced = replace_file_with(
      path, [&](std::ostream& out) { return write_report(out, report, *format); });
  report = ScanReport{};
  // The reply is short, but the whole store was loaded for it.
  platform::release_free_memory();
  if (!replaced.ok()) return Err(replaced.error());
  return json_text(Json(*path_text));
}

Result<std::string> redact_copy(AppState&, const CommandArgs& args) {
  auto source = args.text("source");
  if (!source.ok()) return Err(source.error());
  auto output = args.text("output");
  if (!output.ok()) return Err(output.error());
  if (!fs::path(*source).is_absolute() || !fs::path(*output).is_absolute()) {
    return Err(std::string("absolute paths required"));
  }
  // The system reads a path up to its first NUL: the rest would be dropped without a word.
  if (holds_nul(*source)) return Err(std::string("cannot read source: the path holds a NUL byte"));
  if (holds_nul(*output)) {
    return Err(std::string("cannot write output: the path holds a NUL byte"));
  }
  if (inside_data_folder(*output)) {
    return Err(std::string(
        "cannot write output: the program's data folder holds its own files (choose another "
        "path)"));
  }

  auto rules = load_rule_set();
  if (!rules.ok()) return Err(rules.error());
  const RuleSelection selection = select_rules(*rules, RuleFilter{});
  auto redacted = [&]() -> Result<RedactionResult> {
    // The key is wiped when it goes out of scope, on every path.
    auto key = load_or_create_fingerprint_key(key_file_path());
    if (!key.ok()) return Err(fingerprint_key_error_text(key.error()));
    auto result = write_redacted_copy(*source, *output, selection, *key, ScanLimits{});
    if (!result.ok()) return Err(redact_error_text(result.error()));
    return std::move(result).value();
  }();
  if (!redacted.ok()) return Err(redacted.error());

  Json out = Json::object();
  out["source"] = redacted->source;
  out["output"] = *output;
  out["redactions"] = redacted->redactions;
  out["by_category"] = Json::object();
  for (const auto& [category, count] : redacted->by_category) out["by_category"][category] = count;
  out["remaining_findings"] = redacted->remaining_findings;
  out["valid_jsonl_records"] = redacted->valid_jsonl_records
                                   ? Json::array({redacted->valid_jsonl_records->first,
                                                  redacted->valid_jsonl_records->second})
                                   : Json(nullptr);
  out["warning"] = redacted->warning;
  return json_text(out);
}

}  // namespace qvn::app
