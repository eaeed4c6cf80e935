/*
 * Owning wrappers over the SQLite C interface. Database::open makes the connection, and prepare or
 * exec turn SQL into Statement objects that keep the raw connection for its error messages; both
 * types are move-only and release their handle in the destructor and in move assignment. A
 * statement is bound, stepped, read by column, then reset to run again. Failures come back as a
 * DbError with SQLite's result code and message, or with a code and text set here for type
 * mismatches, text that is not UTF-8 and malformed SQL text.
 */
#include "store/sqlite_db.hpp"

#include <sqlite3.h>

#include <utility>

#include "base/platform_fs.hpp"
#include "base/utf8.hpp"

namespace qvn::sqlite {
namespace {

const char* storage_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      // SQLITE_NULL and any other code both read as "NULL".
      return "NULL";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held is finalized before the other's is taken, so it is not leaked; finalizing
    // a null handle does nothing.
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The message is the connection's latest, so this must run before another call on the connection
// replaces it.
DbError Statement::last_error(int rc) const { return DbError{rc, sqlite3_errmsg(db_)}; }

DbResult<Ok> Statement::check_bind(int rc, int index) const {
  if (rc == SQLITE_OK) {
    return Ok{};
  }
  DbError err = last_error(rc);
  // Example: a failed bind to ?3 reads as SQLite's message followed by " (parameter 3)".
  err.message += " (parameter " + std::to_string(index) + ")";
  return Err{std::move(err)};
}

DbResult<Ok> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value), index);
}

DbResult<Ok> Statement::bind_text(int index, std::string_view value) {
  // An empty view may carry a null data pointer, which SQLite would bind as NULL.
  static const char kEmpty[] = "";
  const char* data = value.empty() ? kEmpty : value.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  return check_bind(
      sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

DbResult<Ok> Statement::bind_blob(int index, std::string_view bytes) {
  // As for text: an empty view must not bind NULL.
  static const char kEmpty[] = "";
  const char* data = bytes.empty() ? kEmpty : bytes.data();
  return check_bind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT), index);
}

DbResult<Ok> Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(stmt_, index), index);
}

DbResult<Ok> Statement::bind_opt_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  DbError err = last_error(rc);
  // The error is built before the reset, while the message still belongs to this step; the reset
  // lets the statement run again.
  sqlite3_reset(stmt_);
  return Err{std::move(err)};
}

DbResult<Ok> Statement::run() {
  // Rows are stepped over and dropped; the first error ends the loop.
  for (;;) {
    auto row = step();
    if (!row) {
      return Err{std::move(row).error()};
    }
    if (!*row) {
      return Ok{};
    }
  }
}

DbResult<Ok> Statement::reset() {
  // sqlite3_reset repeats the error of the last step; that error was already reported.
  sqlite3_reset(stmt_);
  // Bindings are cleared so a later run cannot reuse a value of the previous one; only this call's
  // return code is reported.
  const int rc = sqlite3_clear_bindings(stmt_);
  if (rc != SQLITE_OK) {
    return Err{last_error(rc)};
  }
  return Ok{};
}

namespace {

DbError column_type_error(sqlite3_stmt* stmt, int column, int type, const char* expected) {
  const char* col_name = sqlite3_column_name(stmt, column);
  std::string message = "column " + std::to_string(column);
  if (col_name != nullptr) {
    // The name is left out when SQLite gives none. Example: "column 2 (name) holds NULL where TEXT
    // is expected".
    message += " (" + std::string(col_name) + ")";
  }
  message += " holds ";
  message += storage_type_name(type);
  message += " where ";
  message += expected;
  message += " is expected";
  return DbError{SQLITE_MISMATCH, std::move(message)};
}

}  // namespace

DbResult<std::int64_t> Statement::column_int64(int column) const {
  // The type is checked before any fetch, since fetching as another type would make SQLite convert
  // the value.
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_INTEGER) {
    return Err{column_type_error(stmt_, column, type, "INTEGER")};
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

DbResult<std::string_view> Statement::column_text_view(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT) {
    return Err{column_type_error(stmt_, column, type, "TEXT")};
  }
  // The text is fetched before its size, as SQLite requires, so the size counts the bytes
  // returned.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  // A null pointer with a positive size means SQLite could not allocate the value; null with size
  // 0 is an empty value, read as "".
  if (data == nullptr && size > 0) {
    return Err{DbError{SQLITE_NOMEM, "out of memory reading column " + std::to_string(column)}};
  }
  const std::string_view text(data == nullptr ? "" : data, static_cast<std::size_t>(size));
  if (!is_valid_utf8(text)) {
    return Err{DbError{SQLITE_MISMATCH,
                       "column " + std::to_string(column) + " holds text that is not UTF-8"}};
  }
  return text;
}

DbResult<std::string> Statement::column_text(int column) const {
  auto text = column_text_view(column);
  if (!text) {
    return Err{std::move(text).error()};
  }
  return std::string(*text);
}

DbResult<std::string_view> Statement::column_blob_view(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_BLOB) {
    return Err{column_type_error(stmt_, column, type, "BLOB")};
  }
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr && size > 0) {
    return Err{DbError{SQLITE_NOMEM, "out of memory reading column " + std::to_string(column)}};
  }
  return std::string_view(data == nullptr ? "" : data, static_cast<std::size_t>(size));
}

DbResult<std::string> Statement::column_blob(int column) const {
  auto bytes = column_blob_view(column);
  if (!bytes) {
    return Err{std::move(bytes).error()};
  }
  return std::string(*bytes);
}

DbResult<std::optional<std::string>> Statement::column_opt_text(int column) const {
  // NULL is handled here because column_text would refuse it as a type mismatch.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
    return std::optional<std::string>{};
  }
  auto text = column_text(column);
  if (!text) {
    return Err{std::move(text).error()};
  }
  return std::optional<std::string>{std::move(*text)};
}

// ---------------------------------------------------------------------------------------------
// Database

DbResult<Database> Database::open(const std::string& path, int busy_timeout_ms) {
  // c_str would end the path at the NUL and open a different file.
  if (path.find('\0') != std::string::npos) {
    return Err{DbError{SQLITE_CANTOPEN, "the database path holds a NUL character"}};
  }
  sqlite3* raw = nullptr;
  // No SQLITE_OPEN_URI: the path is always a plain file name.
  // No SQLITE_OPEN_CREATE: SQLite would create a missing file with the umask's mode.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Even a failed open may hand back a handle, which holds the message and must be closed;
    // without one, the code's generic text is used.
    DbError err{rc, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    sqlite3_close_v2(raw);
    return Err{std::move(err)};
  }
  // Wrapped before the calls below so every early return closes the connection.
  Database db(raw);
  sqlite3_extended_result_codes(raw, 1);
  const int busy_rc = sqlite3_busy_timeout(raw, busy_timeout_ms);
  if (busy_rc != SQLITE_OK) {
    return Err{db.last_error(busy_rc)};
  }
  return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

DbError Database::last_error(int rc) const { return DbError{rc, sqlite3_errmsg(db_)}; }

DbResult<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    return Err{last_error(rc)};
  }
  // Wrapped at once so the statement is finalized on the refusals below.
  Statement statement(db_, stmt);
  if (stmt == nullptr) {
    return Err{DbError{SQLITE_MISUSE, "empty statement"}};
  }
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  // Only blanks and semicolons may follow. Example: "SELECT 1; " is accepted; "SELECT 1; SELECT 2"
  // and a trailing comment are refused.
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    return Err{DbError{SQLITE_MISUSE, "more than one statement"}};
  }
  return statement;
}

DbResult<Ok> Database::exec(std::string_view sql) {
  const char* pos = sql.data();
  const char* end = sql.data() + sql.size();
  while (pos < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, pos, static_cast<int>(end - pos), &stmt, &tail);
    if (rc != SQLITE_OK) {
      return Err{last_error(rc)};
    }
    if (stmt == nullptr) {  // only white space or comments were left
      break;
    }
    // Finalized at the end of each pass, before the next statement is prepared.
    Statement statement(db_, stmt);
    auto done = statement.run();
    if (!done) {
      return Err{std::move(done).error()};
    }
    // tail points just past the statement that ran, so the next pass starts there.
    pos = tail;
  }
  return Ok{};
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

bool Database::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

std::string Database::filename() const {
  const char* name = sqlite3_db_filename(db_, "main");
  // A null name, given when there is no "main" database, becomes an empty string.
  return name != nullptr ? std::string(name) : std::string();
}

}  // namespace qvn::sqlite
