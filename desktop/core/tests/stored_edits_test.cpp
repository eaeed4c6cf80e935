// What the store holds after a file was edited between scans, through the real dispatcher on
// the demo agent homes and a long transcript of the test's own: each sequence of scans must
// leave what one plain scan (full or Deep) of the same files leaves in an empty store. The
// edit takes out one line near the top of the transcript, a line with a random-looking string
// that only the deep-only rule finds, so that the findings below it move up a line.

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <set>

#include "core/app/dispatcher.hpp"
#include "core/jobs/monitor.hpp"
#include "qvn/demo.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The transcript's records, and the one the edit takes out.
constexpr int kRecords = 150;
constexpr int kRemoved = 5;

// A scan started as the front end starts it.
struct Scan {
  Json options;
  bool cancel = false;
};

class StoredEditsTest : public test::AppTest {
 protected:
  StoredEditsTest() {
    cancelling_.cancel = state_.cancel_requested;
    state_.port = &cancelling_;
  }

  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Runs one scan to its end.
  void run(const Scan& scan) {
    cancelling_.armed = scan.cancel;
    const Json finished = test::scan_and_wait(dispatcher_, cancelling_, scan.options);
    cancelling_.armed = false;
    EXPECT_EQ(finished["cancelled"], scan.cancel);
  }

  // The id of every stored finding row.
  std::multiset<std::string> stored_ids() {
    std::multiset<std::string> ids;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((data() / "qvn.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM findings", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ids;
  }

  // The ids of the findings the front end lists.
  std::multiset<std::string> shown_ids() {
    std::multiset<std::string> ids;
    const Json snap = call_json("snapshot");
    for (const Json& f : snap["findings"]) ids.insert(f["id"].get<std::string>());
    return ids;
  }

  fs::path transcript_path() const {
    return claude() / "projects" / "-work-ledger" / "0f3c2a9e-5b7d-4e21-9c44-7a1d2e3f4b5c.jsonl";
  }

  // A long session: prompts, pasted command output with random-looking deployment ids (found
  // only by the deep-only rule), credentials and personal data, a record of each in turn. The
  // edited one lacks record kRemoved, which holds a deployment id.
  void write_transcript(bool edited) const {
    std::string text;
    for (int i = 0; i < kRecords; ++i) {
      if (edited && i == kRemoved) continue;
      const auto salt = static_cast<std::uint64_t>(i);
      std::string said;
      switch (i % 5) {
        case 0:
          said = "deploy finished, release id " + test::fake_token("", 48, 1000 + salt);
          break;
        case 1:
          said = "can you check why the ledger export job in step " + std::to_string(i) +
                 " takes so long? it reads every invoice of the month, joins the customers and "
                 "writes one row per line item; the nightly run now takes forty minutes";
          break;
        case 2:
          said = "use this token " + test::fake_token("ghp_", 36, 2000 + salt) + " for the push";
          break;
        case 3:
          said = "send the report to finance" + std::to_string(i) + "@ledger-voorbeeld.nl";
          break;
        default:
          said = "the build cache key is " + test::fake_token("", 40, 3000 + salt);
          break;
      }
      text += test::user_record("/work/ledger", said);
    }
    dir_.write(transcript_path(), text);
  }

  // The ids one scan of the files as they are stores in an empty store; the store is empty
  // again afterwards.
  std::multiset<std::string> reference(const char* mode) {
    EXPECT_EQ(call_json("purge_data"), Json());
    run(Scan{{{"mode", mode}}});
    std::multiset<std::string> ids = stored_ids();
    EXPECT_EQ(call_json("purge_data"), Json());
    return ids;
  }

  test::CancellingPort cancelling_;
  Dispatcher dispatcher_{state_, 2};
};

// Each sequence: a first scan, the edit, then later scans; the store is then compared with a
// plain scan of the edited files. A scan that reads the edited file after a Deep Scan looks for
// its deep-only findings again; a cancelled scan replaces the findings of the files it read
// whole (the transcript, the largest file, is read first on one thread).
TEST_F(StoredEditsTest, EditedFileLeavesWhatAPlainScanLeaves) {
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  write_transcript(false);
  std::uintmax_t largest_other = 0;
  for (const fs::path& home : {claude(), codex()}) {
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      if (entry.is_regular_file() && entry.path() != transcript_path()) {
        largest_other = std::max(largest_other, entry.file_size());
      }
    }
  }
  ASSERT_GT(fs::file_size(transcript_path()), largest_other);

  const std::multiset<std::string> deep_before = reference("deep");
  write_transcript(true);
  const std::multiset<std::string> full = reference("full");
  const std::multiset<std::string> deep = reference("deep");
  // The edit moved the deep-only findings below the line it took out.
  std::size_t deep_only = 0;
  for (const std::string& id : deep) deep_only += full.count(id) == 0;
  ASSERT_GT(deep_only, 50u);
  ASSERT_EQ(deep_before.size(), deep.size() + 1);

  const Json quick = {{"mode", "quick"}};
  const Json full_scan = {{"mode", "full"}};
  const Json deep_scan = {{"mode", "deep"}};
  const Json one_thread_full = {{"mode", "full"}, {"threads", 1}};
  const Json one_thread_quick = {{"mode", "quick"}, {"threads", 1}};
  struct Case {
    const char* name;
    Json first;
    std::vector<Scan> later;  // after the edit, each compared with the reference
    const std::multiset<std::string>* reference;
    bool watched = false;  // the folder monitor watches the edit and scans after it
  };
  const std::vector<Case> cases = {
      {"full scan, edit, quick scan", full_scan, {{quick}}, &full},
      {"Deep Scan, edit, quick scan", deep_scan, {{quick}, {full_scan}}, &deep},
      {"Deep Scan, edit, full scan", deep_scan, {{full_scan}, {quick}}, &deep},
      {"Deep Scan, edit, the monitor's scan", deep_scan, {{quick}}, &deep, true},
      {"full scan, edit, cancelled full scan",
       full_scan,
       {{one_thread_full, true}, {quick}},
       &full},
      {"Deep Scan, edit, cancelled full scan",
       deep_scan,
       {{one_thread_full, true}, {quick}, {full_scan}},
       &deep},
      {"Deep Scan, edit, cancelled quick scan",
       deep_scan,
       {{one_thread_quick, true}, {quick}},
       &deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(call_json("purge_data"), Json());
    write_transcript(false);
    run(Scan{c.first});
    if (c.watched) {
      auto monitor = start_monitor(state_, {claude()}, 200);
      ASSERT_TRUE(monitor.ok()) << monitor.error();
      const std::size_t scans = cancelling_.events_named("monitor://scan").size();
      write_transcript(true);
      ASSERT_TRUE(cancelling_.wait_for("monitor://scan", scans + 1));
      monitor->reset();
      ASSERT_TRUE(test::wait_until([&] { return !state_.scan_running->load(); }));
      SCOPED_TRACE("after the monitor's scan");
      EXPECT_EQ(stored_ids(), *c.reference);
      EXPECT_EQ(shown_ids(), *c.reference);
    } else {
      write_transcript(true);
    }
    for (std::size_t i = 0; i < c.later.size(); ++i) {
      SCOPED_TRACE("after later scan " + std::to_string(i + 1));
      run(c.later[i]);
      EXPECT_EQ(stored_ids(), *c.reference);
      EXPECT_EQ(shown_ids(), *c.reference);
    }
  }
}

}  // namespace
}  // namespace qvn::app
