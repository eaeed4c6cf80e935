// The findings store: the SQLite database of the data folder (or of its demo folder) with the
// scan runs, the file index, the findings, the triage statuses, the exceptions and the settings.
//
// Every operation takes a `Store` that its caller opened for that one operation and closes
// afterwards. A `Store` is one connection and must be used by one thread at a time; separate
// stores (in one process or several) may work on the same file at once and wait for each
// other's locks for up to five seconds. Only masked values and keyed fingerprints reach the
// database: the store never sees a secret.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/status.hpp"

namespace qvn {

namespace sqlite {
class Database;
}

// The schema version this build creates. A file of version 1 is brought up to it when opened.
inline constexpr std::int64_t kStoreSchemaVersion = 2;
// How long an operation waits for another connection's lock before it fails.
inline constexpr int kStoreBusyTimeoutMs = 5000;
// Longest status note and exception reason kept, in Unicode scalar values.
inline constexpr std::size_t kMaxStatusNoteChars = 2000;
inline constexpr std::size_t kMaxExceptionReasonChars = 500;
// Issues kept with a stored run.
inline constexpr std::size_t kMaxStoredIssues = 1000;

// The store's error.
struct StoreError {
  enum class Kind : std::uint8_t {
    database,        // a failing SQLite call or a value of the wrong type in a column
    data,            // a JSON column that could not be written
    schema_too_new,  // the file's schema version is above kStoreSchemaVersion
  };
  Kind kind = Kind::database;
  std::string message;              // database and data errors
  std::int64_t schema_version = 0;  // schema_too_new

  friend bool operator==(const StoreError&, const StoreError&) = default;
};

// "database: <message>", "data: <message>" or
// "database schema version <n> is newer than this build supports".
std::string store_error_text(const StoreError& error);

template <class T>
using StoreResult = Result<T, StoreError>;

// One open connection to a database file. Move-only; closing it (destruction) rolls back a
// transaction left open.
class Store {
 public:
  Store(Store&& other) noexcept;
  Store& operator=(Store&& other) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

 private:
  friend class StoreAccess;
  explicit Store(std::unique_ptr<sqlite::Database> db);
  std::unique_ptr<sqlite::Database> db_;
};

// Opens the database file at `db_file`, creating its folder and the file when missing, and
// the schema when the file has none yet, or bringing a version 1 schema up to the current one
// with its rows (in one transaction, so nothing half-made remains).
// Fails with a database error when the file cannot be opened or is not a database, and with
// schema_too_new (leaving the file untouched) when its schema version is above ours.
StoreResult<Store> open_store(const std::filesystem::path& db_file);

// ---------------------------------------------------------------------------------------------
// Saving a scan run.

// Stores one scan run in one transaction and returns the new run's id: always the run row, and
// the report's findings, each keeping its first sighting.
// - It replaces what the files the run read whole (its `scanned_files`) held before. A run
//   that was not cancelled also removes the rows of files that no longer exist, or of which
//   only something the walker does not read is left (a link, a folder, a device): of every file
//   in the index, and of every file that has stored findings but no index row (one read only by
//   narrowed or cancelled scans) inside `walked`, the parts of the file system the scan walked.
//   It removes as well the rows of every stored name but those of the files it read that
//   reaches its file through a link where the walker reads the file under another name or not
//   at all: the file's real path lies in `walked`, or the name does with a link below a walked
//   folder. One file is so kept under one name.
// - A finding that no stored row of its id gives a first sighting takes the earliest of its
//   secret (fingerprint) among the rows stored before the run, whether the run keeps them or
//   drops them, and the run's end only when no stored row held the secret: a secret keeps its
//   first sighting while it stays on disk, wherever its content moves (lines taken out above
//   it, a file renamed, copied, compressed or rotated).
// - Without a narrowing (scan_narrowing of the scan's configuration) it replaces every stored
//   finding of the files it read and points their file index rows at the run. With one, it
//   replaces only the stored findings inside it (of a rule the scan reports, passing its
//   project filter: those it would have reported); the others keep their rows and dates. The
//   deep-only rules count as reported in the files of the report's `deep_checked_files`. A
//   narrowing of more than the deep-only rules also leaves the file index as it was, so that a
//   later quick scan reads again a changed file whose other findings it did not look for.
// - A cancelled run does the same for the files it read whole (its scanned files leave out
//   those the cancel cut short); in the files it did not finish it only adds, and it sweeps no
//   vanished file.
// On any failure nothing is stored.
StoreResult<std::int64_t> save_scan_run(Store& store, const ScanReport& report,
                                        const ScanNarrowing& narrowing = {},
                                        std::span<const WalkedPath> walked = {});

// ---------------------------------------------------------------------------------------------
// Statuses, exceptions and settings. Each write is one statement committed on its own.

// One suppression rule.
struct ExceptionEntry {
  std::int64_t id = 0;
  std::string kind;  // "rule", "path" or "fingerprint"; any other kind hides nothing
  std::string value;
  std::string reason;
  std::optional<std::string> expires_at;  // UTC timestamp text; none = never expires
  std::string created_at;

  friend bool operator==(const ExceptionEntry&, const ExceptionEntry&) = default;
};

// Sets the status and note of one fingerprint, stamped with the current time; the note is cut
// to kMaxStatusNoteChars characters.
StoreResult<Ok> upsert_status(Store& store, std::string_view fingerprint, TriageStatus status,
                              std::string_view note);
// Sets the status and note of every fingerprint in one transaction: all rows are written, or
// none (the error then names why, and the store is as it was).
StoreResult<Ok> upsert_statuses(Store& store, std::span<const std::string> fingerprints,
                                TriageStatus status, std::string_view note);
// Every stored status, in the database's order; rows whose status text is no status name are
// left out. A column of the wrong type fails the whole list.
StoreResult<std::vector<FindingStatus>> list_statuses(Store& store);
// Fingerprint to status, from list_statuses.
StoreResult<StatusMap> status_map(Store& store);

// Every exception in ascending id order. A column of the wrong type fails the whole list.
StoreResult<std::vector<ExceptionEntry>> list_exceptions(Store& store);
// Adds an exception stamped with the current time, the reason cut to
// kMaxExceptionReasonChars characters; returns its id (never one used before).
StoreResult<std::int64_t> insert_exception(Store& store, std::string_view kind,
                                           std::string_view value, std::string_view reason,
                                           const std::optional<std::string>& expires_at);
// True when a row was deleted, false when no exception has that id.
StoreResult<bool> delete_exception(Store& store, std::int64_t id);

StoreResult<Ok> write_setting(Store& store, std::string_view key, std::string_view value);
// The value, or none when the key has no row.
StoreResult<std::optional<std::string>> read_setting(Store& store, std::string_view key);

// Deletes every run, file index row, finding, status and exception (settings stay) in one
// transaction, then compacts the file.
StoreResult<Ok> purge_store(Store& store);

// SQLite's quick check of the store's file: empty when it finds nothing wrong, else its first
// complaint. Fails with a database error when the check itself cannot run (a file damaged in
// its first pages).
StoreResult<std::string> check_store(Store& store);

// ---------------------------------------------------------------------------------------------
// Scan history and file index. Unreadable JSON columns read as empty values, never as errors.

// At most `limit` runs, newest first. A run whose summary cannot be read has the empty Summary.
StoreResult<std::vector<ScanRun>> list_scan_runs(Store& store, std::int64_t limit);
// The newest run, or none when no run was saved.
StoreResult<std::optional<ScanRun>> latest_scan_run(Store& store);
// The stored issues of the newest run; empty when there is no run or its list cannot be read.
StoreResult<std::vector<ScanIssue>> latest_scan_issues(Store& store);
// Where stored runs looked: the roots and areas of their reports.
struct ScanScope {
  std::vector<std::string> roots;
  std::vector<std::string> areas;

  friend bool operator==(const ScanScope&, const ScanScope&) = default;
};
// Where the stored findings were gathered: the roots and areas of every stored run together,
// each named once. The stored findings come from many runs (a narrow scan replaces only what
// it read), so the newest run's scope alone need not cover them. Roots come newest run first,
// each run's in its own order; areas are sorted. A list of a run that cannot be read adds
// nothing; both lists are empty when no run is stored.
StoreResult<ScanScope> stored_scan_scope(Store& store);
// The areas that the runs which ran to their end (not cancelled) walked, sorted, each named
// once: what a page can call read. A list that cannot be read adds nothing.
StoreResult<std::vector<std::string>> finished_scan_areas(Store& store);
// The path's bytes to the size, modification time, agent and area of every file in the index.
StoreResult<FileIndex> load_file_index(Store& store);
// The files (the path's bytes, sorted) that have stored findings of any of the rules
// `rule_ids`.
StoreResult<std::vector<std::string>> paths_with_findings_of(Store& store,
                                                             std::span<const std::string> rule_ids);

// ---------------------------------------------------------------------------------------------
// The current state.

// What the user sees: the stored findings that no active exception hides, risk scored afresh.
struct LoadedState {
  std::vector<Finding> findings;  // ordered by location path, line, column
  Summary summary;                // of exactly `findings`
  std::optional<ScanRun> last_run;
  std::vector<ScanIssue> issues;  // of the newest run
  std::uint64_t suppressed = 0;   // readable findings that an active exception hides
  // Stored rows that could not be read and were left out: findings whose text is not a
  // finding, statuses that are not a known status. When there are any, `issues` begins with
  // one issue of kind unreadable naming the store's file and the count.
  std::uint64_t unreadable = 0;

  friend bool operator==(const LoadedState&, const LoadedState&) = default;
};

// Builds the current state from the database, the statuses and the clock. Stored rows that
// cannot be read are left out and counted (LoadedState::unreadable). Fails with a database
// error; never returns a partial state.
StoreResult<LoadedState> load_state(Store& store);

// False when an exception that has not expired by `now` (UTC timestamp text; an exception
// expiring exactly at `now` is still active) covers the finding: kind "rule" by exact rule
// id, "fingerprint" by exact fingerprint, "path" by a case-insensitive substring of the
// location path. Pure; any thread.
bool passes_exceptions(const std::vector<ExceptionEntry>& exceptions, std::string_view now,
                       const Finding& finding);

// The fingerprint of every stored finding row that no active exception hides, one per row in
// the table's order, read from the rows' columns (their JSON text is not read).
StoreResult<std::vector<std::string>> visible_fingerprints(Store& store);

// The findings of one secret as load_state gives them (exceptions applied, scored, in its
// order): those of the fingerprint `key`, or of the finding whose id is `key`. Empty when no
// finding that load_state would give has that id or fingerprint.
StoreResult<std::vector<Finding>> load_secret_findings(Store& store, std::string_view key);

// The current state with its findings read from the store one at a time: what load_state gives,
// without the list. It holds, per finding, only its row, its place (path, line, column) and the
// few fields its risk is scored from, and per secret only its counts. The store's read
// transaction stays open for the stream's life, so every walk sees the same rows and writers of
// other connections wait (up to kStoreBusyTimeoutMs); destroy the stream before the store.
// Move-only; one thread at a time.
class StateStream {
 public:
  StateStream(StateStream&&) noexcept;
  StateStream& operator=(StateStream&&) noexcept;
  ~StateStream();

  // All that load_state gives but the findings (summary, suppressed and unreadable counts, last
  // run, issues); `findings` is empty.
  const LoadedState& state() const;
  // The number of findings a walk hands over.
  std::size_t size() const;
  // Calls `visit` with each finding, exactly as load_state holds it and in its order, until
  // `visit` returns false or the findings end. The finding lives until `visit` returns. May be
  // walked again. Fails with a database error; the walk then stopped part-way.
  StoreResult<Ok> for_each(const std::function<bool(const Finding&)>& visit);

  struct Rows;  // defined by the store's source

 private:
  explicit StateStream(std::unique_ptr<Rows> rows);
  friend StoreResult<StateStream> stream_state(Store& store);
  std::unique_ptr<Rows> rows_;
};

// Reads the current state as load_state does, in one read of the findings' rows that keeps only
// their places and gives the summary. Fails with a database error; never gives a partial state.
StoreResult<StateStream> stream_state(Store& store);

// Fingerprint to (first seen, last seen) over every stored finding row.
using SeenRanges = std::map<std::string, std::pair<std::string, std::string>>;
StoreResult<SeenRanges> fingerprint_seen_range(Store& store);

// The range of one fingerprint as fingerprint_seen_range gives it; none when no row holds it.
StoreResult<std::optional<std::pair<std::string, std::string>>> fingerprint_seen_range_of(
    Store& store, std::string_view fingerprint);

// load_state and fingerprint_seen_range together, both from one pass over the findings inside
// one read transaction.
struct StateAndSeen {
  LoadedState state;
  SeenRanges seen;
};
StoreResult<StateAndSeen> load_state_and_seen(Store& store);

}  // namespace qvn
