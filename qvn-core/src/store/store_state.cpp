// Reading back: the current state with exceptions applied, the seen ranges, the scan history
// and the file index.

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <unordered_map>

#include "base/platform_memory.hpp"
#include "base/unicode.hpp"
#include "base/worker_pool.hpp"
#include "findings/project_filter.hpp"
#include "findings/score_on_pool.hpp"
#include "model/finding_text.hpp"
#include "qvn/risk.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

constexpr std::string_view kSelectFindings =
    "SELECT data, raw_path, fingerprint, first_seen, last_seen FROM findings";
constexpr std::string_view kCountFindings = "SELECT count(*) FROM findings";
constexpr std::string_view kSeenRanges =
    "SELECT fingerprint, MIN(first_seen), MAX(last_seen) FROM findings GROUP BY fingerprint";
constexpr std::string_view kSeenRangeOf =
    "SELECT MIN(first_seen), MAX(last_seen), count(*) FROM findings WHERE fingerprint = ?1";
constexpr std::string_view kListRuns =
    "SELECT id, started_at, finished_at, mode, files_scanned, files_unchanged, bytes, findings, "
    "duration_ms, cancelled, rules_version, summary\n"
    "             FROM scan_runs ORDER BY id DESC LIMIT ?1";
constexpr std::string_view kLatestIssues = "SELECT issues FROM scan_runs ORDER BY id DESC LIMIT 1";
constexpr std::string_view kRunScopes = "SELECT roots, areas FROM scan_runs ORDER BY id DESC";
constexpr std::string_view kFinishedRunAreas = "SELECT areas FROM scan_runs WHERE cancelled = 0";
constexpr std::string_view kFileIndex = "SELECT raw_path, size, mtime, agent, area FROM files";

// Fingerprint to (first seen, last seen), grouped by SQLite.
StoreResult<SeenRanges> grouped_seen_ranges(sqlite::Database& db) {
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

// Rows stepped in one go while the rows stepped before are read into findings on the other
// threads, and the most threads used: a store this small is read on the calling thread.
constexpr std::size_t kChunkRows = 2048;
constexpr std::size_t kRowsForThreads = 2 * kChunkRows;

// Stepped rows whose texts are copied out of SQLite, so that other threads can read them while
// the statement moves on.
struct RowChunk {
  struct Row {
    std::size_t data_at, data_size, raw_at, raw_size;
  };
  std::string bytes;
  std::vector<Row> rows;

  std::string_view data(const Row& row) const {
    return std::string_view(bytes).substr(row.data_at, row.data_size);
  }
  std::string_view raw_path(const Row& row) const {
    return std::string_view(bytes).substr(row.raw_at, row.raw_size);
  }
};

// Fingerprint to (first seen, last seen), looked up by a view of a row's text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
using RangeMap =
    std::unordered_map<std::string, std::pair<std::string, std::string>, TextHash, std::equal_to<>>;

// Widens `ranges` by one row's sighting: the first and last seen compared as SQLite's MIN and
// MAX compare texts (bytes, the shorter first on a tie).
void widen_range(RangeMap& ranges, std::string_view fingerprint, std::string_view first,
                 std::string_view last) {
  auto at = ranges.find(fingerprint);
  if (at == ranges.end()) {
    ranges.emplace(std::string(fingerprint), std::pair{std::string(first), std::string(last)});
    return;
  }
  if (first < at->second.first) at->second.first.assign(first);
  if (last > at->second.second) at->second.second.assign(last);
}

// Every readable stored finding, in the table's order. A row whose JSON does not read is
// skipped and counted in `unreadable`; a row whose data is not text fails the call. With
// `seen`, also the seen range of every fingerprint over all rows, read from the same pass when
// every row holds its fingerprint and dates as text (else from SQLite's own grouping, which
// gives the same ranges or the same error).
//
// SQLite is stepped on one thread, a chunk of rows at a time, while the chunk stepped before is
// read into findings in slices on the pool's other threads.
StoreResult<std::vector<Finding>> read_stored_findings(sqlite::Database& db, std::size_t count,
                                                       std::uint64_t& unreadable, SeenRanges* seen,
                                                       WorkerPool& pool) {
  std::vector<Finding> out;
  out.reserve(count);
  // The list's fresh pages are faulted in by every thread before the findings are made in them.
  platform::prefault_on(pool, reinterpret_cast<char*>(out.data()), count * sizeof(Finding));
  auto select = db.prepare(kSelectFindings);
  if (!select) {
    return Err{database_error(std::move(select).error())};
  }

  RangeMap ranges;
  bool ranges_from_rows = seen != nullptr;
  RowChunk chunks[2];
  bool stepped_all = false;
  StoreResult<Ok> stepping = Ok{};
  // One row into `chunk`, and its sighting into the ranges.
  const auto take_row = [&](RowChunk& chunk, const sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto data = stmt.column_text_view(0);
    if (!data) {
      return Err{database_error(std::move(data).error())};
    }
    auto raw_path = stmt.column_blob_view(1);
    if (!raw_path) {
      return Err{database_error(std::move(raw_path).error())};
    }
    RowChunk::Row& row = chunk.rows.emplace_back();
    row.data_at = chunk.bytes.size();
    row.data_size = data->size();
    chunk.bytes.append(*data);
    row.raw_at = chunk.bytes.size();
    row.raw_size = raw_path->size();
    chunk.bytes.append(*raw_path);
    if (ranges_from_rows) {
      auto fingerprint = stmt.column_text_view(2);
      auto first = stmt.column_text_view(3);
      auto last = stmt.column_text_view(4);
      if (fingerprint && first && last) {
        widen_range(ranges, *fingerprint, *first, *last);
      } else {
        ranges_from_rows = false;
      }
    }
    return Ok{};
  };
  // Steps up to kChunkRows rows into `chunk`; the statement stays where it stopped.
  const auto step_chunk = [&](RowChunk& chunk) {
    chunk.bytes.clear();
    chunk.rows.clear();
    while (stepping && !stepped_all && chunk.rows.size() < kChunkRows) {
      auto row = select->step();
      if (!row) {
        stepping = Err{database_error(std::move(row).error())};
      } else if (!*row) {
        stepped_all = true;
      } else {
        stepping = take_row(chunk, *select);
      }
    }
  };

  const std::size_t slices = std::max<std::size_t>(1, pool.threads());
  std::vector<FindingTextReader> readers(slices);
  std::vector<char> read_ok;
  step_chunk(chunks[0]);
  for (std::size_t turn = 0; stepping && !chunks[turn % 2].rows.empty(); ++turn) {
    const RowChunk& chunk = chunks[turn % 2];
    RowChunk& next = chunks[(turn + 1) % 2];
    next.rows.clear();
    const std::size_t base = out.size();
    out.resize(base + chunk.rows.size());
    read_ok.resize(out.size());
    const auto task = [&](std::size_t i) {
      if (i == 0) {
        step_chunk(next);
        return;
      }
      const std::size_t slice = i - 1;
      const std::size_t per = (chunk.rows.size() + slices - 1) / slices;
      const std::size_t end = std::min(chunk.rows.size(), (slice + 1) * per);
      for (std::size_t r = slice * per; r < end; ++r) {
        const RowChunk::Row& row = chunk.rows[r];
        Finding& finding = out[base + r];
        read_ok[base + r] = readers[slice].read(chunk.data(row), finding) ? 1 : 0;
        if (read_ok[base + r] && chunk.raw_path(row) != finding.location.path) {
          finding.raw_path = std::string(chunk.raw_path(row));
        }
      }
    };
    if (pool.run(slices + 1, task).escaped_exceptions > 0) {
      throw std::bad_alloc();  // a task can fail only for want of memory
    }
  }
  if (!stepping) {
    return Err{std::move(stepping).error()};
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!read_ok[i]) {
      ++unreadable;
      continue;
    }
    if (at != i) out[at] = std::move(out[i]);
    ++at;
  }
  out.resize(at);

  if (seen != nullptr) {
    if (ranges_from_rows) {
      seen->clear();
      for (auto& [fingerprint, range] : ranges) {
        seen->emplace(fingerprint, std::move(range));
      }
    } else {
      auto grouped = grouped_seen_ranges(db);
      if (!grouped) {
        return Err{std::move(grouped).error()};
      }
      *seen = std::move(*grouped);
    }
  }
  return out;
}

}  // namespace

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

StoreResult<StateAndSeen> load_state_and_seen(Store& store) {
  StateAndSeen out;
  auto state = load_state_at(
      store, [] { return now_utc_timestamp(); }, &out.seen);
  if (!state) {
    return Err{std::move(state).error()};
  }
  out.state = std::move(*state);
  return out;
}

namespace {

// The reads of load_state, all inside its one read transaction.
StoreResult<LoadedState> read_state(Store& store, const std::function<std::string()>& now_fn,
                                    SeenRanges* seen) {
  auto& db = StoreAccess::db(store);
  std::uint64_t unreadable = 0;
  std::size_t count = 0;
  auto counted = for_each_row(db, kCountFindings, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto value = stmt.column_int64(0);
    if (value && *value > 0) count = static_cast<std::size_t>(*value);
    return Ok{};
  });
  if (!counted) {
    return Err{std::move(counted).error()};
  }
  // The reading and the scoring share one set of threads; a small store needs none.
  WorkerPool pool = pool_for(count, kRowsForThreads, "qvn-load");
  auto stored = read_stored_findings(db, count, unreadable, seen, pool);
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
  score_findings_at(state.findings, *statuses,
                    std::max<std::int64_t>(unix_seconds_from_file_time(now_file_time()), 0), pool);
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

StoreResult<LoadedState> load_state_at(Store& store, const std::function<std::string()>& now,
                                       SeenRanges* seen) {
  // One read transaction: a save committed meanwhile by another connection cannot mix its
  // rows with the ones already read.
  auto& db = StoreAccess::db(store);
  QVN_DB_TRY(db.exec("BEGIN DEFERRED"));
  auto state = read_state(store, now, seen);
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
  return grouped_seen_ranges(StoreAccess::db(store));
}

StoreResult<std::optional<std::pair<std::string, std::string>>> fingerprint_seen_range_of(
    Store& store, std::string_view fingerprint) {
  auto query = StoreAccess::db(store).prepare(kSeenRangeOf);
  if (!query) {
    return Err{database_error(std::move(query).error())};
  }
  QVN_DB_TRY(query->bind_text(1, fingerprint));
  std::optional<std::pair<std::string, std::string>> out;
  auto rows = for_each_row(*query, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto count = stmt.column_int64(2);
    if (!count) {
      return Err{database_error(std::move(count).error())};
    }
    if (*count == 0) {
      return Ok{};
    }
    auto first = stmt.column_text(0);
    auto last = stmt.column_text(1);
    for (auto* column : {&first, &last}) {
      if (!*column) {
        return Err{database_error(std::move(*column).error())};
      }
    }
    out = std::pair{std::move(*first), std::move(*last)};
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

StoreResult<ScanScope> stored_scan_scope(Store& store) {
  ScanScope scope;
  std::set<std::string> named;
  std::set<std::string> areas;
  const auto add_run = [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
      auto value = stmt.column_text(i);
      if (!value) {
        return Err{database_error(std::move(value).error())};
      }
      texts[i] = std::move(*value);
    }
    // A list that cannot be read adds nothing.
    if (auto roots = deserialize_string_list(texts[0])) {
      for (std::string& root : *roots) {
        if (named.insert(root).second) scope.roots.push_back(std::move(root));
      }
    }
    if (auto listed = deserialize_string_list(texts[1])) {
      areas.insert(listed->begin(), listed->end());
    }
    return Ok{};
  };
  auto rows = for_each_row(StoreAccess::db(store), kRunScopes, add_run);
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  scope.areas.assign(areas.begin(), areas.end());
  return scope;
}

StoreResult<std::vector<std::string>> finished_scan_areas(Store& store) {
  std::set<std::string> areas;
  const auto add_run = [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto text = stmt.column_text(0);
    if (!text) {
      return Err{database_error(std::move(text).error())};
    }
    if (auto listed = deserialize_string_list(*text)) areas.insert(listed->begin(), listed->end());
    return Ok{};
  };
  auto rows = for_each_row(StoreAccess::db(store), kFinishedRunAreas, add_run);
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return std::vector<std::string>(areas.begin(), areas.end());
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
    auto agent = stmt.column_text(3);
    if (!agent) {
      return Err{database_error(std::move(agent).error())};
    }
    auto area = stmt.column_text(4);
    if (!area) {
      return Err{database_error(std::move(area).error())};
    }
    // An agent name this version does not know is not compared.
    index.insert_or_assign(std::move(*path),
                           IndexedFile{static_cast<std::uint64_t>(*size), *mtime,
                                       from_name<AgentKind>(*agent), std::move(*area)});
    return Ok{};
  });
  if (!rows) {
    return Err{std::move(rows).error()};
  }
  return index;
}

}  // namespace qvn
