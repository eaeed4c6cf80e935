// Opening the store, its schema and errors; statuses, exceptions and settings.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "base/platform_fs.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "qvn/datadir.hpp"
#include "qvn/status.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

// Schema version 2. Six tables and two indexes; no foreign keys, no triggers. The tables of
// files and findings keep each file's name twice: `path`, the text shown (U+FFFD in place of
// bytes that are not UTF-8), and `raw_path`, the name's own bytes, by which rows are found and
// files examined (two names may show as one text).
constexpr std::string_view kSchemaRunTable = R"sql(
CREATE TABLE scan_runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  started_at TEXT NOT NULL,
  finished_at TEXT NOT NULL,
  mode TEXT NOT NULL,
  files_scanned INTEGER NOT NULL,
  files_unchanged INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  findings INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL,
  cancelled INTEGER NOT NULL,
  rules_version TEXT NOT NULL,
  summary TEXT NOT NULL,
  issues TEXT NOT NULL,
  roots TEXT NOT NULL DEFAULT '[]',
  areas TEXT NOT NULL DEFAULT '[]'
);
)sql";
constexpr std::string_view kSchemaUserTables = R"sql(
CREATE TABLE statuses(
  fingerprint TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
CREATE TABLE exceptions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  value TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  expires_at TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";
constexpr std::string_view kSchemaFileTables = R"sql(
CREATE TABLE files(
  raw_path BLOB PRIMARY KEY,
  path TEXT NOT NULL,
  agent TEXT NOT NULL,
  area TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  scan_id INTEGER NOT NULL
);
CREATE TABLE findings(
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  raw_path BLOB NOT NULL,
  fingerprint TEXT NOT NULL,
  rule_id TEXT NOT NULL,
  severity TEXT NOT NULL,
  first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL,
  data TEXT NOT NULL
);
)sql";
constexpr std::string_view kSchemaIndexes = R"sql(
CREATE INDEX findings_raw_path ON findings(raw_path);
CREATE INDEX findings_fp ON findings(fingerprint);
)sql";

// Version 1 kept only the text of a name, so a name that is not UTF-8 could not be found
// again. Its rows move to the tables of version 2 with the text's bytes as the raw name
// (version 1 never kept a row of such a name across a save).
constexpr std::string_view kMoveVersion1Aside =
    "ALTER TABLE files RENAME TO files_v1; ALTER TABLE findings RENAME TO findings_v1;";
constexpr std::string_view kCopyVersion1Rows = R"sql(
INSERT INTO files(raw_path, path, agent, area, size, mtime, scan_id)
  SELECT CAST(path AS BLOB), path, agent, area, size, mtime, scan_id FROM files_v1;
INSERT INTO findings(id, path, raw_path, fingerprint, rule_id, severity, first_seen, last_seen, data)
  SELECT id, path, CAST(path AS BLOB), fingerprint, rule_id, severity, first_seen, last_seen, data
  FROM findings_v1;
DROP TABLE files_v1;
DROP TABLE findings_v1;
)sql";

// Set before a new file's schema is written (and before the purge's rewrite of the file): a
// rescan marks every stored finding as seen again, so its save journals and rewrites every page
// of the findings table, and large pages keep that to a few thousand reads and writes.
constexpr std::string_view kPageSize = "PRAGMA page_size=65536";

// Run on every open: a rollback journal deleted at each commit, deleted content overwritten,
// and waiting for other connections' locks.
constexpr std::string_view kConnectionPragmas =
    "PRAGMA journal_mode=DELETE; PRAGMA secure_delete=ON; PRAGMA foreign_keys=ON; "
    "PRAGMA busy_timeout=5000;";

constexpr std::string_view kUpsertStatus =
    "INSERT INTO statuses(fingerprint, status, note, updated_at) VALUES (?1,?2,?3,?4)\n"
    "             ON CONFLICT(fingerprint) DO UPDATE SET status=excluded.status, "
    "note=excluded.note, updated_at=excluded.updated_at";
constexpr std::string_view kListStatuses =
    "SELECT fingerprint, status, note, updated_at FROM statuses";
constexpr std::string_view kListExceptions =
    "SELECT id, kind, value, reason, expires_at, created_at FROM exceptions ORDER BY id";
constexpr std::string_view kInsertException =
    "INSERT INTO exceptions(kind, value, reason, expires_at, created_at) VALUES "
    "(?1,?2,?3,?4,?5)";
constexpr std::string_view kDeleteException = "DELETE FROM exceptions WHERE id = ?1";
constexpr std::string_view kWriteSetting =
    "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET "
    "value=excluded.value";
constexpr std::string_view kReadSetting = "SELECT value FROM settings WHERE key = ?1";
constexpr std::string_view kPurge =
    "BEGIN; DELETE FROM findings; DELETE FROM files; DELETE FROM scan_runs; "
    "DELETE FROM statuses; DELETE FROM exceptions; COMMIT;";

sqlite::DbResult<std::int64_t> read_user_version(sqlite::Database& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt) {
    return Err{std::move(stmt).error()};
  }
  auto row = stmt->step();
  if (!row) {
    return Err{std::move(row).error()};
  }
  if (!*row) {
    return Err{sqlite::DbError{0, "PRAGMA user_version returned no row"}};
  }
  return stmt->column_int64(0);
}

// Creates a missing database file readable by its owner only, so that its journals inherit
// that mode; SQLite itself never creates it. An existing name is left to SQLite's open, which
// fails unless it is a database file (a dangling link included). Failure: the system's text.
std::optional<std::string> create_private_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::nullopt;  // SQLite's open refuses the name
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (errno == EEXIST) {
    return std::nullopt;
  }
  return platform::os_error_text(std::error_code(errno, std::system_category()));
}

StoreError schema_too_new(std::int64_t version) {
  return StoreError{StoreError::Kind::schema_too_new, {}, version};
}

// Creates the schema, or brings a version 1 file up to the current version, unless another
// connection did so first. The write lock is taken before the version is read again, so two
// first opens of one file cannot both try it. All or nothing: a failure leaves the file as it
// was.
StoreResult<Ok> create_schema(sqlite::Database& db) {
  QVN_DB_TRY(db.exec(kPageSize));  // no effect on a file that has pages already
  QVN_DB_TRY(db.exec("BEGIN IMMEDIATE"));
  auto fail = [&db](sqlite::DbError error) -> StoreResult<Ok> {
    if (!db.autocommit()) {
      (void)db.exec("ROLLBACK");
    }
    return Err{database_error(std::move(error))};
  };
  auto version = read_user_version(db);
  if (!version) {
    return fail(std::move(version).error());
  }
  if (*version > kStoreSchemaVersion) {
    (void)db.exec("ROLLBACK");
    return Err{schema_too_new(*version)};
  }
  if (*version < kStoreSchemaVersion) {
    std::string batch;
    if (*version == 1) {
      batch = std::string(kMoveVersion1Aside) + std::string(kSchemaFileTables) +
              std::string(kCopyVersion1Rows);
    } else {  // no schema yet
      batch = std::string(kSchemaRunTable) + std::string(kSchemaFileTables) +
              std::string(kSchemaUserTables);
    }
    batch += kSchemaIndexes;
    batch += "PRAGMA user_version=" + std::to_string(kStoreSchemaVersion) + ";";
    if (auto made = db.exec(batch); !made) {
      return fail(std::move(made).error());
    }
  }
  if (auto done = db.exec("COMMIT"); !done) {
    return fail(std::move(done).error());
  }
  return Ok{};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors and the Store handle.

std::string store_error_text(const StoreError& error) {
  switch (error.kind) {
    case StoreError::Kind::database:
      return "database: " + error.message;
    case StoreError::Kind::data:
      return "data: " + error.message;
    case StoreError::Kind::schema_too_new:
      return "database schema version " + std::to_string(error.schema_version) +
             " is newer than this build supports";
  }
  return "database: " + error.message;
}

Store::Store(std::unique_ptr<sqlite::Database> db) : db_(std::move(db)) {}
Store::Store(Store&& other) noexcept = default;
Store& Store::operator=(Store&& other) noexcept = default;
Store::~Store() = default;

StoreResult<Store> open_store(const std::filesystem::path& db_file) {
  const std::string path = db_file.string();
  if (!is_valid_utf8(path)) {
    return Err{database_error({0, "the database path is not valid UTF-8 text"})};
  }
  if (db_file.has_parent_path()) {
    // A failure shows up as SQLite's failure to open the file.
    (void)ensure_private_dir(db_file.parent_path());
  }
  if (auto failed = create_private_file(path)) {
    return Err{database_error({0, "cannot create the database file: " + *failed})};
  }
  auto opened = sqlite::Database::open(path, kStoreBusyTimeoutMs);
  if (!opened) {
    return Err{database_error(std::move(opened).error())};
  }
  auto db = std::make_unique<sqlite::Database>(std::move(*opened));
  QVN_DB_TRY(db->exec(kConnectionPragmas));
  auto version = read_user_version(*db);
  if (!version) {
    return Err{database_error(std::move(version).error())};
  }
  if (*version > kStoreSchemaVersion) {
    return Err{schema_too_new(*version)};
  }
  if (*version < kStoreSchemaVersion) {
    if (auto made = create_schema(*db); !made) {
      return Err{std::move(made).error()};
    }
  }
  return StoreAccess::make(std::move(db));
}

// ---------------------------------------------------------------------------------------------
// Text helpers.

std::string_view cut_to_chars(std::string_view text, std::size_t max_chars) {
  return text.substr(0, unicode::byte_offset_of_char(text, max_chars));
}

// ---------------------------------------------------------------------------------------------
// Statuses.

StoreResult<Ok> upsert_status(Store& store, std::string_view fingerprint, TriageStatus status,
                              std::string_view note) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kUpsertStatus);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  const std::string now = now_utc_timestamp();
  QVN_DB_TRY(stmt->bind_text(1, fingerprint));
  QVN_DB_TRY(stmt->bind_text(2, name(status)));
  QVN_DB_TRY(stmt->bind_text(3, cut_to_chars(note, kMaxStatusNoteChars)));
  QVN_DB_TRY(stmt->bind_text(4, now));
  QVN_DB_TRY(stmt->run());
  return Ok{};
}

StoreResult<Ok> upsert_statuses(Store& store, std::span<const std::string> fingerprints,
                                TriageStatus status, std::string_view note) {
  auto& db = StoreAccess::db(store);
  // The write lock is taken up front, so a change either waits for it or fails before any
  // row is written; every failure after it rolls the whole change back.
  QVN_DB_TRY(db.exec("BEGIN IMMEDIATE"));
  auto fail = [&db](sqlite::DbError error) -> StoreResult<Ok> {
    if (!db.autocommit()) {
      (void)db.exec("ROLLBACK");
    }
    return Err{database_error(std::move(error))};
  };
  auto stmt = db.prepare(kUpsertStatus);
  if (!stmt) {
    return fail(std::move(stmt).error());
  }
  const std::string now = now_utc_timestamp();
  const std::string_view cut_note = cut_to_chars(note, kMaxStatusNoteChars);
  for (const std::string& fingerprint : fingerprints) {
    auto written = [&]() -> sqlite::DbResult<Ok> {
      if (auto r = stmt->reset(); !r) return r;
      if (auto r = stmt->bind_text(1, fingerprint); !r) return r;
      if (auto r = stmt->bind_text(2, name(status)); !r) return r;
      if (auto r = stmt->bind_text(3, cut_note); !r) return r;
      if (auto r = stmt->bind_text(4, now); !r) return r;
      return stmt->run();
    }();
    if (!written) {
      return fail(std::move(written).error());
    }
  }
  if (auto done = db.exec("COMMIT"); !done) {
    return fail(std::move(done).error());
  }
  return Ok{};
}

StoreResult<std::vector<FindingStatus>> list_statuses(Store& store) {
  std::uint64_t unreadable = 0;
  return read_statuses(store, unreadable);
}

StoreResult<std::vector<FindingStatus>> read_statuses(Store& store, std::uint64_t& unreadable) {
  auto& db = StoreAccess::db(store);
  std::vector<FindingStatus> out;
  auto rows = for_each_row(db, kListStatuses, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto fingerprint = stmt.column_text(0);
    auto status = stmt.column_text(1);
    auto note = stmt.column_text(2);
    auto updated_at = stmt.column_text(3);
    for (auto* column : {&fingerprint, &status, &note, &updated_at}) {
      if (!*column) {
        return Err{database_error(std::move(*column).error())};
      }
    }
    auto parsed = parse_finding_status(*status);
    if (!parsed) {
      ++unreadable;
      return Ok{};
    }
    out.push_back(
        FindingStatus{std::move(*fingerprint), *parsed, std::move(*note), std::move(*updated_at)});
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return out;
}

StoreResult<StatusMap> status_map(Store& store) {
  std::uint64_t unreadable = 0;
  return read_status_map(store, unreadable);
}

StoreResult<StatusMap> read_status_map(Store& store, std::uint64_t& unreadable) {
  auto statuses = read_statuses(store, unreadable);
  if (!statuses) {
    return Err{std::move(statuses).error()};
  }
  StatusMap map;
  for (auto& entry : *statuses) {
    map.insert_or_assign(std::move(entry.fingerprint), entry.status);
  }
  return map;
}

// ---------------------------------------------------------------------------------------------
// Exceptions.

StoreResult<std::vector<ExceptionEntry>> list_exceptions(Store& store) {
  auto& db = StoreAccess::db(store);
  std::vector<ExceptionEntry> out;
  auto rows = for_each_row(db, kListExceptions, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto id = stmt.column_int64(0);
    if (!id) {
      return Err{database_error(std::move(id).error())};
    }
    auto kind = stmt.column_text(1);
    auto value = stmt.column_text(2);
    auto reason = stmt.column_text(3);
    auto created_at = stmt.column_text(5);
    for (auto* column : {&kind, &value, &reason, &created_at}) {
      if (!*column) {
        return Err{database_error(std::move(*column).error())};
      }
    }
    auto expires_at = stmt.column_opt_text(4);
    if (!expires_at) {
      return Err{database_error(std::move(expires_at).error())};
    }
    out.push_back(ExceptionEntry{*id, std::move(*kind), std::move(*value), std::move(*reason),
                                 std::move(*expires_at), std::move(*created_at)});
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return out;
}

StoreResult<std::int64_t> insert_exception(Store& store, std::string_view kind,
                                           std::string_view value, std::string_view reason,
                                           const std::optional<std::string>& expires_at) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kInsertException);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  const std::string now = now_utc_timestamp();
  QVN_DB_TRY(stmt->bind_text(1, kind));
  QVN_DB_TRY(stmt->bind_text(2, value));
  QVN_DB_TRY(stmt->bind_text(3, cut_to_chars(reason, kMaxExceptionReasonChars)));
  QVN_DB_TRY(stmt->bind_opt_text(4, expires_at));
  QVN_DB_TRY(stmt->bind_text(5, now));
  QVN_DB_TRY(stmt->run());
  return db.last_insert_rowid();
}

StoreResult<bool> delete_exception(Store& store, std::int64_t id) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kDeleteException);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  QVN_DB_TRY(stmt->bind_int64(1, id));
  QVN_DB_TRY(stmt->run());
  return db.changes() != 0;
}

// ---------------------------------------------------------------------------------------------
// Settings and purge.

StoreResult<Ok> write_setting(Store& store, std::string_view key, std::string_view value) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kWriteSetting);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  QVN_DB_TRY(stmt->bind_text(1, key));
  QVN_DB_TRY(stmt->bind_text(2, value));
  QVN_DB_TRY(stmt->run());
  return Ok{};
}

StoreResult<std::optional<std::string>> read_setting(Store& store, std::string_view key) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kReadSetting);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  QVN_DB_TRY(stmt->bind_text(1, key));
  auto row = stmt->step();
  if (!row) {
    return Err{database_error(std::move(row).error())};
  }
  if (!*row) {
    return std::optional<std::string>{};
  }
  auto value = stmt->column_text(0);
  if (!value) {
    return Err{database_error(std::move(value).error())};
  }
  return std::optional<std::string>{std::move(*value)};
}

StoreResult<std::string> check_store(Store& store) {
  std::string complaint;
  auto rows = for_each_row(StoreAccess::db(store), "PRAGMA quick_check(1)",
                           [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
                             auto text = stmt.column_text(0);
                             if (!text) {
                               return Err{database_error(std::move(text).error())};
                             }
                             if (*text != "ok") {
                               complaint = std::move(*text);
                             }
                             return Ok{};
                           });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return complaint;
}

StoreResult<Ok> purge_store(Store& store) {
  auto& db = StoreAccess::db(store);
  if (auto done = db.exec(kPurge); !done) {
    if (!db.autocommit()) {
      (void)db.exec("ROLLBACK");
    }
    return Err{database_error(std::move(done).error())};
  }
  QVN_DB_TRY(db.exec(kPageSize));
  QVN_DB_TRY(db.exec("VACUUM"));
  return Ok{};
}

}  // namespace qvn
