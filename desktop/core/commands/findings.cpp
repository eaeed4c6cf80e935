// snapshot, finding_detail and set_status.

#include <algorithm>

#include "base/worker_pool.hpp"
#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/app/text_checks.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "model/finding_text.hpp"
#include "qvn/remediation.hpp"
#include "qvn/status.hpp"
#include "qvn/store.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kSnapshotRuns = 50;
constexpr std::size_t kStatusBatchMax = 10'000;
// A snapshot of this many findings has its text written on several threads.
constexpr std::size_t kFindingsForThreads = 4096;

template <class T, class Write>
std::string json_array(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (const T& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + "]";
}

Json string_array(std::span<const std::string_view> items) {
  Json out = Json::array();
  for (std::string_view item : items) out.push_back(item);
  return out;
}

std::string advice_json(const RemediationAdvice& advice) {
  Json o = Json::object();
  o["key"] = advice.key;
  o["title_en"] = advice.title_en;
  o["title_nl"] = advice.title_nl;
  o["steps_en"] = string_array(advice.steps_en);
  o["steps_nl"] = string_array(advice.steps_nl);
  return json_text(o);
}

}  // namespace

Result<std::string> snapshot(AppState& state, const CommandArgs&) {
  const Mode mode = current_mode(state);
  auto store = open_mode_store(mode);
  if (!store.ok()) return Err(store.error());
  // The seen ranges come from the load's own pass over the findings.
  auto loaded = load_state_and_seen(*store);
  if (!loaded.ok()) return Err(store_error_text(loaded.error()));
  const LoadedState& current = loaded->state;
  auto statuses = list_statuses(*store);
  if (!statuses.ok()) return Err(store_error_text(statuses.error()));
  auto runs = list_scan_runs(*store, kSnapshotRuns);
  if (!runs.ok()) return Err(store_error_text(runs.error()));
  auto read_areas = finished_scan_areas(*store);
  if (!read_areas.ok()) return Err(store_error_text(read_areas.error()));

  // What follows the findings, written first so that the reply can be given room for exactly
  // all of it once: growing a text of 100 MiB would copy it again and touch twice the memory.
  std::string rest = "],\"suppressed\":" + std::to_string(current.suppressed);
  rest += ",\"summary\":" + serialize_summary(current.summary);
  rest += ",\"last_run\":" + (current.last_run ? serialize_scan_run(*current.last_run) : "null");
  rest += ",\"issues\":" + serialize_issues(current.issues);
  rest += ",\"statuses\":" + json_array(*statuses, serialize_finding_status);
  // The ranges come in fingerprint order with each fingerprint once: written as they come.
  rest += ",\"seen\":{";
  bool first = true;
  for (const auto& [fingerprint, range] : loaded->seen) {
    if (!first) rest += ',';
    first = false;
    rest += json_text(Json(fingerprint));
    rest += ":[" + json_text(Json(range.first)) + ',' + json_text(Json(range.second)) + ']';
  }
  rest += "},\"runs\":" + json_array(*runs, serialize_scan_run);
  // The areas that scans which ran to their end read, so that a page can tell which areas of the
  // agent homes no scan has read yet.
  rest += ",\"scanned_areas\":" + serialize_string_list(*read_areas);
  rest += ",\"demo\":";
  rest += mode.demo ? "true" : "false";
  rest += "}";

  std::string out = "{\"findings\":[";
  WorkerPool pool = pool_for(current.findings.size(), kFindingsForThreads, "qvn-reply");
  write_findings(out, current.findings, rest.size(), pool);
  out += rest;
  return out;
}

Result<std::string> finding_detail(AppState& state, const CommandArgs& args) {
  auto given_id = args.text("id");
  if (!given_id.ok()) return Err(given_id.error());
  const std::string id = ascii_lower(std::move(given_id).value());
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  // Only the named secret's findings are read: their risk depends on each other alone.
  auto loaded = load_secret_findings(*store, id);
  if (!loaded.ok()) return Err(store_error_text(loaded.error()));
  std::vector<Finding>& findings = *loaded;
  auto selected_it = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
    return f.id == id || f.fingerprint == id;
  });
  if (selected_it == findings.end()) return Err(std::string("finding not found"));
  const Finding selected = *selected_it;
  std::stable_partition(findings.begin(), findings.end(),
                        [&](const Finding& f) { return f.id == selected.id; });

  auto rules = load_rule_set();
  if (!rules.ok()) return Err(rules.error());
  auto range = fingerprint_seen_range_of(*store, selected.fingerprint);
  if (!range.ok()) return Err(store_error_text(range.error()));
  const CompiledRule* rule = find_rule((*rules)->rules, selected.rule_id);
  const RemediationAdvice& advice = remediation_for_category(selected.remediation);
  auto statuses = list_statuses(*store);
  if (!statuses.ok()) return Err(store_error_text(statuses.error()));
  const auto status = std::find_if(statuses->begin(), statuses->end(), [&](const FindingStatus& s) {
    return s.fingerprint == selected.fingerprint;
  });

  std::string out = "{" + serialize_finding_ui("occurrences", findings);
  out += ",\"rule\":" + (rule != nullptr ? serialize_rule_info(rule_info(*rule)) : "null");
  out += ",\"advice\":" + advice_json(advice);
  out += ",\"alwaysEn\":" + json_text(string_array(remediation_always_steps_en()));
  out += ",\"alwaysNl\":" + json_text(string_array(remediation_always_steps_nl()));
  out += ",\"status\":" + (status != statuses->end() ? serialize_finding_status(*status) : "null");
  out += ",\"firstSeen\":" + (*range ? json_text((*range)->first) : "null");
  out += ",\"lastSeen\":" + (*range ? json_text((*range)->second) : "null");
  return out + "}";
}

Result<std::string> set_status(AppState& state, const CommandArgs& args) {
  auto fingerprints = args.text_list("fingerprints");
  if (!fingerprints.ok()) return Err(fingerprints.error());
  auto status_text = args.text("status");
  if (!status_text.ok()) return Err(status_text.error());
  auto note = args.text("note");
  if (!note.ok()) return Err(note.error());

  const auto status = parse_finding_status(*status_text);
  if (!status) return Err(std::string("unknown status"));
  if (fingerprints->size() > kStatusBatchMax ||
      !std::all_of(fingerprints->begin(), fingerprints->end(),
                   [](const std::string& f) { return is_hex_fingerprint(f); })) {
    return Err(std::string("invalid fingerprint"));
  }
  for (std::string& fingerprint : *fingerprints) fingerprint = ascii_lower(std::move(fingerprint));
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  // One transaction: a failure part-way leaves every status as it was, and says so.
  if (auto written = upsert_statuses(*store, *fingerprints, *status, *note); !written.ok()) {
    return Err(store_error_text(written.error()) + "; nothing was changed");
  }
  return std::to_string(fingerprints->size());
}

}  // namespace qvn::app
