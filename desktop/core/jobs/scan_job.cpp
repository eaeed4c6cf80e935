#include "core/jobs/scan_job.hpp"
#include "core/app/mode.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/platform_fs.hpp"
#include "base/platform_memory.hpp"
#include "base/worker_pool.hpp"
#include "core/app/echo_excerpt.hpp"
#include "core/app/json_text.hpp"
#include "core/app/state.hpp"
#include "core/app/text_checks.hpp"
#include "core/commands/routines.hpp"
#include "findings/score_on_pool.hpp"
#include "qvn/datadir.hpp"
#include "qvn/discovery.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/model.hpp"
#include "qvn/risk.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "qvn/store.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotificationTitle = "Quorvane";
constexpr std::size_t kMaxProjectChars = 256;
// New findings from this many on are scored on several threads.
constexpr std::size_t kScoreOnThreads = 4096;

using JobResult = Result<ScanOutcome, ScanJobError>;

ScanJobError failure(std::string message) {
  return ScanJobError{ScanJobError::Kind::failed, std::move(message)};
}

// The secrets among `saved` (a report's findings, just saved) that the user did not see before
// and now sees at high or critical risk. Such a secret has only rows this save wrote (a row kept
// from before was seen then, or is still hidden), so its findings are the report's, one per id
// as the store keeps them (the last), scored as a load of the state would score them. Leaves in
// `saved` only those findings, scored.
StoreResult<std::uint64_t> count_new_high_risk(Store& store, std::vector<Finding>& saved,
                                               const std::unordered_set<std::string>& known) {
  auto exceptions = list_exceptions(store);
  if (!exceptions.ok()) return Err(exceptions.error());
  auto statuses = status_map(store);
  if (!statuses.ok()) return Err(statuses.error());
  const std::string now = now_utc_timestamp();
  std::vector<bool> kept(saved.size());
  {
    std::unordered_map<std::string_view, std::size_t> last_of_id;
    for (std::size_t i = 0; i < saved.size(); ++i) last_of_id.insert_or_assign(saved[i].id, i);
    for (const auto& [id, i] : last_of_id) kept[i] = true;
  }
  // Kept where they are: after a first scan every finding is new, and none of them moves.
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (!kept[i] || known.contains(saved[i].fingerprint) ||
        !passes_exceptions(*exceptions, now, saved[i])) {
      continue;
    }
    if (fresh != i) saved[fresh] = std::move(saved[i]);
    ++fresh;
  }
  saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(fresh), saved.end());
  WorkerPool pool = pool_for(saved.size(), kScoreOnThreads, "qvn-count");
  score_findings_at(saved, *statuses,
                    std::max<std::int64_t>(unix_seconds_from_file_time(now_file_time()), 0), pool);
  std::unordered_set<std::string_view> high;
  for (const Finding& f : saved) {
    if (f.risk.level == Severity::high || f.risk.level == Severity::critical) {
      high.insert(f.fingerprint);
    }
  }
  return static_cast<std::uint64_t>(high.size());
}

// The ids of the rule set's deep-only rules.
std::vector<std::string> deep_only_rule_ids(const RuleSet& rules) {
  std::vector<std::string> ids;
  for (const CompiledRule& rule : rules.rules) {
    if (rule.deep_only) ids.push_back(rule.id);
  }
  return ids;
}

// The files on which a scan of `config` runs the deep-only rules too when it reads them
// changed: outside deep mode, those that have stored findings of these rules, so that a save
// can replace those findings rather than keep them at lines that moved or for text that went.
// None when the scan narrows more than the deep-only rules: its save keeps the file index as it
// was, so the next scan that does not reads those files again.
StoreResult<std::vector<std::string>> deep_only_files(Store& store, const ScanConfig& config,
                                                      const ScanNarrowing& narrowing) {
  if (config.mode == ScanMode::deep || narrows(narrowing)) return std::vector<std::string>{};
  return paths_with_findings_of(store, narrowing.deep_only_rule_ids);
}

// What the scan of `config` walked, by the roots its report names: the selected areas of each
// agent home among them, and every other root whole (a custom path). A home that is not a
// folder was not walked and is not among the roots.
std::vector<WalkedPath> walked_paths(const ScanConfig& config, const ScanReport& report) {
  std::vector<std::string> roots = report.roots;
  std::vector<WalkedPath> walked;
  const bool custom_only = !config.custom_paths.empty() && config.agents.empty();
  if (!custom_only && config.agent_roots) {
    const std::vector<const AreaDef*> areas = select_areas(config);
    for (const AgentRoot& home : *config.agent_roots) {
      if (!config.agents.empty() && std::find(config.agents.begin(), config.agents.end(),
                                              home.agent) == config.agents.end()) {
        continue;
      }
      const auto at = std::find(roots.begin(), roots.end(), platform::display_path(home.root));
      if (at == roots.end()) continue;
      roots.erase(at);
      for (const AreaDef* area : areas) {
        if (area->agent != home.agent) continue;
        walked.push_back(
            WalkedPath{platform::display_path(home.root / area->path), area->path == "."});
      }
    }
  }
  for (std::string& root : roots) walked.push_back(WalkedPath{std::move(root), false});
  return walked;
}

// Steps from opening the store to counting the new high-risk fingerprints. Everything it
// builds, the store connection last, is released when it returns.
JobResult run_job_body(AppState& state, const ScanOptions& options) {
  // Read once: the store and the agent homes are those of one mode.
  const Mode app_mode = current_mode(state);
  auto store = open_mode_store(app_mode);
  if (!store.ok()) return Err(failure(store.error()));
  auto statuses = status_map(*store);
  if (!statuses.ok()) return Err(failure(store_error_text(statuses.error())));
  std::unordered_set<std::string> known;
  {
    auto before = visible_fingerprints(*store);
    if (!before.ok()) return Err(failure(store_error_text(before.error())));
    known.insert(std::make_move_iterator(before->begin()), std::make_move_iterator(before->end()));
  }

  auto mode = parse_scan_mode(options.mode);
  if (!mode.ok()) return Err(failure(mode.error()));
  ScanConfig config;
  config.mode = *mode;
  for (const std::string& agent : options.agents) {
    auto kind = parse_agent_kind(agent);
    if (!kind) return Err(failure("unknown agent '" + echo_excerpt(agent) + "'"));
    config.agents.push_back(*kind);
  }
  for (const std::string& area : options.areas) {
    if (find_area(area) == nullptr)
      return Err(failure("unknown area '" + echo_excerpt(area) + "'"));
  }
  if (options.custom_paths.size() > kMaxScanListItems ||
      options.categories.size() > kMaxScanListItems || options.areas.size() > kMaxScanListItems) {
    return Err(failure("too many items"));
  }
  config.areas = options.areas;
  for (const std::string& path : options.custom_paths) {
    if (fs::path(path).is_absolute()) config.custom_paths.emplace_back(path);
  }
  config.categories = options.categories;
  config.project = scan_project_filter(options.project);
  config.agent_roots = agent_roots(app_mode);
  config.threads = static_cast<std::uint32_t>(std::min(options.threads, kMaxScanThreads));
  config.include_optional = options.include_optional;
  config.allow_other_profiles = false;
  if (config.mode == ScanMode::quick) {
    auto index = load_file_index(*store);
    if (!index.ok()) return Err(failure(store_error_text(index.error())));
    config.previous_files = std::move(index).value();
  }

  auto key = load_or_create_fingerprint_key(key_file_path());
  if (!key.ok()) return Err(failure(fingerprint_key_error_text(key.error())));
  ProgressCallback progress = [&state](const ScanProgress& p) {
    emit_event(state, "scan://progress", scan_progress_json(p));
  };
  auto rules = load_rule_set();
  if (!rules.ok()) return Err(failure(rules.error()));
  // A category no rule has would select nothing and still look like a clean scan.
  if (auto checked = check_scan_rule_filter(config, **rules); !checked.ok()) {
    return Err(failure(echo_excerpt(checked.error())));
  }

  const ScanNarrowing narrowing = scan_narrowing(config, deep_only_rule_ids(**rules));
  if (auto deep_only = deep_only_files(*store, config, narrowing); deep_only.ok()) {
    config.deep_only_files = std::move(deep_only).value();
  } else {
    return Err(failure(store_error_text(deep_only.error())));
  }
  if (!config.deep_only_files.empty() && !config.previous_files) {
    auto index = load_file_index(*store);
    if (!index.ok()) return Err(failure(store_error_text(index.error())));
    config.previous_files = std::move(index).value();
  }

  ScanReport report = run_scan(config, *rules, *key, *statuses, progress, *state.cancel_requested);
  if (auto saved = save_scan_run(*store, report, narrowing, walked_paths(config, report));
      !saved.ok()) {
    return Err(failure(store_error_text(saved.error())));
  }
  auto after = visible_fingerprints(*store);
  if (!after.ok()) return Err(failure(store_error_text(after.error())));
  // A cancelled run keeps what it found too: its new secrets count.
  auto counted = count_new_high_risk(*store, report.findings, known);
  if (!counted.ok()) return Err(failure(store_error_text(counted.error())));
  const std::uint64_t new_high_risk = *counted;

  ScanOutcome outcome;
  outcome.cancelled = report.cancelled;
  outcome.files_scanned = report.files_scanned;
  outcome.files_unchanged = report.files_unchanged;
  outcome.bytes_scanned = report.bytes_scanned;
  outcome.duration_ms = report.duration_ms;
  outcome.findings = after->size();
  outcome.new_high_risk = new_high_risk;
  outcome.issues = report.issues.size();
  outcome.finished_at = report.finished_at;
  return outcome;
}

// Runs a job whose running flag `running` (the state's) its caller has taken, with the cancel
// flag cleared then; clears the running flag on every way out, after the store is closed.
JobResult run_claimed_job(AppState& state, const std::shared_ptr<std::atomic<bool>>& running,
                          const ScanOptions& options, bool notify) {
  JobResult result = Err(failure("the scan failed"));
  try {
    result = run_job_body(state, options);
  } catch (const std::exception& e) {
    result = Err(failure(std::string("the scan failed: ") + e.what()));
  } catch (...) {
    result = Err(failure("the scan failed"));
  }
  running->exchange(false);
  // The scan's findings, its store load and its workers' buffers are free now.
  platform::release_free_memory();
  if (!result.ok()) return result;

  const ScanOutcome& outcome = result.value();
  emit_event(state, "scan://finished", scan_outcome_json(outcome));
  if (notify && outcome.new_high_risk > 0) {
    show_notification(state, kNotificationTitle, new_high_risk_message(outcome.new_high_risk));
  }
  return result;
}

// Takes the running flag for a new job, false when another holds it. A cancel asked before
// this moment belongs to no scan and is forgotten; one asked after it stops this job.
bool claim_scan(AppState& state) {
  if (state.scan_running->exchange(true)) return false;
  state.cancel_requested->exchange(false);
  return true;
}

}  // namespace

Result<ScanMode> parse_scan_mode(std::string_view text) {
  for (ScanMode mode : {ScanMode::quick, ScanMode::full, ScanMode::deep, ScanMode::privacy}) {
    if (name(mode) == text) return mode;
  }
  return Err("unknown scan mode '" + std::string(text) + "'");
}

std::optional<std::string> scan_project_filter(const std::optional<std::string>& project) {
  if (!project) return std::nullopt;
  const std::string_view text = *project;
  if (is_blank(text)) return std::nullopt;
  std::size_t cut = 0;
  for (std::size_t chars = 0; cut < text.size() && chars < kMaxProjectChars; ++chars) {
    next_code_point(text, cut);
  }
  return std::string(text.substr(0, cut));
}

Result<ScanOutcome, ScanJobError> run_scan_job(AppState& state, const ScanOptions& options,
                                               bool notify) {
  std::shared_ptr<std::atomic<bool>> running = state.scan_running;
  if (!claim_scan(state)) {
    return Err(ScanJobError{ScanJobError::Kind::already_running, std::string(kScanAlreadyRunning)});
  }
  return run_claimed_job(state, running, options, notify);
}

Result<Ok> start_scan_thread(AppState& state, ScanOptions options) {
  // The flag is taken here, before the caller answers: the scan it accepts is the one that runs,
  // and a command that needs no scan running (set_demo, purge_data) is refused from now on.
  std::shared_ptr<std::atomic<bool>> running = state.scan_running;
  if (!claim_scan(state)) return Err(std::string(kScanAlreadyRunning));
  auto started = state.start_thread("qvn-scan", [&state, running, options = std::move(options)] {
    auto result = run_claimed_job(state, running, options, false);
    if (!result.ok()) emit_event(state, "scan://error", json_text(result.error().message));
  });
  if (!started.ok()) running->exchange(false);
  return started;
}

bool start_quick_scan(AppState& state) {
  auto started = state.start_thread("", [&state] {
    ScanOptions options;
    options.mode = std::string(name(ScanMode::quick));
    (void)run_scan_job(state, options, true);
  });
  return started.ok();
}

std::string scan_progress_json(const ScanProgress& progress) {
  nlohmann::ordered_json json;
  json["files_done"] = progress.files_done;
  json["files_total"] = progress.files_total;
  json["bytes_done"] = progress.bytes_done;
  json["bytes_total"] = progress.bytes_total;
  json["findings"] = progress.findings;
  json["elapsed_ms"] = progress.elapsed_ms;
  return json_text(json);
}

std::string scan_outcome_json(const ScanOutcome& outcome) {
  nlohmann::ordered_json json;
  json["cancelled"] = outcome.cancelled;
  json["filesScanned"] = outcome.files_scanned;
  json["filesUnchanged"] = outcome.files_unchanged;
  json["bytesScanned"] = outcome.bytes_scanned;
  json["durationMs"] = outcome.duration_ms;
  json["findings"] = outcome.findings;
  json["newHighRisk"] = outcome.new_high_risk;
  json["issues"] = outcome.issues;
  return json_text(json);
}

std::string new_high_risk_message(std::uint64_t count) {
  if (count == 1) return "Quorvane detected a new high-risk finding.";
  return "Quorvane detected " + std::to_string(count) + " new high-risk findings.";
}

}  // namespace qvn::app
