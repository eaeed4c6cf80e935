// Saving a scan run: the run row, the file index, the findings and the vanished-file sweep, all
// in one transaction. A run that narrowed what it reports replaces only the stored findings
// inside its narrowing, and unless it left out only the deep-only rules, leaves the file index
// as it was; a cancelled run replaces only in the files it read whole, adds what it found in the
// others and sweeps nothing. A finding keeps the first sighting of its own stored row; one saved
// for the first time takes the earliest first sighting of its secret (fingerprint) among the
// rows stored before the save, wherever they were and whether or not the save keeps them, so
// that a secret is new only when no stored row held it. What needs no lock (the run row's JSON
// texts and the file checks of the sweep) is done before the transaction begins, so that the
// write lock is held for little but the writes; a finding's text is written as its row is
// compared or written.

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>
#include <unordered_map>

#include "base/unicode.hpp"
#include "findings/project_filter.hpp"
#include "model/finding_text.hpp"
#include "qvn/scan_types.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

constexpr std::string_view kInsertRun =
    "INSERT INTO scan_runs(started_at, finished_at, mode, files_scanned, files_unchanged, bytes, "
    "findings, duration_ms, cancelled, rules_version, summary, issues, roots, areas)\n"
    "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)";
constexpr std::string_view kSelectFirstSeen = "SELECT first_seen FROM findings WHERE id = ?1";
constexpr std::string_view kDeleteFindingsOfPath = "DELETE FROM findings WHERE raw_path = ?1";
constexpr std::string_view kSelectFindingsOfPath =
    "SELECT id, data, rule_id, fingerprint, first_seen FROM findings WHERE raw_path = ?1";
constexpr std::string_view kSelectRowsOfPath =
    "SELECT id, first_seen, data, rule_id, fingerprint FROM findings WHERE raw_path = ?1";
// The earliest first sighting of a secret among the stored rows (NULL when none holds it).
constexpr std::string_view kSelectSecretFirstSeen =
    "SELECT MIN(first_seen) FROM findings WHERE fingerprint = ?1";
constexpr std::string_view kTouchFindingsOfPath =
    "UPDATE findings SET last_seen = ?2 WHERE raw_path = ?1";
constexpr std::string_view kTouchFinding = "UPDATE findings SET last_seen = ?2 WHERE id = ?1";
constexpr std::string_view kDeleteFinding = "DELETE FROM findings WHERE id = ?1";
constexpr std::string_view kUpsertFile =
    "INSERT INTO files(path, agent, area, size, mtime, scan_id, raw_path) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7)\n"
    "                     ON CONFLICT(raw_path) DO UPDATE SET path=excluded.path, "
    "agent=excluded.agent, "
    "area=excluded.area, size=excluded.size, mtime=excluded.mtime, scan_id=excluded.scan_id";
constexpr std::string_view kInsertFinding =
    "INSERT OR REPLACE INTO findings(id, path, fingerprint, rule_id, severity, first_seen, "
    "last_seen, data, raw_path) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)";
constexpr std::string_view kSelectFilePaths = "SELECT raw_path FROM files";
// The files that have stored findings but no index row (read only by narrowed or cancelled
// scans), each with the name its findings show.
constexpr std::string_view kSelectUnindexedPaths =
    "SELECT raw_path, MIN(path) FROM findings WHERE raw_path NOT IN (SELECT raw_path FROM files) "
    "GROUP BY raw_path";
constexpr std::string_view kDeleteFile = "DELETE FROM files WHERE raw_path = ?1";

// Counts are carried unsigned and stored as SQLite's signed 64-bit integers.
std::int64_t as_int64(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Runs JSON writers; a failure (the library refusing a text) becomes the data error.
template <class Fn>
StoreResult<Ok> write_json(Fn&& writers) {
  try {
    writers();
    return Ok{};
  } catch (const std::exception& e) {
    return Err{StoreError{StoreError::Kind::data, e.what(), 0}};
  }
}

// The name by which a file's rows are kept: its own bytes (a record that has none shows them
// as they are).
const std::string& raw_name(const std::string& path, const std::string& raw_path) {
  return raw_path.empty() ? path : raw_path;
}

// Whether no file that the walker reads is left under a name: none at all (ENOENT, ENOTDIR), or
// something it does not read: a link (never followed below a walked folder, wherever it
// points), a folder, a FIFO, socket or device. A path that cannot be examined for another
// reason (permission, I/O error) is not gone.
bool path_is_gone(const platform::Platform& fs, const std::string& raw_path) {
  if (raw_path.empty() || raw_path.find('\0') != std::string::npos) {
    return true;  // no file can have this name
  }
  auto st = fs.lstat(std::filesystem::path(raw_path));
  if (st) {
    return st->type != platform::FileType::regular;
  }
  return platform::is_gone_error(st.error());
}

// The real paths (links, "." and ".." resolved) of folders, as display text, each resolved once
// per save; none for a folder that cannot be resolved.
class RealFolders {
 public:
  struct Folder {
    std::optional<std::string> real;
    bool as_named = false;  // the real path is the folder's own name: no link on its way
  };

  explicit RealFolders(const platform::Platform& fs) : fs_(fs) {}

  const Folder& of(std::string_view folder) {
    if (const auto at = cache_.find(folder); at != cache_.end()) {
      return at->second;
    }
    Folder& added = cache_[std::string(folder)];
    if (auto real = fs_.canonical(std::filesystem::path(folder))) {
      added.real = platform::display_path(*real);
      added.as_named = *added.real == platform::utf8_lossy(folder);
    }
    return added;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  const platform::Platform& fs_;
  std::unordered_map<std::string, Folder, Hash, std::equal_to<>> cache_;
};

// `folder` and `name` joined by one slash.
std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.ends_with('/')) out += '/';
  out += name;
  return out;
}

template <class Item>
bool holds(const std::vector<std::string>& list, const Item& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The components of a path's text, empty and "." components left out.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
  }
  return parts;
}

// Whether the file shown as `path` lies in what a scan walked: the walked path itself or below
// it (only directly below it for a walk of the top level alone).
bool lies_in(std::string_view path, const WalkedPath& walked) {
  if (path.starts_with('/') != std::string_view(walked.path).starts_with('/')) {
    return false;
  }
  const std::vector<std::string_view> file = components(path);
  const std::vector<std::string_view> part = components(walked.path);
  if (file.size() < part.size() || !std::equal(part.begin(), part.end(), file.begin())) {
    return false;
  }
  return !walked.top_level_only || file.size() == part.size() + 1;
}

class RunSaver {
 public:
  RunSaver(sqlite::Database& db, const ScanReport& report, const ScanNarrowing& narrowing,
           std::span<const WalkedPath> walked)
      : db_(db),
        report_(report),
        narrowing_(narrowing),
        narrowed_(narrows(narrowing)),
        walked_(walked) {
    if (narrowing.project) {
      project_ = unicode::lower_case_full(*narrowing.project);
    }
  }

  // The work before the transaction: writes the run row's JSON texts, finds the files that
  // no longer exist among those indexed, those of the report and those inside what the scan
  // walked that have stored findings only, and the names that reach a file otherwise than the
  // walker does.
  StoreResult<Ok> prepare(const platform::Platform& fs) {
    if (auto texts = write_texts(); !texts) {
      return texts;
    }
    if (report_.cancelled) {
      return Ok{};
    }
    return find_vanished_files(fs);
  }

  // The writes, inside the transaction.
  StoreResult<std::int64_t> save() {
    auto run_id = insert_run();
    if (!run_id) {
      return run_id;
    }
    index_findings();
    if (report_.cancelled || narrowed_) {
      if (auto seen = read_first_seen(); !seen) {
        return Err{std::move(seen).error()};
      }
    }
    // A cancelled run's scanned files are those it read whole: they are refreshed as a
    // completed run's are. What it found in the files it did not finish is added to what they
    // held; those it did not get to are left as they were.
    if (auto files = refresh_files(*run_id); !files) {
      return Err{std::move(files).error()};
    }
    if (auto findings = insert_findings(); !findings) {
      return Err{std::move(findings).error()};
    }
    if (report_.cancelled) {
      return run_id;  // it did not walk everything it meant to: nothing is swept
    }
    if (auto swept = sweep_vanished_files(); !swept) {
      return Err{std::move(swept).error()};
    }
    return run_id;
  }

 private:
  StoreResult<Ok> write_texts() {
    const std::vector<ScanIssue> kept_issues(
        report_.issues.begin(),
        report_.issues.begin() +
            static_cast<std::ptrdiff_t>(std::min(report_.issues.size(), kMaxStoredIssues)));
    return write_json([&] {
      summary_ = serialize_summary(report_.summary);
      issues_ = serialize_issues(kept_issues);
      roots_ = serialize_string_list(report_.roots);
      areas_ = serialize_string_list(report_.areas);
    });
  }

  StoreResult<std::int64_t> insert_run() {
    auto stmt = db_.prepare(kInsertRun);
    if (!stmt) {
      return Err{database_error(std::move(stmt).error())};
    }
    QVN_DB_TRY(stmt->bind_text(1, report_.started_at));
    QVN_DB_TRY(stmt->bind_text(2, report_.finished_at));
    QVN_DB_TRY(stmt->bind_text(3, name(report_.mode)));
    QVN_DB_TRY(stmt->bind_int64(4, as_int64(report_.files_scanned)));
    QVN_DB_TRY(stmt->bind_int64(5, as_int64(report_.files_unchanged)));
    QVN_DB_TRY(stmt->bind_int64(6, as_int64(report_.bytes_scanned)));
    QVN_DB_TRY(stmt->bind_int64(7, as_int64(report_.findings.size())));
    QVN_DB_TRY(stmt->bind_int64(8, as_int64(report_.duration_ms)));
    QVN_DB_TRY(stmt->bind_int64(9, report_.cancelled ? 1 : 0));
    QVN_DB_TRY(stmt->bind_text(10, report_.rules_version));
    QVN_DB_TRY(stmt->bind_text(11, summary_));
    QVN_DB_TRY(stmt->bind_text(12, issues_));
    QVN_DB_TRY(stmt->bind_text(13, roots_));
    QVN_DB_TRY(stmt->bind_text(14, areas_));
    QVN_DB_TRY(stmt->run());
    return db_.last_insert_rowid();
  }

  // The JSON text of the report's finding i, valid until the next call. Written as it is needed,
  // inside the transaction, rather than all beforehand: the texts of a large report are as
  // much memory again as its findings, and writing one is quicker than touching that memory.
  std::string_view text_of(std::size_t i) {
    text_.clear();
    write_finding(text_, report_.findings[i]);
    return text_;
  }

  // Where each of the report's findings is, by id, and which ids it holds more than once.
  void index_findings() {
    unchanged_.assign(report_.findings.size(), false);
    by_id_.reserve(report_.findings.size());
    for (std::size_t i = 0; i < report_.findings.size(); ++i) {
      auto [at, added] = by_id_.try_emplace(report_.findings[i].id, i);
      if (!added) at->second = kRepeated;
    }
  }

  // For a narrowed or cancelled scan: the first sighting of every stored finding that the
  // report holds again, read before any finding row changes.
  StoreResult<Ok> read_first_seen() {
    auto stmt = db_.prepare(kSelectFirstSeen);
    if (!stmt) {
      return Err{database_error(std::move(stmt).error())};
    }
    for (const Finding& f : report_.findings) {
      QVN_DB_TRY(stmt->reset());
      QVN_DB_TRY(stmt->bind_text(1, f.id));
      auto rows = for_each_row(*stmt, [&](sqlite::Statement& row) -> StoreResult<Ok> {
        auto first_seen = row.column_text(0);
        if (!first_seen) {
          return Err{database_error(std::move(first_seen).error())};
        }
        first_seen_.insert_or_assign(f.id, std::move(*first_seen));
        return Ok{};
      });
      if (!rows) {
        return rows;
      }
    }
    first_seen_read_ = true;
    return Ok{};
  }

  // Clears the stored findings of every file the scan read whole: without a narrowing all but
  // those the report holds again unchanged, and the file's index row then points at this run;
  // with one, only those inside it, and the index row is left as it was, so that a quick scan
  // still reads a changed file whose other findings this scan did not look for. The findings of
  // the deep-only rules that a scan outside deep mode did not run stay either way; in a file on
  // which they ran as well (deep_checked_files) they are replaced like the others.
  StoreResult<Ok> refresh_files(std::int64_t run_id) {
    auto clear = db_.prepare(narrowed_ ? kSelectFindingsOfPath : kDeleteFinding);
    if (!clear) {
      return Err{database_error(std::move(clear).error())};
    }
    auto rows = db_.prepare(kSelectRowsOfPath);
    if (!rows) {
      return Err{database_error(std::move(rows).error())};
    }
    auto upsert = db_.prepare(kUpsertFile);
    if (!upsert) {
      return Err{database_error(std::move(upsert).error())};
    }
    auto touch = db_.prepare(kTouchFindingsOfPath);
    if (!touch) {
      return Err{database_error(std::move(touch).error())};
    }
    auto touch_one = db_.prepare(kTouchFinding);
    if (!touch_one) {
      return Err{database_error(std::move(touch_one).error())};
    }
    const std::set<std::string_view> deep_checked(report_.deep_checked_files.begin(),
                                                  report_.deep_checked_files.end());
    for (const ScannedFile& file : report_.scanned_files) {
      const std::string& raw = raw_name(file.path, file.raw_path);
      const bool deep_ran = deep_checked.contains(raw);
      if (narrowed_) {
        if (auto cleared = clear_narrowed_findings(*clear, file.path, raw, deep_ran); !cleared) {
          return cleared;
        }
        continue;
      }
      if (auto kept = sort_rows_of_path(*rows, *clear, *touch, *touch_one, raw, deep_ran); !kept) {
        return kept;
      }
      QVN_DB_TRY(upsert->reset());
      QVN_DB_TRY(upsert->bind_text(1, file.path));
      QVN_DB_TRY(upsert->bind_text(2, name(file.agent)));
      QVN_DB_TRY(upsert->bind_text(3, file.area));
      QVN_DB_TRY(upsert->bind_int64(4, as_int64(file.size)));
      QVN_DB_TRY(upsert->bind_int64(5, file.mtime));
      QVN_DB_TRY(upsert->bind_int64(6, run_id));
      QVN_DB_TRY(upsert->bind_blob(7, raw));
      QVN_DB_TRY(upsert->run());
    }
    return Ok{};
  }

  // The stored rows of one file the scan read: a row the report holds again with the same text
  // is kept and only marked as seen now (no index entry is rewritten), a row of a deep-only rule
  // the scan did not run (on this file: `deep_ran` false) is left as it is, every other row
  // goes. The first sighting of each finding held again in another text, and of each secret
  // whose row goes, is read here, before any row changes.
  StoreResult<Ok> sort_rows_of_path(sqlite::Statement& select, sqlite::Statement& remove,
                                    sqlite::Statement& touch, sqlite::Statement& touch_one,
                                    const std::string& raw_path, bool deep_ran) {
    QVN_DB_TRY(select.reset());
    QVN_DB_TRY(select.bind_blob(1, raw_path));
    std::vector<std::string> doomed;
    kept_.clear();
    std::size_t left = 0;  // rows of deep-only rules, neither seen nor gone
    auto rows = for_each_row(select, [&](sqlite::Statement& row) -> StoreResult<Ok> {
      auto id = row.column_text(0);
      if (!id) {
        return Err{database_error(std::move(id).error())};
      }
      auto first_seen = row.column_text_view(1);
      if (!first_seen) {
        return Err{database_error(std::move(first_seen).error())};
      }
      auto data = row.column_text_view(2);
      if (!data) {
        return Err{database_error(std::move(data).error())};
      }
      const auto held = by_id_.find(*id);
      if (held != by_id_.end()) {
        const std::size_t i = held->second;
        if (i != kRepeated && *data == text_of(i) &&
            raw_name(report_.findings[i].location.path, report_.findings[i].raw_path) == raw_path) {
          unchanged_[i] = true;
          kept_.push_back(i);
          return Ok{};
        }
        first_seen_.insert_or_assign(*id, std::string(*first_seen));
      } else if (!deep_ran && !narrowing_.deep_only_rule_ids.empty()) {
        auto rule_id = row.column_text_view(3);
        if (!rule_id) {
          return Err{database_error(std::move(rule_id).error())};
        }
        if (holds(narrowing_.deep_only_rule_ids, *rule_id)) {
          ++left;
          return Ok{};
        }
      }
      auto fingerprint = row.column_text_view(4);
      if (!fingerprint) {
        return Err{database_error(std::move(fingerprint).error())};
      }
      note_dropped(*fingerprint, *first_seen);
      doomed.push_back(std::move(*id));
      return Ok{};
    });
    if (!rows) {
      return rows;
    }
    QVN_DB_TRY(select.reset());
    for (const std::string& id : doomed) {
      QVN_DB_TRY(remove.reset());
      QVN_DB_TRY(remove.bind_text(1, id));
      QVN_DB_TRY(remove.run());
    }
    if (left == 0 && !kept_.empty()) {  // the rows left of this file are those kept
      QVN_DB_TRY(touch.reset());
      QVN_DB_TRY(touch.bind_blob(1, raw_path));
      QVN_DB_TRY(touch.bind_text(2, report_.finished_at));
      QVN_DB_TRY(touch.run());
      return Ok{};
    }
    for (const std::size_t i : kept_) {
      QVN_DB_TRY(touch_one.reset());
      QVN_DB_TRY(touch_one.bind_text(1, report_.findings[i].id));
      QVN_DB_TRY(touch_one.bind_text(2, report_.finished_at));
      QVN_DB_TRY(touch_one.run());
    }
    return Ok{};
  }

  // The first sighting of a finding whose row was not kept: that of its own stored row (read
  // before any row changed, or a row under a path this scan did not read), or else its
  // secret's.
  StoreResult<std::string> stored_first_seen(sqlite::Statement& select,
                                             sqlite::Statement& secret_select, const Finding& f) {
    if (auto seen = first_seen_.find(f.id); seen != first_seen_.end()) {
      return seen->second;
    }
    if (first_seen_read_) {
      return secret_first_seen(secret_select, f.fingerprint);  // every own row was read
    }
    QVN_DB_TRY(select.reset());
    QVN_DB_TRY(select.bind_text(1, f.id));
    std::optional<std::string> first_seen;
    auto rows = for_each_row(select, [&](sqlite::Statement& row) -> StoreResult<Ok> {
      auto stored = row.column_text(0);
      if (!stored) {
        return Err{database_error(std::move(stored).error())};
      }
      first_seen = std::move(*stored);
      return Ok{};
    });
    if (!rows) {
      return Err{std::move(rows).error()};
    }
    if (first_seen) {
      return std::move(*first_seen);
    }
    return secret_first_seen(secret_select, f.fingerprint);
  }

  // The earliest first sighting of a secret among the rows stored before this save, or now when
  // none held it. Asked only once every row this save drops before its sweep is gone: the
  // earlier of what those rows held (dropped_seen_) and what the rows of the secret hold now.
  // A row this save wrote since holds the first sighting of its own row (an id names one secret)
  // or the secret's, so it never comes first; the answer is kept for the secret's other
  // findings.
  StoreResult<std::string> secret_first_seen(sqlite::Statement& select,
                                             const std::string& fingerprint) {
    if (const auto known = secret_seen_.find(fingerprint); known != secret_seen_.end()) {
      return known->second;
    }
    QVN_DB_TRY(select.reset());
    QVN_DB_TRY(select.bind_text(1, fingerprint));
    std::optional<std::string> earliest;
    auto rows = for_each_row(select, [&](sqlite::Statement& row) -> StoreResult<Ok> {
      auto stored = row.column_opt_text(0);
      if (!stored) {
        return Err{database_error(std::move(stored).error())};
      }
      earliest = std::move(*stored);
      return Ok{};
    });
    if (!rows) {
      return Err{std::move(rows).error()};
    }
    const auto dropped = dropped_seen_.find(fingerprint);
    if (dropped != dropped_seen_.end() && (!earliest || dropped->second < *earliest)) {
      earliest = dropped->second;
    }
    return secret_seen_.try_emplace(fingerprint, earliest.value_or(report_.finished_at))
        .first->second;
  }

  // Keeps the first sighting of a secret whose row this save deletes before it writes the
  // report's findings, the earliest of each secret.
  void note_dropped(std::string_view fingerprint, std::string_view first_seen) {
    const auto [at, added] = dropped_seen_.try_emplace(std::string(fingerprint), first_seen);
    if (!added && first_seen < at->second) {
      at->second = first_seen;
    }
  }

  // Whether the scan would have reported the finding, had it found it: its rule is one the scan
  // runs (the deep-only rules too where `deep_ran`) and reports, and it passes the project
  // filter.
  bool inside_narrowing(const Finding& f, bool deep_ran) const {
    if (!deep_ran && holds(narrowing_.deep_only_rule_ids, f.rule_id)) {
      return false;
    }
    if (!narrowing_.categories.empty() && !holds(narrowing_.categories, f.category)) {
      return false;
    }
    if (holds(narrowing_.disabled_rule_ids, f.rule_id)) {
      return false;
    }
    if (narrowing_.min_severity && f.severity < *narrowing_.min_severity) {
      return false;
    }
    if (narrowing_.privacy_only && !f.privacy) {
      return false;
    }
    return !project_ || matches_project_filter(*project_, f);
  }

  // A narrowed scan reports only the findings inside its narrowing, so only those may be
  // replaced. A stored row that cannot be read as a finding is judged by its path and its rule
  // id column: it goes only under a project filter that its path passes, with no rule left out
  // but the deep-only ones and its rule not one of those (whether its rule was one of those
  // reported cannot be told otherwise).
  StoreResult<Ok> clear_narrowed_findings(sqlite::Statement& select, const std::string& path,
                                          const std::string& raw_path, bool deep_ran) {
    QVN_DB_TRY(select.reset());
    QVN_DB_TRY(select.bind_blob(1, raw_path));
    std::vector<std::string> doomed;
    auto rows = for_each_row(select, [&](sqlite::Statement& row) -> StoreResult<Ok> {
      auto id = row.column_text(0);
      if (!id) {
        return Err{database_error(std::move(id).error())};
      }
      auto data = row.column_text_view(1);
      if (!data) {
        return Err{database_error(std::move(data).error())};
      }
      auto rule_id = row.column_text_view(2);
      if (!rule_id) {
        return Err{database_error(std::move(rule_id).error())};
      }
      Finding probe;
      bool inside = false;
      if (reader_.read(*data, probe)) {
        inside = inside_narrowing(probe, deep_ran);
      } else if (!narrows_rules(narrowing_) &&
                 (deep_ran || !holds(narrowing_.deep_only_rule_ids, *rule_id))) {
        probe = Finding{};
        probe.location.path = path;
        inside = !project_ || matches_project_filter(*project_, probe);
      }
      if (inside) {
        auto fingerprint = row.column_text_view(3);
        if (!fingerprint) {
          return Err{database_error(std::move(fingerprint).error())};
        }
        auto first_seen = row.column_text_view(4);
        if (!first_seen) {
          return Err{database_error(std::move(first_seen).error())};
        }
        note_dropped(*fingerprint, *first_seen);
        doomed.push_back(std::move(*id));
      }
      return Ok{};
    });
    if (!rows) {
      return rows;
    }
    QVN_DB_TRY(select.reset());
    auto remove = db_.prepare(kDeleteFinding);
    if (!remove) {
      return Err{database_error(std::move(remove).error())};
    }
    for (const std::string& id : doomed) {
      QVN_DB_TRY(remove->reset());
      QVN_DB_TRY(remove->bind_text(1, id));
      QVN_DB_TRY(remove->run());
    }
    return Ok{};
  }

  StoreResult<Ok> insert_findings() {
    auto stmt = db_.prepare(kInsertFinding);
    if (!stmt) {
      return Err{database_error(std::move(stmt).error())};
    }
    auto first_seen_of = db_.prepare(kSelectFirstSeen);
    if (!first_seen_of) {
      return Err{database_error(std::move(first_seen_of).error())};
    }
    auto secret_first_seen_of = db_.prepare(kSelectSecretFirstSeen);
    if (!secret_first_seen_of) {
      return Err{database_error(std::move(secret_first_seen_of).error())};
    }
    for (std::size_t i = 0; i < report_.findings.size(); ++i) {
      const Finding& f = report_.findings[i];
      if (unchanged_[i]) {
        continue;  // its row is kept and was marked as seen now
      }
      auto first_seen = stored_first_seen(*first_seen_of, *secret_first_seen_of, f);
      if (!first_seen) {
        return Err{std::move(first_seen).error()};
      }
      QVN_DB_TRY(stmt->reset());
      QVN_DB_TRY(stmt->bind_text(1, f.id));
      QVN_DB_TRY(stmt->bind_text(2, f.location.path));
      QVN_DB_TRY(stmt->bind_text(3, f.fingerprint));
      QVN_DB_TRY(stmt->bind_text(4, f.rule_id));
      QVN_DB_TRY(stmt->bind_text(5, name(f.severity)));
      QVN_DB_TRY(stmt->bind_text(6, *first_seen));
      QVN_DB_TRY(stmt->bind_text(7, report_.finished_at));
      QVN_DB_TRY(stmt->bind_text(8, text_of(i)));
      QVN_DB_TRY(stmt->bind_blob(9, raw_name(f.location.path, f.raw_path)));
      QVN_DB_TRY(stmt->run());
    }
    return Ok{};
  }

  // The names to sweep, found before the transaction: those of the index, of the report's files
  // and of the files inside what the scan walked that have stored findings only, under which
  // the walker reads no file any more (path_is_gone); and every stored name but those of the
  // report's files that reaches its file in a way the walker does not (reached_otherwise).
  StoreResult<Ok> find_vanished_files(const platform::Platform& fs) {
    std::set<std::string> paths;
    auto rows =
        for_each_row(db_, kSelectFilePaths, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
          auto path = stmt.column_blob(0);
          if (!path) {
            return Err{database_error(std::move(path).error())};
          }
          paths.insert(std::move(*path));
          return Ok{};
        });
    if (!rows) {
      return rows;
    }
    std::set<std::string> read_now;
    for (const ScannedFile& file : report_.scanned_files) {
      read_now.insert(raw_name(file.path, file.raw_path));
    }
    paths.insert(read_now.begin(), read_now.end());
    std::vector<std::string> outside;
    if (auto unindexed = add_unindexed_paths(paths, outside); !unindexed) {
      return unindexed;
    }
    RealFolders real(fs);
    for (const std::string& path : paths) {
      if (path_is_gone(fs, path) || (!read_now.contains(path) && reached_otherwise(real, path))) {
        gone_.push_back(path);
      }
    }
    for (const std::string& path : outside) {
      if (!paths.contains(path) && reached_otherwise(real, path)) {
        gone_.push_back(path);
      }
    }
    return Ok{};
  }

  // Adds to `paths` every file inside what the scan walked that has stored findings but no
  // index row, and to `outside` every other such file.
  StoreResult<Ok> add_unindexed_paths(std::set<std::string>& paths,
                                      std::vector<std::string>& outside) {
    if (walked_.empty()) {
      return Ok{};
    }
    return for_each_row(db_, kSelectUnindexedPaths, [&](sqlite::Statement& row) -> StoreResult<Ok> {
      auto shown = row.column_text_view(1);
      if (!shown) {
        return Err{database_error(std::move(shown).error())};
      }
      const bool inside = std::any_of(walked_.begin(), walked_.end(), [&](const WalkedPath& part) {
        return lies_in(*shown, part);
      });
      auto raw = row.column_blob(0);
      if (!raw) {
        return Err{database_error(std::move(raw).error())};
      }
      if (inside) {
        paths.insert(std::move(*raw));
      } else {
        outside.push_back(std::move(*raw));
      }
      return Ok{};
    });
  }

  // The real path of a walked folder as the walker reaches it: links followed up to its last
  // component, and in that too for a home walked as itself ("home/."); an area folder that is a
  // link is not followed.
  static std::optional<std::string> real_walked_folder(RealFolders& real,
                                                       const std::string& walked) {
    const std::filesystem::path path(walked);
    if (path.filename() == ".") {
      return real.of(walked).real;
    }
    const std::optional<std::string>& parent = real.of(path.parent_path().native()).real;
    if (!parent) {
      return std::nullopt;
    }
    return joined(*parent, platform::display_path(path.filename()));
  }

  // Whether a stored name reaches its file through a link where the walker, in what this scan
  // walked, reads that file under another name or not at all: the file's real path lies inside
  // what the scan walked (a home once given through a link and now by its real path, a folder
  // chosen by its real path inside a home reached through a link), or the name lies inside it
  // with a link on its way from the walked folder, which the walker does not follow. A link
  // above a walked folder, or that a home walked as itself is, is followed as the walker follows
  // it. Each folder is resolved once.
  bool reached_otherwise(RealFolders& real, const std::string& raw) const {
    if (walked_.empty() || !raw.starts_with('/')) {
      return false;
    }
    const std::size_t slash = raw.rfind('/');
    const RealFolders::Folder& folder =
        real.of(slash == 0 ? std::string_view("/") : std::string_view(raw).substr(0, slash));
    if (!folder.real || folder.as_named) {
      return false;  // no link on the way
    }
    const std::string& real_parent = *folder.real;
    const std::filesystem::path path(raw);
    const std::string real_path = joined(real_parent, platform::display_path(path.filename()));
    const std::string shown = platform::display_path(path);
    for (const WalkedPath& part : walked_) {
      if (lies_in(real_path, part)) {
        return true;
      }
      if (!lies_in(shown, part)) {
        continue;
      }
      const std::vector<std::string_view> file = components(shown);
      const std::vector<std::string_view> root = components(part.path);
      if (file.size() == root.size()) {
        continue;  // the walked file itself, read as it stands
      }
      std::optional<std::string> expected = real_walked_folder(real, part.path);
      if (!expected) {
        continue;
      }
      for (std::size_t i = root.size(); i + 1 < file.size(); ++i) {
        *expected = joined(*expected, file[i]);
      }
      if (*expected != real_parent) {
        return true;
      }
    }
    return false;
  }

  // Drops the index row and the findings of every path found gone.
  StoreResult<Ok> sweep_vanished_files() {
    auto delete_file = db_.prepare(kDeleteFile);
    if (!delete_file) {
      return Err{database_error(std::move(delete_file).error())};
    }
    auto delete_findings = db_.prepare(kDeleteFindingsOfPath);
    if (!delete_findings) {
      return Err{database_error(std::move(delete_findings).error())};
    }
    for (const std::string& path : gone_) {
      QVN_DB_TRY(delete_file->reset());
      QVN_DB_TRY(delete_file->bind_blob(1, path));
      QVN_DB_TRY(delete_file->run());
      QVN_DB_TRY(delete_findings->reset());
      QVN_DB_TRY(delete_findings->bind_blob(1, path));
      QVN_DB_TRY(delete_findings->run());
    }
    return Ok{};
  }

  sqlite::Database& db_;
  const ScanReport& report_;
  const ScanNarrowing& narrowing_;
  const bool narrowed_;
  const std::span<const WalkedPath> walked_;
  std::optional<std::string> project_;            // the narrowing's project filter, lower-cased
  std::string summary_, issues_, roots_, areas_;  // JSON texts of the run row
  FindingTextReader reader_;                      // reads the stored rows a narrowing judges
  std::string text_;  // the JSON text of one finding, written when its row is compared or written
  std::vector<std::string> gone_;  // raw names to sweep
  // The first sighting of stored rows, by finding id; the earliest of the rows this save deletes
  // before it writes the findings, and the answer of secret_first_seen, by fingerprint.
  std::unordered_map<std::string, std::string> first_seen_;
  std::unordered_map<std::string, std::string> dropped_seen_;
  std::unordered_map<std::string, std::string> secret_seen_;
  bool first_seen_read_ = false;  // first_seen_ holds every stored finding the report holds
  // The report's findings by id (kRepeated for an id it holds more than once), and those whose
  // stored row is kept as it is.
  static constexpr std::size_t kRepeated = SIZE_MAX;
  std::unordered_map<std::string_view, std::size_t> by_id_;
  std::vector<bool> unchanged_;
  std::vector<std::size_t> kept_;  // of the file being sorted: the report's findings kept as stored
};

}  // namespace

StoreResult<std::int64_t> save_scan_run_on(Store& store, const ScanReport& report,
                                           const ScanNarrowing& narrowing,
                                           const platform::Platform& fs,
                                           std::span<const WalkedPath> walked) {
  auto& db = StoreAccess::db(store);
  RunSaver saver(db, report, narrowing, walked);
  if (auto prepared = saver.prepare(fs); !prepared) {
    return Err{std::move(prepared).error()};
  }
  QVN_DB_TRY(db.exec("BEGIN DEFERRED"));
  auto saved = saver.save();
  if (saved) {
    if (auto done = db.exec("COMMIT"); !done) {
      saved = Err{database_error(std::move(done).error())};
    }
  }
  if (!saved && !db.autocommit()) {
    (void)db.exec("ROLLBACK");
  }
  return saved;
}

StoreResult<std::int64_t> save_scan_run(Store& store, const ScanReport& report,
                                        const ScanNarrowing& narrowing,
                                        std::span<const WalkedPath> walked) {
  return save_scan_run_on(store, report, narrowing, platform::system_platform(), walked);
}

}  // namespace qvn
