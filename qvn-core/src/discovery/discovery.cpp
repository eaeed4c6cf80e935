/*
 * Describes where coding agents keep local data and plans what to scan. A fixed table of areas
 * lists each agent's folders and files together with their default and deep-scan flags.
 * discover_agents finds each agent's home from an environment variable or the profile folder, and
 * select_areas narrows the table to a ScanConfig. classify_file then picks a FileKind for each
 * file found in an area, or skips it. is_unchanged compares a planned file with a previous index
 * so that an unchanged file can be passed over. Paths are cleaned up textually by split_path,
 * which normalize_path and last_name share.
 */
#include <algorithm>
#include <array>
#include <string>

#include "base/platform_fs.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "discovery/discovery_internal.hpp"
#include "qvn/discovery.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

constexpr AgentKind kClaude = AgentKind::claude_code;
constexpr AgentKind kCodex = AgentKind::codex;

// Each entry gives a key, a label, a path relative to the agent home, a description, the agent and
// two flags read by select_areas. The opt-in entries carry false in the first flag. The "." of
// codex.sqlite names the home folder itself.
constexpr std::array<AreaDef, 18> kAreas{{
    {"claude.projects", "Session transcripts", "projects",
     "Conversation transcripts (JSONL) incl. subagents, spilled tool results and auto memory.",
     kClaude, true, false},
    {"claude.history", "Prompt history", "history.jsonl",
     "Every prompt you typed, including pasted content. Not removed by cleanupPeriodDays.", kClaude,
     true, false},
    {"claude.paste-cache", "Paste cache", "paste-cache", "Contents of large pastes.", kClaude, true,
     false},
    {"claude.file-history", "File history", "file-history",
     "Snapshots of files before Claude edited them (may include .env copies).", kClaude, true,
     false},
    {"claude.shell", "Shell snapshots", "shell-snapshots",
     "Captured shell functions, aliases and exports.", kClaude, true, false},
    {"claude.session-env", "Session environment", "session-env",
     "Per-session environment metadata.", kClaude, true, false},
    {"claude.plans", "Plans", "plans", "Plan-mode documents.", kClaude, true, false},
    {"claude.tasks", "Tasks & todos", "tasks", "Task lists.", kClaude, true, false},
    {"claude.todos", "Todos (legacy)", "todos", "Legacy todo lists.", kClaude, true, false},
    {"claude.debug", "Debug logs", "debug", "Debug logs, which can contain request and tool data.",
     kClaude, true, false},
    {"claude.backups", "Config backups", "backups",
     "Old copies of .claude.json (account info, MCP server config incl. env values). Opt-in.",
     kClaude, false, false},
    {"claude.settings", "Settings", "settings.json",
     "User settings; may contain tokens in env entries. Opt-in.", kClaude, false, false},
    {"codex.sessions", "Session rollouts", "sessions",
     "Rollout files (JSONL, older ones zstd-compressed).", kCodex, true, false},
    {"codex.archived", "Archived sessions", "archived_sessions", "Archived rollouts.", kCodex, true,
     false},
    {"codex.history", "Prompt history", "history.jsonl", "Every prompt you typed.", kCodex, true,
     false},
    {"codex.logs", "Logs", "log", "TUI / CLI logs.", kCodex, true, false},
    {"codex.config", "Configuration", "config.toml",
     "config.toml; MCP server env values can hold tokens. Opt-in.", kCodex, false, false},
    {"codex.sqlite", "State databases", ".",
     "SQLite state/log databases, scanned as extracted text in Deep Scan. Opt-in.", kCodex, false,
     true},
}};

// A path split at "/" the way the clean-up sees it: whether it starts at the root, and its
// components with empty ones and every "." but a leading one of a relative path dropped.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string_view> parts;
};

// Example: "./a//b/./c" gives a relative path with parts ".", "a", "b" and "c". "/./a" gives an
// absolute path with only "a". ".." is always kept.
SplitPath split_path(std::string_view text) {
  SplitPath out;
  out.absolute = !text.empty() && text.front() == '/';
  std::size_t i = 0;
  bool first = true;
  // The loop runs through i == size, so a final component without a trailing '/' is still taken.
  // find returning npos is clamped to the end.
  while (i <= text.size()) {
    const std::size_t end = std::min(text.find('/', i), text.size());
    const std::string_view part = text.substr(i, end - i);
    if (!part.empty()) {
      if (part != "." || (first && !out.absolute)) out.parts.push_back(part);
      first = false;
    }
    i = end + 1;
  }
  return out;
}

// The last component when it is a name (not "/", "." or ".."), as raw bytes.
std::optional<std::string_view> last_name(const fs::path& path) {
  // Example: "a/b/" gives "b", while "/", "a/.." and "." give none.
  const SplitPath split = split_path(path.native());
  if (split.parts.empty()) return std::nullopt;
  const std::string_view last = split.parts.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && unicode::ascii_lower(a) == unicode::ascii_lower(b);
}

bool contains(const std::vector<AgentKind>& agents, AgentKind agent) {
  return std::find(agents.begin(), agents.end(), agent) != agents.end();
}

}  // namespace

std::span<const AreaDef> area_table() { return kAreas; }

const AreaDef* find_area(std::string_view key) {
  for (const AreaDef& area : kAreas) {
    if (area.key == key) return &area;
  }
  return nullptr;
}

// An empty agent list allows every agent. Deep-only areas are dropped outside deep mode. An
// explicit list of area keys overrides the default and opt-in flags. Without such a list, an area
// needs its default flag, include_optional, or deep mode when it is deep-only.
std::vector<const AreaDef*> select_areas(const ScanConfig& config) {
  const bool deep = config.mode == ScanMode::deep;
  std::vector<const AreaDef*> out;
  for (const AreaDef& area : kAreas) {
    if (!config.agents.empty() && !contains(config.agents, area.agent)) continue;
    if (area.deep_only && !deep) continue;
    if (!config.areas.empty()) {
      if (std::find(config.areas.begin(), config.areas.end(), area.key) == config.areas.end()) {
        continue;
      }
    } else if (!area.default_on && !config.include_optional && !(deep && area.deep_only)) {
      continue;
    }
    out.push_back(&area);
  }
  return out;
}

// Purely textual: repeated '/' and inner "." are removed, but ".." and links are left alone.
// "a//b/" becomes "a/b", and "/" stays "/".
fs::path normalize_path(const fs::path& path) {
  const SplitPath split = split_path(path.native());
  std::string out = split.absolute ? "/" : "";
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    if (i > 0) out += '/';
    out.append(split.parts[i]);
  }
  return fs::path(std::move(out));
}

namespace {

// An agent home by one name: absolute, with every link, "." and ".." resolved. Files below a
// home reached through a link then keep the names they have when the home, or a folder in it,
// is given by its real path, and a relative home does not change meaning with the working
// folder. A home that does not exist yet keeps its cleaned-up name, made absolute against the
// working folder (left as it is when that is unknown: nothing can be found below it then).
fs::path resolve_home(const platform::Platform& sys, const fs::path& home) {
  // A successful canonical() result is taken first. Otherwise an absolute home is returned
  // unchanged, and a relative one is joined to the working folder and then cleaned up.
  if (auto real = sys.canonical(home); real.ok()) return normalize_path(*real);
  if (home.is_absolute()) return home;
  const auto cwd = sys.current_dir();
  if (!cwd.ok()) return home;
  return normalize_path(*cwd / home);
}

}  // namespace

// Each agent gets at most one root, Claude Code first and then Codex. A set, non-empty variable
// wins, and the root records the variable's name as its source. Otherwise the root is the profile
// folder plus the agent's default folder, recorded as "default". With neither available, that
// agent has no root.
std::vector<AgentRoot> discover_agents(const platform::Platform& sys) {
  const std::optional<fs::path> profile = sys.profile_dir();
  struct Home {
    AgentKind agent;
    const char* variable;
    const char* folder;
  };
  constexpr Home homes[] = {{kClaude, "CLAUDE_CONFIG_DIR", ".claude"},
                            {kCodex, "CODEX_HOME", ".codex"}};
  std::vector<AgentRoot> out;
  for (const Home& home : homes) {
    const std::optional<std::string> value = sys.env(home.variable);
    if (value && !value->empty()) {
      out.push_back(
          {resolve_home(sys, normalize_path(fs::path(*value))), home.variable, home.agent});
    } else if (profile) {
      out.push_back({resolve_home(sys, *profile / home.folder), "default", home.agent});
    }
  }
  return out;
}

std::vector<AgentRoot> discover_agents() { return discover_agents(platform::system_platform()); }

// The suffix tests are ASCII case-insensitive. ".jsonl.superseded" may appear anywhere in the
// name, so a further suffix after it still counts.
bool is_jsonl_name(std::string_view name) {
  const std::string lower = unicode::ascii_lower(name);
  return ends_with(lower, ".jsonl") || ends_with(lower, ".jsonl.zst") ||
         ends_with(lower, ".ndjson") || lower.find(".jsonl.superseded") != std::string::npos;
}

bool is_zstd_path(const fs::path& path) {
  const std::optional<std::string_view> name = last_name(path);
  // A last component that is not a name, or is invalid UTF-8, is never treated as compressed.
  if (!name || !is_valid_utf8(*name)) return false;
  return ends_with(unicode::ascii_lower(*name), ".zst");
}

std::optional<FileKind> classify_file(std::string_view area_key, const fs::path& path) {
  const std::optional<std::string_view> last = last_name(path);
  // An invalid UTF-8 name becomes empty, so it fails every name test below. An extension may still
  // be read from the raw name.
  const std::string_view name = last && is_valid_utf8(*last) ? *last : std::string_view();

  // The agents' credential stores are never read.
  if (iequals_ascii(name, "auth.json") || iequals_ascii(name, ".credentials.json")) {
    return std::nullopt;
  }

  // The extension: after the last "." of a name that has something before that dot.
  std::string ext;
  bool has_ext = false;
  if (last) {
    const std::size_t dot = last->rfind('.');
    // A dot at position 0 gives no extension: ".env" has none, while "a.tar.gz" has "gz".
    if (dot != std::string_view::npos && dot > 0) {
      const std::string_view raw = last->substr(dot + 1);
      if (is_valid_utf8(raw)) {
        ext = unicode::ascii_lower(raw);
        has_ext = true;
      }
    }
  }

  static constexpr std::string_view kBinary[] = {
      "gz",  "7z",  "so",  "png", "jpg", "gif", "bmp", "ico",  "svg",  "pdf",  "mp3",   "mp4",
      "wav", "mov", "zip", "exe", "dll", "ttf", "otf", "jpeg", "webp", "woff", "dylib", "woff2"};
  if (has_ext && std::find(std::begin(kBinary), std::end(kBinary), ext) != std::end(kBinary)) {
    return std::nullopt;
  }

  // The extensions are compared lower-cased, but the -wal and -shm suffixes are compared with
  // their case as written.
  const bool sqlite_like = (has_ext && (ext == "db" || ext == "sqlite" || ext == "sqlite3")) ||
                           ends_with(name, ".sqlite-wal") || ends_with(name, ".sqlite-shm");
  const bool is_json = has_ext && ext == "json";

  // The order of the area tests matters. The SQLite area keeps only database files, and the two
  // history areas take every file whatever its name. Sessions and projects read JSONL names as
  // their own formats. Every other area skips database files and falls back to jsonl, json or
  // text.
  if (area_key == "codex.sqlite") {
    if (sqlite_like) return FileKind::sqlite;
    return std::nullopt;
  }
  if (area_key == "codex.history") return FileKind::codex_history;
  if (area_key == "claude.history") return FileKind::claude_history;
  if (area_key == "codex.sessions" || area_key == "codex.archived") {
    if (is_jsonl_name(name)) return FileKind::codex_rollout;
    return is_json ? FileKind::json : FileKind::text;
  }
  if (area_key == "claude.projects") {
    if (is_jsonl_name(name)) return FileKind::claude_transcript;
    return is_json ? FileKind::json : FileKind::text;
  }
  if (sqlite_like) return std::nullopt;
  if (is_jsonl_name(name)) return FileKind::jsonl;
  return is_json ? FileKind::json : FileKind::text;
}

bool is_unchanged(const FileIndex& previous, std::uint64_t& unchanged_count,
                  const PlannedFile& file) {
  // Lookup is by the exact native path string, so a file found under a different spelling of the
  // same path is not matched.
  const auto found = previous.find(file.path.native());
  if (found == previous.end()) return false;
  const IndexedFile& indexed = found->second;
  if (indexed.size != file.size) return false;
  // An agent or area recorded in the index must match the plan. An index entry without them is not
  // compared on them.
  if ((indexed.agent && *indexed.agent != file.agent) ||
      (!indexed.area.empty() && indexed.area != file.area)) {
    return false;
  }
  std::int64_t planned_seconds = 0;
  // A missing time, or one before the Unix epoch, compares as zero seconds.
  if (file.mtime && *file.mtime >= kFileTimeUnixEpoch) {
    planned_seconds = unix_seconds_from_file_time(*file.mtime);
  }
  if (planned_seconds != indexed.mtime) return false;
  // The counter grows only when every test passes.
  ++unchanged_count;
  return true;
}

}  // namespace qvn
