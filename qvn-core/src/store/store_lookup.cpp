// Parts of the current state read without building all of it: the fingerprints the user sees,
// the findings of one secret, and the files that have findings of given rules.

#include <algorithm>
#include <iterator>
#include <set>

#include "model/finding_text.hpp"
#include "qvn/risk.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

// Only the three columns that exceptions are judged by are read, so no finding's JSON text is
// parsed for this list.
constexpr std::string_view kSelectKeys = "SELECT fingerprint, rule_id, path FROM findings";
// The one parameter is used twice: rows whose fingerprint is the key, or rows sharing the
// fingerprint of the row whose id is the key. An id that names no row makes the subquery NULL,
// which matches nothing. Ordering by rowid keeps the rows in the order they were stored.
constexpr std::string_view kSelectSecret =
    "SELECT data, raw_path FROM findings WHERE fingerprint = ?1 OR fingerprint = "
    "(SELECT fingerprint FROM findings WHERE id = ?1) ORDER BY rowid";
constexpr std::string_view kSelectPathsOfRule =
    "SELECT DISTINCT raw_path FROM findings WHERE rule_id = ?1";

// Runs `read()` inside one read transaction, as load_state does.
template <class T, class Read>
StoreResult<T> in_read_transaction(Store& store, Read read) {
  auto& db = StoreAccess::db(store);
  // DEFERRED takes no lock until the first read. Every statement that `read()` runs then sees one
  // state of the file, as long as the transaction stays open.
  QVN_DB_TRY(db.exec("BEGIN DEFERRED"));
  StoreResult<T> out = read();
  if (out) {
    if (auto done = db.exec("COMMIT"); !done) {
      // A read that succeeded but whose COMMIT failed is still reported as a failure.
      out = Err{database_error(std::move(done).error())};
    }
  }
  // Reached after a failed read and after a failed COMMIT. A COMMIT that succeeded leaves
  // autocommit on, so no ROLLBACK is sent then.
  if (!db.autocommit()) {
    (void)db.exec("ROLLBACK");
  }
  return out;
}

StoreResult<std::vector<std::string>> read_visible_fingerprints(Store& store) {
  auto exceptions = list_exceptions(store);
  if (!exceptions) {
    return Err{std::move(exceptions).error()};
  }
  // The clock is read once, so every row is judged against the same moment of expiry.
  const std::string now = now_utc_timestamp();
  std::vector<std::string> out;
  // All three fields are assigned again on each row, so nothing carries over from one row to the
  // next.
  Finding key;  // only what passes_exceptions reads
  auto rows = for_each_row(StoreAccess::db(store), kSelectKeys,
                           [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
                             auto fingerprint = stmt.column_text_view(0);
                             auto rule_id = stmt.column_text_view(1);
                             auto path = stmt.column_text_view(2);
                             for (auto* column : {&fingerprint, &rule_id, &path}) {
                               if (!*column) {
                                 return Err{database_error(std::move(*column).error())};
                               }
                             }
                             key.fingerprint.assign(*fingerprint);
                             key.rule_id.assign(*rule_id);
                             key.location.path.assign(*path);
                             if (passes_exceptions(*exceptions, now, key)) {
                               // A fingerprint held by several rows that pass is pushed once per
                               // row.
                               out.push_back(key.fingerprint);
                             }
                             return Ok{};
                           });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return out;
}

StoreResult<std::vector<Finding>> read_secret_findings(Store& store, std::string_view key) {
  auto& db = StoreAccess::db(store);
  auto query = db.prepare(kSelectSecret);
  if (!query) {
    return Err{database_error(std::move(query).error())};
  }
  // One bind fills both uses of ?1 in the query.
  QVN_DB_TRY(query->bind_text(1, key));
  auto exceptions = list_exceptions(store);
  if (!exceptions) {
    return Err{std::move(exceptions).error()};
  }
  const std::string now = now_utc_timestamp();
  std::vector<Finding> out;
  FindingTextReader reader;
  auto rows = for_each_row(*query, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto data = stmt.column_text_view(0);
    if (!data) {
      return Err{database_error(std::move(data).error())};
    }
    auto raw_path = stmt.column_blob_view(1);
    if (!raw_path) {
      return Err{database_error(std::move(raw_path).error())};
    }
    auto finding = reader.read(*data);
    // A row whose text cannot be read, or that an exception hides, is skipped without counting it
    // as an error.
    if (!finding || !passes_exceptions(*exceptions, now, *finding)) {
      return Ok{};
    }
    // The raw name is set only when the stored bytes differ from the shown path, as they do for a
    // name that is not UTF-8.
    if (*raw_path != finding->location.path) {
      finding->raw_path = std::string(*raw_path);
    }
    out.push_back(std::move(*finding));
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  // The rows hold the secret's stored fingerprint; a text that says otherwise is not one of its
  // findings.
  const auto named = std::find_if(out.begin(), out.end(), [&](const Finding& f) {
    // The key can be an id or a fingerprint. The first passing finding that it names decides which
    // fingerprint is kept. If that finding was hidden or unreadable, the result is empty.
    return f.id == key || f.fingerprint == key;
  });
  if (named == out.end()) {
    return std::vector<Finding>{};
  }
  const std::string fingerprint = named->fingerprint;
  // Example: the key is id X, whose text says fingerprint F. A row selected through X's stored
  // fingerprint whose text says G is dropped.
  std::erase_if(out, [&](const Finding& f) { return f.fingerprint != fingerprint; });
  // The statuses are read inside the caller's transaction, from the same state as the rows.
  auto statuses = status_map(store);
  if (!statuses) {
    return Err{std::move(statuses).error()};
  }
  score_findings(out, *statuses);
  return out;
}

StoreResult<std::vector<std::string>> read_paths_with_findings_of(
    Store& store, std::span<const std::string> rule_ids) {
  std::set<std::string> paths;
  // With no rule ids, nothing is prepared or read.
  if (rule_ids.empty()) {
    return std::vector<std::string>{};
  }
  auto query = StoreAccess::db(store).prepare(kSelectPathsOfRule);
  if (!query) {
    return Err{database_error(std::move(query).error())};
  }
  for (const std::string& rule_id : rule_ids) {
    // The statement is reset before each new bind, so it runs once per rule id.
    QVN_DB_TRY(query->reset());
    QVN_DB_TRY(query->bind_text(1, rule_id));
    auto rows = for_each_row(*query, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
      auto path = stmt.column_blob(0);
      if (!path) {
        return Err{database_error(std::move(path).error())};
      }
      // The set merges paths found under several rules and returns them in sorted order.
      paths.insert(std::move(*path));
      return Ok{};
    });
    if (!rows) {
      return Err{std::move(rows).error()};
    }
  }
  return std::vector<std::string>(std::make_move_iterator(paths.begin()),
                                  std::make_move_iterator(paths.end()));
}

}  // namespace

StoreResult<std::vector<std::string>> paths_with_findings_of(
    Store& store, std::span<const std::string> rule_ids) {
  // The wrappers below put each lookup's several queries into one read transaction.
  return in_read_transaction<std::vector<std::string>>(
      store, [&] { return read_paths_with_findings_of(store, rule_ids); });
}

StoreResult<std::vector<std::string>> visible_fingerprints(Store& store) {
  return in_read_transaction<std::vector<std::string>>(
      store, [&] { return read_visible_fingerprints(store); });
}

StoreResult<std::vector<Finding>> load_secret_findings(Store& store, std::string_view key) {
  return in_read_transaction<std::vector<Finding>>(
      store, [&] { return read_secret_findings(store, key); });
}

}  // namespace qvn
