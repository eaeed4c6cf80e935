// The current state a finding at a time: a first read of every row keeps each shown finding's
// row, place and scoring inputs and each secret's counts, and gives the summary; a walk then
// reads the rows again by rowid, in load_state's order, and scores each finding as load_state
// would.

#include <algorithm>
#include <bit>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "model/finding_text.hpp"
#include "qvn/risk.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_internal.hpp"

namespace qvn {
namespace {

// The columns in load_state's places, so that an error names the same column.
constexpr std::string_view kSelectRows = "SELECT data, raw_path, rowid FROM findings";
constexpr std::string_view kSelectRow = "SELECT data, raw_path FROM findings WHERE rowid = ?1";

// When a finding's timestamp lies, for its risk: all that scoring reads of it.
enum class Age : std::uint8_t { none, recent, between, old };

// Where one shown finding lies, which secret it belongs to, and the rest of what its risk level
// depends on.
struct Place {
  std::int64_t rowid = 0;
  std::uint32_t path = 0;  // rank of the path among the distinct paths, in byte order
  std::uint32_t secret = 0;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  Severity severity = Severity::info;
  std::uint8_t confidence = 0;
  Origin origin = Origin::unknown;
  Age age = Age::none;
};

// What a secret's risk depends on: its findings, their distinct sessions and agents, its status.
struct SecretCounts {
  std::string fingerprint;
  std::uint64_t occurrences = 0;
  std::unordered_set<std::uint32_t> sessions;
  std::uint8_t agents = 0;  // bit per AgentKind
  std::optional<TriageStatus> status;
};

Age age_of(const std::optional<std::string>& timestamp, const RiskContext& clock) {
  if (!timestamp) return Age::none;
  if (*timestamp >= clock.recent_cutoff) return Age::recent;
  if (*timestamp < clock.old_cutoff) return Age::old;
  return Age::between;
}

// A timestamp of that age: the cutoff itself is recent, the old cutoff lies between, the empty
// text is before both.
std::optional<std::string> timestamp_of(Age age, const RiskContext& clock) {
  switch (age) {
    case Age::none:
      return std::nullopt;
    case Age::recent:
      return clock.recent_cutoff;
    case Age::between:
      return clock.old_cutoff;
    case Age::old:
      break;
  }
  return std::string();
}

// The context of scoring a finding of `secret`.
void set_secret(RiskContext& context, const SecretCounts& secret) {
  context.occurrences = secret.occurrences;
  context.sessions = secret.sessions.size();
  context.agents = static_cast<std::uint64_t>(std::popcount(secret.agents));
  context.status = secret.status;
}

// Numbers the distinct texts in the order they are first met.
class TextNumbers {
 public:
  std::uint32_t number(const std::string& text) {
    const auto [it, added] = numbers_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added) texts_.push_back(&it->first);
    return it->second;
  }
  std::size_t size() const { return texts_.size(); }
  const std::string& text(std::uint32_t number) const { return *texts_[number]; }
  void clear() {
    numbers_.clear();
    texts_.clear();
  }

 private:
  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::vector<const std::string*> texts_;  // the map's keys, which stay in place
};

// The read transaction keeps every row as the first read found it: a row gone or unreadable
// since is a fault of the database.
StoreError changed_row_error() {
  return StoreError{StoreError::Kind::database, "a stored finding changed while it was read", 0};
}

}  // namespace

struct StateStream::Rows {
  explicit Rows(sqlite::Database& database) : db(database) {}
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  // Ends the read transaction; it wrote nothing, so rolling back is ending it.
  ~Rows() {
    fetch.reset();
    if (!db.autocommit()) (void)db.exec("ROLLBACK");
  }

  sqlite::Database& db;
  std::optional<sqlite::Statement> fetch;  // one row by rowid
  LoadedState state;
  std::vector<Place> places;  // in load_state's order
  std::vector<SecretCounts> secrets;
  RiskContext clock;  // the cutoffs of the time the stream was opened
  FindingTextReader reader;
};

namespace {

// The first read: every row's text, kept only as its place and its secret's counts, and
// counted into the summary (but for the risk levels, which need the secrets' counts whole).
StoreResult<Ok> read_places(Store& store, StateStream::Rows& rows, std::string_view now,
                            SummaryBuilder& summary) {
  auto exceptions = list_exceptions(store);
  if (!exceptions) {
    return Err{std::move(exceptions).error()};
  }
  TextNumbers paths;
  TextNumbers secrets;
  TextNumbers sessions;
  auto read = for_each_row(rows.db, kSelectRows, [&](sqlite::Statement& stmt) -> StoreResult<Ok> {
    auto data = stmt.column_text_view(0);
    if (!data) {
      return Err{database_error(std::move(data).error())};
    }
    auto raw_path = stmt.column_blob_view(1);
    if (!raw_path) {
      return Err{database_error(std::move(raw_path).error())};
    }
    auto rowid = stmt.column_int64(2);
    if (!rowid) {
      return Err{database_error(std::move(rowid).error())};
    }
    auto finding = rows.reader.read(*data);
    if (!finding) {
      ++rows.state.unreadable;
      return Ok{};
    }
    if (!passes_exceptions(*exceptions, now, *finding)) {
      ++rows.state.suppressed;
      return Ok{};
    }
    Place place;
    place.rowid = *rowid;
    place.path = paths.number(finding->location.path);
    place.secret = secrets.number(finding->fingerprint);
    place.line = finding->location.line;
    place.column = finding->location.column;
    place.severity = finding->severity;
    place.confidence = finding->confidence;
    place.origin = finding->origin;
    place.age = age_of(finding->timestamp, rows.clock);
    rows.places.push_back(place);
    if (place.secret == rows.secrets.size()) {
      rows.secrets.emplace_back().fingerprint = finding->fingerprint;
    }
    SecretCounts& secret = rows.secrets[place.secret];
    ++secret.occurrences;
    if (finding->session_id) secret.sessions.insert(sessions.number(*finding->session_id));
    secret.agents |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(finding->agent));
    finding->risk.level = Severity::info;
    summary.add(*finding);
    return Ok{};
  });
  if (!read) {
    return read;
  }

  // load_state's order: by path bytes, line and column, equal places in the table's order.
  std::vector<std::uint32_t> order(paths.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return paths.text(a) < paths.text(b); });
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  for (Place& place : rows.places) place.path = rank[place.path];
  std::stable_sort(rows.places.begin(), rows.places.end(), [](const Place& a, const Place& b) {
    return std::tie(a.path, a.line, a.column) < std::tie(b.path, b.line, b.column);
  });
  return Ok{};
}

StoreResult<Ok> read_stream(Store& store, StateStream::Rows& rows) {
  const std::string now = now_utc_timestamp();
  rows.clock = risk_context_at(risk_clock_now());
  SummaryBuilder summary;
  if (auto read = read_places(store, rows, now, summary); !read) {
    return read;
  }
  auto statuses = read_status_map(store, rows.state.unreadable);
  if (!statuses) {
    return Err{std::move(statuses).error()};
  }
  for (SecretCounts& secret : rows.secrets) {
    const auto st = statuses->find(secret.fingerprint);
    if (st != statuses->end()) secret.status = st->second;
  }

  // Each finding's risk level, from what its place keeps: scoring reads no more of a finding
  // than its severity, confidence, origin and timestamp (against the cutoffs), and its rule name
  // only for a label.
  Finding probe;
  RiskContext context = rows.clock;
  for (const Place& place : rows.places) {
    const SecretCounts& secret = rows.secrets[place.secret];
    probe.severity = place.severity;
    probe.confidence = place.confidence;
    probe.origin = place.origin;
    probe.timestamp = timestamp_of(place.age, rows.clock);
    set_secret(context, secret);
    summary.raise(secret.fingerprint, score_risk(probe, context).level);
  }
  rows.state.summary = summary.finish(*statuses);
  auto fetch = rows.db.prepare(kSelectRow);
  if (!fetch) {
    return Err{database_error(std::move(fetch).error())};
  }
  rows.fetch.emplace(std::move(*fetch));

  auto last_run = latest_scan_run(store);
  if (!last_run) {
    return Err{std::move(last_run).error()};
  }
  rows.state.last_run = std::move(*last_run);
  auto issues = latest_scan_issues(store);
  if (!issues) {
    return Err{std::move(issues).error()};
  }
  rows.state.issues = std::move(*issues);
  if (rows.state.unreadable > 0) {
    rows.state.issues.insert(rows.state.issues.begin(),
                             unreadable_rows_issue(rows.db.filename(), rows.state.unreadable));
  }
  return Ok{};
}

}  // namespace

StateStream::StateStream(std::unique_ptr<Rows> rows) : rows_(std::move(rows)) {}
StateStream::StateStream(StateStream&&) noexcept = default;
StateStream& StateStream::operator=(StateStream&&) noexcept = default;
StateStream::~StateStream() = default;

const LoadedState& StateStream::state() const { return rows_->state; }

std::size_t StateStream::size() const { return rows_->places.size(); }

StoreResult<Ok> StateStream::for_each(const std::function<bool(const Finding&)>& visit) {
  Rows& rows = *rows_;
  sqlite::Statement& fetch = *rows.fetch;
  RiskContext context = rows.clock;
  for (const Place& place : rows.places) {
    QVN_DB_TRY(fetch.reset());
    QVN_DB_TRY(fetch.bind_int64(1, place.rowid));
    auto row = fetch.step();
    if (!row) {
      return Err{database_error(std::move(row).error())};
    }
    if (!*row) {
      return Err{changed_row_error()};
    }
    auto data = fetch.column_text_view(0);
    if (!data) {
      return Err{database_error(std::move(data).error())};
    }
    auto raw_path = fetch.column_blob_view(1);
    if (!raw_path) {
      return Err{database_error(std::move(raw_path).error())};
    }
    auto finding = rows.reader.read(*data);
    if (!finding) {
      return Err{changed_row_error()};
    }
    if (*raw_path != finding->location.path) {
      finding->raw_path = std::string(*raw_path);
    }
    set_secret(context, rows.secrets[place.secret]);
    finding->risk = score_risk(*finding, context);
    if (!visit(*finding)) {
      break;
    }
  }
  QVN_DB_TRY(fetch.reset());
  return Ok{};
}

StoreResult<StateStream> stream_state(Store& store) {
  auto& db = StoreAccess::db(store);
  QVN_DB_TRY(db.exec("BEGIN DEFERRED"));
  StateStream stream(std::make_unique<StateStream::Rows>(db));
  auto read = read_stream(store, *stream.rows_);
  if (!read) {
    return Err{std::move(read).error()};
  }
  return stream;
}

}  // namespace qvn
