// Shared pieces of the store's source files, and the seams its tests use.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/platform_fs.hpp"
#include "qvn/store.hpp"
#include "store/sqlite_db.hpp"

namespace qvn {

// Propagates the failure of a DbResult expression as the store's database error.
#define QVN_DB_TRY(expr)                                                 \
  do {                                                                   \
    auto qvn_db_try_result_ = (expr);                                    \
    if (!qvn_db_try_result_) {                                           \
      return Err{database_error(std::move(qvn_db_try_result_).error())}; \
    }                                                                    \
  } while (false)

// The connection behind a Store.
class StoreAccess {
 public:
  static sqlite::Database& db(Store& store) { return *store.db_; }
  static Store make(std::unique_ptr<sqlite::Database> db) { return Store(std::move(db)); }
};

inline StoreError database_error(sqlite::DbError error) {
  return StoreError{StoreError::Kind::database, std::move(error.message), 0};
}

// Steps a prepared statement and hands every result row, in order, to `on_row(statement)`,
// which returns StoreResult<Ok>. The first failure, of the database or of `on_row`, ends the
// walk and is returned.
template <class OnRow>
StoreResult<Ok> for_each_row(sqlite::Statement& stmt, OnRow&& on_row) {
  for (;;) {
    auto row = stmt.step();
    if (!row) {
      return Err{database_error(std::move(row).error())};
    }
    if (!*row) {
      return Ok{};
    }
    auto handled = on_row(stmt);
    if (!handled) {
      return handled;
    }
  }
}

// The same for a query without parameters.
template <class OnRow>
StoreResult<Ok> for_each_row(sqlite::Database& db, std::string_view sql, OnRow&& on_row) {
  auto stmt = db.prepare(sql);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  return for_each_row(*stmt, std::forward<OnRow>(on_row));
}

// save_scan_run with the file system of the vanished-file sweep given: a path is swept when
// `fs.lstat` fails with ENOENT or ENOTDIR or shows no regular file, or when `fs.canonical` of its
// folder shows that it reaches its file through a link where the walker does not.
StoreResult<std::int64_t> save_scan_run_on(Store& store, const ScanReport& report,
                                           const ScanNarrowing& narrowing,
                                           const platform::Platform& fs,
                                           std::span<const WalkedPath> walked = {});

// load_state with the clock of the exceptions' expiry given; `now` is called once, between
// the reads, inside the read transaction that holds them all. With `seen`, also gives
// fingerprint_seen_range's ranges, from the same reads.
StoreResult<LoadedState> load_state_at(Store& store, const std::function<std::string()>& now,
                                       SeenRanges* seen = nullptr);

// list_statuses and status_map that also count, into `unreadable`, the status rows whose
// status is not one of the known names (such rows are left out).
StoreResult<std::vector<FindingStatus>> read_statuses(Store& store, std::uint64_t& unreadable);
StoreResult<StatusMap> read_status_map(Store& store, std::uint64_t& unreadable);

// The issue that leads the state when `count` stored rows of the database `file` could not be
// read and were left out.
ScanIssue unreadable_rows_issue(std::string file, std::uint64_t count);

// The first `max_chars` Unicode scalar values of `text`.
std::string_view cut_to_chars(std::string_view text, std::size_t max_chars);

}  // namespace qvn
