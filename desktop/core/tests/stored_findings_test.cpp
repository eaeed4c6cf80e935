// What the store holds across scans of every kind, through the real dispatcher on the demo agent
// homes and a few files of the test's own: a first (or later) scan that is narrowed, not deep or
// cancelled, then a file deleted, a secret edited out and a file touched, then quick, full and
// Deep Scans. A deleted file's findings go at the next scan that walks where it was; the findings
// of the deep-only rules stay, with their dates, until a Deep Scan reads their file again, or a
// scan reads it changed (it then runs those rules on it as well).

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "core/app/dispatcher.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The date the test gives every stored row after the first scans of a case, so that a row kept
// since then is told from one written again.
constexpr std::string_view kPast = "2020-01-01T00:00:00Z";

// One stored finding row.
struct Row {
  std::string path, fingerprint, first_seen, last_seen;
};
using Rows = std::map<std::string, Row>;  // by id

std::set<std::string> ids_of(const Rows& rows) {
  std::set<std::string> ids;
  for (const auto& [id, row] : rows) ids.insert(id);
  return ids;
}

class StoredFindingsTest : public test::AppTest {
 protected:
  StoredFindingsTest() {
    cancelling_.cancel = state_.cancel_requested;
    state_.port = &cancelling_;
  }

  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end; the finished event's payload.
  Json scan(const Json& options, bool cancel = false) {
    cancelling_.armed = cancel;
    const Json outcome = test::scan_and_wait(dispatcher_, cancelling_, options);
    cancelling_.armed = false;
    EXPECT_EQ(outcome["cancelled"], cancel);
    return outcome;
  }

  void sql(const std::string& statement) { test::run_sql(data() / "qvn.db", statement); }

  // Every stored finding row.
  Rows stored() {
    Rows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db, "SELECT id, path, fingerprint, first_seen, last_seen FROM findings",
                           -1, &stmt, nullptr),
        SQLITE_OK);
    auto text = [&](int column) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows[text(0)] = Row{text(1), text(2), text(3), text(4)};
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // The stored finding ids of the snapshot the front end gets.
  std::set<std::string> shown_ids() {
    std::set<std::string> ids;
    const Json snap = call_json("snapshot");
    for (const Json& f : snap["findings"]) ids.insert(f["id"]);
    return ids;
  }

  fs::path session(std::string_view name) const {
    return claude() / "projects" / "-work-kestrel" / name;
  }

  static std::string record(std::string_view text) {
    return test::user_record("/work/kestrel", text);
  }

  // The test's own transcripts, each with a credential, personal data and a random-looking
  // string that only the deep-only rule finds: `gone` is deleted, `edited` loses its last
  // record, `touched` is written again unchanged. The file to be deleted is the largest, so that
  // a scan on one thread reads it first.
  void write_sessions() {
    const std::string padding = record(std::string(20'000, 'x'));
    dir_.write(session("gone.jsonl"), record("token " + test::fake_token("ghp_", 36, 21)) +
                                          record("mail anna.devries@kestrel-voorbeeld.nl please") +
                                          record("blob " + test::fake_token("", 64, 22)) + padding);
    dir_.write(session("edited.jsonl"), edited_kept() + edited_removed());
    dir_.write(session("touched.jsonl"), record("token " + test::fake_token("ghp_", 36, 26)) +
                                             record("mail joost.smit@kestrel-voorbeeld.nl") +
                                             record("blob " + test::fake_token("", 64, 27)));
  }
  static std::string edited_kept() {
    return record("token " + test::fake_token("ghp_", 36, 23)) +
           record("blob " + test::fake_token("", 64, 24));
  }
  static std::string edited_removed() {
    return record("gitlab " + test::fake_token("glpat-", 20, 25) + " seed " +
                  test::fake_token("", 64, 28) + " to sanne.visser@kestrel-voorbeeld.nl");
  }

  // Writes `touched` again with the same bytes and a later modification time.
  void touch(int seconds) {
    const fs::path path = session("touched.jsonl");
    const std::string bytes = test::read_file(path);
    const auto when = fs::last_write_time(path) + std::chrono::seconds(seconds);
    dir_.write(path, bytes);
    fs::last_write_time(path, when);
  }

  void change_files() {
    fs::remove(session("gone.jsonl"));
    dir_.write(session("edited.jsonl"), edited_kept());
    touch(5);
  }

  // The stored rows after a full scan and a Deep Scan of the files as they are, each into an
  // empty store; the store is empty again afterwards.
  std::pair<Rows, Rows> reference_rows() {
    scan({{"mode", "full"}});
    Rows full = stored();
    EXPECT_EQ(call_json("purge_data"), Json());
    scan({{"mode", "deep"}});
    Rows deep = stored();
    EXPECT_EQ(call_json("purge_data"), Json());
    return {full, deep};
  }

  void run_cases(bool after_deep);

  test::CancellingPort cancelling_;
  Dispatcher dispatcher_{state_, 2};
};

// Each row of stored rows `rows` of ids in `dated` has the test's past first sighting, every
// other a later one.
void expect_first_sightings(const Rows& rows, const std::set<std::string>& dated) {
  for (const auto& [id, row] : rows) {
    EXPECT_EQ(row.first_seen == kPast, dated.contains(id)) << id << " " << row.path;
  }
}

// Each narrowing, as the first scan or after a Deep Scan, then the changes, then quick, full and
// Deep Scans.
void StoredFindingsTest::run_cases(bool after_deep) {
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  write_sessions();

  // What the files hold, before and after the changes.
  const std::pair<Rows, Rows> before = reference_rows();
  const Rows& full_before = before.first;
  const Rows& deep_before = before.second;
  change_files();
  const std::pair<Rows, Rows> after = reference_rows();
  const Rows& full_after = after.first;
  const Rows& deep_after = after.second;
  const std::string gone = session("gone.jsonl").string();
  std::set<std::string> deep_only;  // ids found by the deep-only rule, before the changes
  std::set<std::string> gone_ids;
  for (const auto& [id, row] : deep_before) {
    if (!full_before.contains(id)) deep_only.insert(id);
    if (row.path == gone) gone_ids.insert(id);
  }
  // The demo homes hold findings, and each of the test's files one of the deep-only rule too.
  ASSERT_GT(full_before.size(), 30u);
  for (const char* name : {"gone.jsonl", "edited.jsonl", "touched.jsonl"}) {
    const std::string path = session(name).string();
    EXPECT_TRUE(std::any_of(deep_only.begin(), deep_only.end(), [&](const std::string& id) {
      return deep_before.at(id).path == path;
    })) << name;
  }
  ASSERT_GT(deep_only.size(), 3u);
  for (const auto& [id, row] : full_after) ASSERT_TRUE(deep_after.contains(id)) << row.path;

  struct Case {
    const char* name;
    Json options;
    bool cancel = false;
  };
  const std::vector<Case> narrowings = {
      {"privacy scan", {{"mode", "privacy"}}},
      {"categories", {{"mode", "full"}, {"categories", {"authentication", "personal-data"}}}},
      {"project", {{"mode", "full"}, {"project", "KESTREL"}}},
      {"full scan (not deep)", {{"mode", "full"}}},
      {"cancelled scan", {{"mode", "full"}, {"threads", 1}}, true},
  };
  for (const Case& c : narrowings) {
    SCOPED_TRACE(std::string(c.name) + (after_deep ? " after a Deep Scan" : " first"));
    ASSERT_EQ(call_json("purge_data"), Json());
    fs::remove_all(session(""));
    write_sessions();

    if (after_deep) scan({{"mode", "deep"}});
    scan(c.options, c.cancel);
    sql("UPDATE findings SET first_seen = '" + std::string(kPast) + "', last_seen = '" +
        std::string(kPast) + "'");
    const Rows first = stored();
    const std::set<std::string> dated = ids_of(first);
    std::string gone_id;  // a deleted file's finding the first scans stored
    for (const std::string& id : gone_ids) {
      if (dated.contains(id)) gone_id = id;
    }
    ASSERT_FALSE(gone_id.empty());
    // A deep-only finding of the touched file is confirmed.
    std::string confirmed;
    if (after_deep) {
      for (const std::string& id : deep_only) {
        if (first.contains(id) && first.at(id).path == session("touched.jsonl").string()) {
          confirmed = id;
        }
      }
      EXPECT_FALSE(confirmed.empty());
      if (!confirmed.empty()) {
        EXPECT_EQ(call_json("set_status", {{"fingerprints", {first.at(confirmed).fingerprint}},
                                           {"status", "confirmed"},
                                           {"note", ""}}),
                  1);
      }
    }

    change_files();
    EXPECT_EQ(call_json("finding_detail", {{"id", gone_id}})["occurrences"][0]["id"], gone_id);

    // What a scan that does not run the deep-only rule everywhere should hold: what the files
    // hold now, and the deep-only findings stored before that the files still hold. Those of a
    // file the scan read changed it looked for again (the one edited out went); the others stay
    // with their dates.
    std::set<std::string> expected = ids_of(full_after);
    std::set<std::string> kept_deep;
    for (const std::string& id : deep_only) {
      if (after_deep && deep_after.contains(id)) kept_deep.insert(id);
    }
    if (after_deep) {
      // The edit took one of them out.
      EXPECT_TRUE(std::any_of(deep_only.begin(), deep_only.end(), [&](const std::string& id) {
        return deep_before.at(id).path == session("edited.jsonl").string() &&
               !deep_after.contains(id);
      }));
    }
    expected.insert(kept_deep.begin(), kept_deep.end());
    // `changed`: the files the scan read changed, whose deep-only findings it looked for again
    // (every row had the test's past date as its last sighting before the scan).
    auto check_not_deep = [&](const char* step, const std::set<std::string>& changed) {
      SCOPED_TRACE(step);
      const Rows rows = stored();
      EXPECT_EQ(ids_of(rows), expected);
      EXPECT_EQ(shown_ids(), expected);
      expect_first_sightings(rows, dated);
      for (const std::string& id : kept_deep) {
        if (!rows.contains(id)) continue;
        const bool seen_now = rows.at(id).last_seen != kPast;
        EXPECT_EQ(seen_now, changed.contains(rows.at(id).path)) << id << " " << rows.at(id).path;
      }
      const std::optional<Reply> detail =
          test::dispatch_and_wait(dispatcher_, "finding_detail", Json{{"id", gone_id}}.dump());
      ASSERT_TRUE(detail);
      EXPECT_FALSE(detail->ok);
      EXPECT_EQ(detail->body, "finding not found");
    };

    const std::string edited = session("edited.jsonl").string();
    const std::string touched = session("touched.jsonl").string();
    scan({{"mode", "quick"}});
    check_not_deep("quick scan after the changes", {edited, touched});
    const std::string date_past = "UPDATE findings SET last_seen = '" + std::string(kPast) + "'";
    sql(date_past);
    scan({{"mode", "full"}});
    check_not_deep("full scan", {});
    // The full scan moved the file index on: a quick scan reads only the file touched since.
    touch(10);
    sql(date_past);
    EXPECT_EQ(scan({{"mode", "quick"}})["filesScanned"], 1);
    check_not_deep("quick scan after a touch", {touched});

    // A Deep Scan replaces everything with what the files hold, keeping first sightings.
    scan({{"mode", "deep"}});
    const Rows rows = stored();
    EXPECT_EQ(ids_of(rows), ids_of(deep_after));
    expect_first_sightings(rows, dated);
    if (!confirmed.empty()) {
      const Json snap = call_json("snapshot");
      std::string status;
      for (const Json& s : snap["statuses"]) {
        if (s["fingerprint"] == first.at(confirmed).fingerprint) status = s["status"];
      }
      EXPECT_EQ(status, "confirmed");
      EXPECT_TRUE(rows.contains(confirmed));
    }
  }
}

TEST_F(StoredFindingsTest, EachNarrowingAsTheFirstScan) { run_cases(false); }

TEST_F(StoredFindingsTest, EachNarrowingAfterADeepScan) { run_cases(true); }

// A file read only by narrowed scans has findings but no index row. It is swept once gone by a
// scan that walks where it was, and by no other: a scan of Codex alone, or of the Claude Code
// home limited to other areas, leaves a Claude Code transcript's findings, a scan of the agent
// homes those of a custom folder.
TEST_F(StoredFindingsTest, FilesWithoutAnIndexRowAreSweptOnlyInsideWhatTheScanWalked) {
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  write_sessions();
  const fs::path extra =
      dir_.write("extra/notes.txt", "write to pieter.bakker@kestrel-voorbeeld.nl");
  dir_.write("extra/more.txt", "nothing here");
  scan({{"mode", "privacy"}});
  scan({{"mode", "privacy"}, {"customPaths", {(dir_ / "extra").string()}}});
  auto paths = [&] {
    std::set<std::string> out;
    for (const auto& [id, row] : stored()) out.insert(row.path);
    return out;
  };
  const std::string gone = session("gone.jsonl").string();
  ASSERT_TRUE(paths().contains(gone));
  ASSERT_TRUE(paths().contains(extra.string()));
  const std::size_t before = stored().size();

  fs::remove(session("gone.jsonl"));
  fs::remove(extra);
  scan({{"mode", "privacy"}, {"agents", {"codex"}}});
  EXPECT_TRUE(paths().contains(gone));
  EXPECT_EQ(stored().size(), before);
  // A scan of the Claude Code home limited to areas other than the transcripts' keeps them too;
  // one that chooses the transcripts' area sweeps them.
  scan({{"mode", "privacy"}, {"agents", {"claude"}}, {"areas", {"claude.history"}}});
  EXPECT_TRUE(paths().contains(gone));
  EXPECT_EQ(stored().size(), before);
  scan({{"mode", "privacy"},
        {"agents", {"claude"}},
        {"areas", {"claude.history", "claude.projects"}}});
  EXPECT_FALSE(paths().contains(gone));
  EXPECT_TRUE(paths().contains(extra.string()));

  scan({{"mode", "privacy"}});
  EXPECT_FALSE(paths().contains(gone));
  EXPECT_TRUE(paths().contains(extra.string()));

  scan({{"mode", "privacy"}, {"customPaths", {(dir_ / "extra").string()}}});
  EXPECT_FALSE(paths().contains(extra.string()));
}

}  // namespace
}  // namespace qvn::app
