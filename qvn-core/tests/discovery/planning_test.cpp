#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "discovery/discovery_internal.hpp"
#include "qvn/discovery.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using K = FileKind;
using A = AgentKind;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A planned file as a test compares it: the path below the fixture folder.
struct Row {
  std::string rel;
  std::string area;
  AgentKind agent;
  FileKind kind;
  friend auto operator<=>(const Row&, const Row&) = default;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.rel << " " << r.area << " " << name(r.agent) << " " << name(r.kind);
  }
};

std::string rel_text(const std::string& text, const fs::path& base) {
  const std::string prefix = base.native() + "/";
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

std::vector<Row> rows_of(const std::vector<PlannedFile>& files, const fs::path& base) {
  std::vector<Row> out;
  for (const PlannedFile& f : files) {
    out.push_back({rel_text(f.path.native(), base), f.area, f.agent, f.kind});
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Row> sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Issues as "kind rel-path message", sorted.
std::vector<std::string> issues_of(const std::vector<ScanIssue>& issues, const fs::path& base) {
  std::vector<std::string> out;
  for (const ScanIssue& issue : issues) {
    EXPECT_FALSE(issue.line.has_value());
    out.push_back(std::string(name(issue.kind)) + " " + rel_text(issue.path, base) + " " +
                  issue.message);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A platform with a fixed environment and profile folder, whose listing and metadata reads can
// be made to fail for chosen paths.
struct TestPlatform : platform::Platform {
  std::map<std::string, std::string> vars;
  std::optional<fs::path> profile;
  std::set<fs::path> unlistable;
  std::set<fs::path> no_metadata;  // permission denied
  std::set<fs::path> gone;         // removed after the folder was listed
  std::set<fs::path> too_long;
  std::set<fs::path> slow;  // listed only after a pause

  std::optional<std::string> env(const char* var) const override {
    auto it = vars.find(var);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::optional<fs::path> profile_dir() const override { return profile; }
  platform::DirListing list_dir(const fs::path& path) const override {
    if (unlistable.count(path)) {
      return {{}, std::error_code(EACCES, std::system_category())};
    }
    if (slow.count(path)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Platform::list_dir(path);
  }
  Result<platform::FileStat, std::error_code> lstat(const fs::path& path) const override {
    if (no_metadata.count(path)) return Err{std::error_code(EACCES, std::system_category())};
    if (gone.count(path)) return Err{std::error_code(ENOENT, std::system_category())};
    if (too_long.count(path)) return Err{std::error_code(ENAMETOOLONG, std::system_category())};
    return Platform::lstat(path);
  }
  Result<Ok, std::error_code> check_listable(const fs::path& path) const override {
    if (unlistable.count(path)) return Err{std::error_code(EACCES, std::system_category())};
    return Platform::check_listable(path);
  }
};

// A profile "home/alice" with both agents' homes, holding every kind of thing a walk meets.
struct AgentFixture {
  test::TempDir dir;
  fs::path profile = dir / "home/alice";
  fs::path claude = profile / ".claude";
  fs::path codex = profile / ".codex";
  TestPlatform sys;

  AgentFixture() {
    sys.profile = profile;
    const std::string jsonl = "{\"type\":\"user\"}\n";
    // Claude Code.
    dir.write("home/alice/.claude/projects/p1/s1.jsonl", jsonl);
    dir.write("home/alice/.claude/projects/p1/s1.jsonl.superseded.1", jsonl);
    dir.write("home/alice/.claude/projects/p1/memory.json", "{}");
    dir.write("home/alice/.claude/projects/p1/tool-results/out.txt", "text");
    dir.write("home/alice/.claude/projects/p1/cache.db", "x");
    dir.write("home/alice/.claude/projects/p1/shot.png", "x");
    dir.write("home/alice/.claude/projects/p1/AUTH.JSON", "{}");
    dir.write("home/alice/.claude/projects/p1/\xFFname.jsonl", jsonl);
    dir.symlink("..", "home/alice/.claude/projects/p1/loop");
    dir.symlink(dir / "outside", "home/alice/.claude/projects/link-out");
    dir.symlink("nowhere", "home/alice/.claude/projects/dangling\xFE");
    dir.write("outside/secret.jsonl", jsonl);
    dir.fifo("home/alice/.claude/projects/p1/pipe.jsonl");
    std::string deep = "home/alice/.claude/projects/deep";
    for (int level = 2; level <= 15; ++level) deep += "/d" + std::to_string(level);
    dir.write(deep + "/at16.jsonl", jsonl);
    dir.write(deep + "/d16/at17.jsonl", jsonl);
    dir.write("home/alice/.claude/history.jsonl", jsonl);
    dir.write("home/alice/.claude/.credentials.json", "{}");
    dir.write("home/alice/.claude/paste-cache/p.txt", "paste");
    dir.write("home/alice/.claude/shell-snapshots/.env", "A=1");
    dir.write("home/alice/.claude/debug/trace.json.zst", "x");
    dir.write("home/alice/.claude/debug/cache.db", "x");
    dir.write("home/alice/.claude/backups/.claude.json.backup", "{}");
    dir.write("home/alice/.claude/settings.json", "{}");
    // Codex.
    dir.write("home/alice/.codex/sessions/2025/01/rollout-a.jsonl", jsonl);
    dir.write("home/alice/.codex/sessions/2025/01/rollout-b.jsonl.zst", "zst");
    dir.write("home/alice/.codex/archived_sessions/rollout-c.jsonl", jsonl);
    dir.write("home/alice/.codex/history.jsonl", jsonl);
    dir.write("home/alice/.codex/auth.json", "{}");
    dir.symlink(dir / "outside", "home/alice/.codex/log");
    dir.write("home/alice/.codex/config.toml", "model = 'x'");
    dir.write("home/alice/.codex/state_5.sqlite", "SQLite format 3");
    dir.write("home/alice/.codex/state_5.sqlite-wal", "x");
    dir.write("home/alice/.codex/nested/deeper.sqlite", "x");
  }

  ScanConfig config(ScanMode mode) const {
    ScanConfig c;
    c.mode = mode;
    c.agent_roots =
        std::vector<AgentRoot>{{claude, "default", A::claude_code}, {codex, "default", A::codex}};
    return c;
  }

  std::vector<Row> default_rows() const {
    return {
        {"home/alice/.claude/projects/p1/s1.jsonl", "claude.projects", A::claude_code,
         K::claude_transcript},
        {"home/alice/.claude/projects/p1/s1.jsonl.superseded.1", "claude.projects", A::claude_code,
         K::claude_transcript},
        {"home/alice/.claude/projects/p1/memory.json", "claude.projects", A::claude_code, K::json},
        {"home/alice/.claude/projects/p1/tool-results/out.txt", "claude.projects", A::claude_code,
         K::text},
        {"home/alice/.claude/projects/p1/cache.db", "claude.projects", A::claude_code, K::text},
        {"home/alice/.claude/projects/p1/\xFFname.jsonl", "claude.projects", A::claude_code,
         K::text},
        {"home/alice/.claude/projects/deep/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/"
         "at16.jsonl",
         "claude.projects", A::claude_code, K::claude_transcript},
        {"home/alice/.claude/history.jsonl", "claude.history", A::claude_code, K::claude_history},
        {"home/alice/.claude/paste-cache/p.txt", "claude.paste-cache", A::claude_code, K::text},
        {"home/alice/.claude/shell-snapshots/.env", "claude.shell", A::claude_code, K::text},
        {"home/alice/.claude/debug/trace.json.zst", "claude.debug", A::claude_code, K::text},
        {"home/alice/.codex/sessions/2025/01/rollout-a.jsonl", "codex.sessions", A::codex,
         K::codex_rollout},
        {"home/alice/.codex/sessions/2025/01/rollout-b.jsonl.zst", "codex.sessions", A::codex,
         K::codex_rollout},
        {"home/alice/.codex/archived_sessions/rollout-c.jsonl", "codex.archived", A::codex,
         K::codex_rollout},
        {"home/alice/.codex/history.jsonl", "codex.history", A::codex, K::codex_history},
    };
  }
};

TEST(PlanScan, AgentHomesByMode) {
  AgentFixture fx;
  const std::vector<Row> optional_rows = {
      {"home/alice/.claude/backups/.claude.json.backup", "claude.backups", A::claude_code, K::text},
      {"home/alice/.claude/settings.json", "claude.settings", A::claude_code, K::json},
      {"home/alice/.codex/config.toml", "codex.config", A::codex, K::text},
  };
  const std::vector<Row> sqlite_rows = {
      {"home/alice/.codex/state_5.sqlite", "codex.sqlite", A::codex, K::sqlite},
      {"home/alice/.codex/state_5.sqlite-wal", "codex.sqlite", A::codex, K::sqlite},
  };
  auto with = [&](std::vector<Row> rows, std::initializer_list<const std::vector<Row>*> extra) {
    for (const auto* more : extra) rows.insert(rows.end(), more->begin(), more->end());
    return sorted(rows);
  };
  const struct {
    const char* name;
    ScanMode mode;
    bool include_optional;
    std::vector<Row> expected;
  } cases[] = {
      {"quick", ScanMode::quick, false, sorted(fx.default_rows())},
      {"full with optional areas", ScanMode::full, true, with(fx.default_rows(), {&optional_rows})},
      {"deep", ScanMode::deep, false, with(fx.default_rows(), {&sqlite_rows})},
      {"deep with optional areas", ScanMode::deep, true,
       with(fx.default_rows(), {&optional_rows, &sqlite_rows})},
  };
  for (const auto& c : cases) {
    ScanConfig config = fx.config(c.mode);
    config.include_optional = c.include_optional;
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(rows_of(plan.files, fx.dir.path()), c.expected) << c.name;
    EXPECT_EQ(plan.roots, (std::vector<std::string>{fx.claude.native(), fx.codex.native()}))
        << c.name;
    std::vector<std::string> issues = {
        "skipped home/alice/.claude/projects/dangling" + std::string(kReplacement) +
            " symlink / junction not followed",
        "skipped home/alice/.claude/projects/deep/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/"
        "d15/d16 folder more than 16 levels below the area; not read",
        "skipped home/alice/.claude/projects/link-out symlink / junction not followed",
        "skipped home/alice/.claude/projects/p1/loop symlink / junction not followed",
        "skipped home/alice/.claude/projects/p1/pipe.jsonl not a regular file (FIFO, socket or "
        "device); not read",
        "skipped home/alice/.codex/log symlink / junction not followed",
    };
    // The state-database walk of the Codex home (deep scans) meets the home's link "log" as
    // well; it is reported once, under its own name.
    EXPECT_EQ(issues_of(plan.issues, fx.dir.path()), issues) << c.name;
  }

  // Areas walked: sorted, and only those of the selection.
  const PlanResult deep = plan_scan(fx.config(ScanMode::deep), fx.sys);
  EXPECT_TRUE(std::is_sorted(deep.areas.begin(), deep.areas.end()));
  EXPECT_EQ(deep.areas.size(), 15u);
  EXPECT_TRUE(std::binary_search(deep.areas.begin(), deep.areas.end(), "codex.sqlite"));
  EXPECT_FALSE(std::binary_search(deep.areas.begin(), deep.areas.end(), "claude.backups"));
}

TEST(PlanScan, PlannedFileCarriesSizeAndTime) {
  AgentFixture fx;
  fx.dir.write("home/alice/.claude/history.jsonl", std::string(1234, 'x'));
  fx.dir.set_mtime("home/alice/.claude/history.jsonl", 1'750'000'000, 250'000'000);
  const PlanResult plan = plan_scan(fx.config(ScanMode::full), fx.sys);
  auto it = std::find_if(plan.files.begin(), plan.files.end(),
                         [](const PlannedFile& f) { return f.area == "claude.history"; });
  ASSERT_NE(it, plan.files.end());
  EXPECT_EQ(it->path, fx.claude / "history.jsonl");
  EXPECT_EQ(it->size, 1234u);
  EXPECT_EQ(it->mtime, file_time_from_unix(1'750'000'000, 250'000'000));
}

TEST(PlanScan, AgentFilterAndUnusableHomes) {
  AgentFixture fx;
  fx.dir.write("not-a-folder", "x");
  fx.dir.symlink(fx.codex, "codex-link");
  const struct {
    const char* name;
    std::vector<AgentKind> agents;
    std::vector<AgentRoot> roots;
    std::vector<std::string> expected_roots;
  } cases[] = {
      {"only codex asked", {A::codex}, *fx.config(ScanMode::full).agent_roots, {fx.codex.native()}},
      {"missing and file homes passed over",
       {},
       {{fx.dir / "missing", "CLAUDE_CONFIG_DIR", A::claude_code},
        {fx.dir / "not-a-folder", "CODEX_HOME", A::codex}},
       {}},
      // The home itself may be reached through a link; only links inside it are refused.
      {"home through a link",
       {},
       {{fx.dir / "codex-link", "CODEX_HOME", A::codex}},
       {(fx.dir / "codex-link").native()}},
  };
  for (const auto& c : cases) {
    ScanConfig config;
    config.agents = c.agents;
    config.agent_roots = c.roots;
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(plan.roots, c.expected_roots) << c.name;
    for (const PlannedFile& f : plan.files) EXPECT_EQ(f.agent, A::codex) << c.name;
    if (c.expected_roots.empty()) {
      EXPECT_TRUE(plan.files.empty()) << c.name;
      EXPECT_TRUE(plan.issues.empty()) << c.name;
      EXPECT_TRUE(plan.areas.empty()) << c.name;
    } else {
      EXPECT_EQ(plan.files.size(), 4u) << c.name;
    }
  }
}

TEST(PlanScan, BothVariablesNamingOneFolder) {
  test::TempDir dir;
  dir.write("shared/history.jsonl", "{}\n");
  dir.write("shared/projects/p/s.jsonl", "{}\n");
  dir.write("shared/sessions/r.jsonl", "{}\n");
  dir.symlink(dir / "shared", "shared-link");
  const std::vector<Row> claude_rows = {
      {"shared/history.jsonl", "claude.history", A::claude_code, K::claude_history},
      {"shared/projects/p/s.jsonl", "claude.projects", A::claude_code, K::claude_transcript},
  };
  // Reached through a link, the home is named by its real path: the same files are planned
  // (and read) once, under one name.
  for (const char* codex_home : {"shared", "shared-link", "shared-link/"}) {
    TestPlatform sys;
    sys.vars = {{"CLAUDE_CONFIG_DIR", (dir / "shared/").native()},
                {"CODEX_HOME", (dir / codex_home).native()}};
    const PlanResult plan = plan_scan(ScanConfig{}, sys);
    EXPECT_EQ(plan.roots,
              (std::vector<std::string>{(dir / "shared").native(), (dir / "shared").native()}))
        << codex_home;
    std::vector<Row> rows = claude_rows;
    rows.push_back({"shared/sessions/r.jsonl", "codex.sessions", A::codex, K::codex_rollout});
    EXPECT_EQ(rows_of(plan.files, dir.path()), sorted(rows)) << codex_home;
  }
}

TEST(PlanScan, CustomPaths) {
  AgentFixture fx;
  fx.dir.write("work/notes.md", "n");
  fx.dir.write("work/app.sqlite", "x");
  fx.dir.write("work/logs/run.jsonl", "{}\n");
  fx.dir.symlink(fx.dir / "work", "work-link");
  const std::string work = (fx.dir / "work").native();
  const std::vector<Row> work_rows = {
      {"work/logs/run.jsonl", "custom", A::custom, K::jsonl},
      {"work/notes.md", "custom", A::custom, K::text},
  };

  {  // Custom paths alone: the agent homes are left out.
    ScanConfig config = fx.config(ScanMode::full);
    config.custom_paths = {fx.dir / "work-link"};
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(rows_of(plan.files, fx.dir.path()), work_rows);
    EXPECT_EQ(plan.roots, std::vector<std::string>{work});
    EXPECT_EQ(plan.areas, std::vector<std::string>{"custom"});
    EXPECT_TRUE(plan.issues.empty());
  }
  {  // With an agent: that agent's home and the custom path.
    ScanConfig config = fx.config(ScanMode::full);
    config.agents = {A::codex};
    config.custom_paths = {fx.dir / "work"};
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(plan.roots, (std::vector<std::string>{fx.codex.native(), work}));
    EXPECT_EQ(plan.files.size(), 6u);
    EXPECT_EQ(plan.areas.back(), "custom");
  }
  {  // A custom path inside an agent area: each file once, under its agent and area.
    ScanConfig config = fx.config(ScanMode::full);
    config.agents = {A::claude_code};
    config.custom_paths = {fx.claude / "projects/", fx.claude / "history.jsonl"};
    const PlanResult plan = plan_scan(config, fx.sys);
    std::set<fs::path> seen;
    for (const PlannedFile& f : plan.files) {
      EXPECT_TRUE(seen.insert(f.path).second) << f.path;
      EXPECT_EQ(f.agent, A::claude_code) << f.path;
      EXPECT_NE(f.area, "custom") << f.path;
    }
    EXPECT_EQ(plan.files.size(), 11u);
  }
  {  // Every refused custom path is an issue; the accepted one is still walked.
    ScanConfig config;
    config.custom_paths = {fx.dir / "missing", fx.dir / "home/bob", fx.dir / "work"};
    fx.dir.mkdir("home/bob");
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(rows_of(plan.files, fx.dir.path()), work_rows);
    EXPECT_EQ(plan.roots, std::vector<std::string>{work});
    EXPECT_EQ(
        issues_of(plan.issues, fx.dir.path()),
        (std::vector<std::string>{
            "skipped home/bob " + (fx.dir / "home/bob").native() +
                " is (or contains) another user's profile and was not scanned; choose a folder "
                "inside your own profile (" +
                (fx.dir / "home/alice").native() + ") or outside " + (fx.dir / "home").native() +
                " instead",
            "skipped missing " + (fx.dir / "missing").native() +
                ": No such file or directory (os error 2)",
        }));
  }
  {  // Every custom path refused: nothing walked at all.
    ScanConfig config;
    config.custom_paths = {fx.dir / "missing"};
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_TRUE(plan.roots.empty());
    EXPECT_TRUE(plan.areas.empty());
    EXPECT_TRUE(plan.files.empty());
    EXPECT_EQ(plan.issues.size(), 1u);
  }
}

// A custom path inside an agent home is planned as the scan of the home plans what lies under
// it: the same agent, area, file kind and root (the home) for each file, and the same issues.
// What lies outside every area of the home is custom; an area the scan does not select is left
// alone unless the path lies in it; a path outside every home stays custom. The run names the
// custom path alone, under the area "custom".
TEST(PlanScan, CustomPathInsideAnAgentHome) {
  AgentFixture fx;
  fx.dir.write("home/alice/.claude/stray/notes.md", "n");
  fx.dir.write("home/alice/.codex/notes.txt", "n");
  fx.dir.write("work/notes.md", "n");
  const std::string deep15 =
      "home/alice/.claude/projects/deep/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/"
      "d12/d13/d14/d15";
  const struct {
    const char* name;
    std::string rel;  // the custom path, below the fixture folder
    ScanMode mode;
    bool include_optional;
    std::vector<Row> besides;  // planned besides what the scan of the homes plans under the path
  } cases[] = {
      {"a project folder", "home/alice/.claude/projects/p1", ScanMode::full, false, {}},
      {"a Codex sessions subfolder", "home/alice/.codex/sessions/2025", ScanMode::quick, false, {}},
      {"a file of an area", "home/alice/.claude/history.jsonl", ScanMode::full, false, {}},
      {"an optional area the scan does not select",
       "home/alice/.claude/backups",
       ScanMode::full,
       false,
       {{"home/alice/.claude/backups/.claude.json.backup", "claude.backups", A::claude_code,
         K::text}}},
      {"the deepest folder read", deep15, ScanMode::full, false, {}},
      {"a file in the deepest folder read", deep15 + "/at16.jsonl", ScanMode::full, false, {}},
      {"a folder below the deepest read", deep15 + "/d16", ScanMode::full, false, {}},
      {"the Claude Code home",
       "home/alice/.claude",
       ScanMode::full,
       false,
       {{"home/alice/.claude/stray/notes.md", "custom", A::custom, K::text}}},
      {"the Claude Code home with optional areas",
       "home/alice/.claude",
       ScanMode::full,
       true,
       {{"home/alice/.claude/stray/notes.md", "custom", A::custom, K::text}}},
      {"the Codex home in a deep scan",
       "home/alice/.codex",
       ScanMode::deep,
       false,
       {{"home/alice/.codex/notes.txt", "custom", A::custom, K::text}}},
      {"a state database in a deep scan",
       "home/alice/.codex/state_5.sqlite",
       ScanMode::deep,
       false,
       {}},
      {"a folder of the home outside every area",
       "home/alice/.claude/stray",
       ScanMode::full,
       false,
       {{"home/alice/.claude/stray/notes.md", "custom", A::custom, K::text}}},
      {"a folder holding both homes, in a deep scan",
       "home/alice",
       ScanMode::deep,
       false,
       {{"home/alice/.claude/stray/notes.md", "custom", A::custom, K::text},
        {"home/alice/.codex/notes.txt", "custom", A::custom, K::text}}},
      {"outside every home",
       "work",
       ScanMode::full,
       false,
       {{"work/notes.md", "custom", A::custom, K::text}}},
  };
  const auto under = [](const std::string& rel, const std::string& folder) {
    return rel == folder || rel.rfind(folder + "/", 0) == 0;
  };
  for (const auto& c : cases) {
    const fs::path custom = fx.dir / c.rel;
    ScanConfig homes = fx.config(c.mode);
    homes.include_optional = c.include_optional;
    const PlanResult home_plan = plan_scan(homes, fx.sys);
    std::vector<Row> expected = c.besides;
    for (const Row& row : rows_of(home_plan.files, fx.dir.path())) {
      if (under(row.rel, c.rel)) expected.push_back(row);
    }
    std::vector<std::string> expected_issues;
    for (const std::string& issue : issues_of(home_plan.issues, fx.dir.path())) {
      const std::size_t at = issue.find(' ') + 1;  // "kind rel-path message"
      if (under(issue.substr(at, issue.find(' ', at) - at), c.rel))
        expected_issues.push_back(issue);
    }

    ScanConfig config = homes;
    config.custom_paths = {custom};
    const PlanResult plan = plan_scan(config, fx.sys);
    EXPECT_EQ(rows_of(plan.files, fx.dir.path()), sorted(expected)) << c.name;
    EXPECT_EQ(issues_of(plan.issues, fx.dir.path()), expected_issues) << c.name;
    EXPECT_EQ(plan.roots, std::vector<std::string>{custom.native()}) << c.name;
    EXPECT_EQ(plan.areas, std::vector<std::string>{"custom"}) << c.name;
    for (const PlannedFile& f : plan.files) {
      const fs::path home = f.agent == A::claude_code ? fx.claude
                            : f.agent == A::codex     ? fx.codex
                                                      : custom;
      EXPECT_EQ(f.root, home) << c.name << " " << f.path;
    }
  }
}

TEST(PlanScan, SamePlanOnAnyNumberOfThreads) {
  // Folders listed side by side finish in any order; the plan keeps the order of a walk on one
  // thread: files, links, passed-over entries (20 of a kind as issues of their own, counted
  // over the whole walk) and unreadable folders.
  test::TempDir dir;
  for (int a = 0; a < 6; ++a) {
    const std::string top = "work/a" + std::to_string(a);
    for (int b = 0; b < 3; ++b) {
      const std::string sub = top + "/b" + std::to_string(b);
      dir.write(sub + "/s.jsonl", "{}\n");
      dir.write(sub + "/deeper/notes.txt", "n");
    }
    dir.write(top + "/top.json", "{}");
  }
  for (int i = 0; i < 23; ++i) dir.fifo("work/a1/pipe-" + std::to_string(i));
  for (int i = 0; i < 4; ++i) dir.fifo("work/a4/b2/pipe-" + std::to_string(i));
  dir.symlink(dir / "work/a0", "work/a2/link");
  dir.write("other/x.txt", "x");
  TestPlatform sys;
  sys.unlistable = {dir / "work/a3/b1"};
  sys.slow = {dir / "work/a0", dir / "work/a0/b0"};

  ScanConfig config;
  config.custom_paths = {dir / "work", dir / "missing", dir / "other", dir / "work/a5"};
  WorkerPool caller;
  const PlanResult one = plan_scan(config, sys, caller);
  WorkerPool pool(8, "plan-test-");
  const PlanResult many = plan_scan(config, sys, pool);

  const auto paths = [](const PlanResult& plan) {
    std::vector<std::string> out;
    for (const PlannedFile& f : plan.files) out.push_back(f.path.native() + " " + f.root.native());
    return out;
  };
  const auto issues = [](const PlanResult& plan) {
    std::vector<std::string> out;
    for (const ScanIssue& i : plan.issues) {
      out.push_back(std::string(name(i.kind)) + " " + i.path + " " + i.message);
    }
    return out;
  };
  EXPECT_EQ(one.files.size(), 6u * 7u - 2u + 1u);  // less the unreadable folder, plus "other"
  EXPECT_EQ(paths(many), paths(one));
  EXPECT_EQ(issues(many), issues(one));
  EXPECT_EQ(many.roots, one.roots);
  // Depth first: what lies below a folder comes together.
  const std::vector<std::string> planned = paths(many);
  for (int a = 0; a < 6; ++a) {
    for (const std::string& below :
         {"/a" + std::to_string(a) + "/", "/a" + std::to_string(a) + "/b0/"}) {
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < planned.size(); ++i) {
        if (planned[i].find(below) != std::string::npos) at.push_back(i);
      }
      ASSERT_FALSE(at.empty()) << below;
      EXPECT_EQ(at.back() - at.front() + 1, at.size()) << below;
    }
  }
  EXPECT_NE(planned.back().find("/other/x.txt"), std::string::npos);
  std::map<std::string, int> counts;
  for (const ScanIssue& issue : many.issues) counts[issue.message] += 1;
  EXPECT_EQ(counts["not a regular file (FIFO, socket or device); not read"], 20);
  EXPECT_EQ(counts["7 more: not a regular file (FIFO, socket or device); not read"], 1);
  EXPECT_EQ(counts["cannot read directory entry"], 1);
  EXPECT_EQ(counts["symlink / junction not followed"], 1);
}

TEST(CheckCustomRoot, OtherProfiles) {
  test::TempDir dir;
  dir.mkdir("home/alice/code");
  dir.mkdir("home/bob/code");
  dir.mkdir("srv/data");
  dir.symlink(dir / "home/bob", "srv/bob-link");
  dir.symlink(dir / "home/alice/code", "srv/alice-link");
  TestPlatform sys;
  sys.profile = dir / "home/alice/";
  // What the user can do instead is named: the application has no way to allow the folder.
  const std::string refused =
      " is (or contains) another user's profile and was not scanned; choose a folder inside "
      "your own profile (" +
      (dir / "home/alice").native() + ") or outside " + (dir / "home").native() + " instead";
  const struct {
    fs::path path;
    bool allow;
    std::string expected;  // resolved path, or the error text
  } cases[] = {
      {dir / "home/alice/code", false, (dir / "home/alice/code").native()},
      {dir / "home/alice", false, (dir / "home/alice").native()},
      {dir / "home/alice/code/../code/", false, (dir / "home/alice/code").native()},
      {dir / "srv/data", false, (dir / "srv/data").native()},
      {dir / "srv/alice-link", false, (dir / "home/alice/code").native()},
      {dir / "home/bob/code", false, (dir / "home/bob/code").native() + refused},
      {dir / "home/bob", false, (dir / "home/bob").native() + refused},
      {dir / "srv/bob-link", false, (dir / "srv/bob-link").native() + refused},
      {dir / "home", false, (dir / "home").native() + refused},
      {"/", false, "/" + refused},
      {dir.path(), false, dir.path().native() + refused},
      {dir / "home/bob", true, (dir / "home/bob").native()},
      {"/", true, "/"},
  };
  for (const auto& c : cases) {
    auto result = check_custom_root(sys, c.path, c.allow);
    EXPECT_EQ(result.ok() ? result->native() : result.error(), c.expected) << c.path;
  }

  // Without a profile folder, or with one that does not resolve, there is nothing to protect.
  for (std::optional<fs::path> profile :
       {std::optional<fs::path>(), std::optional<fs::path>(dir / "home/nobody")}) {
    sys.profile = profile;
    auto result = check_custom_root(sys, dir / "home/bob", false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, dir / "home/bob");
  }
  // A profile right below the root (like /root) would make every path another user's: the
  // check is left out.
  sys.profile = fs::path("/tmp");
  auto root = check_custom_root(sys, "/", false);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(*root, fs::path("/"));
}

TEST(WalkRoot, LinksDepthAndSpecialFiles) {
  test::TempDir dir;
  dir.write("home/state.sqlite", "x");
  dir.write("home/sub/inner.sqlite", "x");
  dir.symlink(dir / "home/state.sqlite", "home/alias.sqlite");
  dir.symlink(dir / "home/sub", "area-link");
  dir.symlink(dir / "home", "home-link");
  dir.fifo("pipe.jsonl");
  dir.write("plain.jsonl", "{}\n");
  const struct {
    const char* name;
    const char* area;
    fs::path path;
    std::vector<Row> files;
    std::uint64_t skipped_links;
    std::uint64_t passed_over = 0;  // the pipe
  } cases[] = {
      {"sqlite area reads only the home's own files",
       "codex.sqlite",
       dir / "home/.",
       {{"home/state.sqlite", "codex.sqlite", A::codex, K::sqlite}},
       1},
      {"sqlite area of a home that is a link",
       "codex.sqlite",
       dir / "home-link/.",
       {{"home-link/state.sqlite", "codex.sqlite", A::codex, K::sqlite}},
       1},
      {"other areas descend", "custom", dir / "home", {}, 1},
      {"area path that is a link", "custom", dir / "area-link", {}, 1},
      {"area path that is a pipe", "custom", dir / "pipe.jsonl", {}, 0, 1},
      {"area path that is a file",
       "custom",
       dir / "plain.jsonl",
       {{"plain.jsonl", "custom", A::codex, K::jsonl}},
       0},
      {"missing area path", "custom", dir / "missing", {}, 0},
  };
  for (const auto& c : cases) {
    WalkOutput out;
    walk_root(A::codex, c.area, c.path, out);
    EXPECT_EQ(rows_of(out.files, dir.path()), c.files) << c.name;
    EXPECT_EQ(out.skipped_links, c.skipped_links) << c.name;
    EXPECT_EQ(out.issues.size(), c.skipped_links + c.passed_over) << c.name;
  }
}

TEST(WalkRoot, WhatIsPassedOverIsReported) {
  test::TempDir dir;
  std::string deep = "area";
  for (int level = 1; level <= 16; ++level) {
    deep += "/d" + std::to_string(level);
    if (level == 15) dir.write(deep + "/kept.txt", "k");
  }
  dir.write(deep + "/lost.txt", "l");
  for (int i = 0; i < 23; ++i) dir.fifo("area/pipe-" + std::to_string(100 + i));
  dir.write("area/long-name.txt", "x");
  TestPlatform sys;
  sys.too_long = {dir / "area/long-name.txt"};
  WalkOutput out;
  walk_root(sys, A::custom, "custom", dir / "area", out);
  ASSERT_EQ(out.files.size(), 1u);
  EXPECT_EQ(out.files[0].path.filename(), "kept.txt");
  std::map<std::string, int> counts;
  for (const std::string& issue : issues_of(out.issues, dir.path())) {
    counts[issue.substr(issue.find(' ', issue.find(' ') + 1) + 1)] += 1;
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"folder more than 16 levels below the area; not read", 1},
                        {"path longer than the system allows; not read", 1},
                        {"not a regular file (FIFO, socket or device); not read", 20},
                        {"3 more: not a regular file (FIFO, socket or device); not read", 1}}));
  for (const ScanIssue& issue : out.issues) EXPECT_EQ(issue.kind, IssueKind::skipped);
  EXPECT_EQ(out.passed_over, (std::array<std::uint64_t, 3>{1, 1, 23}));
}

TEST(WalkRoot, UnreadableFoldersAndEntries) {
  test::TempDir dir;
  dir.write("area/a/one.txt", "1");
  dir.write("area/b/two.txt", "2");
  dir.write("area/b/three.txt", "3");
  dir.write("area/c.txt", "c");
  TestPlatform sys;
  sys.unlistable = {dir / "area/a"};
  sys.gone = {dir / "area/b/three.txt"};
  WalkOutput out;
  walk_root(sys, A::custom, "custom", dir / "area", out);
  EXPECT_EQ(rows_of(out.files, dir.path()),
            (std::vector<Row>{{"area/b/two.txt", "custom", A::custom, K::text},
                              {"area/c.txt", "custom", A::custom, K::text}}));
  EXPECT_EQ(issues_of(out.issues, dir.path()),
            std::vector<std::string>{"unreadable area/a cannot read directory entry"});

  // A folder that can be listed but not entered (mode 644): its entries' metadata is refused.
  // Reported as the folder, in the words of a folder that cannot be listed, not as vanished.
  sys.unlistable.clear();
  sys.gone.clear();
  sys.no_metadata = {dir / "area/b/two.txt", dir / "area/b/three.txt"};
  WalkOutput not_entered;
  walk_root(sys, A::custom, "custom", dir / "area", not_entered);
  EXPECT_EQ(rows_of(not_entered.files, dir.path()),
            (std::vector<Row>{{"area/a/one.txt", "custom", A::custom, K::text},
                              {"area/c.txt", "custom", A::custom, K::text}}));
  EXPECT_EQ(issues_of(not_entered.issues, dir.path()),
            std::vector<std::string>{"unreadable area/b cannot read directory entry"});

  // The area folder itself unreadable: one issue naming it, nothing planned.
  sys.unlistable = {dir / "area"};
  WalkOutput root_out;
  walk_root(sys, A::custom, "custom", dir / "area", root_out);
  EXPECT_TRUE(root_out.files.empty());
  EXPECT_EQ(issues_of(root_out.issues, dir.path()),
            std::vector<std::string>{"unreadable area cannot read directory entry"});

  // The area path itself gone: passed over silently.
  sys.unlistable.clear();
  sys.no_metadata.clear();
  sys.gone = {dir / "area"};
  WalkOutput silent;
  walk_root(sys, A::custom, "custom", dir / "area", silent);
  EXPECT_TRUE(silent.files.empty());
  EXPECT_TRUE(silent.issues.empty());

  // Its metadata refused: the folder holding it cannot be entered, and is named.
  sys.gone.clear();
  sys.no_metadata = {dir / "area"};
  WalkOutput refused;
  walk_root(sys, A::custom, "custom", dir / "area", refused);
  EXPECT_TRUE(refused.files.empty());
  ASSERT_EQ(refused.issues.size(), 1u);
  EXPECT_EQ(refused.issues[0].path, dir.path().native());
  EXPECT_EQ(refused.issues[0].kind, IssueKind::unreadable);
  EXPECT_EQ(refused.issues[0].message, kCannotReadEntry);
}

// An agent home that can be listed but not entered: every area's metadata is refused. The scan
// reports the home once, and plans nothing from it, instead of reporting it clean.
TEST(PlanScan, HomeThatCannotBeEnteredIsReported) {
  AgentFixture fx;
  for (const AreaDef& area : area_table()) {
    if (area.agent == A::claude_code) fx.sys.no_metadata.insert(fx.claude / area.path);
  }
  const PlanResult plan = plan_scan(fx.config(ScanMode::full), fx.sys);
  EXPECT_EQ(plan.roots, (std::vector<std::string>{fx.claude.native(), fx.codex.native()}));
  for (const PlannedFile& f : plan.files) EXPECT_EQ(f.agent, A::codex) << f.path;
  const auto unreadable = std::count_if(plan.issues.begin(), plan.issues.end(), [&](auto& issue) {
    return issue.kind == IssueKind::unreadable;
  });
  EXPECT_EQ(unreadable, 1);
  EXPECT_NE(std::find(plan.issues.begin(), plan.issues.end(),
                      ScanIssue{fx.claude.native(), std::nullopt, IssueKind::unreadable,
                                std::string(kCannotReadEntry)}),
            plan.issues.end());
}

TEST(WalkRoot, FolderMountedInsideItselfIsNotReentered) {
  test::TempDir dir;
  dir.write("area/a.txt", "a");
  dir.write("area/sub/b.txt", "b");
  dir.write("area/sub/mount/c.txt", "c");
  // "area/sub/mount" reports the identity of "area", as a bind mount of it would.
  struct LoopPlatform : platform::Platform {
    fs::path mount, target;
    Result<platform::FileStat, std::error_code> lstat(const fs::path& path) const override {
      auto meta = Platform::lstat(path);
      if (path == mount && meta.ok()) {
        const auto real = Platform::lstat(target);
        meta->device = real->device;
        meta->inode = real->inode;
      }
      return meta;
    }
  } sys;
  sys.mount = dir / "area/sub/mount";
  sys.target = dir / "area";
  WalkOutput out;
  walk_root(sys, A::custom, "custom", dir / "area", out);
  EXPECT_EQ(rows_of(out.files, dir.path()),
            (std::vector<Row>{{"area/a.txt", "custom", A::custom, K::text},
                              {"area/sub/b.txt", "custom", A::custom, K::text}}));
  EXPECT_EQ(out.skipped_links, 1u);
  EXPECT_EQ(issues_of(out.issues, dir.path()),
            std::vector<std::string>{"skipped area/sub/mount symlink / junction not followed"});

  // The same folder reached twice side by side (not below itself) is walked both times.
  sys.target = dir / "area/sub/b.txt";
  WalkOutput sibling;
  walk_root(sys, A::custom, "custom", dir / "area", sibling);
  EXPECT_EQ(sibling.files.size(), 3u);
  EXPECT_EQ(sibling.skipped_links, 0u);
}

TEST(IsUnchanged, SizeWholeSecondAndLabels) {
  test::TempDir dir;
  dir.write("s.jsonl", "12345");
  dir.set_mtime("s.jsonl", 1'700'000'000, 400'000'000);
  const std::string key = (dir / "s.jsonl").native();
  WalkOutput out;
  walk_root(A::custom, "custom", dir / "s.jsonl", out);
  ASSERT_EQ(out.files.size(), 1u);
  const PlannedFile planned = out.files[0];

  auto with_time = [&](std::optional<FileTime> t) {
    PlannedFile f = planned;
    f.mtime = t;
    return f;
  };
  auto with_size = [&](std::uint64_t size) {
    PlannedFile f = planned;
    f.size = size;
    return f;
  };
  auto as_transcript = [&] {
    PlannedFile f = planned;
    f.agent = A::claude_code;
    f.area = "claude.projects";
    return f;
  };
  const struct {
    const char* name;
    FileIndex index;
    PlannedFile file;
    bool unchanged;
  } cases[] = {
      {"same size and second", {{key, {5, 1'700'000'000}}}, planned, true},
      {"same second, other fraction",
       {{key, {5, 1'700'000'000}}},
       with_time(file_time_from_unix(1'700'000'000, 999'999'900)),
       true},
      {"size changed", {{key, {5, 1'700'000'000}}}, with_size(6), false},
      {"time changed",
       {{key, {5, 1'700'000'000}}},
       with_time(file_time_from_unix(1'700'000'001, 0)),
       false},
      {"not in the index", {{key + "x", {5, 1'700'000'000}}}, planned, false},
      {"no time counts as 0", {{key, {5, 0}}}, with_time(std::nullopt), true},
      {"time before 1970 counts as 0",
       {{key, {5, 0}}},
       with_time(file_time_from_unix(-5, 0)),
       true},
      {"time before 1970 is not -5",
       {{key, {5, -5}}},
       with_time(file_time_from_unix(-5, 0)),
       false},
      // A file read before under other labels is read again, so its findings take the plan's.
      {"same agent and area",
       {{key, {5, 1'700'000'000, A::claude_code, "claude.projects"}}},
       as_transcript(),
       true},
      {"read before as custom",
       {{key, {5, 1'700'000'000, A::custom, "custom"}}},
       as_transcript(),
       false},
      {"read before under another area",
       {{key, {5, 1'700'000'000, A::claude_code, "claude.debug"}}},
       as_transcript(),
       false},
      {"labels not known", {{key, {5, 1'700'000'000}}}, as_transcript(), true},
  };
  for (const auto& c : cases) {
    std::uint64_t counter = 7;
    EXPECT_EQ(is_unchanged(c.index, counter, c.file), c.unchanged) << c.name;
    EXPECT_EQ(counter, c.unchanged ? 8u : 7u) << c.name;
  }

  // Names that are not UTF-8 are told apart by their bytes, never by the text they show as.
  PlannedFile odd = planned, twin = planned;
  odd.path = dir / "odd-\xff.jsonl";
  twin.path = dir / "odd-\xfe.jsonl";
  const FileIndex by_bytes{{odd.path.native(), {5, 1'700'000'000}}};
  std::uint64_t odd_counter = 0;
  EXPECT_TRUE(is_unchanged(by_bytes, odd_counter, odd));
  EXPECT_FALSE(is_unchanged(by_bytes, odd_counter, twin));

  // Against the real file: an index built from this plan finds it unchanged until its size or
  // its modification second changes on disk.
  const FileIndex index{{key, {planned.size, unix_seconds_from_file_time(*planned.mtime)}}};
  auto replan = [&] {
    WalkOutput again;
    walk_root(A::custom, "custom", dir / "s.jsonl", again);
    std::uint64_t counter = 0;
    return is_unchanged(index, counter, again.files.at(0));
  };
  EXPECT_TRUE(replan());
  dir.set_mtime("s.jsonl", 1'700'000'000, 0);
  EXPECT_TRUE(replan());
  dir.set_mtime("s.jsonl", 1'700'000'002, 0);
  EXPECT_FALSE(replan());
  dir.write("s.jsonl", "123456");
  dir.set_mtime("s.jsonl", 1'700'000'000, 400'000'000);
  EXPECT_FALSE(replan());
}

}  // namespace
}  // namespace qvn
