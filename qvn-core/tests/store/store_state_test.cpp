// Loading the current state, the exception rule, the seen ranges, the history and the file index.

#include <fstream>

#include "qvn/risk.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_fixture.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

using test::make_finding;
using test::make_report;
using test::scanned;
using test::test_fp;
using test::test_id;

ExceptionEntry exception(std::string kind, std::string value,
                         std::optional<std::string> expires_at = std::nullopt) {
  return ExceptionEntry{1, std::move(kind), std::move(value), "", std::move(expires_at), "t"};
}

// Each case checks one exception alone against the same finding, and passes means the finding
// stays visible. The table shows these rules. Rule and fingerprint values must match exactly, with
// case. A kind is only recognised as written in lower case, so "Rule" and "project" hide nothing.
// A path value matches anywhere in the finding's path, without regard to case, and that folding
// covers Greek letters too. An empty path value matches every finding. An exception expiring
// exactly at now still applies, while a bare date counts as already past because it sorts before
// the full timestamp that starts with it.
TEST(PassesExceptions, EachKindExpiryAndCase) {
  // The path mixes capitals, including Greek ones, so the path cases test case folding beyond
  // ASCII, and the final sigma in one value must still match the capital sigma here.
  Finding f = make_finding(test_id(1), "/home/u/.claude/Projects/ΟΔΟΣ/s.jsonl", test_fp(1),
                           "aws-access-key-id");
  // The project contains a value that the path case "path only in project" also uses; that case
  // passing shows path exceptions look at the path only, never at the project.
  f.project = "/work/secret-project";
  // A fixed now makes each expiry case sit a known distance from it: equal to it, one second
  // before, one second after, or a bare date.
  const std::string now = "2026-06-01T12:00:00Z";
  const struct {
    const char* label;
    ExceptionEntry e;
    bool passes;
  } cases[] = {
      {"rule exact", exception("rule", "aws-access-key-id"), false},
      {"rule prefix", exception("rule", "aws-access"), true},
      {"rule other case", exception("rule", "AWS-ACCESS-KEY-ID"), true},
      {"kind in capitals", exception("Rule", "aws-access-key-id"), true},
      {"unknown kind", exception("project", "secret-project"), true},
      {"fingerprint exact", exception("fingerprint", test_fp(1)), false},
      {"fingerprint other", exception("fingerprint", test_fp(2)), true},
      {"path folder in capitals", exception("path", "/.CLAUDE/PROJECTS/"), false},
      {"path with final sigma", exception("path", "οδος"), false},
      {"path in capital Greek", exception("path", "ΟΔΟΣ/"), false},
      {"path only in project", exception("path", "secret-project"), true},
      {"empty path value", exception("path", ""), false},
      {"expires at now", exception("rule", "aws-access-key-id", now), false},
      {"expired a second ago", exception("rule", "aws-access-key-id", "2026-06-01T11:59:59Z"),
       true},
      {"expires later", exception("rule", "aws-access-key-id", "2026-06-01T12:00:01Z"), false},
      {"expiry a prefix of now", exception("rule", "aws-access-key-id", "2026-06-01"), true},
  };
  // A single-entry list per case isolates each rule; the label is streamed so a failing case names
  // itself.
  for (const auto& c : cases) {
    EXPECT_EQ(passes_exceptions({c.e}, now, f), c.passes) << c.label;
  }
  // With no exceptions at all, every finding passes.
  EXPECT_TRUE(passes_exceptions({}, now, f));
  // An expired exception is passed over, the next active one still applies.
  EXPECT_FALSE(passes_exceptions({exception("rule", "aws-access-key-id", "2000-01-01T00:00:00Z"),
                                  exception("fingerprint", test_fp(1))},
                                 now, f));
}

using StateTest = test::StoreTest;

// A fresh store loads as a default LoadedState except for its summary. That summary is whatever
// summarize_findings gives for no findings and no statuses, so the test does not assume a default
// Summary.
TEST_F(StateTest, EmptyStore) {
  auto state = load_state(store());
  ASSERT_TRUE(state.ok()) << store_error_text(state.error());
  LoadedState expected;
  expected.summary = summarize_findings({}, {});
  EXPECT_EQ(*state, expected);
  // The dereference expects both reads to succeed on an empty store, giving empty maps rather than
  // an error.
  EXPECT_TRUE(fingerprint_seen_range(store())->empty());
  EXPECT_TRUE(load_file_index(store())->empty());
}

// The full road: a saved report, statuses and exceptions of each kind, expired and active.
TEST_F(StateTest, SavedReportLoadsWithExceptionsStatusesAndFreshRisk) {
  const auto a = dir_.write("proj/a.jsonl", "a");
  // The folder is spelled "Vendor" so the path exception "/VENDOR/" inserted below must match
  // regardless of case.
  const auto b = dir_.write("Vendor/b.jsonl", "b");
  // Three findings are hidden: finding 1 by path and also by an unexpiring rule, finding 2 by a
  // rule expiring far in the future, and finding 5 by fingerprint. Findings 3 and 4 share one
  // fingerprint, and finding 6's only exception has expired.
  std::vector<Finding> findings = {
      make_finding(test_id(1), b.string(), test_fp(1), "aws-access-key-id", 3),  // path hidden
      make_finding(test_id(2), a.string(), test_fp(2), "slack-token", 8),        // rule hidden
      make_finding(test_id(3), a.string(), test_fp(3), "github-pat", 2),
      make_finding(test_id(4), a.string(), test_fp(3), "github-pat", 5),
      make_finding(test_id(5), a.string(), test_fp(5), "github-pat", 1),  // fingerprint hidden
      make_finding(test_id(6), a.string(), test_fp(6), "stripe-key", 9),  // expired rule
  };
  // Every stored risk is set to a stale value so the final check can show that load_state scores
  // again instead of returning what was saved.
  for (auto& f : findings) f.risk = Risk{1, Severity::info, {{"stale", 1}}};  // to be replaced
  ScanReport report = make_report("2026-01-01T00:00:00Z", {scanned(a), scanned(b)}, findings);
  // The run's issue must come back unchanged as the state's issues, since no stored row here is
  // unreadable.
  report.issues = {ScanIssue{a.string(), 4, IssueKind::malformed_record, "bad record"}};
  auto run_id = save_scan_run(store(), report);
  ASSERT_TRUE(run_id.ok());

  // One status on fingerprint 3 covers both findings 3 and 4, since statuses are keyed by
  // fingerprint.
  ASSERT_TRUE(upsert_status(store(), test_fp(3), TriageStatus::rotated, "done").ok());
  ASSERT_TRUE(upsert_status(store(), test_fp(6), TriageStatus::confirmed, "").ok());
  // The tuple holds const char* values, so the fingerprint exception, which comes from test_fp as
  // a string, is substituted at insertion instead of listed inline.
  for (const auto& [kind, value, expires] :
       std::vector<std::tuple<const char*, const char*, std::optional<std::string>>>{
           {"path", "/VENDOR/", std::nullopt},
           {"rule", "slack-token", "9999-12-31T00:00:00Z"},
           {"fingerprint", "", std::nullopt},  // filled below
           {"rule", "stripe-key", "2000-01-01T00:00:00Z"},
           {"rule", "aws-access-key-id", std::nullopt},  // second exception on finding 1
       }) {
    const std::string v = std::string(kind) == "fingerprint" ? test_fp(5) : value;
    ASSERT_TRUE(insert_exception(store(), kind, v, "", expires).ok());
  }

  auto state = load_state(store());
  ASSERT_TRUE(state.ok()) << store_error_text(state.error());

  // The visible findings keep their saved order. The expected ones are scored in place with the
  // same statuses, so their risk is the fresh one load_state should compute.
  std::vector<Finding> expected = {findings[2], findings[3], findings[5]};
  const StatusMap statuses = {{test_fp(3), TriageStatus::rotated},
                              {test_fp(6), TriageStatus::confirmed}};
  score_findings(expected, statuses);
  EXPECT_EQ(state->findings, expected);
  // Three findings are hidden: 1, 2 and 5. Finding 1 matches two exceptions yet counts once.
  EXPECT_EQ(state->suppressed, 3u);
  // The summary is built from the visible findings only, so the total is 3, not the 6 saved.
  EXPECT_EQ(state->summary, summarize_findings(expected, statuses));
  EXPECT_EQ(state->summary.total, 3u);
  EXPECT_EQ(state->issues, report.issues);
  ASSERT_TRUE(state->last_run.has_value());
  EXPECT_EQ(state->last_run->id, *run_id);
  // The run header still reports all 6 findings saved by that run, independent of what exceptions
  // hide now.
  EXPECT_EQ(state->last_run->findings, 6u);
  EXPECT_EQ(state->last_run->summary, report.summary);
  EXPECT_NE(state->findings.front().risk, findings[2].risk);
}

// Another connection's save that would land between the reads of one load must wait for the
// load to end: the state never pairs one run's findings with another run's header.
TEST_F(StateTest, LoadIsOneSnapshotThatAConcurrentSaveCannotTear) {
  const auto a = dir_.write("a.jsonl", "a");
  const std::vector<Finding> findings = {make_finding(test_id(1), a.string(), test_fp(1)),
                                         make_finding(test_id(2), a.string(), test_fp(2))};
  ASSERT_TRUE(
      save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a)}, findings)).ok());

  // A second connection with a zero busy timeout returns SQLITE_BUSY at once instead of waiting
  // for the load's lock.
  test::RawDb other = raw();
  sqlite3_busy_timeout(other.handle(), 0);
  // The script deletes every finding and adds a copy of the run whose count is 0. Landing
  // mid-load, it would pair two findings with a header saying 0.
  const std::string rescan =
      "BEGIN IMMEDIATE; DELETE FROM findings; INSERT INTO scan_runs(started_at, finished_at, "
      "mode, files_scanned, files_unchanged, bytes, findings, duration_ms, cancelled, "
      "rules_version, summary, issues) SELECT started_at, finished_at, mode, files_scanned, "
      "files_unchanged, bytes, 0, duration_ms, cancelled, rules_version, summary, issues FROM "
      "scan_runs; COMMIT;";
  int rc_inside = SQLITE_OK;
  // load_state_at calls the given clock callable during the load, between its reads. The test runs
  // the competing save there and returns the time the load should use.
  auto state = load_state_at(store(), [&] {
    // Between the reads of the findings and of the newest run.
    rc_inside = sqlite3_exec(other.handle(), rescan.c_str(), nullptr, nullptr, nullptr);
    // A step failing after BEGIN IMMEDIATE can leave that connection inside a transaction. Rolling
    // back releases its lock so the retry further down starts fresh.
    if (!sqlite3_get_autocommit(other.handle())) {
      sqlite3_exec(other.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return std::string("2026-06-01T00:00:00Z");
  });
  ASSERT_TRUE(state.ok()) << store_error_text(state.error());
  // BUSY inside the hook shows the load holds its lock across all its reads.
  EXPECT_EQ(rc_inside, SQLITE_BUSY);
  ASSERT_TRUE(state->last_run.has_value());
  // Both values come from the one saved run: 2 findings and a header counting 2.
  EXPECT_EQ(state->findings.size(), 2u);
  EXPECT_EQ(state->last_run->findings, 2u);

  // Once the load is over, the save goes through.
  EXPECT_EQ(sqlite3_exec(other.handle(), rescan.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // After the successful rescan, the table is empty and the load sees no findings.
  EXPECT_TRUE(load_state(store())->findings.empty());
}

// Three rows share one fingerprint, and the third lives under a hidden folder. The risk of the two
// visible rows must be scored as if only they exist.
TEST_F(StateTest, HiddenFindingsDoNotCountTowardsTheirSecretsRisk) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto hidden = dir_.write("hidden/b.jsonl", "b");
  std::vector<Finding> findings = {make_finding(test_id(1), a.string(), test_fp(1), "r", 1),
                                   make_finding(test_id(2), a.string(), test_fp(1), "r", 2),
                                   make_finding(test_id(3), hidden.string(), test_fp(1), "r", 3)};
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z",
                                                 {scanned(a), scanned(hidden)}, findings))
                  .ok());
  ASSERT_TRUE(insert_exception(store(), "path", "/hidden/", "", std::nullopt).ok());

  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  std::vector<Finding> two = {findings[0], findings[1]};
  score_findings(two, {});
  std::vector<Finding> three = findings;
  score_findings(three, {});
  // This guard ensures the test can fail: if the hidden row did not change the risk, both scorings
  // would agree and the check below would prove nothing.
  ASSERT_NE(two[0].risk, three[0].risk);  // the hidden occurrence would change the risk
  EXPECT_EQ(state->findings, two);
  EXPECT_EQ(state->summary.total, 2u);
  EXPECT_EQ(state->suppressed, 1u);
}

// A data value that is text but does not parse as a finding is skipped and counted as unreadable,
// and the load succeeds. A value of the wrong SQLite type fails the whole load with a "database: "
// error.
TEST_F(StateTest, UnreadableFindingRowsAreSkippedButWrongTypesFail) {
  const auto a = dir_.write("a.jsonl", "a");
  const Finding good = make_finding(test_id(1), a.string(), test_fp(1));
  ASSERT_TRUE(
      save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {scanned(a)}, {good})).ok());
  // A serialized second finding is cut or extended below to build the damaged variants.
  const std::string json = serialize_finding(make_finding(test_id(2), a.string(), test_fp(2)));
  const struct {
    const char* label;
    std::string data_sql;  // SQL expression for the data column
    // Whether the row is expected to parse; trailing white space after the JSON is accepted.
    bool read;
  } skipped[] = {
      {"empty object", "'{}'", false},
      {"truncated", "'" + json.substr(0, json.size() / 2) + "'", false},
      {"trailing character", "'" + json + "x'", false},
      {"trailing white space", "'" + json + " ' || char(10, 13, 9)", true},
  };
  for (const auto& c : skipped) {
    // Each case starts from only the good row, so counts do not build up between cases.
    raw().exec("DELETE FROM findings WHERE id <> '" + good.id + "'");
    // Columns are given by position, so this insert follows the table's column order exactly.
    raw().exec("INSERT INTO findings VALUES('" + test_id(2) + "','" + a.string() + "',X'61','" +
               test_fp(2) + "','r','high','s','t'," + c.data_sql + ")");
    auto state = load_state(store());
    ASSERT_TRUE(state.ok()) << c.label;
    EXPECT_EQ(state->findings.size(), c.read ? 2u : 1u) << c.label;
    EXPECT_EQ(state->unreadable, c.read ? 0u : 1u) << c.label;
    EXPECT_EQ(state->suppressed, 0u) << c.label;
    // Even a row whose data does not parse still counts for its fingerprint's seen range.
    EXPECT_EQ(fingerprint_seen_range(store())->count(test_fp(2)), 1u) << c.label;
  }
  // A TEXT column keeps a blob a blob, and bytes cast to text unchecked.
  for (const char* data : {"X'7B7D'", "CAST(X'C328' AS TEXT)"}) {
    raw().exec("DELETE FROM findings WHERE id <> '" + good.id + "'");
    // The blob holds the bytes of "{}", so the failure comes from the column type, not from the
    // content.
    raw().exec("INSERT INTO findings VALUES('" + test_id(2) +
               "','p',X'70','f','r','high','s','t'," + data + ")");
    auto state = load_state(store());
    ASSERT_FALSE(state.ok()) << data;
    // A return of 0 from rfind with position 0 means the error text starts with the prefix.
    EXPECT_EQ(store_error_text(state.error()).rfind("database: ", 0), 0u) << data;
  }
}

// Unreadable rows are counted across tables, and an issue naming the store file is placed ahead of
// the run's own issues.
TEST_F(StateTest, RowsLeftOutAreCountedAndLeadTheIssues) {
  const auto a = dir_.write("a.jsonl", "a");
  ScanReport report = make_report("2026-01-01T00:00:00Z", {scanned(a)},
                                  {make_finding(test_id(1), a.string(), test_fp(1))});
  report.issues = {ScanIssue{a.string(), 3, IssueKind::malformed_record, "bad line"}};
  ASSERT_TRUE(save_scan_run(store(), report).ok());
  const ScanIssue run_issue = report.issues[0];
  EXPECT_EQ(load_state(store())->unreadable, 0u);
  EXPECT_EQ(load_state(store())->issues, std::vector<ScanIssue>{run_issue});

  // A finding whose text is not a finding, and statuses that are no known status (one stored
  // as a number).
  raw().exec("INSERT INTO findings VALUES('" + test_id(2) + "','" + a.string() + "',X'61','" +
             test_fp(2) + "','r','high','s','t','{\"id\":1}')");
  // Status rows hold an unknown status, once as the number 1 and once as a capitalised word. The
  // second is for fingerprint 3, which has no finding, yet it is still counted.
  raw().exec("INSERT INTO statuses VALUES('" + test_fp(1) + "', 1, '', 't'), ('" + test_fp(3) +
             "', 'Fixed', '', 't')");
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->findings.size(), 1u);
  // The count of 3 comes from 1 findings row whose JSON lacks finding fields plus 2 status rows.
  EXPECT_EQ(state->unreadable, 3u);
  ASSERT_EQ(state->issues.size(), 2u);
  EXPECT_EQ(state->issues[0].kind, IssueKind::unreadable);
  EXPECT_EQ(std::filesystem::path(state->issues[0].path).filename(), "qvn.db");
  EXPECT_EQ(state->issues[0].message,
            "3 stored rows could not be read and are left out: the store may be damaged");
  EXPECT_EQ(state->issues[1], run_issue);
}

// A freshly saved store checks clean with an empty string. After 8 KiB in the middle of the file
// are overwritten, the check must either fail or report something.
TEST(CheckStore, FindsDamageInTheMiddleOfTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "qvn.db";
  {
    auto store = open_store(file);
    ASSERT_TRUE(store.ok());
    std::vector<Finding> findings;
    const auto a = dir.write("a.jsonl", "a");
    // 2000 findings make the file grow past 64 KiB (asserted below), so the overwritten middle
    // lies well away from the file's start.
    for (int i = 0; i < 2000; ++i) {
      findings.push_back(make_finding(test_id(i), a.string(), test_fp(i), "r", i + 1));
    }
    ASSERT_TRUE(
        save_scan_run(*store, make_report("2026-01-01T00:00:00Z", {scanned(a)}, findings)).ok());
    auto check = check_store(*store);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(*check, "");
  }
  // Bytes overwritten in the middle of the file, as a failing disk or a stray write leaves it.
  const auto size = std::filesystem::file_size(file);
  ASSERT_GT(size, 64u * 1024u);
  {
    // Opening with both in and out keeps the file's contents instead of truncating it.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(size / 2));
    const std::string junk(8192, '\xA5');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  // Opening still succeeds, since the start of the file is untouched; only the check finds the
  // damage.
  auto store = open_store(file);
  ASSERT_TRUE(store.ok());
  auto check = check_store(*store);
  EXPECT_TRUE(!check.ok() || !check->empty());
}

// A fingerprint's range runs from the smallest first_seen to the largest last_seen over all its
// rows. For "aaaa…", the first dates are 02-01 and 01-15, and the last dates are 02-03 and 02-02,
// giving the range 01-15 to 02-03.
TEST_F(StateTest, SeenRangesSpanEveryRowOfAFingerprint) {
  raw().exec(
      "INSERT INTO findings VALUES"
      "('1','p',X'70','aaaaaaaaaaaaaaaa','r','high','2026-02-01T00:00:00Z','2026-02-03T00:00:00Z',"
      "'x'),"
      "('2','q',X'71','aaaaaaaaaaaaaaaa','r','high','2026-01-15T00:00:00Z','2026-02-02T00:00:00Z',"
      "'x'),"
      "('3','q',X'71','bbbbbbbbbbbbbbbb','r','high','2026-03-01T00:00:00Z','2026-03-01T00:00:00Z',"
      "'x')");
  auto seen = fingerprint_seen_range(store());
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(*seen, (SeenRanges{
                       {"aaaaaaaaaaaaaaaa", {"2026-01-15T00:00:00Z", "2026-02-03T00:00:00Z"}},
                       {"bbbbbbbbbbbbbbbb", {"2026-03-01T00:00:00Z", "2026-03-01T00:00:00Z"}},
                   }));
  // Blob dates make the range read fail, not skip the row.
  raw().exec(
      "INSERT INTO findings VALUES('4','q',X'71','cccccccccccccccc','r','h',X'00',X'00','x')");
  EXPECT_FALSE(fingerprint_seen_range(store()).ok());
}

// The state and the ranges read in one pass over many rows (read in chunks on several threads)
// are what the separate reads give: hidden and unreadable rows still count for the ranges, and
// sightings of one fingerprint spread over chunks and rows widen it both ways.
TEST_F(StateTest, OnePassGivesTheStateAndTheRangesOfSeparateReads) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto hidden = dir_.write("hidden/b.jsonl", "b");
  std::vector<Finding> findings;
  // Every tenth finding, 900 in all, lies under the hidden folder, and fingerprints repeat modulo
  // 700, so 700 distinct ones spread over many rows.
  for (int i = 0; i < 9000; ++i) {
    const auto& path = i % 10 == 0 ? hidden : a;
    findings.push_back(make_finding(test_id(i), path.string(), test_fp(i % 700), "r",
                                    static_cast<std::uint64_t>(i + 1)));
  }
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z",
                                                 {scanned(a), scanned(hidden)}, findings))
                  .ok());
  ASSERT_TRUE(insert_exception(store(), "path", "/hidden/", "", std::nullopt).ok());
  // Rows that do not read, some of a fingerprint only they hold, and first and last sightings
  // that differ from row to row (one shorter than the others).
  raw().exec("UPDATE findings SET data = '{}' WHERE rowid % 997 = 0");
  // Two distant rows get a fingerprint no other row has, so its range spans rows far apart. Row 5
  // is then made unreadable, yet it must still count toward that range.
  raw().exec("UPDATE findings SET fingerprint = 'aaaaaaaaaaaaaaaa' WHERE rowid IN (5, 6000)");
  raw().exec("UPDATE findings SET data = 'x' WHERE rowid = 5");
  // Months come from the rowid modulo 12 and 11, so sightings of one fingerprint differ and the
  // range needs a true minimum and maximum. For row 6000, 6000 % 12 is 0, giving 2025-01, the
  // expected first sighting of "aaaa…".
  raw().exec(
      "UPDATE findings SET first_seen = printf('2025-%02d-01T00:00:00Z', 1 + rowid % 12), "
      "last_seen = printf('2026-%02d-01T00:00:00Z', 1 + rowid % 11)");
  // The short value "2025" sorts before every "2025-…" text, so it becomes its fingerprint's first
  // sighting.
  raw().exec("UPDATE findings SET first_seen = '2025' WHERE rowid = 7777");

  auto together = load_state_and_seen(store());
  ASSERT_TRUE(together.ok()) << store_error_text(together.error());
  auto state = load_state(store());
  auto seen = fingerprint_seen_range(store());
  ASSERT_TRUE(state.ok() && seen.ok());
  EXPECT_EQ(together->state, *state);
  EXPECT_EQ(together->seen, *seen);
  EXPECT_GT(state->unreadable, 5u);
  // Of the 900 hidden rows, one is unreadable, and unreadable rows are not counted as suppressed.
  EXPECT_EQ(state->suppressed, 900u - 1u);  // one hidden row does not read
  // The 700 generated fingerprints plus "aaaa…" give 701 ranges.
  EXPECT_EQ(seen->size(), 701u);
  EXPECT_EQ(seen->at("aaaaaaaaaaaaaaaa").first, "2025-01-01T00:00:00Z");

  // The per-fingerprint query must agree with the bulk read for every fingerprint.
  for (const auto& [fingerprint, range] : *seen) {
    auto one = fingerprint_seen_range_of(store(), fingerprint);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, std::optional(range)) << fingerprint;
  }
  // A fingerprint with no rows gives no range, not an error.
  EXPECT_EQ(*fingerprint_seen_range_of(store(), test_fp(9999)), std::nullopt);

  // A date that is not text: the ranges come from SQLite's grouping, which fails as before.
  raw().exec("UPDATE findings SET last_seen = X'00' WHERE rowid = 4444");
  auto damaged = load_state_and_seen(store());
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), fingerprint_seen_range(store()).error());
}

using HistoryTest = test::StoreTest;

// An empty store lists no runs, has no latest run and no issues. After that, runs come back by
// descending id, and the limit keeps only the first ones.
TEST_F(HistoryTest, RunsNewestFirstWithLimit) {
  EXPECT_TRUE(list_scan_runs(store(), 50)->empty());
  EXPECT_EQ(*latest_scan_run(store()), std::nullopt);
  EXPECT_TRUE(latest_scan_issues(store())->empty());

  std::vector<std::int64_t> ids;
  for (int i = 1; i <= 3; ++i) {
    // The argument becomes finished_at; the other values checked below are the fixed ones the
    // assertions expect from make_report.
    ScanReport r = make_report("2026-01-0" + std::to_string(i) + "T00:00:00Z", {}, {});
    r.summary.total = static_cast<std::uint64_t>(i);
    r.summary.by_severity = {{"high", 1}};
    ids.push_back(*save_scan_run(store(), r));
  }
  auto runs = list_scan_runs(store(), 50);
  ASSERT_TRUE(runs.ok());
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].id, ids[2]);
  EXPECT_EQ((*runs)[2].id, ids[0]);
  const ScanRun& newest = (*runs)[0];
  EXPECT_EQ(newest.finished_at, "2026-01-03T00:00:00Z");
  EXPECT_EQ(newest.started_at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(newest.mode, "full");
  EXPECT_EQ(newest.files_scanned, 0u);
  EXPECT_EQ(newest.bytes, 4096u);
  EXPECT_EQ(newest.duration_ms, 1234u);
  EXPECT_FALSE(newest.cancelled);
  EXPECT_EQ(newest.rules_version, std::string(kRulesVersion));
  EXPECT_EQ(newest.summary.total, 3u);
  EXPECT_EQ(newest.summary.by_severity, (CountMap{{"high", 1}}));
  // A limit of 1 returns only the newest run.
  EXPECT_EQ(*list_scan_runs(store(), 1), std::vector<ScanRun>{newest});
  EXPECT_EQ(*latest_scan_run(store()), std::optional<ScanRun>(newest));
}

// Typed columns must hold the right SQLite type, or listing fails with a "database: " error. A
// summary that is not valid JSON, lacks posture_score or holds an out-of-range score becomes an
// empty Summary, and an extra key is ignored. Any nonzero integer in cancelled reads as true.
TEST_F(HistoryTest, StoredColumnsReadStrictlyAndJsonLeniently) {
  ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z", {}, {})).ok());
  const std::string good_summary = raw().value("SELECT summary FROM scan_runs");
  const struct {
    const char* label;
    std::string set;  // SQL assignment applied to the run row
    bool listed;
    bool empty_summary;
    bool cancelled;
  } cases[] = {
      {"summary not JSON", "summary='nope'", true, true, false},
      {"summary without posture_score", "summary=json_remove(summary, '$.posture_score')", true,
       true, false},
      {"posture_score 300", "summary=json_set(summary, '$.posture_score', 300)", true, true, false},
      {"summary with unknown key", "summary=json_set(summary, '$.extra', 1)", true, false, false},
      {"cancelled 2", "cancelled=2", true, false, true},
      {"cancelled as text", "cancelled='yes'", false, false, false},
      {"NULL count", "bytes=NULL", false, false, false},
      {"real count", "bytes=1.5", false, false, false},
  };
  for (const auto& c : cases) {
    // Every value any case changes is reset before the next case, so each case alters one thing.
    raw().exec("UPDATE scan_runs SET summary='" + good_summary + "', cancelled=0, bytes=1");
    // CREATE TABLE AS copies columns without their constraints, so the rebuilt table accepts NULL.
    // Later cases keep using this relaxed table.
    if (c.set == "bytes=NULL") {
      // NOT NULL forbids it; store the row through a relaxed table of the same shape.
      raw().exec(
          "CREATE TABLE t AS SELECT * FROM scan_runs; DROP TABLE scan_runs;"
          "ALTER TABLE t RENAME TO scan_runs;");
    }
    raw().exec("UPDATE scan_runs SET " + c.set);
    auto runs = list_scan_runs(store(), 50);
    ASSERT_EQ(runs.ok(), c.listed) << c.label;
    if (!c.listed) {
      EXPECT_EQ(store_error_text(runs.error()).rfind("database: ", 0), 0u) << c.label;
      continue;
    }
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ((*runs)[0].summary == Summary{}, c.empty_summary) << c.label;
    EXPECT_EQ((*runs)[0].cancelled, c.cancelled) << c.label;
    EXPECT_EQ((*runs)[0].finished_at, "2026-01-01T00:00:00Z") << c.label;
  }
}

// The stored findings come from many runs: the scope named for them is where every run looked.
TEST_F(HistoryTest, TheStoredScopeIsWhereEveryRunLooked) {
  // With no runs, the scope is empty.
  EXPECT_EQ(*stored_scan_scope(store()), ScanScope{});
  const struct {
    std::vector<std::string> roots, areas;
  } runs[] = {
      {{"/h/.claude", "/h/.codex"}, {"claude.projects", "codex.sessions"}},
      {{"/h/work"}, {"custom"}},
      {{"/h/.codex"}, {"codex.history", "codex.sessions"}},
  };
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    ScanReport r = make_report("2026-01-0" + std::to_string(i + 1) + "T00:00:00Z", {}, {});
    r.roots = runs[i].roots;
    r.areas = runs[i].areas;
    // The second run is cancelled, yet its roots and areas still count toward the scope.
    r.cancelled = i == 1;  // a cancelled run looked there too
    ASSERT_TRUE(save_scan_run(store(), r).ok());
  }
  // The newest run's roots first, then those only older runs named, newest first.
  const ScanScope all{{"/h/.codex", "/h/work", "/h/.claude"},
                      {"claude.projects", "codex.history", "codex.sessions", "custom"}};
  EXPECT_EQ(*stored_scan_scope(store()), all);

  // A list that cannot be read adds nothing.
  raw().exec(
      "UPDATE scan_runs SET roots='[1]', areas='nope' WHERE id=(SELECT min(id) FROM "
      "scan_runs)");
  const ScanScope without_first{{"/h/.codex", "/h/work"},
                                {"codex.history", "codex.sessions", "custom"}};
  EXPECT_EQ(*stored_scan_scope(store()), without_first);
}

// What the finished runs read: a cancelled run's areas are not counted, and a list that cannot be
// read adds nothing.
TEST_F(HistoryTest, TheAreasFinishedRunsRead) {
  using Areas = std::vector<std::string>;
  // Areas are gathered from non-cancelled runs only, sorted and deduplicated. The cancelled run's
  // claude areas are left out, and the run with no areas adds none.
  EXPECT_EQ(*finished_scan_areas(store()), Areas{});
  const struct {
    Areas areas;
    bool cancelled;
  } runs[] = {
      {{"codex.sessions", "codex.history"}, false},
      {{"claude.projects", "claude.history"}, true},
      {{}, false},  // a scan of homes that were not there walked nothing
      {{"custom", "codex.sessions"}, false},
  };
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    ScanReport r = make_report("2026-01-0" + std::to_string(i + 1) + "T00:00:00Z", {}, {});
    r.areas = runs[i].areas;
    r.cancelled = runs[i].cancelled;
    ASSERT_TRUE(save_scan_run(store(), r).ok());
  }
  EXPECT_EQ(*finished_scan_areas(store()), (Areas{"codex.history", "codex.sessions", "custom"}));

  // With the first run's list unreadable, codex.history disappears, while codex.sessions remains
  // from the fourth run.
  raw().exec("UPDATE scan_runs SET areas='nope' WHERE id=(SELECT min(id) FROM scan_runs)");
  EXPECT_EQ(*finished_scan_areas(store()), (Areas{"codex.sessions", "custom"}));
}

// The issues come from the run with the highest id, even a cancelled one. An absent or null line
// reads as no line, and extra keys are ignored. One kind outside the known spellings (case
// matters) empties the whole list, as does text that is not JSON. A blob fails the read.
TEST_F(HistoryTest, IssuesOfTheNewestRun) {
  ScanReport older = make_report("2026-01-01T00:00:00Z", {}, {});
  older.issues = {ScanIssue{"/old", std::nullopt, IssueKind::skipped, "old"}};
  ASSERT_TRUE(save_scan_run(store(), older).ok());
  ScanReport newest = make_report("2026-01-02T00:00:00Z", {}, {});
  newest.cancelled = true;
  newest.issues = {ScanIssue{"/a", 3, IssueKind::oversized, "big"}};
  ASSERT_TRUE(save_scan_run(store(), newest).ok());
  EXPECT_EQ(*latest_scan_issues(store()), newest.issues);  // also of a cancelled run

  const std::string update = "UPDATE scan_runs SET issues=";
  // The case's issues are written to the newest row only, the one latest_scan_issues reads.
  const std::string last = " WHERE id=(SELECT max(id) FROM scan_runs)";
  const struct {
    const char* label;
    std::string issues_sql;
    std::vector<ScanIssue> expected;
  } cases[] = {
      {"empty array", "'[]'", {}},
      {"no line and null line",
       R"('[{"path":"/a","kind":"skipped","message":"m"},)"
       R"({"path":"/b","line":null,"kind":"unreadable","message":"n","extra":1}]')",
       {ScanIssue{"/a", std::nullopt, IssueKind::skipped, "m"},
        ScanIssue{"/b", std::nullopt, IssueKind::unreadable, "n"}}},
      {"one unknown kind empties the list",
       R"('[{"path":"/a","kind":"skipped","message":"m"},)"
       R"({"path":"/b","kind":"Skipped","message":"n"}]')",
       {}},
      {"not JSON", "'[{'", {}},
  };
  for (const auto& c : cases) {
    raw().exec(update + c.issues_sql + last);
    auto issues = latest_scan_issues(store());
    ASSERT_TRUE(issues.ok()) << c.label;
    EXPECT_EQ(*issues, c.expected) << c.label;
  }
  raw().exec(update + "X'5B5D'" + last);
  EXPECT_FALSE(latest_scan_issues(store()).ok());
}

TEST_F(HistoryTest, FileIndexHoldsSizeMtimeAndLabelsOfEveryIndexedFile) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto b = dir_.write("b.jsonl", "b");
  // scanned takes a size and a modification time; the second file records zeros for both.
  ASSERT_TRUE(
      save_scan_run(store(), make_report("2026-01-01T00:00:00Z",
                                         {scanned(a, 100, 1'700'000'000), scanned(b, 0, 0)}, {}))
          .ok());
  auto index = load_file_index(store());
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(*index, (FileIndex{{a.string(), test::indexed(100, 1'700'000'000)},
                               {b.string(), test::indexed(0, 0)}}));
  // The agent and area as stored; an agent name this version does not know is left unknown.
  raw().exec("UPDATE files SET agent='codex', area='codex.sessions' WHERE path='" + a.string() +
             "'");
  // An unknown agent name and an empty area leave the entry equal to one built from size and time
  // alone.
  raw().exec("UPDATE files SET agent='later-agent', area='' WHERE path='" + b.string() + "'");
  EXPECT_EQ(*load_file_index(store()),
            (FileIndex{{a.string(), {100, 1'700'000'000, AgentKind::codex, "codex.sessions"}},
                       {b.string(), {0, 0}}}));
  // Text in the integer size column fails the whole index read.
  raw().exec("UPDATE files SET size='big' WHERE path='" + b.string() + "'");
  EXPECT_FALSE(load_file_index(store()).ok());
}

}  // namespace
}  // namespace qvn
