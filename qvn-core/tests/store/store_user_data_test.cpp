// Statuses, exceptions, settings and purging.

#include <fstream>
#include <iterator>
#include <random>

#include "store/store_fixture.hpp"

namespace qvn {
namespace {

using test::StoreTest;

// Concatenates `piece` `times` times, so zero gives an empty string. The multi-byte cases below
// use it so that character and byte counts differ.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

using StatusTest = StoreTest;

TEST_F(StatusTest, UpsertReplacesStatusNoteAndTime) {
  ASSERT_TRUE(upsert_status(store(), "00000000000000aa", TriageStatus::investigating, "look").ok());
  // Backdates the row so that the next assertion can show the second upsert writes a fresh time
  // instead of keeping the first one.
  raw().exec("UPDATE statuses SET updated_at='2000-01-01T00:00:00Z'");
  ASSERT_TRUE(upsert_status(store(), "00000000000000aa", TriageStatus::rotated, "").ok());

  auto statuses = list_statuses(store());
  ASSERT_TRUE(statuses.ok());
  ASSERT_EQ(statuses->size(), 1u);
  const FindingStatus& s = statuses->front();
  EXPECT_EQ(s.fingerprint, "00000000000000aa");
  EXPECT_EQ(s.status, TriageStatus::rotated);
  EXPECT_EQ(s.note, "");  // an empty note replaces the earlier one
  EXPECT_NE(s.updated_at, "2000-01-01T00:00:00Z");
  // 20 characters is the length of the backdated literal's form, YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_EQ(s.updated_at.size(), 20u);
  EXPECT_EQ(raw().value("SELECT status FROM statuses"), "rotated");
}

TEST_F(StatusTest, ManyStatusesAreWrittenWholeOrNotAtAll) {
  // Fingerprint 1 is also in the batch below. After the refused batch it must still read
  // investigating/kept, which shows the batch's update of an existing row was undone as well.
  ASSERT_TRUE(upsert_status(store(), test::test_fp(1), TriageStatus::investigating, "kept").ok());
  std::vector<std::string> fingerprints;
  for (int i = 1; i <= 1000; ++i) fingerprints.push_back(test::test_fp(i));

  // A write that fails half-way, as a lock or a full disk would: nothing of the batch stays.
  raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON statuses WHEN NEW.fingerprint = '" +
             test::test_fp(500) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger aborts only on fingerprint 500, so the failure comes in the middle of the batch
  // rather than at its start.
  auto refused = upsert_statuses(store(), fingerprints, TriageStatus::rotated, "batch");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(raw().rows("SELECT fingerprint, status, note FROM statuses"),
            std::vector<std::string>{test::test_fp(1) + "|investigating|kept"});

  raw().exec("DROP TRIGGER refuse");
  // The same 1000 fingerprints now go through, and fingerprint 1 is overwritten. The count of 1000
  // therefore includes it.
  ASSERT_TRUE(upsert_statuses(store(), fingerprints, TriageStatus::rotated, "batch").ok());
  EXPECT_EQ(raw().value("SELECT count(*) FROM statuses WHERE status='rotated' AND note='batch'"),
            "1000");
}

// The cap counts characters, not bytes. 2000 four-byte characters (8000 bytes) are kept whole, and
// 2001 drop to 2000. In the last case, 1999 ASCII plus two two-byte characters make 2001, so one
// whole two-byte character stays and none is split.
TEST_F(StatusTest, NoteIsCutToTwoThousandCharacters) {
  const std::string four_byte = "\xF0\x9F\x94\x91";  // U+1F511
  const struct {
    const char* label;
    std::string note;
    std::string stored;
  } cases[] = {
      {"2500 ASCII", std::string(2500, 'n'), std::string(2000, 'n')},
      {"2000 four-byte", repeat(four_byte, 2000), repeat(four_byte, 2000)},
      {"2001 four-byte", repeat(four_byte, 2001), repeat(four_byte, 2000)},
      {"1999 ASCII then a two-byte pair", std::string(1999, 'n') + "\xC3\xA9\xC3\xA9",
       std::string(1999, 'n') + "\xC3\xA9"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // `++n` gives each case its own fingerprint (1 to 4), so each note is read back from its own
    // row.
    const std::string fp = test::test_fp(++n);
    ASSERT_TRUE(upsert_status(store(), fp, TriageStatus::confirmed, c.note).ok()) << c.label;
    EXPECT_EQ(raw().value("SELECT note FROM statuses WHERE fingerprint='" + fp + "'"), c.stored)
        << c.label;
  }
}

// Mismatched case and a hyphen instead of an underscore still map to a status. The rows 'fixed'
// and ' new' (with a leading space) are dropped from both the list and the map instead of failing
// the call.
TEST_F(StatusTest, StoredStatusTextIsReadLenientlyOrLeftOut) {
  raw().exec(
      "INSERT INTO statuses VALUES"
      "('000000000000000a','False-Positive','',''),"
      "('000000000000000b','ROTATION_REQUIRED','n','t'),"
      "('000000000000000c','fixed','',''),"
      "('000000000000000d',' new','','')");
  auto statuses = list_statuses(store());
  ASSERT_TRUE(statuses.ok());
  ASSERT_EQ(statuses->size(), 2u);
  auto map = status_map(store());
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(*map, (StatusMap{{"000000000000000a", TriageStatus::false_positive},
                             {"000000000000000b", TriageStatus::rotation_required}}));
}

// Unlike unknown status text, a column that cannot be read as text fails the whole list and the
// map, not just that row.
TEST_F(StatusTest, ColumnOfWrongTypeFailsTheWholeList) {
  ASSERT_TRUE(upsert_status(store(), "000000000000000a", TriageStatus::new_, "").ok());
  const char* tamper[] = {
      "INSERT INTO statuses VALUES(X'30','new','','t')",
      "INSERT INTO statuses VALUES('000000000000000b','new',X'6869','t')",
      "INSERT INTO statuses VALUES('000000000000000b','new',CAST(X'C328' AS TEXT),'t')",
  };
  for (const char* sql : tamper) {
    // Removes the previous iteration's row under this fingerprint before the next tampered insert.
    raw().exec("DELETE FROM statuses WHERE fingerprint='000000000000000b'");
    raw().exec(sql);
    auto statuses = list_statuses(store());
    ASSERT_FALSE(statuses.ok()) << sql;
    // `rfind(prefix, 0) == 0` is a starts-with test: the error text must begin with "database: ".
    EXPECT_EQ(store_error_text(statuses.error()).rfind("database: ", 0), 0u) << sql;
    EXPECT_FALSE(status_map(store()).ok()) << sql;
  }
}

using ExceptionTest = StoreTest;

// Rows come back in id order. An absent expiry is stored as SQL NULL, not as an empty string.
// Deleting returns true only while the row exists. Ids keep growing even after the highest id is
// deleted and even once the table is empty.
TEST_F(ExceptionTest, InsertListDeleteAndIdsAreNeverReused) {
  auto a = insert_exception(store(), "rule", "aws-access-key-id", "test data", std::nullopt);
  auto b = insert_exception(store(), "path", "/tmp/", "", std::string("2026-12-31T00:00:00Z"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_LT(*a, *b);

  auto list = list_exceptions(store());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, *a);
  EXPECT_EQ((*list)[0].kind, "rule");
  EXPECT_EQ((*list)[0].value, "aws-access-key-id");
  EXPECT_EQ((*list)[0].reason, "test data");
  EXPECT_EQ((*list)[0].expires_at, std::nullopt);
  EXPECT_EQ((*list)[0].created_at.size(), 20u);
  EXPECT_EQ((*list)[1].expires_at, std::optional<std::string>("2026-12-31T00:00:00Z"));
  EXPECT_EQ(raw().value("SELECT expires_at IS NULL FROM exceptions WHERE id=" + std::to_string(*a)),
            "1");

  EXPECT_EQ(*delete_exception(store(), *b), true);
  EXPECT_EQ(*delete_exception(store(), *b), false);
  auto c = insert_exception(store(), "fingerprint", "00000000000000aa", "", std::nullopt);
  ASSERT_TRUE(c.ok());
  EXPECT_GT(*c, *b);
  EXPECT_EQ(*delete_exception(store(), *a), true);
  EXPECT_EQ(*delete_exception(store(), *c), true);
  // At this point a, b and c are all deleted and the table is empty, yet the new id still exceeds
  // c.
  EXPECT_GT(*insert_exception(store(), "rule", "x", "", std::nullopt), *c);
}

// 600 two-byte characters (1200 bytes) must come back as 500 characters (1000 bytes), so this cap
// also counts characters.
TEST_F(ExceptionTest, ReasonIsCutToFiveHundredCharacters) {
  const std::string reason = repeat("\xC3\xA9", 600);
  ASSERT_TRUE(insert_exception(store(), "rule", "r", reason, std::nullopt).ok());
  EXPECT_EQ(list_exceptions(store())->front().reason, repeat("\xC3\xA9", 500));
}

TEST_F(ExceptionTest, ColumnOfWrongTypeFailsTheWholeList) {
  ASSERT_TRUE(insert_exception(store(), "rule", "r", "", std::nullopt).ok());
  // TEXT columns convert numbers to text; a blob or bytes that are not UTF-8 stay as they are.
  const char* tamper[] = {
      "INSERT INTO exceptions(kind,value,reason,expires_at,created_at) "
      "VALUES(X'72756C65','r','',NULL,'t')",
      "INSERT INTO exceptions(kind,value,reason,expires_at,created_at) "
      "VALUES('rule','r','',X'00','t')",
      "INSERT INTO exceptions(kind,value,reason,expires_at,created_at) "
      "VALUES('rule','r','',NULL,CAST(X'C328' AS TEXT))",
  };
  for (const char* sql : tamper) {
    // Keeps only the valid row inserted first, which gets id 1 in a fresh store. Each tampered
    // insert is therefore the only bad row when the list is read.
    raw().exec("DELETE FROM exceptions WHERE id > 1");
    raw().exec(sql);
    auto list = list_exceptions(store());
    ASSERT_FALSE(list.ok()) << sql;
    EXPECT_EQ(store_error_text(list.error()).rfind("database: ", 0), 0u) << sql;
  }
}

using SettingTest = StoreTest;

TEST_F(SettingTest, ReadWriteAndReplace) {
  // An absent key reads as an ok result holding nullopt, not as an error.
  EXPECT_EQ(*read_setting(store(), "closeToTray"), std::nullopt);
  ASSERT_TRUE(write_setting(store(), "closeToTray", "true").ok());
  EXPECT_EQ(*read_setting(store(), "closeToTray"), std::optional<std::string>("true"));
  ASSERT_TRUE(write_setting(store(), "closeToTray", "false").ok());
  EXPECT_EQ(*read_setting(store(), "closeToTray"), std::optional<std::string>("false"));
  // Keys and values are parameters, never SQL text.
  const std::string odd = "k'); DROP TABLE settings; --";
  ASSERT_TRUE(write_setting(store(), odd, "").ok());
  EXPECT_EQ(*read_setting(store(), odd), std::optional<std::string>(""));
  // Two rows show that the settings table survived the odd key and that the replaced value did not
  // add a row.
  EXPECT_EQ(raw().value("SELECT count(*) FROM settings"), "2");
}

TEST_F(SettingTest, PurgeEmptiesEverythingButSettings) {
  ASSERT_TRUE(write_setting(store(), "scanThreads", "4").ok());
  ASSERT_TRUE(upsert_status(store(), "00000000000000aa", TriageStatus::confirmed, "n").ok());
  ASSERT_TRUE(insert_exception(store(), "rule", "r", "", std::nullopt).ok());
  // A saved scan run with one file and one finding fills the findings, files and scan_runs tables,
  // so the purge has rows to remove there.
  const auto file = dir_.write("f.jsonl", "x");
  ASSERT_TRUE(
      save_scan_run(store(), test::make_report("2026-01-02T00:00:00Z", {test::scanned(file)},
                                               {test::make_finding(test::test_id(1), file.string(),
                                                                   test::test_fp(1))}))
          .ok());
  ASSERT_TRUE(purge_store(store()).ok());
  for (const char* table : {"findings", "files", "scan_runs", "statuses", "exceptions"}) {
    EXPECT_EQ(raw().value(std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
  EXPECT_EQ(*read_setting(store(), "scanThreads"), std::optional<std::string>("4"));
}

// Text that was replaced or deleted leaves no copy in the database file nor a journal beside
// it: deleted content is overwritten and the journal is removed at each commit.
TEST_F(SettingTest, ReplacedAndDeletedTextLeavesNoTraceInTheFile) {
  // A fresh random seed each run means a match in the file below can only come from the writes in
  // this test.
  std::mt19937 rng(std::random_device{}());
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string planted = "ghp_";
  // `sizeof alphabet - 1` leaves out the terminating NUL, so only the 62 letters and digits are
  // drawn.
  for (int i = 0; i < 36; ++i) planted += alphabet[rng() % (sizeof alphabet - 1)];

  ASSERT_TRUE(upsert_status(store(), "00000000000000aa", TriageStatus::new_,
                            "pasted by mistake: " + planted)
                  .ok());
  // Covers three ways text leaves the store: a note replaced by an empty one, an exception
  // inserted then deleted, and a setting overwritten.
  ASSERT_TRUE(upsert_status(store(), "00000000000000aa", TriageStatus::new_, "").ok());
  auto id = insert_exception(store(), "path", "/x", "reason " + planted, std::nullopt);
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(delete_exception(store(), *id).ok());
  ASSERT_TRUE(write_setting(store(), "scanSelection", planted).ok());
  ASSERT_TRUE(write_setting(store(), "scanSelection", "{}").ok());
  // Closes the store before its files are read from disk.
  store_.reset();

  // Checks every file in the database's directory, not just the database file, so any side file
  // left by the store is searched too.
  for (const auto& entry : std::filesystem::directory_iterator(db_file_.parent_path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.find(planted), std::string::npos)
        << "planted value found in " << entry.path().filename();
  }
  EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-journal"));
}

}  // namespace
}  // namespace qvn
