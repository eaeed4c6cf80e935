// The records of one scan: what it is asked to do, how it reports progress and what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/timestamp.hpp"
#include "qvn/version.hpp"

namespace qvn {

enum class ScanMode : std::uint8_t { quick, full, deep, privacy };
std::string_view name(ScanMode v);

// How a planned file is read.
enum class FileKind : std::uint8_t {
  claude_transcript,
  claude_history,
  codex_rollout,
  codex_history,
  jsonl,
  json,
  text,
  sqlite,
};
std::string_view name(FileKind v);

// One agent home.
struct AgentRoot {
  std::filesystem::path root;
  std::string root_origin;  // "CLAUDE_CONFIG_DIR", "CODEX_HOME", "default" or "demo"
  AgentKind agent = AgentKind::claude_code;

  friend bool operator==(const AgentRoot&, const AgentRoot&) = default;
};

// The reading limits of a scan. The defaults are the values every real scan uses; tests
// pass smaller ones.
struct ScanLimits {
  std::uint64_t max_line_bytes = 64ull << 20;
  std::uint64_t chunk_bytes = 4ull << 20;
  std::uint64_t chunk_overlap_bytes = 64ull << 10;
  std::uint64_t max_file_bytes = 0;  // 0 = no limit
  std::uint64_t max_string_bytes = 16ull << 20;
  std::uint64_t max_embedded_json_depth = 2;
  std::uint64_t max_findings_per_file = 20'000;
  // Findings one scan keeps, over all its files: the first in the order of the plan.
  std::uint64_t max_findings_per_scan = 100'000;
  std::uint64_t max_decompression_ratio = 200;
  std::uint64_t max_decompressed_bytes = 8ull << 30;

  friend bool operator==(const ScanLimits&, const ScanLimits&) = default;
};

// One file of the previous scan's file index: its size in bytes and modification time in Unix
// seconds, and the agent and area it was read under when known (empty area: not known).
struct IndexedFile {
  IndexedFile() = default;
  IndexedFile(std::uint64_t size_, std::int64_t mtime_) : size(size_), mtime(mtime_) {}
  IndexedFile(std::uint64_t size_, std::int64_t mtime_, std::optional<AgentKind> agent_,
              std::string area_)
      : size(size_), mtime(mtime_), agent(agent_), area(std::move(area_)) {}

  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::optional<AgentKind> agent;
  std::string area;

  friend bool operator==(const IndexedFile&, const IndexedFile&) = default;
};

// Previous scan's file index: the path's bytes as the file system holds them (never the display
// text, which may stand for several names) to what the index holds of the file.
using FileIndex = std::map<std::string, IndexedFile>;

struct RuleTimes;

// What one scan is asked to do. Read only by the pipeline.
struct ScanConfig {
  std::vector<AgentKind> agents;   // empty = all
  std::vector<std::string> areas;  // empty = the default selection
  bool include_optional = false;
  std::vector<std::filesystem::path> custom_paths;
  bool allow_other_profiles = false;
  std::vector<std::string> categories;  // empty = all
  std::vector<std::string> disabled_rule_ids;
  std::optional<Severity> min_severity;
  std::optional<std::string> project;
  std::optional<std::vector<AgentRoot>> agent_roots;  // absent = discover_agents()
  std::uint32_t threads = 0;                          // 0 = automatic
  ScanLimits limits;
  std::optional<FileIndex> previous_files;
  ScanMode mode = ScanMode::full;
  // When set, detection adds the time of each rule's own search to it (for the benchmarks).
  std::shared_ptr<RuleTimes> rule_times;
  // Outside deep mode: the files (the path's bytes, sorted) that have stored findings of the
  // deep-only rules. One of them that the scan reads changed (not unchanged by `previous_files`, or
  // with no index given) has the deep-only rules run on it as well, so that its findings are those
  // a Deep Scan would give it, and is listed in the report's `deep_checked_files`.
  std::vector<std::string> deep_only_files;
};

// What a scan leaves out of its findings, beyond the files it does not read: the rules it does
// not report (chosen categories, disabled rule ids, a minimum severity, privacy mode's secret
// rules, and outside deep mode the deep-only rules, which it does not run) and the projects its
// filter drops. A save replaces, in the files the scan read, only the stored findings inside the
// narrowing; the others were not looked for and stay. In a file of the report's
// `deep_checked_files` the deep-only rules did run, and their stored findings are replaced too.
struct ScanNarrowing {
  std::vector<std::string> categories = {};  // empty: every category
  std::vector<std::string> disabled_rule_ids = {};
  std::optional<Severity> min_severity = std::nullopt;
  bool privacy_only = false;  // only the findings of privacy rules are reported
  std::optional<std::string> project = std::nullopt;  // the project filter, as ScanConfig::project
  // The deep-only rules, which a scan that is not a Deep Scan does not run.
  std::vector<std::string> deep_only_rule_ids = {};

  friend bool operator==(const ScanNarrowing&, const ScanNarrowing&) = default;
};

// Whether the narrowing leaves out any rule beyond the deep-only ones.
inline bool narrows_rules(const ScanNarrowing& n) {
  return !n.categories.empty() || !n.disabled_rule_ids.empty() || n.min_severity || n.privacy_only;
}

// Whether the narrowing leaves out anything beyond the deep-only rules. A save under such a
// narrowing leaves the file index as it was, so that a later quick scan reads again a changed
// file whose other findings this scan did not look for. Leaving out the deep-only rules alone
// moves the index on: such a scan looks for their findings again in a file it reads changed
// that has some (ScanConfig::deep_only_files), and a Deep Scan reads every file whatever the
// index holds.
inline bool narrows(const ScanNarrowing& n) { return narrows_rules(n) || n.project; }

// What a scan of `config` leaves out: its categories, disabled rule ids, minimum severity,
// privacy mode and project filter, and outside deep mode `deep_only_rule_ids` (the ids of the
// rule set's deep-only rules).
inline ScanNarrowing scan_narrowing(const ScanConfig& config,
                                    std::vector<std::string> deep_only_rule_ids) {
  if (config.mode == ScanMode::deep) deep_only_rule_ids.clear();
  return ScanNarrowing{config.categories,   config.disabled_rule_ids,
                       config.min_severity, config.mode == ScanMode::privacy,
                       config.project,      std::move(deep_only_rule_ids)};
}

// A part of the file system that a scan walked, named as the locations of findings name their
// files (display text): a folder with everything below it, or one file; with `top_level_only`,
// only the folder's own entries (the state databases at a Codex home's top level).
struct WalkedPath {
  std::string path;
  bool top_level_only = false;

  friend bool operator==(const WalkedPath&, const WalkedPath&) = default;
};

// One file a scan will read.
struct PlannedFile {
  std::filesystem::path path;
  std::string area;  // area key, or "custom"
  std::uint64_t size = 0;
  std::optional<FileTime> mtime;
  AgentKind agent = AgentKind::custom;
  FileKind kind = FileKind::text;
  // The folder the plan reached the file from (an agent home, or a custom folder), which begins
  // `path`: no link below it is followed when the file is opened, so a folder swapped for a
  // link after planning leads nowhere. Empty: only a link as the last component is refused.
  std::filesystem::path root;

  friend bool operator==(const PlannedFile&, const PlannedFile&) = default;
};

struct ScanProgress {
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t findings = 0;
  std::uint64_t elapsed_ms = 0;

  friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

// Called from the scanning threads, never by two at once. Must not throw.
using ProgressCallback = std::function<void(const ScanProgress&)>;

// Most issues one file may hold; later ones are dropped without trace.
inline constexpr std::size_t kMaxIssuesPerFile = 200;

// The shortest text worth scanning, in bytes: no rule matches less. Readers pass over shorter
// string values (counted raw, as written in the file) and the detector over shorter texts.
inline constexpr std::size_t kMinScannedTextBytes = 6;

inline constexpr std::string_view kToolName = "Quorvane";
inline constexpr std::string_view kRulesVersion = "2026.11.1";

// The result of one scan run.
struct ScanReport {
  std::string tool{kToolName};
  std::string version{kToolVersion};
  std::string rules_version{kRulesVersion};
  std::uint64_t rules_enabled = 0;
  ScanMode mode = ScanMode::full;
  std::string started_at;
  std::string finished_at;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
  std::vector<std::string> roots;
  std::vector<std::string> areas;
  std::uint64_t files_planned = 0;
  std::uint64_t files_scanned = 0;  // files whose reading ran, whether or not it completed
  std::uint64_t files_unchanged = 0;
  std::uint64_t bytes_scanned = 0;
  std::uint64_t records = 0;
  std::uint64_t skipped_blobs = 0;
  std::vector<Finding> findings;
  std::vector<ScanIssue> issues;
  Summary summary;
  // The files read to their end, in the order they were handed out. A file that could not be
  // read whole is left out, and has its issue; so is one whose reading the cancel may have cut
  // short (it was still being read when the cancel came).
  std::vector<ScannedFile> scanned_files;
  // Outside deep mode: the files (the path's bytes) of `scanned_files` on which the deep-only
  // rules ran as well (see ScanConfig::deep_only_files). Not part of the report's JSON form.
  std::vector<std::string> deep_checked_files;
};

// The report in the pretty JSON form (two-space indent), keys in declaration order.
std::string serialize_scan_report_pretty(const ScanReport& report);

}  // namespace qvn
