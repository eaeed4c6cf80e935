// Reading back: the current state with exceptions applied, the seen ranges, the scan history
// and the file index.

#include "base/unicode.hpp"
#include "findings/project_filter.hpp"
#include "model/finding_text.hpp"
#include "qvn/risk.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

constexpr std::string_view kSelectFindings = "SELECT data, raw_path FROM findings";
constexpr std::string_view kCountFindings = "SELECT count(*) FROM findings";
constexpr std::string_view kSeenRanges =
    "SELECT fingerprint, MIN(first_seen), MAX(last_seen) FROM findings GROUP BY fingerprint";
constexpr std::string_view kListRuns =
    "SELECT id, started_at, finished_at, mode, files_scanned, files_unchanged, bytes, findings, "
    "duration_ms, cancelled, rules_version, summary\n"
    "             FROM scan_runs ORDER BY id DESC LIMIT ?1";
constexpr std::string_view kLatestIssues = "SELECT issues FROM scan_runs ORDER BY id DESC LIMIT 1";
constexpr std::string_view kFileIndex = "SELECT raw_path, size, mtime FROM files";

// Every readable stored finding, in the table's order. A row whose JSON does not read is
// skipped and counted in `unreadable`; a row whose data is not text fails the call.
StoreResult<std::vector<Finding>> read_stored_findings(sqlite::Database& db,
                                                       std::uint64_t& unreadable) {
  std::vector<Finding> out;
  auto rows = for_each_row(db, kCountFindings, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto count = stmt.column_int64(0);
    if (count && *count > 0) out.reserve(static_cast<std::size_t>(*count));
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  FindingTextReader reader;
  rows = for_each_row(db, kSelectFindings, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto data = stmt.column_text_view(0);
    if (!data) {
      return Err{database_error(std::move(data).error())};
    }
    auto raw_path = stmt.column_blob_view(1);
    if (!raw_path) {
      return Err{database_error(std::move(raw_path).error())};
    }
    Finding& finding = out.emplace_back();
    if (!reader.read(*data, finding)) {
      out.pop_back();
      ++unreadable;
    } else if (*raw_path != finding.location.path) {
      finding.raw_path = std::string(*raw_path);
    }
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return out;
}

// The issue that tells of stored rows left out of the state: they are lost to the user until
// the store is repaired or rebuilt by a new scan, so they are never dropped without a word.
ScanIssue unreadable_rows_issue(std::string file, std::uint64_t count) {
  ScanIssue issue;
  issue.path = std::move(file);
  issue.kind = IssueKind::unreadable;
  issue.message = std::to_string(count) +
                  (count == 1 ? " stored row could not be read and is left out"
                              : " stored rows could not be read and are left out") +
                  ": the store may be damaged";
  return issue;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The current state.

bool passes_exceptions(const std::vector<ExceptionEntry>& exceptions, std::string_view now,
                       const Finding& finding) {
  std::optional<std::string> lower_path;  // computed on the first "path" exception
  for (const ExceptionEntry& e : exceptions) {
    if (e.expires_at && std::string_view(*e.expires_at) < now) {
      continue;
    }
    if (e.kind == "rule") {
      if (e.value == finding.rule_id) {
        return false;
      }
    } else if (e.kind == "fingerprint") {
      if (e.value == finding.fingerprint) {
        return false;
      }
    } else if (e.kind == "path") {
      if (!lower_path) {
        lower_path = unicode::lower_case_full(finding.location.path);
      }
      if (lower_path->find(unicode::lower_case_full(e.value)) != std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

StoreResult<LoadedState> load_state(Store& store) {
  return load_state_at(store, [] { return now_utc_timestamp(); });
}

namespace {

// The reads of load_state, all inside its one read transaction.
StoreResult<LoadedState> read_state(Store& store, const std::function<std::string()>& now_fn) {
  auto& db = StoreAccess::db(store);
  std::uint64_t unreadable = 0;
  auto stored = read_stored_findings(db, unreadable);
  if (!stored) {
    return Err{std::move(stored).error()};
  }
  auto exceptions = list_exceptions(store);
  if (!exceptions) {
    return Err{std::move(exceptions).error()};
  }
  const std::string now = now_fn();

  // Filtered where they lie: a second list of every finding would be as much fresh memory again.
  LoadedState state;
  state.findings = std::move(*stored);
  state.suppressed = std::erase_if(
      state.findings, [&](const Finding& f) { return !passes_exceptions(*exceptions, now, f); });

  auto statuses = read_status_map(store, unreadable);
  if (!statuses) {
    return Err{std::move(statuses).error()};
  }
  score_findings(state.findings, *statuses);
  state.summary = summarize_findings(state.findings, *statuses);

  auto last_run = latest_scan_run(store);
  if (!last_run) {
    return Err{std::move(last_run).error()};
  }
  state.last_run = std::move(*last_run);
  auto issues = latest_scan_issues(store);
  if (!issues) {
    return Err{std::move(issues).error()};
  }
  state.issues = std::move(*issues);
  state.unreadable = unreadable;
  if (unreadable > 0) {
    state.issues.insert(state.issues.begin(), unreadable_rows_issue(db.filename(), unreadable));
  }
  return state;
}

}  // namespace

StoreResult<LoadedState> load_state_at(Store& store, const std::function<std::string()>& now) {
  // One read transaction: a save committed meanwhile by another connection cannot mix its
  // rows with the ones already read.
  auto& db = StoreAccess::db(store);
  QVN_DB_TRY(db.exec("BEGIN DEFERRED"));
  auto state = read_state(store, now);
  if (state) {
    if (auto done = db.exec("COMMIT"); !done) {
      state = Err{database_error(std::move(done).error())};
    }
  }
  if (!db.autocommit()) {
    (void)db.exec("ROLLBACK");
  }
  return state;
}

StoreResult<SeenRanges> fingerprint_seen_range(Store& store) {
  auto& db = StoreAccess::db(store);
  SeenRanges out;
  auto rows = for_each_row(db, kSeenRanges, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto fingerprint = stmt.column_text(0);
    auto first = stmt.column_text(1);
    auto last = stmt.column_text(2);
    for (auto* column : {&fingerprint, &first, &last}) {
      if (!*column) {
        return Err{database_error(std::move(*column).error())};
      }
    }
    out.insert_or_assign(std::move(*fingerprint), std::pair{std::move(*first), std::move(*last)});
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Scan history and file index.

StoreResult<std::vector<ScanRun>> list_scan_runs(Store& store, std::int64_t limit) {
  auto query = StoreAccess::db(store).prepare(kListRuns);
  if (!query) {
    return Err{database_error(std::move(query).error())};
  }
  QVN_DB_TRY(query->bind_int64(1, limit));
  std::vector<ScanRun> runs;
  auto rows = for_each_row(*query, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    std::int64_t ints[7] = {};  // id, five counts, cancelled
    const int int_columns[7] = {0, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 7; ++i) {
      auto value = stmt.column_int64(int_columns[i]);
      if (!value) {
        return Err{database_error(std::move(value).error())};
      }
      ints[i] = *value;
    }
    std::string texts[5];  // started_at, finished_at, mode, rules_version, summary
    const int text_columns[5] = {1, 2, 3, 10, 11};
    for (int i = 0; i < 5; ++i) {
      auto value = stmt.column_text(text_columns[i]);
      if (!value) {
        return Err{database_error(std::move(value).error())};
      }
      texts[i] = std::move(*value);
    }
    ScanRun run;
    run.id = ints[0];
    run.started_at = std::move(texts[0]);
    run.finished_at = std::move(texts[1]);
    run.mode = std::move(texts[2]);
    run.files_scanned = static_cast<std::uint64_t>(ints[1]);
    run.files_unchanged = static_cast<std::uint64_t>(ints[2]);
    run.bytes = static_cast<std::uint64_t>(ints[3]);
    run.findings = static_cast<std::uint64_t>(ints[4]);
    run.duration_ms = static_cast<std::uint64_t>(ints[5]);
    run.cancelled = ints[6] != 0;
    run.rules_version = std::move(texts[3]);
    if (auto summary = deserialize_summary(texts[4])) {
      run.summary = std::move(*summary);
    }
    runs.push_back(std::move(run));
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return runs;
}

StoreResult<std::optional<ScanRun>> latest_scan_run(Store& store) {
  auto runs = list_scan_runs(store, 1);
  if (!runs) {
    return Err{std::move(runs).error()};
  }
  if (runs->empty()) {
    return std::optional<ScanRun>{};
  }
  return std::optional<ScanRun>{std::move(runs->front())};
}

StoreResult<std::vector<ScanIssue>> latest_scan_issues(Store& store) {
  auto& db = StoreAccess::db(store);
  auto stmt = db.prepare(kLatestIssues);
  if (!stmt) {
    return Err{database_error(std::move(stmt).error())};
  }
  auto row = stmt->step();
  if (!row) {
    return Err{database_error(std::move(row).error())};
  }
  if (!*row) {
    return std::vector<ScanIssue>{};
  }
  auto text = stmt->column_text(0);
  if (!text) {
    return Err{database_error(std::move(text).error())};
  }
  auto issues = deserialize_issues(*text);
  if (!issues) {
    return std::vector<ScanIssue>{};
  }
  return std::move(*issues);
}

StoreResult<FileIndex> load_file_index(Store& store) {
  auto& db = StoreAccess::db(store);
  FileIndex index;
  auto rows = for_each_row(db, kFileIndex, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto path = stmt.column_blob(0);
    if (!path) {
      return Err{database_error(std::move(path).error())};
    }
    auto size = stmt.column_int64(1);
    if (!size) {
      return Err{database_error(std::move(size).error())};
    }
    auto mtime = stmt.column_int64(2);
    if (!mtime) {
      return Err{database_error(std::move(mtime).error())};
    }
    index.insert_or_assign(std::move(*path), std::pair{static_cast<std::uint64_t>(*size), *mtime});
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return index;
}

}  // namespace qvn
