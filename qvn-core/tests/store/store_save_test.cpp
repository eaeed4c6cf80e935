// Saving scan runs: the run row, the file index, first and last sightings, the sweep of vanished
// files, narrowed and cancelled saves, atomicity and concurrent writers.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>

#include "base/platform_fs.hpp"
#include "store/store_fixture.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

using test::make_finding;
using test::make_report;
using test::scanned;
using test::test_fp;
using test::test_id;

class SaveTest : public test::StoreTest {
 protected:
  // "id|path|first_seen|last_seen" of every finding row, by id.
  std::vector<std::string> finding_rows() {
    return raw().rows("SELECT id, path, first_seen, last_seen FROM findings ORDER BY id");
  }
  std::string row(const Finding& f, const char* first, const char* last) {
    return f.id + "|" + f.location.path + "|" + first + "|" + last;
  }
};

TEST_F(SaveTest, RunRowHoldsTheReportsFieldsAndJsonTexts) {
  ScanReport r = make_report("2026-03-01T10:00:05Z", {}, {});
  r.mode = ScanMode::privacy;
  r.files_scanned = 7;
  r.files_unchanged = 3;
  r.bytes_scanned = 99;
  r.rules_version = "2026.11.1";
  r.roots = {};
  r.areas = {};
  auto empty_id = save_scan_run(store(), r);
  ASSERT_TRUE(empty_id.ok()) << store_error_text(empty_id.error());
  EXPECT_EQ(raw().value("SELECT started_at, finished_at, mode, files_scanned, files_unchanged, "
                        "bytes, findings, duration_ms, cancelled, rules_version, issues, roots, "
                        "areas FROM scan_runs"),
            "2026-01-01T00:00:00Z|2026-03-01T10:00:05Z|privacy|7|3|99|0|1234|0|2026.11.1|[]|[]|[]");
  EXPECT_EQ(raw().value("SELECT summary FROM scan_runs"), serialize_summary(r.summary));

  r.roots = {"/home/u/.claude", "/home/u/.codex"};
  r.areas = {"claude.projects"};
  for (int i = 0; i < 1500; ++i) {
    r.issues.push_back(
        ScanIssue{"/p/" + std::to_string(i), std::nullopt, IssueKind::oversized, "too large"});
  }
  auto full_id = save_scan_run(store(), r);
  ASSERT_TRUE(full_id.ok());
  EXPECT_GT(*full_id, *empty_id);
  EXPECT_EQ(r.issues.size(), 1500u);
  const std::vector<ScanIssue> first_1000(r.issues.begin(), r.issues.begin() + 1000);
  const std::string where = " FROM scan_runs WHERE id=" + std::to_string(*full_id);
  EXPECT_EQ(raw().value("SELECT issues" + where), serialize_issues(first_1000));
  EXPECT_EQ(raw().value("SELECT roots" + where), R"(["/home/u/.claude","/home/u/.codex"])");
  EXPECT_EQ(raw().value("SELECT areas" + where), R"(["claude.projects"])");
  EXPECT_EQ(latest_scan_issues(store())->size(), 1000u);
}

TEST_F(SaveTest, SightingsAndReplacementOfRescannedFiles) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto b = dir_.write("b.jsonl", "b");
  const Finding a1 = make_finding(test_id(1), a.string(), test_fp(1));
  const Finding b1 = make_finding(test_id(2), b.string(), test_fp(2));
  ASSERT_TRUE(save_scan_run(store(),
                            make_report("2026-01-01T00:00:10Z", {scanned(a), scanned(b)}, {a1, b1}))
                  .ok());

  // Only a.jsonl is read again: a1 again, plus a new a2. b.jsonl keeps its row as it was.
  const Finding a2 = make_finding(test_id(3), a.string(), test_fp(3), "github-pat", 9);
  auto second =
      save_scan_run(store(), make_report("2026-01-02T00:00:00Z", {scanned(a, 11)}, {a1, a2}));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(finding_rows(), (std::vector<std::string>{
                                row(a1, "2026-01-01T00:00:10Z", "2026-01-02T00:00:00Z"),
                                row(b1, "2026-01-01T00:00:10Z", "2026-01-01T00:00:10Z"),
                                row(a2, "2026-01-02T00:00:00Z", "2026-01-02T00:00:00Z"),
                            }));
  EXPECT_EQ(raw().rows("SELECT path, size, scan_id FROM files ORDER BY path"),
            (std::vector<std::string>{a.string() + "|11|" + std::to_string(*second),
                                      b.string() + "|10|1"}));
  EXPECT_EQ(raw().value("SELECT data FROM findings WHERE id='" + a2.id + "'"),
            serialize_finding(a2));
  EXPECT_EQ(raw().value("SELECT severity || rule_id || fingerprint FROM findings WHERE id='" +
                        a2.id + "'"),
            "highgithub-pat" + a2.fingerprint);

  // a.jsonl read once more and clean now: its findings go, b's stay.
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-03T00:00:00Z", {scanned(a)}, {})).ok());
  EXPECT_EQ(finding_rows(),
            (std::vector<std::string>{row(b1, "2026-01-01T00:00:10Z", "2026-01-01T00:00:10Z")}));
}

// A rescan rewrites only what changed: a row the report holds again with the same text keeps
// its place in the table and is only marked as seen; every other row of a file read again is
// replaced or goes, and a finding met before under a file not read keeps its first sighting.
TEST_F(SaveTest, RescanRewritesOnlyTheRowsThatChanged) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto c = dir_.write("c.jsonl", "c");
  const Finding same = make_finding(test_id(1), a.string(), test_fp(1));
  const Finding edited = make_finding(test_id(2), a.string(), test_fp(2));
  const Finding gone = make_finding(test_id(3), a.string(), test_fp(3));
  const Finding moved = make_finding(test_id(4), c.string(), test_fp(4));
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a), scanned(c)},
                                                 {same, edited, gone, moved}))
                  .ok());
  const auto rowid_of = [&](const Finding& f) {
    return raw().value("SELECT rowid FROM findings WHERE id='" + f.id + "'");
  };
  const std::string same_rowid = rowid_of(same);
  const std::string edited_rowid = rowid_of(edited);

  Finding edited_now = edited;
  edited_now.masked = "AKIA************ABCD";
  Finding moved_now = moved;
  moved_now.location.path = a.string();
  const Finding fresh = make_finding(test_id(5), a.string(), test_fp(5));
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-02T00:00:00Z", {scanned(a)},
                                                 {fresh, edited_now, same, moved_now}))
                  .ok());
  EXPECT_EQ(finding_rows(), (std::vector<std::string>{
                                row(same, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(edited, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(moved_now, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(fresh, "2026-01-02T00:00:00Z", "2026-01-02T00:00:00Z"),
                            }));
  EXPECT_EQ(rowid_of(same), same_rowid);
  EXPECT_NE(rowid_of(edited), edited_rowid);
  EXPECT_EQ(raw().rows("SELECT data FROM findings ORDER BY id"),
            (std::vector<std::string>{serialize_finding(same), serialize_finding(edited_now),
                                      serialize_finding(moved_now), serialize_finding(fresh)}));
  EXPECT_EQ(raw().value("SELECT raw_path FROM findings WHERE id='" + moved.id + "'"), a.string());

  // An id the report holds twice keeps its later finding, also when the earlier one is the
  // text stored.
  Finding same_edited = same;
  same_edited.masked = "AKIA************ABCD";
  for (const auto& [earlier, later] :
       {std::pair{same_edited, same}, std::pair{same, same_edited}}) {
    ASSERT_TRUE(
        save_scan_run(store(), make_report("2026-01-03T00:00:00Z", {scanned(a)}, {earlier, later}))
            .ok());
    EXPECT_EQ(raw().value("SELECT data || first_seen FROM findings WHERE id='" + same.id + "'"),
              serialize_finding(later) + "2026-01-01T00:00:00Z");
  }
}

TEST_F(SaveTest, SameIdTwiceInOneReportKeepsTheLaterFinding) {
  const auto a = dir_.write("a.jsonl", "a");
  Finding first = make_finding(test_id(1), a.string(), test_fp(1));
  Finding later = first;
  later.location.line = 42;
  ASSERT_TRUE(
      save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a)}, {first, later}))
          .ok());
  EXPECT_EQ(raw().rows("SELECT data FROM findings"),
            (std::vector<std::string>{serialize_finding(later)}));
}

// A cancelled run adds what it found and takes nothing away: no stored finding goes (not even
// of a file it read again, which may have been cut short), no vanished file is swept and no
// file index row is written, so that a quick scan reads its files again.
// A cancelled run refreshes the files it read whole as a completed run does (their rows and
// index rows) and only adds the findings of a file it did not finish: that file keeps every row
// and its index row. It sweeps nothing.
TEST_F(SaveTest, CancelledRunReplacesOnlyTheFilesItReadWhole) {
  const auto cut = dir_.write("cut.jsonl", "c");
  const auto whole = dir_.write("whole.jsonl", "w");
  const auto gone = dir_.write("gone.jsonl", "g");
  const Finding c1 = make_finding(test_id(1), cut.string(), test_fp(1));
  const Finding c2 = make_finding(test_id(2), cut.string(), test_fp(2));
  const Finding w1 = make_finding(test_id(3), whole.string(), test_fp(3));
  const Finding w2 = make_finding(test_id(4), whole.string(), test_fp(4));
  const Finding g1 = make_finding(test_id(5), gone.string(), test_fp(5));
  auto first = save_scan_run(
      store(), make_report("2026-01-01T00:00:00Z", {scanned(cut), scanned(whole), scanned(gone)},
                           {c1, c2, w1, w2, g1}));
  ASSERT_TRUE(first.ok());
  std::filesystem::remove(gone);  // would be swept by a save that was not cancelled

  // The cancelled run read `whole` to its end (w2 is no longer there, w3 is new) and a new
  // file; it met c1 again in `cut`, and a new c3, before the cancel cut that file short.
  const auto added = dir_.write("added.jsonl", "a");
  Finding c1_now = c1;
  c1_now.masked = "AKIA************ABCD";
  const Finding c3 = make_finding(test_id(6), cut.string(), test_fp(6));
  const Finding w3 = make_finding(test_id(7), whole.string(), test_fp(7));
  const Finding a1 = make_finding(test_id(8), added.string(), test_fp(8));
  ScanReport cancelled = make_report("2026-01-02T00:00:00Z", {scanned(whole, 99), scanned(added)},
                                     {c1_now, c3, w1, w3, a1});
  cancelled.cancelled = true;
  auto id = save_scan_run(store(), cancelled);
  ASSERT_TRUE(id.ok()) << store_error_text(id.error());
  EXPECT_EQ(
      raw().value("SELECT cancelled, findings FROM scan_runs WHERE id=" + std::to_string(*id)),
      "1|5");
  EXPECT_EQ(finding_rows(), (std::vector<std::string>{
                                row(c1, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(c2, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"),
                                row(w1, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(g1, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"),
                                row(c3, "2026-01-02T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(w3, "2026-01-02T00:00:00Z", "2026-01-02T00:00:00Z"),
                                row(a1, "2026-01-02T00:00:00Z", "2026-01-02T00:00:00Z"),
                            }));
  EXPECT_EQ(raw().value("SELECT data FROM findings WHERE id='" + c1.id + "'"),
            serialize_finding(c1_now));
  const std::string run = std::to_string(*id);
  EXPECT_EQ(raw().rows("SELECT path, size, scan_id FROM files ORDER BY path"),
            (std::vector<std::string>{
                added.string() + "|10|" + run, cut.string() + "|10|" + std::to_string(*first),
                gone.string() + "|10|" + std::to_string(*first), whole.string() + "|99|" + run}));
  EXPECT_EQ(load_state(store())->findings.size(), 7u);
}

// A platform whose lstat fails with a chosen error for chosen paths.
class FailingStat : public platform::Platform {
 public:
  std::map<std::string, int> errors;
  Result<platform::FileStat, std::error_code> lstat(
      const std::filesystem::path& path) const override {
    auto it = errors.find(path.string());
    if (it != errors.end()) return Err{std::error_code(it->second, std::generic_category())};
    return Platform::lstat(path);
  }
};

TEST_F(SaveTest, SweepDropsOnlyFilesThatAreReallyGone) {
  const auto kept = dir_.write("kept.jsonl", "k");
  const auto deleted = dir_.write("deleted.jsonl", "d");
  const auto not_dir = dir_.write("plain", "p") / "inner.jsonl";  // ENOTDIR
  const auto denied = dir_.write("denied.jsonl", "x");
  const auto io_error = dir_.write("io.jsonl", "x");
  std::vector<ScannedFile> files;
  std::vector<Finding> findings;
  int n = 0;
  for (const auto& p : {kept, deleted, not_dir, denied, io_error}) {
    files.push_back(scanned(p));
    ++n;
    findings.push_back(make_finding(test_id(n), p.string(), test_fp(n)));
  }
  FailingStat fs;
  fs.errors[denied.string()] = EACCES;
  fs.errors[io_error.string()] = EIO;
  ASSERT_TRUE(
      save_scan_run_on(store(), make_report("2026-01-01T00:00:00Z", files, findings), {}, fs).ok());
  // not_dir was never a file: the first save already sweeps it.
  EXPECT_EQ(raw().value("SELECT count(*) FROM files"), "4");

  std::filesystem::remove(deleted);
  // A quick scan that read nothing still sweeps.
  ScanReport quick = make_report("2026-01-02T00:00:00Z", {}, {});
  quick.mode = ScanMode::quick;
  ASSERT_TRUE(save_scan_run_on(store(), quick, {}, fs).ok());
  const std::set<std::string> expected = {kept.string(), denied.string(), io_error.string()};
  auto paths = raw().rows("SELECT path FROM files");
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  auto finding_paths = raw().rows("SELECT path FROM findings");
  EXPECT_EQ(std::set<std::string>(finding_paths.begin(), finding_paths.end()), expected);
}

// A file that has stored findings but no index row (read only by narrowed or cancelled scans)
// goes once it is gone, at the next save that walked where it was: below a walked folder, the
// walked file itself, or directly inside a folder walked at its top level only.
TEST_F(SaveTest, UnindexedFilesAreSweptOnceGoneInsideWhatTheScanWalked) {
  const std::vector<std::string> names = {"home/projects/a/s.jsonl", "home/conf/settings.json",
                                          "home/state.sqlite",       "home/logs/deep/x.log",
                                          "elsewhere/s.jsonl",       "home/projects-old/s.jsonl",
                                          "home/projects/kept.jsonl"};
  std::vector<std::string> paths;
  std::vector<Finding> findings;
  for (const std::string& name : names) {
    paths.push_back(dir_.write(name, "x").string());
    findings.push_back(make_finding(test_id(static_cast<int>(paths.size())), paths.back(),
                                    test_fp(static_cast<int>(paths.size()))));
  }
  ScanReport privacy = make_report("2026-01-01T00:00:00Z", {}, findings);
  ASSERT_TRUE(save_scan_run(store(), privacy, ScanNarrowing{.privacy_only = true}).ok());
  ASSERT_EQ(raw().value("SELECT count(*) FROM files"), "0");
  for (std::size_t i = 0; i + 1 < paths.size(); ++i) std::filesystem::remove(paths[i]);

  const std::string home = (dir_ / "home").string();
  const std::vector<WalkedPath> walked = {
      {home + "/projects", false}, {home + "/./conf/settings.json", false}, {home + "/.", true}};
  // A cancelled save sweeps nothing; one that walked nothing sweeps no unindexed file.
  ScanReport cancelled = make_report("2026-01-02T00:00:00Z", {}, {});
  cancelled.cancelled = true;
  ASSERT_TRUE(save_scan_run(store(), cancelled, {}, walked).ok());
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-02T00:00:00Z", {}, {})).ok());
  EXPECT_EQ(raw().value("SELECT count(*) FROM findings"), std::to_string(paths.size()));

  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-03T00:00:00Z", {}, {}), {}, walked).ok());
  auto left = raw().rows("SELECT path FROM findings ORDER BY path");
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
            (std::set<std::string>{paths[3], paths[4], paths[5], paths[6]}));
}

// A platform that, on every lstat, tries to take the write lock from a connection of its own
// without waiting, and counts the refusals.
class LockProbingStat : public platform::Platform {
 public:
  explicit LockProbingStat(const std::filesystem::path& db_file) : db_(db_file) {
    sqlite3_busy_timeout(db_.handle(), 0);
  }
  Result<platform::FileStat, std::error_code> lstat(
      const std::filesystem::path& path) const override {
    ++stats;
    if (sqlite3_exec(db_.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
      sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
      ++refused;
    }
    return Platform::lstat(path);
  }
  mutable int stats = 0;
  mutable int refused = 0;

 private:
  mutable test::RawDb db_;
};

// The file checks of the sweep run before the save takes the write lock, so that the other
// writers (statuses, exceptions) never wait for them.
TEST_F(SaveTest, FileChecksRunBeforeTheWriteLockIsTaken) {
  std::vector<ScannedFile> files;
  std::vector<Finding> findings;
  for (int n = 1; n <= 3; ++n) {
    const auto path = dir_.write("f" + std::to_string(n) + ".jsonl", "x");
    files.push_back(scanned(path));
    findings.push_back(make_finding(test_id(n), path.string(), test_fp(n)));
  }
  std::filesystem::remove(dir_ / "f3.jsonl");  // read by the scan, gone by the save
  LockProbingStat fs(db_file_);
  ASSERT_TRUE(
      save_scan_run_on(store(), make_report("2026-01-01T00:00:00Z", files, findings), {}, fs).ok());
  EXPECT_EQ(fs.stats, 3);
  EXPECT_EQ(fs.refused, 0);
  EXPECT_EQ(raw().value("SELECT count(*) FROM files"), "2");
  EXPECT_EQ(raw().value("SELECT count(*) FROM findings"), "2");

  ScanReport quick = make_report("2026-01-02T00:00:00Z", {}, {});
  quick.mode = ScanMode::quick;
  ASSERT_TRUE(save_scan_run_on(store(), quick, {}, fs).ok());
  EXPECT_EQ(fs.stats, 5);
  EXPECT_EQ(fs.refused, 0);
}

// Two files whose names are not UTF-8 and show as one text: each keeps its own rows, found by
// its own bytes, and neither is swept while it exists.
TEST_F(SaveTest, NamesThatAreNotUtf8KeepTheirRowsApart) {
  const auto a = dir_.write("name-\xff.jsonl", "a");
  const auto b = dir_.write("name-\xfe.jsonl", "bb");
  const std::string shown = platform::display_path(a);
  ASSERT_EQ(platform::display_path(b), shown);
  auto file_of = [&](const std::filesystem::path& p, std::uint64_t size) {
    ScannedFile f = scanned(shown, size);
    f.raw_path = p.native();
    return f;
  };
  auto finding_of = [&](int n, const std::filesystem::path& p) {
    Finding f = make_finding(test_id(n), shown, test_fp(n), "aws-access-key-id", n);
    f.raw_path = p.native();
    return f;
  };
  auto ids = [&] { return raw().rows("SELECT id FROM findings ORDER BY id"); };

  const Finding a1 = finding_of(1, a), b2 = finding_of(2, b);
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z",
                                                 {file_of(a, 1), file_of(b, 2)}, {a1, b2}))
                  .ok());
  EXPECT_EQ(*load_file_index(store()), (FileIndex{{a.native(), test::indexed(1, 1'700'000'000)},
                                                  {b.native(), test::indexed(2, 1'700'000'000)}}));
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  ASSERT_EQ(state->findings.size(), 2u);
  EXPECT_EQ(state->findings[0].location, a1.location);
  EXPECT_EQ(state->findings[0].raw_path, a1.raw_path);
  EXPECT_EQ(state->findings[1].raw_path, b2.raw_path);

  // Reading one of them again replaces only its own findings.
  ASSERT_TRUE(save_scan_run(
                  store(), make_report("2026-01-02T00:00:00Z", {file_of(a, 1)}, {finding_of(3, a)}))
                  .ok());
  EXPECT_EQ(ids(), (std::vector<std::string>{test_id(2), test_id(3)}));

  // Once one is gone, only its rows go.
  std::filesystem::remove(b);
  ScanReport quick = make_report("2026-01-03T00:00:00Z", {}, {});
  quick.mode = ScanMode::quick;
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  EXPECT_EQ(ids(), std::vector<std::string>{test_id(3)});
  EXPECT_EQ(*load_file_index(store()), (FileIndex{{a.native(), test::indexed(1, 1'700'000'000)}}));
}

TEST_F(SaveTest, ProjectFilteredSaveKeepsOtherProjectsFindings) {
  const auto shared = dir_.write("history.jsonl", "h");
  auto with_project = [&](int n, const char* project) {
    Finding f = make_finding(test_id(n), shared.string(), test_fp(n), "aws-access-key-id", n);
    if (project) f.project = project;
    return f;
  };
  const Finding alpha_old = with_project(1, "/work/Alpha");
  const Finding beta = with_project(2, "/work/beta");
  const Finding no_project = with_project(3, nullptr);
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(shared)},
                                                 {alpha_old, beta, no_project}))
                  .ok());
  raw().exec("INSERT INTO findings VALUES('" + test_id(9) + "','" + shared.string() + "',CAST('" +
             shared.string() + "' AS BLOB),'ffffffffffffffff','r','low','t','t','not json')");

  // The filter "ALPHA" read the file again and found only a new alpha finding.
  const Finding alpha_new = with_project(4, "/work/alpha");
  ASSERT_TRUE(save_scan_run(store(),
                            make_report("2026-01-02T00:00:00Z", {scanned(shared)}, {alpha_new}),
                            ScanNarrowing{.project = "ALPHA"})
                  .ok());
  EXPECT_EQ(raw().rows("SELECT id FROM findings ORDER BY id"),
            (std::vector<std::string>{beta.id, no_project.id, alpha_new.id, test_id(9)}));

  // A filter that the file's path contains covers every finding of that file.
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-03T00:00:00Z", {scanned(shared)}, {}),
                            ScanNarrowing{.project = "HISTORY.JSONL"})
                  .ok());
  EXPECT_EQ(raw().value("SELECT count(*) FROM findings"), "0");
}

// Each kind of narrowing replaces, in the files the scan read, only the stored findings it would
// have reported, and leaves the file index as it was; a vanished file goes whatever the
// narrowing. A scan that narrows nothing replaces every stored finding of the files it read (so
// those of a rule no longer reported, and rows that cannot be read, go) and moves the index on;
// so does a scan that leaves out only the deep-only rules, whose findings it keeps with their
// dates, except in a file on which it ran them as well.
TEST_F(SaveTest, NarrowedSaveReplacesOnlyWhatItsNarrowingReports) {
  const auto shared = dir_.write("history.jsonl", "h");
  const auto vanished = dir_.write("vanished.jsonl", "v");
  auto kind = [&](int n, const char* rule, const char* category, Severity severity, bool privacy,
                  const char* project) {
    Finding f = make_finding(test_id(n), shared.string(), test_fp(n), rule, n);
    f.category = category;
    f.severity = severity;
    f.privacy = privacy;
    f.project = project;
    return f;
  };
  const Finding cloud = kind(1, "aws-access-key-id", "cloud", Severity::high, false, "/work/alpha");
  const Finding token =
      kind(2, "github-pat", "authentication", Severity::medium, false, "/work/beta");
  const Finding email = kind(3, "email", "personal-data", Severity::low, true, "/work/alpha");
  const Finding key =
      kind(4, "private-key", "private-keys", Severity::critical, false, "/work/beta");
  const Finding elsewhere = make_finding(test_id(5), vanished.string(), test_fp(5));
  const std::string unreadable = test_id(9);
  // Still in the file at the second scan: cloud and key; token and email were removed.
  const std::vector<Finding> still = {cloud, key};

  struct Case {
    const char* name;
    ScanNarrowing narrowing;
    std::set<std::string> inside;  // ids of the stored findings the scan would have reported
    bool deep_checked = false;     // the deep-only rules ran on the file as well
  };
  const std::vector<Case> cases = {
      {"categories", {.categories = {"cloud", "personal-data"}}, {cloud.id, email.id}},
      {"disabled rules", {.disabled_rule_ids = {"github-pat", "email"}}, {cloud.id, key.id}},
      {"minimum severity", {.min_severity = Severity::high}, {cloud.id, key.id}},
      {"minimum severity met exactly",
       {.min_severity = Severity::medium},
       {cloud.id, token.id, key.id}},
      {"privacy mode", {.privacy_only = true}, {email.id}},
      {"project", {.project = "ALPHA"}, {cloud.id, email.id}},
      {"categories and project",
       {.categories = {"cloud", "authentication"}, .project = "beta"},
       {token.id}},
      {"not deep",
       {.deep_only_rule_ids = {"github-pat"}},
       {cloud.id, email.id, key.id, unreadable}},
      {"privacy mode, not deep", {.privacy_only = true, .deep_only_rule_ids = {"email"}}, {}},
      {"project, not deep", {.project = "beta", .deep_only_rule_ids = {"github-pat"}}, {key.id}},
      {"nothing", {}, {cloud.id, token.id, email.id, key.id, unreadable}},
      {"not deep, the deep-only rules run on the file",
       {.deep_only_rule_ids = {"github-pat"}},
       {cloud.id, token.id, email.id, key.id, unreadable},
       true},
      {"privacy mode, not deep, the deep-only rules run on the file",
       {.privacy_only = true, .deep_only_rule_ids = {"email"}},
       {email.id},
       true},
      {"project, not deep, the deep-only rules run on the file",
       {.project = "beta", .deep_only_rule_ids = {"github-pat"}},
       {token.id, key.id},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(purge_store(store()).ok());
    dir_.write("vanished.jsonl", "v");
    auto first = save_scan_run(
        store(), make_report("2026-01-01T00:00:00Z", {scanned(shared), scanned(vanished)},
                             {cloud, token, email, key, elsewhere}));
    ASSERT_TRUE(first.ok());
    raw().exec("INSERT INTO findings VALUES('" + unreadable + "','" + shared.string() + "',CAST('" +
               shared.string() + "' AS BLOB),'ffffffffffffffff','r','low','t','t','not json')");
    std::filesystem::remove(vanished);

    // The file has grown; the narrowed scan reports what is still there and inside it.
    std::vector<Finding> found;
    for (const Finding& f : still) {
      if (c.inside.contains(f.id)) found.push_back(f);
    }
    ScanReport report = make_report("2026-01-02T00:00:00Z", {scanned(shared, 11)}, found);
    if (c.deep_checked) report.deep_checked_files = {shared.native()};
    auto second = save_scan_run(store(), report, c.narrowing);
    ASSERT_TRUE(second.ok()) << store_error_text(second.error());

    std::vector<std::string> expected;
    for (const Finding& f : {cloud, token, email, key}) {
      const bool refound = std::find(found.begin(), found.end(), f) != found.end();
      if (refound) {
        expected.push_back(row(f, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"));
      } else if (!c.inside.contains(f.id)) {
        expected.push_back(row(f, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"));
      }
    }
    if (!c.inside.contains(unreadable))
      expected.push_back(unreadable + "|" + shared.string() + "|t|t");
    EXPECT_EQ(finding_rows(), expected);
    const std::string index_row =
        narrows(c.narrowing) ? "10|" + std::to_string(*first) : "11|" + std::to_string(*second);
    EXPECT_EQ(raw().rows("SELECT path, size, scan_id FROM files"),
              std::vector<std::string>{shared.string() + "|" + index_row});
  }
}

TEST_F(SaveTest, FailureHalfWayLeavesThePreviousRunIntact) {
  const auto a = dir_.write("a.jsonl", "a");
  const Finding a1 = make_finding(test_id(1), a.string(), test_fp(1));
  auto first = save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a)}, {a1}));
  ASSERT_TRUE(first.ok());
  const auto before = raw().rows(
      "SELECT 'run', id, finished_at FROM scan_runs UNION ALL SELECT 'file', path, scan_id FROM "
      "files UNION ALL SELECT 'finding', id, last_seen || data FROM findings");

  raw().exec(
      "CREATE TRIGGER boom BEFORE INSERT ON findings WHEN NEW.rule_id = 'explode' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  Finding bad = make_finding(test_id(2), a.string(), test_fp(2), "explode");
  auto failed =
      save_scan_run(store(), make_report("2026-01-02T00:00:00Z", {scanned(a, 99)}, {a1, bad}));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(store_error_text(failed.error()), "database: boom");
  EXPECT_EQ(raw().rows("SELECT 'run', id, finished_at FROM scan_runs UNION ALL SELECT 'file', "
                       "path, scan_id FROM files UNION ALL SELECT 'finding', id, last_seen || "
                       "data FROM findings"),
            before);

  // The connection is usable again and the next save succeeds.
  raw().exec("DROP TRIGGER boom");
  auto next = save_scan_run(store(), make_report("2026-01-03T00:00:00Z", {scanned(a)}, {a1}));
  ASSERT_TRUE(next.ok()) << store_error_text(next.error());
  EXPECT_EQ(*next, *first + 1);  // the failed run left no id behind
}

TEST_F(SaveTest, WrongTypeInStoredRowsFailsTheSaveWhole) {
  const auto a = dir_.write("a.jsonl", "a");
  ASSERT_TRUE(
      save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a)},
                                         {make_finding(test_id(1), a.string(), test_fp(1))}))
          .ok());
  const char* tamper[] = {
      "UPDATE findings SET first_seen = X'00'",
      "INSERT INTO files VALUES('/x','/x','claude_code','a',1,1,1)",  // text as raw name
  };
  for (const char* sql : tamper) {
    raw().exec(sql);
    auto saved =
        save_scan_run(store(), make_report("2026-01-02T00:00:00Z", {scanned(a)},
                                           {make_finding(test_id(1), a.string(), test_fp(1))}));
    ASSERT_FALSE(saved.ok()) << sql;
    EXPECT_EQ(store_error_text(saved.error()).rfind("database: ", 0), 0u);
    EXPECT_EQ(raw().value("SELECT count(*) FROM scan_runs"), "1") << sql;
    raw().exec(
        "UPDATE findings SET first_seen = 't'; DELETE FROM files WHERE typeof(raw_path)='text'");
  }
}

// Several writers on one file, each with its own connection, as the scan thread and commands
// are: every write must get through by waiting for the others' locks.
void write_many(const std::filesystem::path& db_file, int writer, int rounds, std::string& error) {
  auto store = open_store(db_file);
  if (!store.ok()) {
    error = store_error_text(store.error());
    return;
  }
  for (int i = 0; i < rounds; ++i) {
    const std::string path = "/gone/" + std::to_string(writer) + "/" + std::to_string(i);
    auto saved = save_scan_run(
        *store,
        make_report("2026-01-01T00:00:00Z", {ScannedFile{path, AgentKind::codex, "x", 1, 1, ""}},
                    {make_finding(test_id(writer * 1000 + i), path, test_fp(i))}));
    auto status = upsert_status(*store, test_fp(writer * 1000 + i), TriageStatus::confirmed, "");
    auto loaded = load_state(*store);
    for (auto* e : {saved.ok() ? nullptr : &saved.error(), status.ok() ? nullptr : &status.error(),
                    loaded.ok() ? nullptr : &loaded.error()}) {
      if (e != nullptr) {
        error = store_error_text(*e);
        return;
      }
    }
  }
}

TEST_F(SaveTest, ConcurrentWritersFromThreadsAndProcessesAllSucceed) {
  constexpr int kRounds = 15;
  // Two child processes.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int writer = 1; writer <= 2; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // start together
      std::string error;
      write_many(db_file_, writer, kRounds, error);
      _exit(error.empty() ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  // Two threads of this process.
  std::string errors[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] { write_many(db_file_, 3 + t, kRounds, errors[t]); });
  }
  close(gate[1]);  // releases the children
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  EXPECT_EQ(raw().value("SELECT count(*) FROM scan_runs"), std::to_string(4 * kRounds));
  EXPECT_EQ(raw().value("SELECT count(*) FROM statuses"), std::to_string(4 * kRounds));
}

TEST_F(SaveTest, LockHeldLongerThanTheBusyTimeoutFailsTheSave) {
  auto holder = raw();
  holder.exec("BEGIN IMMEDIATE");
  auto saved = save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {}, {}));
  holder.exec("ROLLBACK");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(store_error_text(saved.error()), "database: database is locked");
  EXPECT_EQ(raw().value("SELECT count(*) FROM scan_runs"), "0");
  EXPECT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {}, {})).ok());
}

}  // namespace
}  // namespace qvn
