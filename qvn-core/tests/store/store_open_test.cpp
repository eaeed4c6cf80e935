#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "store/store_fixture.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

using test::RawDb;
using test::TempDir;

// Reads the whole file as bytes, so a refused open can be shown to leave the file exactly as it
// was, byte for byte.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// PRAGMA table_info rows: cid|name|type|notnull|dflt_value|pk.
const std::vector<std::pair<std::string, std::vector<std::string>>> kExpectedTables = {
    {"scan_runs",
     {"0|id|INTEGER|0|NULL|1", "1|started_at|TEXT|1|NULL|0", "2|finished_at|TEXT|1|NULL|0",
      "3|mode|TEXT|1|NULL|0", "4|files_scanned|INTEGER|1|NULL|0",
      "5|files_unchanged|INTEGER|1|NULL|0", "6|bytes|INTEGER|1|NULL|0",
      "7|findings|INTEGER|1|NULL|0", "8|duration_ms|INTEGER|1|NULL|0",
      "9|cancelled|INTEGER|1|NULL|0", "10|rules_version|TEXT|1|NULL|0", "11|summary|TEXT|1|NULL|0",
      "12|issues|TEXT|1|NULL|0", "13|roots|TEXT|1|'[]'|0", "14|areas|TEXT|1|'[]'|0"}},
    {"files",
     {"0|raw_path|BLOB|0|NULL|1", "1|path|TEXT|1|NULL|0", "2|agent|TEXT|1|NULL|0",
      "3|area|TEXT|1|NULL|0", "4|size|INTEGER|1|NULL|0", "5|mtime|INTEGER|1|NULL|0",
      "6|scan_id|INTEGER|1|NULL|0"}},
    {"findings",
     {"0|id|TEXT|0|NULL|1", "1|path|TEXT|1|NULL|0", "2|raw_path|BLOB|1|NULL|0",
      "3|fingerprint|TEXT|1|NULL|0", "4|rule_id|TEXT|1|NULL|0", "5|severity|TEXT|1|NULL|0",
      "6|first_seen|TEXT|1|NULL|0", "7|last_seen|TEXT|1|NULL|0", "8|data|TEXT|1|NULL|0"}},
    {"statuses",
     {"0|fingerprint|TEXT|0|NULL|1", "1|status|TEXT|1|NULL|0", "2|note|TEXT|1|''|0",
      "3|updated_at|TEXT|1|NULL|0"}},
    {"exceptions",
     {"0|id|INTEGER|0|NULL|1", "1|kind|TEXT|1|NULL|0", "2|value|TEXT|1|NULL|0",
      "3|reason|TEXT|1|''|0", "4|expires_at|TEXT|0|NULL|0", "5|created_at|TEXT|1|NULL|0"}},
    {"settings", {"0|key|TEXT|0|NULL|1", "1|value|TEXT|1|NULL|0"}},
};

// The folders a/b do not exist yet, so the open must create them as well as the file.
TEST(OpenStore, NewFileInMissingFolderGetsTheWholeSchema) {
  TempDir dir;
  const auto file = dir / "a" / "b" / "qvn.db";
  auto store = open_store(file);
  ASSERT_TRUE(store.ok()) << store_error_text(store.error());

  // Only the owner may enter the new folders or read the file.
  for (const auto& p : {dir / "a", dir / "a" / "b", file}) {
    // Masking with 0777 keeps only the permission bits; a folder left at 0755 by a 022 umask would
    // fail here.
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, p == file ? 0600u : 0700u) << p;
  }

  // A second, independent connection checks the schema as it is stored on disk, not as the store's
  // own connection sees it.
  RawDb raw(file);
  EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
  for (const auto& [table, columns] : kExpectedTables) {
    EXPECT_EQ(raw.rows("PRAGMA table_info(" + table + ")"), columns) << table;
    // No table carries a foreign key, so rows can be deleted in any order.
    EXPECT_EQ(raw.rows("PRAGMA foreign_key_list(" + table + ")").size(), 0u) << table;
  }
  // Tables in creation order (sqlite_sequence comes with the first AUTOINCREMENT table).
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"scan_runs", "sqlite_sequence", "files", "findings",
                                      "statuses", "exceptions", "settings"}));
  // Indexes that SQLite makes for a PRIMARY KEY have NULL sql, so only the two explicitly created
  // indexes are listed.
  EXPECT_EQ(raw.rows("SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND sql "
                     "IS NOT NULL ORDER BY rowid"),
            (std::vector<std::string>{"findings_raw_path|findings", "findings_fp|findings"}));
  // index_info gives seqno|cid|name; cid 2 is the raw_path column, the third row of findings'
  // table_info above.
  EXPECT_EQ(raw.rows("PRAGMA index_info(findings_raw_path)"),
            (std::vector<std::string>{"0|2|raw_path"}));
  EXPECT_EQ(raw.rows("PRAGMA index_info(findings_fp)"),
            (std::vector<std::string>{"0|3|fingerprint"}));
  // The schema has no triggers or views that could act behind a write.
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type IN ('trigger','view')").size(), 0u);
}

TEST(OpenStore, ReopeningKeepsRowsAndCreatesNothing) {
  TempDir dir;
  const auto file = dir / "qvn.db";
  {
    auto store = open_store(file);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(write_setting(*store, "closeToTray", "true").ok());
  }
  // The concatenated SQL of every schema object stands for the whole schema; the same text after a
  // second open shows it created or altered nothing.
  const std::string schema_before =
      RawDb(file).value("SELECT group_concat(sql) FROM sqlite_master");
  auto again = open_store(file);
  ASSERT_TRUE(again.ok()) << store_error_text(again.error());
  EXPECT_EQ(RawDb(file).value("SELECT group_concat(sql) FROM sqlite_master"), schema_before);
  EXPECT_EQ(*read_setting(*again, "closeToTray"), std::optional<std::string>("true"));
}

// The file is first written by plain SQLite with only a user_version and no tables, then handed to
// open_store.
TEST(OpenStore, UserVersionDecidesBetweenCreateAcceptAndRefuse) {
  const struct {
    const char* user_version;
    bool opens;
    const char* error;
  } cases[] = {
      {"3", false, "database schema version 3 is newer than this build supports"},
      {"2147483647", false, "database schema version 2147483647 is newer than this build supports"},
      {"-1", true, nullptr},  // no tables yet: treated as a new file
      {"0", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_version);
    TempDir dir;
    const auto file = dir / "qvn.db";
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, (std::string("PRAGMA user_version=") + c.user_version).c_str(),
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    // Bytes taken before the open, to show that a refused open writes nothing.
    const std::string before = read_bytes(file);
    auto store = open_store(file);
    ASSERT_EQ(store.ok(), c.opens);
    if (c.opens) {
      EXPECT_EQ(RawDb(file).value("PRAGMA user_version"), "2");
      // The settings table with its two columns shows that the file accepted was given the full
      // schema.
      EXPECT_EQ(RawDb(file).rows("PRAGMA table_info(settings)").size(), 2u);
    } else {
      EXPECT_EQ(store.error().kind, StoreError::Kind::schema_too_new);
      EXPECT_EQ(store_error_text(store.error()), c.error);
      EXPECT_EQ(read_bytes(file), before);
    }
  }
}

// Every failure, whatever its cause, has kind database and a text starting with "database: ".
TEST(OpenStore, FailuresAreDatabaseErrors) {
  TempDir dir;
  const struct {
    const char* label;
    std::filesystem::path file;
    const char* message;  // expected text after "database: ", or a part of it
  } cases[] = {
      {"text file", dir.write("notes.db", std::string(4096, 'x')), "file is not a database"},
      {"folder as file", dir.mkdir("folder.db"), "unable to open database file"},
      {"parent is a file", dir.write("plain.txt", "x") / "qvn.db",
       "cannot create the database file: Not a directory (os error 20)"},
      // SQLite would follow the link and create its target with the umask's mode.
      {"dangling link", dir.symlink("target.db", "link.db"), "unable to open database file"},
      {"invalid UTF-8", dir / "bad\xff.db", "not valid UTF-8"},
      {"NUL in path", dir / std::string("nul\0.db", 7), "NUL"},
  };
  // The message is searched for, not compared, since the OS or SQLite may add words around it.
  for (const auto& c : cases) {
    auto store = open_store(c.file);
    ASSERT_FALSE(store.ok()) << c.label;
    EXPECT_EQ(store.error().kind, StoreError::Kind::database) << c.label;
    const std::string text = store_error_text(store.error());
    EXPECT_EQ(text.rfind("database: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.label << ": " << text;
  }
  // Neither the path with a bad byte nor the target of the dangling link may be created as a side
  // effect of the failed open.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad\xff.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "target.db"));
}

// The tables of files and findings as version 1 made them, which knew only a name's text.
constexpr const char* kVersion1FileTables = R"sql(
CREATE TABLE scan_runs(id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT NOT NULL,
  finished_at TEXT NOT NULL, mode TEXT NOT NULL, files_scanned INTEGER NOT NULL,
  files_unchanged INTEGER NOT NULL, bytes INTEGER NOT NULL, findings INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL, cancelled INTEGER NOT NULL, rules_version TEXT NOT NULL,
  summary TEXT NOT NULL, issues TEXT NOT NULL, roots TEXT NOT NULL DEFAULT '[]',
  areas TEXT NOT NULL DEFAULT '[]');
CREATE TABLE files(path TEXT PRIMARY KEY, agent TEXT NOT NULL, area TEXT NOT NULL,
  size INTEGER NOT NULL, mtime INTEGER NOT NULL, scan_id INTEGER NOT NULL);
CREATE TABLE findings(id TEXT PRIMARY KEY, path TEXT NOT NULL, fingerprint TEXT NOT NULL,
  rule_id TEXT NOT NULL, severity TEXT NOT NULL, first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL, data TEXT NOT NULL);
CREATE INDEX findings_path ON findings(path);
CREATE INDEX findings_fp ON findings(fingerprint);
CREATE TABLE statuses(fingerprint TEXT PRIMARY KEY, status TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL);
CREATE TABLE exceptions(id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,
  value TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', expires_at TEXT, created_at TEXT NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
PRAGMA user_version=1;
)sql";

// The tables of files and findings and their indexes, by name, with their SQL texts.
std::vector<std::string> file_tables_of(const std::filesystem::path& file) {
  // Ordered by name, so two files whose objects were created in different orders still compare
  // equal.
  return RawDb(file).rows(
      "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE tbl_name IN ('files', "
      "'findings') AND sql IS NOT NULL ORDER BY name");
}

// A version 1 file with rows in every table is written by hand, then opened.
TEST(OpenStore, VersionOneFileIsBroughtForwardInPlaceWithItsRows) {
  TempDir dir;
  const auto kept = dir.write("kept.jsonl", "k");
  const std::string gone = (dir / "gone.jsonl").string();
  const auto file = dir / "qvn.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // RawDb opens with READWRITE but without CREATE, so the file has to be created here first.
    sqlite3_close(db);
    RawDb raw(file);
    raw.exec(kVersion1FileTables);
    // kept exists on disk, while gone is never written, so a later scan can sweep it.
    for (const auto& [n, path] : {std::pair{1, kept.string()}, std::pair{2, gone}}) {
      const Finding f = test::make_finding(test::test_id(n), path, test::test_fp(n));
      // kept gets mtime 1700000001 and gone 1700000002; "gone.jsonl" sorts before "kept.jsonl", so
      // the ORDER BY path check below lists 1700000002 first.
      raw.exec("INSERT INTO files VALUES('" + path + "','claude_code','claude.projects',10," +
               std::to_string(1'700'000'000 + n) + ",1)");
      raw.exec("INSERT INTO findings VALUES('" + f.id + "','" + path + "','" + f.fingerprint +
               "','" + f.rule_id + "','high','2026-01-01T00:00:00Z','2026-01-01T00:00:00Z','" +
               serialize_finding(f) + "')");
    }
    // A status on fingerprint 1 and a setting, to show that the tables the move does not touch
    // keep their rows.
    raw.exec("INSERT INTO statuses VALUES('" + test::test_fp(1) + "','confirmed','','t')");
    raw.exec("INSERT INTO settings VALUES('scanThreads','4')");
  }
  {
    auto store = open_store(file);
    ASSERT_TRUE(store.ok()) << store_error_text(store.error());
    RawDb raw(file);
    EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
    // Each name's text became its raw name, as bytes.
    EXPECT_EQ(raw.rows("SELECT typeof(raw_path), CAST(raw_path AS TEXT) = path, size, mtime "
                       "FROM files ORDER BY path"),
              (std::vector<std::string>{"blob|1|10|1700000002", "blob|1|10|1700000001"}));
    EXPECT_EQ(raw.rows("SELECT id, CAST(raw_path AS TEXT) = path, first_seen FROM findings "
                       "ORDER BY id"),
              (std::vector<std::string>{test::test_id(1) + "|1|2026-01-01T00:00:00Z",
                                        test::test_id(2) + "|1|2026-01-01T00:00:00Z"}));
    // The file index read through the store must see both migrated rows under their text paths.
    EXPECT_EQ(*load_file_index(*store),
              (FileIndex{{kept.string(), test::indexed(10, 1'700'000'001)},
                         {gone, test::indexed(10, 1'700'000'002)}}));
    EXPECT_EQ(load_state(*store)->findings.size(), 2u);
    EXPECT_EQ(status_map(*store)->size(), 1u);
    EXPECT_EQ(*read_setting(*store, "scanThreads"), std::optional<std::string>("4"));

    // The store goes on as on a new file: the next save sweeps the vanished one.
    ScanReport quick = test::make_report("2026-01-02T00:00:00Z", {}, {});
    quick.mode = ScanMode::quick;
    // A quick scan that read nothing still drops gone.jsonl, because no regular file lies under
    // that name any more.
    ASSERT_TRUE(save_scan_run(*store, quick).ok());
    EXPECT_EQ(raw.rows("SELECT path FROM findings"), (std::vector<std::string>{kept.string()}));
  }
  // Its tables of files and findings are exactly those of a new file.
  ASSERT_TRUE(open_store(dir / "new.db").ok());
  // The count of four is the files and findings tables plus findings_raw_path and findings_fp; the
  // primary-key index on files.raw_path has no SQL and is not counted.
  EXPECT_EQ(file_tables_of(file), file_tables_of(dir / "new.db"));
  EXPECT_EQ(file_tables_of(file).size(), 4u);
}

// The files table exists but findings does not, so bringing the file forward breaks part of the
// way through.
TEST(OpenStore, VersionOneFileThatCannotBeBroughtForwardStaysAsItWas) {
  TempDir dir;
  const auto file = dir / "qvn.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // No findings table: the move fails half-way.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE files(path TEXT PRIMARY KEY, agent TEXT NOT NULL, area "
                           "TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL, "
                           "scan_id INTEGER NOT NULL); PRAGMA user_version=1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string before = read_bytes(file);
  auto store = open_store(file);
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().kind, StoreError::Kind::database);
  // Identical bytes show that no part of the half-done move reached the file.
  EXPECT_EQ(read_bytes(file), before);
}

// A table that the schema would create already exists in a file with user_version 0.
TEST(OpenStore, ExistingTableOfTheSchemaFailsAndLeavesNothingBehind) {
  TempDir dir;
  const auto file = dir / "qvn.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE settings(k)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto store = open_store(file);
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store_error_text(store.error()), "database: table settings already exists");
  RawDb raw(file);
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master"), (std::vector<std::string>{"settings"}));
  // user_version stays 0, so a later open takes the file for new again rather than as version 2.
  EXPECT_EQ(raw.value("PRAGMA user_version"), "0");
}

// The name contains "file:" and a query, the shape SQLite would read as a URI if URI parsing were
// on.
TEST(OpenStore, PathIsAPlainFileNameNotAUri) {
  TempDir dir;
  // With URI parsing this would open "x.db" read-only; here it is one odd file name.
  const auto file = dir / "file:x.db?mode=ro";
  auto store = open_store(file);
  ASSERT_TRUE(store.ok()) << store_error_text(store.error());
  // A write succeeding shows the file was not opened read-only by the "mode=ro" part.
  EXPECT_TRUE(write_setting(*store, "k", "v").ok());
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.db"));
}

TEST(OpenStore, ConnectionSettings) {
  TempDir dir;
  auto store = open_store(dir / "qvn.db");
  ASSERT_TRUE(store.ok());
  auto& db = StoreAccess::db(*store);
  const struct {
    const char* pragma;
    const char* value;
  } cases[] = {
      {"PRAGMA busy_timeout", "5000"},
      {"PRAGMA secure_delete", "1"},
      {"PRAGMA foreign_keys", "1"},
      {"PRAGMA journal_mode", "delete"},
  };
  for (const auto& c : cases) {
    auto stmt = db.prepare(c.pragma);
    ASSERT_TRUE(stmt.ok()) << c.pragma;
    ASSERT_TRUE(*stmt->step()) << c.pragma;
    auto text = stmt->column_text(0);
    std::string got = text.ok() ? *text : std::to_string(*stmt->column_int64(0));
    EXPECT_EQ(got, c.value) << c.pragma;
  }
}

// A new file takes large pages. A file written before keeps its own until a purge rewrites it.
TEST(OpenStore, NewFilesTakeLargePagesAndOlderOnesAtTheirPurge) {
  TempDir dir;
  ASSERT_TRUE(open_store(dir / "new.db").ok());
  // A fresh file gets a page size of 65536 bytes.
  EXPECT_EQ(RawDb(dir / "new.db").value("PRAGMA page_size"), "65536");

  const auto older = dir / "older.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; CREATE TABLE earlier(x)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto store = open_store(older);
  ASSERT_TRUE(store.ok()) << store_error_text(store.error());
  ASSERT_TRUE(write_setting(*store, "scanThreads", "4").ok());
  // The page size of a file that already holds pages changes only when the file is rewritten, so
  // an ordinary write keeps 4096.
  EXPECT_EQ(RawDb(older).value("PRAGMA page_size"), "4096");
  ASSERT_TRUE(purge_store(*store).ok());
  EXPECT_EQ(RawDb(older).value("PRAGMA page_size"), "65536");
  // The rewrite keeps the settings rows.
  EXPECT_EQ(*read_setting(*store, "scanThreads"), std::optional<std::string>("4"));
}

// Eight threads race to create and set up the same missing file.
TEST(OpenStore, ConcurrentFirstOpensOfOneNewFileAllSucceed) {
  TempDir dir;
  const auto file = dir / "qvn.db";
  constexpr int kThreads = 8;
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own slot of errors, so the threads share no other state and need
    // no lock.
    threads.emplace_back([&, i] {
      auto store = open_store(file);
      if (!store.ok()) errors[i] = store_error_text(store.error());
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(errors[i], "") << i;
  // Whichever thread won, the schema ends up at version 2.
  EXPECT_EQ(RawDb(file).value("PRAGMA user_version"), "2");
}

// A schema_too_new error builds its text from the number alone and ignores the message, while the
// other kinds prefix the message with their name.
TEST(StoreErrorText, Variants) {
  EXPECT_EQ(store_error_text({StoreError::Kind::database, "database is locked", 0}),
            "database: database is locked");
  EXPECT_EQ(store_error_text({StoreError::Kind::data, "invalid UTF-8 byte", 0}),
            "data: invalid UTF-8 byte");
  EXPECT_EQ(store_error_text({StoreError::Kind::schema_too_new, "", 7}),
            "database schema version 7 is newer than this build supports");
}

// ---------------------------------------------------------------------------------------------
// A read-only disk: a VFS that opens every file read-only, registered as the default for the
// duration of one test.

sqlite3_vfs* g_real_vfs = nullptr;

// Clears the write and create flags and sets read-only, then hands the open to the VFS that was
// the default before; every other entry of the VFS is that one's own.
int open_read_only(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
  flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  flags |= SQLITE_OPEN_READONLY;
  return g_real_vfs->xOpen(g_real_vfs, name, file, flags, out);
}

// Only xOpen differs from the default VFS it copies, so file access works as usual but every open
// is read-only.
class ReadOnlyDisk {
 public:
  ReadOnlyDisk() {
    g_real_vfs = sqlite3_vfs_find(nullptr);
    vfs_ = *g_real_vfs;
    vfs_.zName = "qvn-test-read-only";
    // Registration links the VFS into SQLite's list, so the copied link to the next VFS has to be
    // cleared first.
    vfs_.pNext = nullptr;
    vfs_.xOpen = open_read_only;
    sqlite3_vfs_register(&vfs_, 1);
  }
  // Registering the saved VFS with makeDflt set makes it the default again for the tests that
  // follow.
  ~ReadOnlyDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(g_real_vfs, 1);
  }

 private:
  sqlite3_vfs vfs_{};
};

// The store is filled through the normal VFS, and only after that is the read-only one put in
// place.
TEST(OpenStore, ReadOnlyDiskRefusesWritesAndKeepsRows) {
  TempDir dir;
  const auto file = dir / "qvn.db";
  {
    auto store = open_store(file);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(write_setting(*store, "scanThreads", "4").ok());
  }
  // It is declared before the store below, so the store is closed before the VFS is removed.
  ReadOnlyDisk read_only;

  // A file that does not exist cannot be created, since the create flag is cleared.
  auto missing = open_store(dir / "new.db");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(store_error_text(missing.error()).rfind("database: ", 0), 0u);

  auto store = open_store(file);
  ASSERT_TRUE(store.ok()) << store_error_text(store.error());
  EXPECT_EQ(*read_setting(*store, "scanThreads"), std::optional<std::string>("4"));
  auto written = write_setting(*store, "scanThreads", "8");
  ASSERT_FALSE(written.ok());
  // A refused write comes back with SQLite's own text, prefixed as a database error.
  EXPECT_EQ(store_error_text(written.error()), "database: attempt to write a readonly database");
  auto saved = save_scan_run(*store, test::make_report("2026-01-02T00:00:00Z", {}, {}));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(store_error_text(saved.error()), "database: attempt to write a readonly database");
  EXPECT_EQ(*read_setting(*store, "scanThreads"), std::optional<std::string>("4"));
  // The save was refused, so no scan run was ever stored.
  EXPECT_TRUE(list_scan_runs(*store, 10)->empty());
}

}  // namespace
}  // namespace qvn
