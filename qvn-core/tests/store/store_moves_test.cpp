// The sweep and files that change kind or name: a name under which the walker reads no regular
// file any more goes, a name that reaches its file through a link goes once the scan walks the
// file under its own name, and a secret whose content moved keeps its first sighting.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/store_fixture.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using test::make_finding;
using test::make_report;
using test::scanned;
using test::test_fp;
using test::test_id;

constexpr const char* kFirst = "2026-01-01T00:00:10Z";
constexpr const char* kLater = "2026-01-02T00:00:10Z";

class MovesTest : public test::StoreTest {
 protected:
  std::set<std::string> stored_paths() {
    auto rows = raw().rows("SELECT path FROM findings UNION SELECT path FROM files");
    return {rows.begin(), rows.end()};
  }
  std::string first_seen(const std::string& id) {
    return raw().value("SELECT first_seen FROM findings WHERE id='" + id + "'");
  }
  // Saves a first full scan that read `file` and found `f` in it.
  void save_first(const fs::path& file, const Finding& f, std::uint64_t size = 10,
                  std::vector<WalkedPath> walked = {}) {
    ASSERT_TRUE(
        save_scan_run(store(), make_report(kFirst, {scanned(file, size)}, {f}), {}, walked).ok());
  }
  // Saves a quick scan that read nothing.
  void save_quick(std::vector<WalkedPath> walked = {}) {
    ScanReport quick = make_report(kLater, {}, {});
    quick.mode = ScanMode::quick;
    ASSERT_TRUE(save_scan_run(store(), quick, {}, walked).ok());
  }
};

// The walker reads only regular files and follows no link: a file replaced by a link (to a
// device, to nothing, even to a regular file), a folder or a FIFO is gone, as a deleted one is.
TEST_F(MovesTest, WhatTheWalkerDoesNotReadIsGone) {
  struct Case {
    const char* name;
    void (*replace)(const test::TempDir& dir, const fs::path& file);
    bool gone;
  };
  const std::vector<Case> cases = {
      {"left as it is", [](const test::TempDir&, const fs::path&) {}, false},
      {"deleted", [](const test::TempDir&, const fs::path& file) { fs::remove(file); }, true},
      {"link to /dev/null",
       [](const test::TempDir& dir, const fs::path& file) {
         fs::remove(file);
         dir.symlink("/dev/null", fs::relative(file, dir.path()));
       },
       true},
      {"dangling link",
       [](const test::TempDir& dir, const fs::path& file) {
         fs::remove(file);
         dir.symlink(dir / "nowhere", fs::relative(file, dir.path()));
       },
       true},
      {"link to a regular file",
       [](const test::TempDir& dir, const fs::path& file) {
         fs::remove(file);
         dir.symlink(dir.write("target.jsonl", "t"), fs::relative(file, dir.path()));
       },
       true},
      {"folder",
       [](const test::TempDir& dir, const fs::path& file) {
         fs::remove(file);
         dir.write(fs::relative(file, dir.path()) / "inner.txt", "i");
       },
       true},
      {"FIFO",
       [](const test::TempDir& dir, const fs::path& file) {
         fs::remove(file);
         dir.fifo(fs::relative(file, dir.path()));
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const fs::path file = dir_.write("case" + std::to_string(n) + "/history.jsonl", "h");
    const Finding f = make_finding(test_id(n), file.string(), test_fp(n));
    save_first(file, f);
    c.replace(dir_, file);
    save_quick();
    EXPECT_EQ(stored_paths().contains(file.string()), !c.gone);
    // A later scan of the same kind changes nothing more.
    save_quick();
    EXPECT_EQ(stored_paths().contains(file.string()), !c.gone);
  }
}

// A name that reaches its file through a link goes once a scan walks where the file really is,
// or walks the name with a link on its way from the walked folder (the walked folder itself
// included); the file's findings then stay only under the name the walker reads, with their
// first sightings. A link above the walked folder is followed as the walker follows it; the
// report's own files are kept whatever their name; nothing changes when the scan walked
// elsewhere.
TEST_F(MovesTest, NameThroughALinkGoesOnceTheScanWalksTheFileOtherwise) {
  const fs::path real_file = dir_.write("real/projects/p/s.jsonl", "s");
  dir_.symlink(dir_ / "real", "home");
  const std::string home = (dir_ / "home").string();
  const std::string real = (dir_ / "real").string();
  const fs::path linked_file = dir_ / "home/projects/p/s.jsonl";
  const Finding linked = make_finding(test_id(1), linked_file.string(), test_fp(1));
  save_first(linked_file, linked, 10, {{home + "/projects", false}});

  // The home is walked through its link again, or something else is walked: kept.
  save_quick({{home + "/projects", false}});
  save_quick({{(dir_ / "other").string(), false}, {real + "/projects-old", false}});
  EXPECT_EQ(stored_paths(), (std::set<std::string>{linked_file.string()}));

  // Read under both names in one scan: the report's files stay as they are.
  const Finding direct = make_finding(test_id(2), real_file.string(), test_fp(1));
  ScanReport both = make_report(kLater, {scanned(linked_file)}, {linked});
  ASSERT_TRUE(save_scan_run(store(), both, {},
                            std::vector<WalkedPath>{{home + "/projects", false},
                                                    {real + "/projects/p", false}})
                  .ok());
  EXPECT_EQ(stored_paths(), (std::set<std::string>{linked_file.string()}));

  // A scan of the folder chosen by its real path: the file is stored once, under that path,
  // seen first when it was under the other.
  ASSERT_TRUE(save_scan_run(store(), make_report(kLater, {scanned(real_file)}, {direct}), {},
                            std::vector<WalkedPath>{{real + "/projects/p", false}})
                  .ok());
  EXPECT_EQ(stored_paths(), (std::set<std::string>{real_file.string()}));
  EXPECT_EQ(first_seen(direct.id), kFirst);

  // A folder below a walked folder replaced by a link: the walker no longer reads what the
  // names below it held, not even when the link points inside the walk.
  const fs::path below = dir_.write("real/projects/q/t.jsonl", "t");
  const Finding in_q = make_finding(test_id(3), below.string(), test_fp(3));
  save_first(below, in_q);
  fs::rename(dir_ / "real/projects/q", dir_ / "moved-q");
  dir_.symlink(dir_ / "moved-q", "real/projects/q");
  save_quick({{real + "/other-area", false}});
  EXPECT_TRUE(stored_paths().contains(below.string()));
  save_quick({{real + "/projects", false}});
  EXPECT_FALSE(stored_paths().contains(below.string()));
  EXPECT_TRUE(stored_paths().contains(real_file.string()));

  // So is a walked folder that is itself a link (below a home reached through one).
  dir_.write("real/debug/d.txt", "d");
  const fs::path in_area = dir_ / "home/debug/d.txt";
  save_first(in_area, make_finding(test_id(4), in_area.string(), test_fp(4)));
  fs::rename(dir_ / "real/debug", dir_ / "moved-debug");
  dir_.symlink(dir_ / "moved-debug", "real/debug");
  save_quick({{home + "/projects", false}});
  EXPECT_TRUE(stored_paths().contains(in_area.string()));
  save_quick({{home + "/debug", false}});
  EXPECT_FALSE(stored_paths().contains(in_area.string()));
  EXPECT_TRUE(stored_paths().contains(real_file.string()));

  // A name that only findings know (stored by a narrowed scan) goes the same way.
  dir_.write("real/projects/r/u.jsonl", "u");
  const fs::path unindexed = dir_ / "home/projects/r/u.jsonl";
  const ScanReport privacy =
      make_report(kFirst, {}, {make_finding(test_id(5), unindexed.string(), test_fp(5))});
  ASSERT_TRUE(save_scan_run(store(), privacy, ScanNarrowing{.privacy_only = true}).ok());
  save_quick({{home + "/projects", false}});
  EXPECT_TRUE(stored_paths().contains(unindexed.string()));
  save_quick({{real + "/projects", false}});
  EXPECT_FALSE(stored_paths().contains(unindexed.string()));
  EXPECT_TRUE(stored_paths().contains(real_file.string()));
}

// A finding under a new name takes the first sighting of its secret, stored before the save:
// from the rows that the save drops (a file moved or renamed, a log rotated, its old name
// holding new content), whatever the file's size, the secret's place or the rule that found it,
// and from the rows that stay (a copy, a file read by a cancelled run). Another secret at the
// same place is new.
TEST_F(MovesTest, MovedContentKeepsItsFirstSighting) {
  struct Case {
    const char* name;
    bool old_stays;          // the old name is not deleted
    bool old_rewritten;      // the old name is read again with other content
    std::uint64_t new_size;  // of the file under the new name (the old one had 100)
    std::uint64_t line;      // of the secret under the new name (it was on line 3)
    int fingerprint;         // of the secret under the new name (it was 1)
    const char* rule;        // of the finding under the new name
    bool narrowed;           // the second save is a privacy scan's
    bool carried;
  };
  constexpr const char* kRule = "aws-access-key-id";
  const std::vector<Case> cases = {
      {"moved", false, false, 100, 3, 1, kRule, false, true},
      {"moved, privacy scan", false, false, 100, 3, 1, kRule, true, true},
      {"rotated", true, true, 100, 3, 1, kRule, false, true},
      {"moved and grown", false, false, 120, 3, 1, kRule, false, true},
      {"moved, another line", false, false, 100, 4, 1, kRule, false, true},
      {"moved, another secret", false, false, 100, 3, 2, kRule, false, false},
      {"moved, another rule", false, false, 100, 3, 1, "github-pat", false, true},
      {"copied", true, false, 100, 3, 1, kRule, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string folder = "case" + std::to_string(n);
    const fs::path old_file = dir_.write(folder + "/log/codex-tui.log", "old");
    Finding old_f =
        make_finding(test_id(100 + n), old_file.string(), test_fp(n * 10 + 1), kRule, 3);
    old_f.privacy = true;
    save_first(old_file, old_f, 100);

    const fs::path new_file = dir_ / folder / "log/codex-tui.log.1";
    if (c.old_stays) {
      fs::copy_file(old_file, new_file);
    } else {
      fs::rename(old_file, new_file);
    }
    Finding new_f = make_finding(test_id(200 + n), new_file.string(),
                                 test_fp(n * 10 + c.fingerprint), c.rule, c.line);
    new_f.privacy = true;
    std::vector<ScannedFile> files = {scanned(new_file, c.new_size)};
    std::vector<Finding> findings = {new_f};
    if (c.old_rewritten) {
      files.push_back(scanned(old_file, 20));
    } else if (c.old_stays) {
      findings.push_back(old_f);  // a full scan reads both
      files.push_back(scanned(old_file, 100));
    }
    const ScanReport second = make_report(kLater, files, findings);
    ASSERT_TRUE(save_scan_run(store(), second, ScanNarrowing{.privacy_only = c.narrowed}).ok());
    EXPECT_EQ(first_seen(new_f.id), c.carried ? kFirst : kLater);
    EXPECT_EQ(stored_paths().contains(old_file.string()), c.old_stays);
  }

  // A cancelled run keeps the old rows, which still hold the secret.
  const fs::path old_file = dir_.write("cancelled/s.jsonl", "s");
  const Finding old_f = make_finding(test_id(300), old_file.string(), test_fp(300));
  save_first(old_file, old_f, 100);
  const fs::path new_file = dir_ / "cancelled/archived.jsonl";
  fs::rename(old_file, new_file);
  const Finding new_f = make_finding(test_id(301), new_file.string(), test_fp(300));
  ScanReport cancelled = make_report(kLater, {scanned(new_file, 100)}, {new_f});
  cancelled.cancelled = true;
  ASSERT_TRUE(save_scan_run(store(), cancelled).ok());
  EXPECT_EQ(first_seen(new_f.id), kFirst);
  EXPECT_EQ(first_seen(old_f.id), kFirst);
}

// Copies of one secret first seen at different times move in one save: every finding of the
// secret saved for the first time takes the earliest sighting, whichever row held it and however
// the rows went: with the other rows of their file read again (by a full, a privacy or a
// cancelled scan) or swept with the file's old name. A finding that keeps its id keeps its own
// row's sighting; a secret that no row held is new.
TEST_F(MovesTest, CopiesOfASecretMovedInOneSaveTakeTheEarliestSighting) {
  constexpr const char* kEarliest = "2025-06-01T00:00:00Z";
  struct Case {
    const char* name;
    bool renamed;    // the file moves to another name, else it loses a line at its top
    bool privacy;    // the second save is a privacy scan's
    bool cancelled;  // the second save is of a cancelled scan that read the file whole
  };
  const std::vector<Case> cases = {
      {"edited", false, false, false},
      {"edited, privacy scan", false, true, false},
      {"edited, cancelled scan", false, false, true},
      {"renamed", true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const bool earliest_first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (earliest_first ? ", earliest copy stored first"
                                                         : ", earliest copy stored last"));
      ++n;
      const std::string secret = test_fp(1000 + n);
      const fs::path file = dir_.write("copies" + std::to_string(n) + "/s.jsonl", "s");
      auto finding = [&](int k, const fs::path& path, std::uint64_t line, std::string fp) {
        Finding f = make_finding(test_id(1000 * n + k), path.string(), std::move(fp),
                                 "aws-access-key-id", line);
        f.privacy = true;
        return f;
      };
      const Finding copy1 = finding(1, file, 3, secret);
      const Finding copy2 = finding(2, file, 5, secret);
      const Finding held_again = finding(3, file, 7, secret);
      ASSERT_TRUE(save_scan_run(store(), make_report(kFirst, {scanned(file, 100)},
                                                     {copy1, copy2, held_again}))
                      .ok());
      raw().exec("UPDATE findings SET first_seen = '" + std::string(kEarliest) + "' WHERE id = '" +
                 (earliest_first ? copy1 : copy2).id + "'");

      fs::path now = file;
      if (c.renamed) {
        now = file.parent_path() / "archived.jsonl";
        fs::rename(file, now);
      }
      const Finding moved1 = finding(4, now, 2, secret);
      const Finding moved2 = finding(5, now, 4, secret);
      const Finding fresh = finding(6, now, 9, test_fp(5000 + n));
      std::vector<Finding> found = {moved1, moved2, fresh};
      if (!c.renamed) {
        Finding rewritten = held_again;  // held again under its id, in another text
        rewritten.masked = "AKIA************ABCD";
        found.push_back(rewritten);
      }
      ScanReport second = make_report(kLater, {scanned(now, 90)}, found);
      second.cancelled = c.cancelled;
      ASSERT_TRUE(save_scan_run(store(), second, ScanNarrowing{.privacy_only = c.privacy}).ok());
      EXPECT_EQ(first_seen(moved1.id), kEarliest);
      EXPECT_EQ(first_seen(moved2.id), kEarliest);
      EXPECT_EQ(first_seen(fresh.id), kLater);
      EXPECT_EQ(first_seen(held_again.id), c.renamed ? "" : kFirst);
      EXPECT_EQ(first_seen(copy1.id) + first_seen(copy2.id), "");
    }
  }
}

}  // namespace
}  // namespace qvn
