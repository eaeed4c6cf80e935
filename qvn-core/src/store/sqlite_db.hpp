// A thin owning wrapper around the SQLite C interface: one connection, prepared statements,
// numbered parameters and column reads that insist on the stored type.
//
// A connection and its statements belong to one thread at a time (the connection is opened
// without SQLite's own mutex). Errors are values carrying SQLite's result code and message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qvn/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace qvn::sqlite {

// A failed call: SQLite's extended result code (0 for failures of this wrapper) and the
// message, which is sqlite3_errmsg's text for SQLite's own failures.
struct DbError {
  int code = 0;
  std::string message;
};

template <class T>
using DbResult = Result<T, DbError>;

// One prepared statement. Move-only; finalized when destroyed.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2, ... in the SQL text.
  DbResult<Ok> bind_int64(int index, std::int64_t value);
  DbResult<Ok> bind_text(int index, std::string_view value);
  DbResult<Ok> bind_blob(int index, std::string_view bytes);
  DbResult<Ok> bind_null(int index);
  DbResult<Ok> bind_opt_text(int index, const std::optional<std::string>& value);

  // Steps once: true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Steps until done, ignoring any rows.
  DbResult<Ok> run();
  // Makes the statement ready to run again and clears its parameters.
  DbResult<Ok> reset();

  // Column reads of the current row, numbered from 0. Each fails unless the stored value has
  // the named storage type: no conversions. Texts must also be valid UTF-8.
  DbResult<std::int64_t> column_int64(int column) const;
  DbResult<std::string> column_text(int column) const;
  // Bytes of any kind.
  DbResult<std::string> column_blob(int column) const;
  // NULL reads as none; any other type than text fails.
  DbResult<std::optional<std::string>> column_opt_text(int column) const;
  // As column_text and column_blob, without a copy: the bytes stay valid until the statement
  // steps, resets or is finalized.
  DbResult<std::string_view> column_text_view(int column) const;
  DbResult<std::string_view> column_blob_view(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  DbError last_error(int rc) const;
  DbResult<Ok> check_bind(int rc, int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// One open connection. Move-only; closed when destroyed (an open transaction is then rolled
// back by SQLite).
class Database {
 public:
  // Opens the existing file `path` read-write (a missing file fails: SQLite would create it
  // with the umask's mode), without URI parsing and without SQLite's mutex, with extended
  // result codes and the given busy timeout. The path is a plain file name: "file:" and "?"
  // have no meaning.
  static DbResult<Database> open(const std::string& path, int busy_timeout_ms);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Prepares one statement; text after it is refused.
  DbResult<Statement> prepare(std::string_view sql);
  // Runs a batch of statements one after another, ignoring the rows they return. Stops at
  // the first failure.
  DbResult<Ok> exec(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // True outside an explicit transaction.
  bool autocommit() const;
  // The file of the main database, as SQLite names it.
  std::string filename() const;

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  DbError last_error(int rc) const;

  sqlite3* db_ = nullptr;
};

}  // namespace qvn::sqlite
