#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "qvn/demo.hpp"
#include "support/temp_dir.hpp"
#include "tree_files.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(DemoHomes, TwoGenerationsWriteIdenticalTrees) {
  test::TempDir dir;
  ASSERT_TRUE(write_demo_homes(dir / "one/home").ok());
  ASSERT_TRUE(write_demo_homes(dir / "two/home").ok());
  const auto one = test::read_tree(dir / "one/home");
  EXPECT_EQ(one.size(), 8u + 4u);
  EXPECT_EQ(one, test::read_tree(dir / "two/home"));
  // Only the two homes are left; the staging folder is gone.
  EXPECT_EQ(entries(dir / "one/home"), (std::set<std::string>{"claude", "codex"}));

  // The writers over an existing tree truncate and rewrite, never append.
  ASSERT_TRUE(write_demo_claude_tree(dir / "one/home/claude").ok());
  ASSERT_TRUE(write_demo_codex_sessions(dir / "one/home/codex").ok());
  ASSERT_TRUE(write_demo_archived_rollouts(dir / "one/home/codex").ok());
  EXPECT_EQ(test::read_tree(dir / "one/home"), one);
}

TEST(DemoHomes, ReplacesAStaleCodexHomeAndKeepsAFinishedClaudeHome) {
  test::TempDir dir;
  dir.write("home/codex/stale.txt", "left by an earlier attempt");
  ASSERT_TRUE(write_demo_homes(dir / "home").ok());
  EXPECT_FALSE(fs::exists(dir / "home/codex/stale.txt"));
  EXPECT_TRUE(fs::exists(dir / "home/codex/auth.json"));
  EXPECT_EQ(entries(dir / "home"), (std::set<std::string>{"claude", "codex"}));

  // Another caller finished first: its Claude Code home is kept as it is.
  test::TempDir other;
  other.write("home/claude/marker", "x");
  ASSERT_TRUE(write_demo_homes(other / "home").ok());
  EXPECT_EQ(test::read_tree(other / "home/claude").size(), 1u);
  EXPECT_EQ(entries(other / "home"), (std::set<std::string>{"claude", "codex"}));
}

TEST(DemoHomes, AFailureLeavesNoClaudeHomeAndNoStaging) {
  struct Case {
    const char* name;
    void (*prepare)(const test::TempDir&);
    fs::path home;
    fs::path error_path;
    int error;
  };
  const std::vector<Case> cases = {
      {"home below a file", [](const test::TempDir& d) { d.write("blocker", "x"); }, "blocker/home",
       "blocker/home", ENOTDIR},
      {"codex home is a file", [](const test::TempDir& d) { d.write("home/codex", "x"); }, "home",
       "home/codex", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    c.prepare(dir);
    const DemoResult result = write_demo_homes(dir / c.home);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().path, dir / c.error_path);
    EXPECT_EQ(result.error().error.value(), c.error) << result.error().error.message();
    EXPECT_FALSE(fs::exists(dir / c.home / "claude"));
    if (fs::is_directory(dir / c.home)) {
      for (const std::string& name : entries(dir / c.home)) {
        EXPECT_EQ(name.rfind(".staging-", 0), std::string::npos) << name;
      }
    }
  }
}

TEST(DemoWriters, StopAtTheFirstErrorAndKeepWhatWasWritten) {
  test::TempDir dir;
  // The paste cache's folder is taken by a file: the fourth file of the tree cannot be written.
  dir.write("claude/paste-cache", "not a folder");
  const DemoResult result = write_demo_claude_tree(dir / "claude");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().path, dir / "claude/paste-cache");
  EXPECT_EQ(demo_write_error_text(result.error())
                .rfind("cannot write demo data " + (dir / "claude/paste-cache").string() + ": ", 0),
            0u);
  EXPECT_NE(demo_write_error_text(result.error()).find("(os error "), std::string::npos);
  const auto files = test::read_tree(dir / "claude");
  EXPECT_TRUE(files.contains("history.jsonl"));           // written before the failure
  EXPECT_FALSE(fs::exists(dir / "claude/file-history"));  // after it: not reached
  EXPECT_EQ(files.size(), 4u);                            // three written and the blocking file
}

TEST(DemoWriters, WriteDemoFileTruncatesAndRefusesALink) {
  test::TempDir dir;
  const fs::path file = dir / "a/b/c.txt";
  ASSERT_TRUE(write_demo_file(file, "a longer first text").ok());
  ASSERT_TRUE(write_demo_file(file, "short").ok());
  EXPECT_EQ(test::read_tree(dir / "a").at("b/c.txt"), "short");
  ASSERT_TRUE(write_demo_file(dir / "empty", "").ok());
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);

  // A link in the last component is not written through.
  const fs::path target = dir.write("target", "kept");
  dir.symlink(target, "link");
  const DemoResult result = write_demo_file(dir / "link", "over");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().error.value(), ELOOP);
  EXPECT_EQ(test::read_tree(dir.path()).at("target"), "kept");
}

}  // namespace
}  // namespace qvn
