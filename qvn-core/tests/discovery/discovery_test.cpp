#include "qvn/discovery.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/discovery_internal.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> keys_of(const std::vector<const AreaDef*>& rows) {
  std::vector<std::string> out;
  for (const AreaDef* row : rows) out.emplace_back(row->key);
  return out;
}

std::vector<std::string> table_keys(std::size_t first_row, std::size_t last_row) {
  std::vector<std::string> out;
  for (std::size_t row = first_row; row <= last_row; ++row) {
    out.emplace_back(area_table()[row - 1].key);
  }
  return out;
}

TEST(AreaTable, ShapeOfTheTable) {
  const auto table = area_table();
  ASSERT_EQ(table.size(), 18u);
  std::set<std::string_view> keys;
  std::map<AgentKind, int> per_agent;
  for (const AreaDef& row : table) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    ++per_agent[row.agent];
    EXPECT_FALSE(row.label.empty()) << row.key;
    EXPECT_FALSE(row.description.empty()) << row.key;
    EXPECT_FALSE(row.default_on && row.deep_only) << row.key;
  }
  EXPECT_EQ(per_agent[AgentKind::claude_code], 12);
  EXPECT_EQ(per_agent[AgentKind::codex], 6);
  // Claude Code's rows come first, so listings show the agents in that order.
  EXPECT_EQ(table[11].agent, AgentKind::claude_code);
  EXPECT_EQ(table[12].agent, AgentKind::codex);

  const struct {
    const char* key;
    const char* path;
    bool default_on;
    bool deep_only;
  } rows[] = {
      {"claude.projects", "projects", true, false},
      {"claude.history", "history.jsonl", true, false},
      {"claude.backups", "backups", false, false},
      {"claude.settings", "settings.json", false, false},
      {"codex.archived", "archived_sessions", true, false},
      {"codex.logs", "log", true, false},
      {"codex.config", "config.toml", false, false},
      {"codex.sqlite", ".", false, true},
  };
  for (const auto& r : rows) {
    const AreaDef* row = find_area(r.key);
    ASSERT_NE(row, nullptr) << r.key;
    EXPECT_EQ(row->path, r.path) << r.key;
    EXPECT_EQ(row->default_on, r.default_on) << r.key;
    EXPECT_EQ(row->deep_only, r.deep_only) << r.key;
  }
}

TEST(AreaTable, FindAreaIsExact) {
  const AreaDef* paste = find_area("claude.paste-cache");
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste, &area_table()[2]);
  for (const char* key :
       {"claude.paste_cache", "Claude.Paste-Cache", "claude.paste-cache ", "custom", ""}) {
    EXPECT_EQ(find_area(key), nullptr) << key;
  }
}

TEST(SelectAreas, ModesOptionalAreasAndLists) {
  using A = AgentKind;
  const struct {
    const char* name;
    std::vector<AgentKind> agents;
    std::vector<std::string> areas;
    bool include_optional;
    ScanMode mode;
    std::vector<std::string> expected;
  } cases[] = {
      {"codex quick", {A::codex}, {}, false, ScanMode::quick, table_keys(13, 16)},
      {"codex quick optional", {A::codex}, {}, true, ScanMode::quick, table_keys(13, 17)},
      {"codex deep",
       {A::codex},
       {},
       false,
       ScanMode::deep,
       {"codex.sessions", "codex.archived", "codex.history", "codex.logs", "codex.sqlite"}},
      {"codex deep optional", {A::codex}, {}, true, ScanMode::deep, table_keys(13, 18)},
      {"codex privacy optional", {A::codex}, {}, true, ScanMode::privacy, table_keys(13, 17)},
      {"claude full", {A::claude_code}, {}, false, ScanMode::full, table_keys(1, 10)},
      {"claude full optional", {A::claude_code}, {}, true, ScanMode::full, table_keys(1, 12)},
      {"all agents full",
       {},
       {},
       false,
       ScanMode::full,
       [] {
         auto keys = table_keys(1, 10);
         for (auto& k : table_keys(13, 16)) keys.push_back(k);
         return keys;
       }()},
      {"both agents listed deep",
       {A::claude_code, A::codex},
       {},
       false,
       ScanMode::deep,
       [] {
         auto keys = table_keys(1, 10);
         for (auto& k : table_keys(13, 16)) keys.push_back(k);
         keys.push_back("codex.sqlite");
         return keys;
       }()},
      {"sqlite listed in full scan", {}, {"codex.sqlite"}, false, ScanMode::full, {}},
      {"sqlite listed in deep scan", {}, {"codex.sqlite"}, false, ScanMode::deep, {"codex.sqlite"}},
      {"opt-in area listed", {}, {"claude.backups"}, false, ScanMode::quick, {"claude.backups"}},
      {"list keeps table order",
       {},
       {"codex.logs", "claude.plans", "claude.history"},
       false,
       ScanMode::full,
       {"claude.history", "claude.plans", "codex.logs"}},
      {"list key in other case", {}, {"Claude.Backups"}, false, ScanMode::full, {}},
      {"listed area of unselected agent",
       {A::claude_code},
       {"codex.logs"},
       false,
       ScanMode::full,
       {}},
      {"custom agent has no areas", {A::custom}, {}, true, ScanMode::deep, {}},
  };
  for (const auto& c : cases) {
    ScanConfig config;
    config.agents = c.agents;
    config.areas = c.areas;
    config.include_optional = c.include_optional;
    config.mode = c.mode;
    EXPECT_EQ(keys_of(select_areas(config)), c.expected) << c.name;
  }
}

TEST(NormalizePath, CleansWithoutResolving) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/u/.claude/", "/home/u/.claude"},
      {"/home//u///.claude", "/home/u/.claude"},
      {"/home/./u/.", "/home/u"},
      {"/home/u/../v", "/home/u/../v"},
      {"relative/dir/", "relative/dir"},
      {"./relative/./dir", "./relative/dir"},
      {"../up", "../up"},
      {"/", "/"},
      {"//", "/"},
      {".", "."},
      {"", ""},
      {"C:\\Users\\u", "C:\\Users\\u"},  // a backslash is part of a name here
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in).native(), c.out) << c.in;
}

// A platform whose environment, profile folder, working folder and file system are given by
// the test: `real` maps each path that exists to its real path; any other does not exist.
struct FakeEnvironment : platform::Platform {
  std::map<std::string, std::string> vars;
  std::optional<fs::path> profile;
  std::optional<fs::path> cwd = fs::path("/work/dir");
  std::map<fs::path, fs::path> real;

  std::optional<std::string> env(const char* name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::optional<fs::path> profile_dir() const override { return profile; }
  Result<fs::path, std::error_code> canonical(const fs::path& path) const override {
    const fs::path absolute = path.is_absolute() || !cwd ? path : *cwd / path;
    auto it = real.find(normalize_path(absolute));
    if (it == real.end()) return Err{std::make_error_code(std::errc::no_such_file_or_directory)};
    return it->second;
  }
  Result<fs::path, std::error_code> current_dir() const override {
    if (!cwd) return Err{std::make_error_code(std::errc::no_such_file_or_directory)};
    return *cwd;
  }
};

TEST(DiscoverAgents, VariablesProfileAndTheirAbsence) {
  using A = AgentKind;
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    std::optional<fs::path> profile;
    std::vector<AgentRoot> expected;
  } cases[] = {
      {"defaults",
       {},
       fs::path("/home/u"),
       {{"/home/u/.claude", "default", A::claude_code}, {"/home/u/.codex", "default", A::codex}}},
      {"claude variable cleaned, codex default",
       {{"CLAUDE_CONFIG_DIR", "/data//claude/"}},
       fs::path("/home/u"),
       {{"/data/claude", "CLAUDE_CONFIG_DIR", A::claude_code},
        {"/home/u/.codex", "default", A::codex}}},
      {"both variables, no profile; a missing relative home made absolute",
       {{"CLAUDE_CONFIG_DIR", "rel/claude"}, {"CODEX_HOME", "/x/../codex"}},
       std::nullopt,
       {{"/work/dir/rel/claude", "CLAUDE_CONFIG_DIR", A::claude_code},
        {"/x/../codex", "CODEX_HOME", A::codex}}},
      {"empty variable counts as unset",
       {{"CLAUDE_CONFIG_DIR", ""}, {"CODEX_HOME", "/c"}},
       fs::path("/home/u"),
       {{"/home/u/.claude", "default", A::claude_code}, {"/c", "CODEX_HOME", A::codex}}},
      {"nothing known", {{"CODEX_HOME", ""}}, std::nullopt, {}},
      {"profile joined without clean-up",
       {},
       fs::path("/home/u/"),
       {{"/home/u/.claude", "default", A::claude_code}, {"/home/u/.codex", "default", A::codex}}},
  };
  for (const auto& c : cases) {
    FakeEnvironment sys;
    sys.vars = c.vars;
    sys.profile = c.profile;
    EXPECT_EQ(discover_agents(sys), c.expected) << c.name;
  }
}

// A home is named by its real path, so that its files have one name whichever way the home, or
// a folder inside it, is given, and whatever the working folder is when it is used later.
TEST(DiscoverAgents, HomesNamedByTheirRealPath) {
  using A = AgentKind;
  const std::map<fs::path, fs::path> disk = {
      {"/home/u/.claude", "/data/claude"},  // the default home is a link
      {"/home/u/.codex", "/home/u/.codex"},     {"/links/claude", "/data/claude"},
      {"/work/dir/claude", "/work/dir/claude"}, {"/work/dir/codex", "/srv/codex"},
      {"/data/claude", "/data/claude"},
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    std::optional<fs::path> cwd;
    std::vector<AgentRoot> expected;
  } cases[] = {
      {"default home through a link",
       {},
       fs::path("/work/dir"),
       {{"/data/claude", "default", A::claude_code}, {"/home/u/.codex", "default", A::codex}}},
      {"variable naming a link, and the link's target",
       {{"CLAUDE_CONFIG_DIR", "/links/claude/"}, {"CODEX_HOME", "/data/claude"}},
       fs::path("/work/dir"),
       {{"/data/claude", "CLAUDE_CONFIG_DIR", A::claude_code},
        {"/data/claude", "CODEX_HOME", A::codex}}},
      {"relative homes against the working folder",
       {{"CLAUDE_CONFIG_DIR", "claude"}, {"CODEX_HOME", "./codex/"}},
       fs::path("/work/dir"),
       {{"/work/dir/claude", "CLAUDE_CONFIG_DIR", A::claude_code},
        {"/srv/codex", "CODEX_HOME", A::codex}}},
      {"relative homes from another working folder do not exist there",
       {{"CLAUDE_CONFIG_DIR", "claude"}, {"CODEX_HOME", "codex"}},
       fs::path("/elsewhere"),
       {{"/elsewhere/claude", "CLAUDE_CONFIG_DIR", A::claude_code},
        {"/elsewhere/codex", "CODEX_HOME", A::codex}}},
      {"working folder unknown: a relative home is left as given",
       {{"CLAUDE_CONFIG_DIR", "claude"}},
       std::nullopt,
       {{"claude", "CLAUDE_CONFIG_DIR", A::claude_code}, {"/home/u/.codex", "default", A::codex}}},
  };
  for (const auto& c : cases) {
    FakeEnvironment sys;
    sys.vars = c.vars;
    sys.profile = fs::path("/home/u");
    sys.cwd = c.cwd;
    sys.real = disk;
    EXPECT_EQ(discover_agents(sys), c.expected) << c.name;
  }
}

TEST(ClassifyFile, ByAreaAndName) {
  using K = FileKind;
  const struct {
    const char* area;
    const char* path;
    std::optional<FileKind> kind;
  } cases[] = {
      // Credential stores, in any case, in any area.
      {"claude.projects", "/h/projects/AUTH.JSON", std::nullopt},
      {"custom", "/x/.credentials.json", std::nullopt},
      {"codex.history", "/h/auth.json", std::nullopt},
      {"claude.projects", "/h/projects/auth.json.bak", K::text},
      // Binary extensions, any case.
      {"claude.projects", "/h/projects/shot.PNG", std::nullopt},
      {"custom", "/x/a.tar.gz", std::nullopt},
      {"claude.debug", "/h/debug/lib.woff2", std::nullopt},
      // SQLite-like names.
      {"claude.debug", "/h/debug/cache.db", std::nullopt},
      {"claude.projects", "/h/projects/cache.db", K::text},
      {"codex.sqlite", "/h/./state.sqlite", K::sqlite},
      {"codex.sqlite", "/h/./logs.DB", K::sqlite},
      {"codex.sqlite", "/h/./state.sqlite-wal", K::sqlite},
      {"codex.sqlite", "/h/./state.SQLITE-WAL", std::nullopt},
      {"codex.sqlite", "/h/./history.jsonl", std::nullopt},
      {"custom", "/x/state.sqlite-shm", std::nullopt},
      {"custom", "/x/state.sqlite3", std::nullopt},
      // History areas take every other file.
      {"claude.history", "/h/history.jsonl", K::claude_history},
      {"codex.history", "/h/history.jsonl", K::codex_history},
      {"codex.history", "/h/history.db", K::codex_history},
      // Rollouts and transcripts.
      {"codex.sessions", "/h/sessions/2025/rollout-1.jsonl.zst", K::codex_rollout},
      {"codex.archived", "/h/archived_sessions/r.JSONL", K::codex_rollout},
      {"codex.sessions", "/h/sessions/meta.json", K::json},
      {"codex.sessions", "/h/sessions/notes.md", K::text},
      {"claude.projects", "/h/projects/p/s.jsonl.superseded.1", K::claude_transcript},
      {"claude.projects", "/h/projects/p/s.ndjson", K::claude_transcript},
      {"claude.projects", "/h/projects/p/memory.json", K::json},
      {"claude.projects", "/h/projects/p/MEMORY.JSON", K::json},
      {"claude.projects", "/h/projects/p/tool-result.txt", K::text},
      // Other areas.
      {"claude.debug", "/h/debug/trace.json.zst", K::text},
      {"claude.debug", "/h/debug/a.jsonl", K::jsonl},
      {"custom", "/x/data.ndjson", K::jsonl},
      {"claude.settings", "/h/settings.json", K::json},
      {"codex.config", "/h/config.toml", K::text},
      {"claude.shell", "/h/shell-snapshots/.env", K::text},
      {"claude.shell", "/h/shell-snapshots/..env", K::text},
      {"claude.file-history", "/h/file-history/x/.env.json", K::json},
      {"claude.plans", "/h/plans/noext", K::text},
      {"claude.plans", "/h/plans/trailing.", K::text},
      // A name that is not UTF-8 keeps its (valid) extension but is not a JSON Lines name.
      {"claude.projects", "/h/projects/\xFF.jsonl", K::text},
      {"claude.projects", "/h/projects/\xFF.json", K::json},
      {"custom", "/x/a.\xFFpng", K::text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_file(c.area, c.path), c.kind) << c.area << " " << c.path;
  }
}

TEST(FileNames, JsonLinesAndZstandard) {
  const struct {
    const char* name;
    bool jsonl;
    bool zstd;
  } cases[] = {
      {"s.jsonl", true, false},
      {"S.JSONL.ZST", true, true},
      {"x.ndjson", true, false},
      {"s.jsonl.superseded", true, false},
      {"s.jsonl.superseded.2", true, false},
      {"s.jsonl.bak", false, false},
      {"log.json.zst", false, true},
      {"archive.zst", false, true},
      {"zst", false, false},
      {"jsonl", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_jsonl_name(c.name), c.jsonl) << c.name;
    EXPECT_EQ(is_zstd_path(fs::path("/d") / c.name), c.zstd) << c.name;
  }
  EXPECT_FALSE(is_zstd_path("/d/\xFF.zst"));
  EXPECT_FALSE(is_zstd_path("/d/x.zst/.."));
  EXPECT_TRUE(is_zstd_path("/d/x.zst/"));
}

}  // namespace
}  // namespace qvn
