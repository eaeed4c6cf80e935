// A damaged store is reported, never passed over: the rows that cannot be read lead the issues of
// the state, and the diagnostics name the damage while still answering.

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>

#include "core/app/dispatcher.hpp"
#include "qvn/store.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Fixture that fills the store through the library, damages it with raw SQL or overwritten bytes,
// and then reads it back through the dispatcher.
class StoreDamageTest : public test::AppTest {
 protected:
  // Expects a successful reply and parses its body; a failure yields an empty Json.
  Json call_json(std::string_view name) {
    const Reply reply = call(name, Json::object());
    EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    return reply.ok ? Json::parse(reply.body) : Json();
  }

  // A reply that never arrives fails the expectation and yields a default-constructed Reply.
  Reply call(std::string_view name, const Json& args) {
    std::optional<Reply> reply = test::dispatch_and_wait(dispatcher_, name, args.dump());
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Reply{});
  }

  // A store of `findings` generated findings from one saved scan of the Claude Code home.
  void fill_store(int findings) {
    const fs::path file = dir_.write("claude/projects/p/s.jsonl", "{}\n");
    auto store = open_store(data() / "qvn.db");
    ASSERT_TRUE(store.ok());
    ScanReport report;
    report.finished_at = "2026-01-01T00:00:00Z";
    report.scanned_files.push_back(
        ScannedFile{file.string(), AgentKind::claude_code, "projects", 3, 0, {}});
    for (int i = 0; i < findings; ++i) {
      Finding f;
      // Sixteen hex digits plus the terminator. Each index becomes a distinct zero-padded id; for
      // example, 1 becomes "0000000000000001", the id a later test gives its inserted status row.
      char id[17];
      std::snprintf(id, sizeof id, "%016x", i);
      f.id = id;
      f.fingerprint = id;
      f.rule_id = "generic-secret-assignment";
      f.location.path = file.string();
      f.location.line = static_cast<std::uint64_t>(i + 1);
      report.findings.push_back(std::move(f));
    }
    ASSERT_TRUE(save_scan_run(*store, report).ok());
  }

  // Opens a separate raw connection and closes it after each statement, so damage is written past
  // the store's own code.
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  Dispatcher dispatcher_{state_};
};

TEST_F(StoreDamageTest, UnreadableRowsLeadTheIssuesOfSnapshotAndDiagnostics) {
  fill_store(2);
  EXPECT_EQ(call_json("snapshot")["issues"], Json::array());
  // Two damaged rows: one finding whose data is not JSON, and one status row inserted directly.
  // The message counts both, and one of the two findings remains.
  exec(
      "UPDATE findings SET data = '{not json' WHERE rowid = (SELECT min(rowid) FROM findings);"
      "INSERT INTO statuses VALUES('0000000000000001', 2, '', 't')");
  const std::string expected =
      "2 stored rows could not be read and are left out: the store may be damaged";
  const Json snapshot = call_json("snapshot");
  EXPECT_EQ(snapshot["findings"].size(), 1u);
  ASSERT_EQ(snapshot["issues"].size(), 1u);
  EXPECT_EQ(snapshot["issues"][0]["message"], expected);
  EXPECT_EQ(snapshot["issues"][0]["kind"], "unreadable");
  const Json diagnostics = call_json("diagnostics");
  ASSERT_EQ(diagnostics["issues"].size(), 1u);
  EXPECT_EQ(diagnostics["issues"][0]["message"], expected);
}

// A report holds the findings and the summary that a load of the state gives, the rows left out
// leading its issues; a store that cannot be read fails the export as it fails the load, and
// leaves no file.
TEST_F(StoreDamageTest, ExportsHoldTheLoadedStateAndFailAsTheLoadFails) {
  // Four findings with one broken leaves three exported, and the message uses the singular
  // wording.
  fill_store(4);
  exec("UPDATE findings SET data = '{not json' WHERE rowid = (SELECT min(rowid) FROM findings)");
  const fs::path report = dir_ / "report.json";
  const Reply exported = call("export_report", {{"format", "json"}, {"path", report.string()}});
  ASSERT_TRUE(exported.ok) << exported.body;
  std::ifstream in(report, std::ios::binary);
  const Json written = Json::parse(in);
  {
    auto store = open_store(data() / "qvn.db");
    ASSERT_TRUE(store.ok());
    auto loaded = load_state(*store);
    ASSERT_TRUE(loaded.ok());
    Json findings = Json::array();
    for (const Finding& f : loaded->findings) findings.push_back(Json::parse(serialize_finding(f)));
    EXPECT_EQ(written["findings"], findings);
    EXPECT_EQ(written["summary"], Json::parse(serialize_summary(loaded->summary)));
  }
  EXPECT_EQ(written["findings"].size(), 3u);
  ASSERT_FALSE(written["issues"].empty());
  EXPECT_EQ(written["issues"][0]["message"],
            "1 stored row could not be read and is left out: the store may be damaged");

  // After this change the load fails outright instead of leaving the row out: the snapshot fails
  // with a "database: " error, the export fails with the same body, and no file is written.
  exec(
      "UPDATE findings SET data = CAST(data AS BLOB) WHERE rowid = (SELECT max(rowid) FROM "
      "findings)");
  const Reply snapshot = call("snapshot", Json::object());
  ASSERT_FALSE(snapshot.ok);
  EXPECT_EQ(snapshot.body.rfind("database: ", 0), 0u) << snapshot.body;
  const fs::path failed = dir_ / "failed.csv";
  EXPECT_EQ(call("export_report", {{"format", "csv"}, {"path", failed.string()}}).body,
            snapshot.body);
  EXPECT_FALSE(fs::exists(failed));
}

TEST_F(StoreDamageTest, DiagnosticsNameBytesOverwrittenInTheMiddleOfTheStore) {
  // 3000 findings make the file larger than 64 KiB, so the bytes written at its midpoint land well
  // inside the file.
  fill_store(3000);
  EXPECT_EQ(call_json("diagnostics")["issues"], Json::array());
  const fs::path file = data() / "qvn.db";
  const auto size = fs::file_size(file);
  ASSERT_GT(size, 64u * 1024u);
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(size / 2));
    const std::string junk(8192, '\xA5');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const Json diagnostics = call_json("diagnostics");
  ASSERT_FALSE(diagnostics["issues"].empty()) << diagnostics.dump();
  const std::string first = diagnostics["issues"][0]["message"];
  // Either message is accepted, because the outcome depends on what the overwritten bytes hit.
  EXPECT_TRUE(first.starts_with("the store is damaged: ") ||
              first.starts_with("the store could not be checked: "))
      << first;
  EXPECT_EQ(diagnostics["issues"][0]["path"], file.string());
}

}  // namespace
}  // namespace qvn::app
