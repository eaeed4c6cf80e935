// Where the agents keep their data, which of it a scan reads, and what each agent home holds.
//
// The agent homes (Claude Code's and Codex's folders) each have a fixed set of areas; a scan
// selects some of them, walks them without following links and classifies every regular file
// it meets. Custom folders can be added. Nothing here opens a file for reading. Every function
// is safe to call from any thread; none keeps state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// One row of the built-in table of agent areas.
struct AreaDef {
  std::string_view key;          // unique id, stored with every finding and planned file
  std::string_view label;        // short English name
  std::string_view path;         // relative to the agent home; a folder or one file; "." = home
  std::string_view description;  // one English sentence
  AgentKind agent = AgentKind::claude_code;
  bool default_on = false;  // selected when no area list is given
  bool deep_only = false;   // only ever selected in deep scans
};

// The area key of custom paths; it is not a row of the table.
inline constexpr std::string_view kCustomArea = "custom";

// The 18 areas in table order (the order in which they are walked and listed).
std::span<const AreaDef> area_table();

// The row whose key equals `key` byte for byte, or nullptr.
const AreaDef* find_area(std::string_view key);

// The rows a scan of this configuration walks, in table order: the configuration's agents (all
// when empty); deep-only rows only in deep scans; the listed keys when `areas` is given, else
// the default rows, plus the optional ones with `include_optional`, plus the deep-only ones in a
// deep scan. The pointers refer to the static table.
std::vector<const AreaDef*> select_areas(const ScanConfig& config);

// The agent homes: Claude Code from CLAUDE_CONFIG_DIR (when set and not empty), else the profile
// folder's ".claude"; Codex from CODEX_HOME, else ".codex". Zero to two entries, Claude Code
// first. Each home is named by its real path (absolute, links resolved), so that a file below
// it has one name however the home was given; a home that does not exist is still returned,
// made absolute against the working folder. Never fails; any thread.
std::vector<AgentRoot> discover_agents();

// Path clean-up: repeated separators, "." components after the first and a trailing separator
// are dropped. ".." stays, and a relative path stays relative. Only "/" separates.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// What planning produced.
struct PlanResult {
  std::vector<PlannedFile> files;  // in plan order, each path once
  std::vector<ScanIssue> issues;
  std::vector<std::string> roots;  // every walked root as text, in order, repeats possible
  std::vector<std::string> areas;  // area keys walked, sorted byte-wise, no repeats
};

// Turns a configuration into the files a scan reads. Agent homes that are missing or not
// folders are passed over; custom paths that do not resolve or that reach into another user's
// profile become skipped issues; links become skipped issues; folders that cannot be listed,
// or listed but not entered, become unreadable issues. A file reached twice (by two paths, or by
// two names of one file) is planned once, first occurrence winning; an issue met twice is reported
// once. Each planned file names its agent home, or the custom folder, as `root`. A custom path
// inside an agent home (the home included), or holding one, plans the home's files as a scan of
// the home does (the same agent, area, kind and root; a path inside an area is read as that
// area, a home by the areas the scan selects), and only what lies outside every area as custom;
// `roots` and `areas` still name it as a custom path. Never fails; any thread.
PlanResult plan_scan(const ScanConfig& config);

// What walk_root appends to.
struct WalkOutput {
  std::vector<PlannedFile> files;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> file_ids;  // (device, inode) of each file
  std::vector<ScanIssue> issues;
  std::uint64_t skipped_links = 0;  // links met and not followed
  // Entries passed over for their depth, their path's length or their type (FIFO, socket,
  // device), by kind; the first few of each kind are issues of their own, the rest one count.
  std::array<std::uint64_t, 3> passed_over{};
};

// Plans the regular files of one area path (a file, or a folder walked 16 levels deep; one
// level for "codex.sqlite") into `out`. A missing path, or an entry removed while it is walked,
// adds nothing; a folder whose entries cannot be read (it can be listed but not entered) is an
// "unreadable" issue naming that folder, as is a folder that cannot be listed. Links, and folders
// mounted inside themselves, are never followed; FIFOs, sockets and devices, folders deeper than
// that and paths longer than the system allows are passed over, each with a "skipped" issue. A path
// ending in "." (the area that is the agent home itself) is entered even when the home is a
// link, and what it holds is named without the ".". Never fails; any thread.
void walk_root(AgentKind agent, std::string_view area_key, const std::filesystem::path& path,
               WalkOutput& out);

// Resolves a custom path (it must exist) and checks that it does not reach into another user's
// profile unless `allow_other_profiles` is set. Success: the canonical, cleaned-up path.
// Failure: the English text of the issue to report.
Result<std::filesystem::path, std::string> check_custom_root(const std::filesystem::path& path,
                                                             bool allow_other_profiles);

// How a file of an area is read, or none when it is not read at all (credential stores,
// binary formats, SQLite files outside "codex.sqlite", anything but SQLite inside it).
std::optional<FileKind> classify_file(std::string_view area_key, const std::filesystem::path& path);

// Whether a file name is that of a JSON Lines file (".jsonl", ".jsonl.zst", ".ndjson", or
// holding ".jsonl.superseded"), ignoring ASCII case.
bool is_jsonl_name(std::string_view name);

// Whether the last component is valid UTF-8 and ends with ".zst" in any ASCII case.
bool is_zstd_path(const std::filesystem::path& path);

// Quick-scan test: true when `previous` holds the file's path bytes with the same size and the
// same whole Unix second of modification, and with the agent and area the plan gives the file
// where it knows them (a file read before under other labels is read again, so that its
// findings take the plan's); then `unchanged_count` grows by 1.
bool is_unchanged(const FileIndex& previous, std::uint64_t& unchanged_count,
                  const PlannedFile& file);

// One area of an agent home as the source listing shows it.
struct SourceArea {
  std::string id;
  AgentKind agent = AgentKind::claude_code;
  std::string label;
  std::string path;  // the home's display text joined with the area's path
  bool exists = false;
  bool readable = false;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t sessions = 0;          // planned transcripts and rollouts
  std::uint64_t compressed_files = 0;  // planned files ending in ".zst"
  std::optional<std::string> last_modified;
  bool default_enabled = false;
  bool deep_only = false;
  std::string description;
  std::uint64_t skipped_links = 0;

  friend bool operator==(const SourceArea&, const SourceArea&) = default;
};

// One agent home as the source listing shows it.
struct SourceRoot {
  AgentKind agent = AgentKind::claude_code;
  std::string root;  // display text of the home folder
  std::string root_origin;
  bool exists = false;
  std::string status;  // "supported", "not_found" or "unreadable"
  std::vector<SourceArea> areas;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t sessions = 0;
  std::optional<std::string> last_modified;
  std::string format_hint;  // "jsonl+zstd", "jsonl", or "" for a missing home

  friend bool operator==(const SourceRoot&, const SourceRoot&) = default;
};

// What each home holds, one entry per given root in the given order, every area of its agent
// listed (optional and deep-only ones too). Reads metadata and folder listings only. Never
// fails; any thread.
std::vector<SourceRoot> list_sources(const std::vector<AgentRoot>& roots);

}  // namespace qvn
