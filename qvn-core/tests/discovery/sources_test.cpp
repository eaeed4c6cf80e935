/*
 * Tests how list_sources turns each configured agent home into a SourceRoot with a status, a
 * format hint, per-area rows and totals. Real folders and files are built in a temporary
 * directory. DenyingPlatform makes chosen folders fail to list, so unreadable paths can be checked
 * without changing permissions. Table-driven cases tag each failure with their name or id, and
 * area_of finds an area row by its id.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "discovery/discovery_internal.hpp"
#include "qvn/discovery.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using A = AgentKind;

// Fails listings of chosen folders, as permission denied would.
struct DenyingPlatform : platform::Platform {
  // Paths are compared as fs::path values, so an entry matches only when the caller passes the
  // same spelling, such as dir / "denied".
  std::set<fs::path> denied;
  // Both listing and the listability check are denied, so whichever one discovery calls sees the
  // failure; any other path falls through to the real platform.
  platform::DirListing list_dir(const fs::path& path) const override {
    if (denied.count(path)) return {{}, std::error_code(EACCES, std::system_category())};
    return Platform::list_dir(path);
  }
  Result<Ok, std::error_code> check_listable(const fs::path& path) const override {
    if (denied.count(path)) return Err{std::error_code(EACCES, std::system_category())};
    return Platform::check_listable(path);
  }
};

// Linear search by id that returns nullptr when no row has that id, so callers assert before
// dereferencing.
const SourceArea* area_of(const SourceRoot& root, std::string_view id) {
  for (const SourceArea& area : root.areas) {
    if (area.id == id) return &area;
  }
  return nullptr;
}

TEST(ListSources, HomeStatuses) {
  test::TempDir dir;
  dir.mkdir("denied");
  dir.write("a-file", "x");
  dir.mkdir("real-home");
  dir.symlink(dir / "real-home", "linked-home");
  DenyingPlatform sys;
  sys.denied = {dir / "denied"};
  // A missing path and a plain file both report not_found with no hint and no areas. A denied
  // folder exists but reports unreadable with zero areas. Areas appear only for a supported home:
  // 12 for Claude, 6 for Codex and none for a custom agent.
  const struct {
    const char* name;
    AgentRoot root;
    bool exists;
    const char* status;
    const char* format_hint;
    std::size_t areas;
  } cases[] = {
      {"missing", {dir / "missing", "CODEX_HOME", A::codex}, false, "not_found", "", 0},
      {"a file", {dir / "a-file", "default", A::claude_code}, false, "not_found", "", 0},
      {"cannot be listed",
       {dir / "denied", "default", A::claude_code},
       true,
       "unreadable",
       "jsonl",
       0},
      {"empty claude home",
       {dir / "real-home", "default", A::claude_code},
       true,
       "supported",
       "jsonl",
       12},
      {"codex home behind a link",
       {dir / "linked-home", "demo", A::codex},
       true,
       "supported",
       "jsonl",
       6},
      {"custom home", {dir / "real-home", "default", A::custom}, true, "supported", "jsonl", 0},
  };
  for (const auto& c : cases) {
    const std::vector<SourceRoot> listed = list_sources(sys, {c.root});
    ASSERT_EQ(listed.size(), 1u) << c.name;
    const SourceRoot& root = listed[0];
    EXPECT_EQ(root.agent, c.root.agent) << c.name;
    // The reported root is the native string of the given path, so the symlinked home keeps its
    // link path rather than its target.
    EXPECT_EQ(root.root, c.root.root.native()) << c.name;
    EXPECT_EQ(root.root_origin, c.root.root_origin) << c.name;
    EXPECT_EQ(root.exists, c.exists) << c.name;
    EXPECT_EQ(root.status, c.status) << c.name;
    EXPECT_EQ(root.format_hint, c.format_hint) << c.name;
    EXPECT_EQ(root.areas.size(), c.areas) << c.name;
    // Every home here is empty or unusable, so all counts stay zero and no newest time is set;
    // summing the unsigned counts checks all three at once.
    EXPECT_EQ(root.files + root.bytes + root.sessions, 0u) << c.name;
    EXPECT_FALSE(root.last_modified.has_value()) << c.name;
  }
}

TEST(ListSources, ClaudeHomeAreas) {
  test::TempDir dir;
  const fs::path home = dir / "claude";
  dir.write("claude/projects/p/s1.jsonl", "12345");
  dir.write("claude/projects/p/s2.JSONL.ZST", "123");
  dir.write("claude/projects/p/notes.txt", "1");
  dir.write("claude/projects/denied/hidden.jsonl", "1");
  dir.write("claude/history.jsonl", "1234567890");
  dir.write("claude/paste-cache/image.png", "x");
  dir.write("claude/paste-cache/archive.zip", "x");
  dir.symlink(dir / "elsewhere", "claude/debug");
  dir.write("claude/backups/old.json", "{}");
  // s1 gets 1'700'000'000 s plus 900'000'000 ns, which the projects case expects as
  // 2023-11-14T22:13:20Z, so the fraction is dropped. notes.txt is dated before the epoch and must
  // not become the newest time.
  dir.set_mtime("claude/projects/p/s1.jsonl", 1'700'000'000, 900'000'000);
  dir.set_mtime("claude/projects/p/s2.JSONL.ZST", 1'600'000'000);
  dir.set_mtime("claude/projects/p/notes.txt", -86'400);
  dir.set_mtime("claude/history.jsonl", 1'710'000'000);
  dir.set_mtime("claude/backups/old.json", 1'500'000'000);
  DenyingPlatform sys;
  // hidden.jsonl sits in this folder, so it never reaches the projects counts, yet the area turns
  // unreadable.
  sys.denied = {home / "projects/denied"};

  const std::vector<SourceRoot> listed =
      list_sources(sys, {{home, "CLAUDE_CONFIG_DIR", A::claude_code}});
  ASSERT_EQ(listed.size(), 1u);
  const SourceRoot& root = listed[0];
  EXPECT_EQ(root.status, "supported");
  ASSERT_EQ(root.areas.size(), 12u);
  // Areas come out in area_table order, one per row, and each path is the home joined to the row's
  // relative path.
  for (std::size_t i = 0; i < root.areas.size(); ++i) {
    const AreaDef& row = area_table()[i];
    EXPECT_EQ(root.areas[i].id, row.key);
    EXPECT_EQ(root.areas[i].label, row.label);
    EXPECT_EQ(root.areas[i].description, row.description);
    EXPECT_EQ(root.areas[i].default_enabled, row.default_on);
    EXPECT_EQ(root.areas[i].deep_only, row.deep_only);
    EXPECT_EQ(root.areas[i].agent, A::claude_code);
    EXPECT_EQ(root.areas[i].path, (home / row.path).native());
  }

  // In claude.projects, the 3 files and 9 bytes come from s1 (5), s2 (3) and notes.txt (1). Only
  // s1 and s2 are sessions, matched regardless of case, and s2 also counts as compressed.
  const struct {
    const char* id;
    bool exists;
    bool readable;
    std::uint64_t files, bytes, sessions, compressed, links;
    std::optional<std::string> last_modified;
  } cases[] = {
      // An unlistable folder spoils readability but the rest is counted.
      {"claude.projects", true, false, 3, 9, 2, 1, 0, "2023-11-14T22:13:20Z"},
      // A prompt history is not a session.
      {"claude.history", true, true, 1, 10, 0, 0, 0, "2024-03-09T16:00:00Z"},
      // Only files the scan never reads.
      {"claude.paste-cache", true, true, 0, 0, 0, 0, 0, std::nullopt},
      // The area path is a link: present, not followed.
      {"claude.debug", true, true, 0, 0, 0, 0, 1, std::nullopt},
      {"claude.plans", false, false, 0, 0, 0, 0, 0, std::nullopt},
      // Off by default, listed all the same.
      {"claude.backups", true, true, 1, 2, 0, 0, 0, "2017-07-14T02:40:00Z"},
      {"claude.settings", false, false, 0, 0, 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const SourceArea* area = area_of(root, c.id);
    ASSERT_NE(area, nullptr) << c.id;
    EXPECT_EQ(area->exists, c.exists) << c.id;
    EXPECT_EQ(area->readable, c.readable) << c.id;
    EXPECT_EQ(area->files, c.files) << c.id;
    EXPECT_EQ(area->bytes, c.bytes) << c.id;
    EXPECT_EQ(area->sessions, c.sessions) << c.id;
    EXPECT_EQ(area->compressed_files, c.compressed) << c.id;
    EXPECT_EQ(area->skipped_links, c.links) << c.id;
    EXPECT_EQ(area->last_modified, c.last_modified) << c.id;
  }
  // Root totals include the default-off backups area: files 3+1+1=5, bytes 9+10+2=21. The newest
  // time is history's, and one compressed session makes the hint jsonl+zstd.
  EXPECT_EQ(root.files, 5u);
  EXPECT_EQ(root.bytes, 21u);
  EXPECT_EQ(root.sessions, 2u);
  EXPECT_EQ(root.last_modified, "2024-03-09T16:00:00Z");
  EXPECT_EQ(root.format_hint, "jsonl+zstd");
}

TEST(ListSources, CodexStateDatabases) {
  test::TempDir dir;
  dir.write("with-db/state_5.sqlite", "SQLite format 3");
  dir.write("with-db/sessions/2025/r.jsonl", "{}");
  dir.write("with-db/nested/deeper.sqlite", "x");
  dir.write("without-db/history.jsonl", "{}");
  dir.write("without-db/nested/deeper.sqlite", "x");
  // This overload takes no platform, so both homes are listed through the real one, in the order
  // given.
  const std::vector<SourceRoot> listed = list_sources(
      {{dir / "with-db", "CODEX_HOME", A::codex}, {dir / "without-db", "default", A::codex}});
  ASSERT_EQ(listed.size(), 2u);

  // The sqlite area points at the home itself and counts only the top-level state database, not
  // nested/deeper.sqlite, so files is 1.
  const SourceArea* with = area_of(listed[0], "codex.sqlite");
  ASSERT_NE(with, nullptr);
  EXPECT_TRUE(with->exists);
  EXPECT_TRUE(with->readable);
  EXPECT_EQ(with->files, 1u);
  EXPECT_EQ(with->path, (dir / "with-db").native());
  EXPECT_EQ(area_of(listed[0], "codex.sessions")->sessions, 1u);
  EXPECT_EQ(listed[0].format_hint, "jsonl");

  const SourceArea* without = area_of(listed[1], "codex.sqlite");
  ASSERT_NE(without, nullptr);
  EXPECT_FALSE(without->exists);
  EXPECT_FALSE(without->readable);
  EXPECT_EQ(without->files, 0u);
  // Without a database the area is still listed, as the last row, marked absent and unreadable.
  EXPECT_EQ(listed[1].areas.back().id, "codex.sqlite");
}

}  // namespace
}  // namespace qvn
