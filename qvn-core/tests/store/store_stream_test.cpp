// The state read a finding at a time agrees with load_state, and a report written from it
// equals the report of the loaded state byte for byte.

#include <sqlite3.h>

#include <sstream>

#include "qvn/report.hpp"
#include "qvn/risk.hpp"
#include "qvn/timestamp.hpp"
#include "store/store_fixture.hpp"

namespace qvn {
namespace {

using test::make_finding;
using test::make_report;
using test::scanned;
using test::test_fp;
using test::test_id;

std::vector<Finding> walked(StateStream& stream) {
  std::vector<Finding> out;
  auto walk = stream.for_each([&](const Finding& f) {
    out.push_back(f);
    return true;
  });
  EXPECT_TRUE(walk.ok()) << store_error_text(walk.error());
  return out;
}

class StreamTest : public test::StoreTest {
 protected:
  // Expects the stream and load_state to give the same state, findings and all.
  void expect_agreement() {
    auto loaded = load_state(store());
    ASSERT_TRUE(loaded.ok()) << store_error_text(loaded.error());
    auto stream = stream_state(store());
    ASSERT_TRUE(stream.ok()) << store_error_text(stream.error());
    EXPECT_EQ(stream->size(), loaded->findings.size());
    EXPECT_EQ(walked(*stream), loaded->findings);
    EXPECT_EQ(walked(*stream), loaded->findings) << "a second walk";
    LoadedState head = std::move(*loaded);
    head.findings.clear();
    EXPECT_EQ(stream->state(), head);
  }
};

TEST_F(StreamTest, EmptyStoreAgrees) { expect_agreement(); }

// Every input of the state at once: rows out of path order, equal places, a secret across
// sessions and agents, statuses (closing, confirming, unknown), exceptions (active, expired),
// a row that does not read, a name whose bytes are not its text, and timestamps on each side
// of the risk's cutoffs.
TEST_F(StreamTest, AgreesWithLoadStateOnEveryInput) {
  const auto a = dir_.write("b/a.jsonl", "a");
  const auto b = dir_.write("B/z.jsonl", "b");  // "B" sorts before "b"
  const auto c = dir_.write("b/c.jsonl", "c");
  const auto d = dir_.write("b/d.jsonl", "d");
  const std::int64_t now = risk_clock_now();
  const std::string recent = format_utc_timestamp(now - 86'400);
  const std::string middle = format_utc_timestamp(now - 30 * 86'400);
  const std::string old = format_utc_timestamp(now - 400 * 86'400);

  std::vector<Finding> findings;
  const auto add = [&](int n, const std::filesystem::path& path, int secret, std::uint64_t line,
                       std::uint64_t column) -> Finding& {
    Finding& f = findings.emplace_back(make_finding(test_id(n), path.string(), test_fp(secret),
                                                    "rule-" + std::to_string(secret), line));
    f.location.column = column;
    return f;
  };
  add(1, c, 1, 9, 1).session_id = "s1";
  add(2, c, 1, 2, 7).session_id = "s2";
  add(3, a, 1, 2, 7).agent = AgentKind::codex;
  add(4, a, 2, 2, 7).timestamp = recent;  // the same place as the next two
  // Alone in their secrets, at a risk level's edge that their age decides.
  add(5, a, 3, 2, 7).timestamp = middle;
  findings.back().confidence = 50;
  add(6, a, 2, 2, 7).timestamp = old;
  add(7, b, 4, 1, 1).session_id = "s1";
  add(8, b, 5, 3, 1).project = "/work/p";  // hidden by its rule
  add(9, d, 6, 0, 0).privacy = true;       // hidden by its path, found again below
  add(10, a, 6, 5, 5).category = "other";
  add(11, c, 7, 4, 4).severity = Severity::critical;  // its exception has expired
  add(12, a, 8, 7, 1).timestamp = recent;
  findings.back().confidence = 50;
  add(13, a, 9, 8, 1).timestamp = old;
  findings.back().confidence = 60;
  for (Finding& f : findings) f.risk = Risk{1, Severity::info, {{"stale", 1}}};
  ASSERT_TRUE(save_scan_run(store(),
                            make_report("2026-01-01T00:00:00Z",
                                        {scanned(c), scanned(a), scanned(b), scanned(d)}, findings))
                  .ok());

  ASSERT_TRUE(upsert_status(store(), test_fp(1), TriageStatus::rotated, "").ok());
  ASSERT_TRUE(upsert_status(store(), test_fp(2), TriageStatus::confirmed, "").ok());
  ASSERT_TRUE(insert_exception(store(), "rule", "rule-5", "", std::nullopt).ok());
  ASSERT_TRUE(insert_exception(store(), "path", "/B/D.JSONL", "", std::nullopt).ok());
  ASSERT_TRUE(insert_exception(store(), "rule", "rule-6", "", "2000-01-01T00:00:00Z").ok());
  ASSERT_TRUE(insert_exception(store(), "rule", "rule-7", "", "2000-01-01T00:00:00Z").ok());
  auto raw = this->raw();
  raw.exec("INSERT INTO statuses VALUES('" + test_fp(4) + "', 'Fixed', '', 't')");
  raw.exec("INSERT INTO findings VALUES('" + test_id(20) + "','" + a.string() + "',X'61','" +
           test_fp(8) + "','r','high','s','t','{\"id\":1}')");
  raw.exec("UPDATE findings SET raw_path = X'FF' WHERE id = '" + test_id(7) + "'");
  ASSERT_EQ(raw.value("SELECT count(*) FROM findings"), "14");

  auto loaded = load_state(store());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->findings.size(), 11u);
  EXPECT_EQ(loaded->suppressed, 2u);
  EXPECT_EQ(loaded->unreadable, 2u);
  expect_agreement();
}

// A report written from the stream is the report of the loaded state, in every format.
TEST_F(StreamTest, ReportsFromTheStreamEqualThoseOfTheLoadedState) {
  const auto a = dir_.write("a.jsonl", "a");
  const auto b = dir_.write("b.jsonl", "b");
  std::vector<Finding> findings;
  for (int i = 0; i < 30; ++i) {
    Finding f = make_finding(test_id(i), (i % 3 ? a : b).string(), test_fp(i % 7),
                             "rule-" + std::to_string(i % 4), static_cast<std::uint64_t>(40 - i));
    f.remediation = i % 2 ? "aws" : "";
    f.session_id = "s" + std::to_string(i % 5);
    findings.push_back(std::move(f));
  }
  ASSERT_TRUE(save_scan_run(store(),
                            make_report("2026-01-01T00:00:00Z", {scanned(a), scanned(b)}, findings))
                  .ok());
  ASSERT_TRUE(upsert_status(store(), test_fp(3), TriageStatus::false_positive, "").ok());

  auto loaded = load_state(store());
  ASSERT_TRUE(loaded.ok());
  auto stream = stream_state(store());
  ASSERT_TRUE(stream.ok());
  ScanReport report;
  report.started_at = "2026-01-01T00:00:00Z";
  report.summary = stream->state().summary;
  report.issues = stream->state().issues;
  const auto from_stream = [&](const FindingVisitor& visit) {
    EXPECT_TRUE(stream->for_each(visit).ok());
  };
  for (const ReportFormat format :
       {ReportFormat::json, ReportFormat::csv, ReportFormat::sarif, ReportFormat::html}) {
    std::ostringstream streamed;
    ASSERT_TRUE(write_report(streamed, report, from_stream, format).ok());
    ScanReport whole = report;
    whole.findings = loaded->findings;
    std::ostringstream held;
    ASSERT_TRUE(write_report(held, whole, format).ok());
    EXPECT_EQ(streamed.str(), held.str()) << static_cast<int>(format);
  }
}

TEST_F(StreamTest, AWalkStopsWhenTheVisitorSaysSo) {
  const auto a = dir_.write("a.jsonl", "a");
  std::vector<Finding> findings;
  for (int i = 0; i < 5; ++i) findings.push_back(make_finding(test_id(i), a.string(), test_fp(i)));
  ASSERT_TRUE(save_scan_run(store(), make_report("t", {scanned(a)}, findings)).ok());
  auto stream = stream_state(store());
  ASSERT_TRUE(stream.ok());
  int visited = 0;
  EXPECT_TRUE(stream->for_each([&](const Finding&) { return ++visited < 2; }).ok());
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(walked(*stream).size(), 5u);
}

// A value of the wrong type fails the stream as it fails load_state.
TEST_F(StreamTest, AWrongColumnTypeFailsLikeTheLoad) {
  const auto a = dir_.write("a.jsonl", "a");
  ASSERT_TRUE(
      save_scan_run(store(), make_report("t", {scanned(a)},
                                         {make_finding(test_id(1), a.string(), test_fp(1))}))
          .ok());
  raw().exec("INSERT INTO findings VALUES('" + test_id(2) +
             "','p',X'70','f','r','high','s','t',X'7B7D')");
  auto loaded = load_state(store());
  auto stream = stream_state(store());
  ASSERT_FALSE(loaded.ok());
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(store_error_text(stream.error()), store_error_text(loaded.error()));
}

// The stream holds the read transaction for its whole life, so its walks see one set of rows,
// and ends it when it goes: then another connection writes again.
TEST_F(StreamTest, TheReadTransactionLastsAsLongAsTheStream) {
  const auto a = dir_.write("a.jsonl", "a");
  ASSERT_TRUE(
      save_scan_run(store(), make_report("t", {scanned(a)},
                                         {make_finding(test_id(1), a.string(), test_fp(1))}))
          .ok());
  auto writer = raw();
  sqlite3_busy_timeout(writer.handle(), 0);
  const auto write = [&] {
    return sqlite3_exec(writer.handle(), "DELETE FROM findings", nullptr, nullptr, nullptr);
  };
  {
    auto stream = stream_state(store());
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(write(), SQLITE_BUSY);
    EXPECT_EQ(walked(*stream).size(), 1u);
  }
  EXPECT_EQ(write(), SQLITE_OK);
  auto stream = stream_state(store());
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ(stream->size(), 0u);
}

}  // namespace
}  // namespace qvn
