// First sightings of secrets whose content moves between scans, through the real dispatcher on
// the demo agent homes: a line taken out above the secrets of a transcript, a Codex rollout
// compressed, a session copied into the archive and then deleted where it was, a session
// archived, and a secret that really is new, each followed by quick scans and a full scan; and
// the folder monitor's scan of a transcript that lost a line and gained a credential.
// Each secret that stays on disk keeps the first sighting it had (the pages' `seen` pair and the
// drawer's "First seen"), a secret is first seen by the scan that first met it, and a scan's
// count of new high-risk secrets is the number of high-risk secrets first seen at its end.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/app/dispatcher.hpp"
#include "core/jobs/monitor.hpp"
#include "qvn/demo.hpp"
#include "qvn/timestamp.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The date the test gives every stored row after the first scan of a sequence.
constexpr std::string_view kPast = "2020-01-01T00:00:00Z";

// Per fingerprint: [first seen, last seen], as the snapshot's `seen` gives it.
using Seen = std::map<std::string, std::pair<std::string, std::string>>;

Seen seen_of(const Json& snap) {
  Seen out;
  for (const auto& [fingerprint, range] : snap["seen"].items()) {
    out[fingerprint] = {range[0].get<std::string>(), range[1].get<std::string>()};
  }
  return out;
}

// The secrets the Live link of a scan that ended at `finished_at` lists: those of high or
// critical risk first seen at that time.
std::set<std::string> first_seen_at(const Json& snap, const std::string& finished_at) {
  const Seen seen = seen_of(snap);
  std::set<std::string> out;
  for (const Json& f : snap["findings"]) {
    const std::string level = f["risk"]["level"];
    const std::string fingerprint = f["fingerprint"];
    if ((level == "high" || level == "critical") && seen.contains(fingerprint) &&
        seen.at(fingerprint).first == finished_at) {
      out.insert(fingerprint);
    }
  }
  return out;
}

// Takes line `line` (from 1) out of the file.
void drop_line(const fs::path& path, std::uint64_t line) {
  const std::string text = test::read_file(path);
  std::size_t start = 0;
  for (std::uint64_t i = 1; i < line && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  const std::size_t end = start == std::string::npos ? start : text.find('\n', start);
  ASSERT_NE(end, std::string::npos) << path << " has no line " << line;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << text.substr(0, start) << text.substr(end + 1);
}

class StoredSightingsTest : public test::AppTest {
 protected:
  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end; the finished event's payload.
  // The clock is then let past the second the scan ended in, so that the next scan's sightings
  // are told from this one's.
  Json scan(const Json& options) {
    Json finished = test::scan_and_wait(dispatcher_, port_, options);
    next_second();
    return finished;
  }

  void next_second() {
    const std::string last = call_json("snapshot")["last_run"]["finished_at"];
    EXPECT_TRUE(test::wait_until([&] { return now_utc_timestamp() > last; }));
  }

  // Gives every stored row the test's past first and last sighting.
  void date_rows_past() {
    test::run_sql(data() / "qvn.db", "UPDATE findings SET first_seen = '" + std::string(kPast) +
                                         "', last_seen = '" + std::string(kPast) + "'");
  }

  // The one Codex session rollout that is not archived.
  fs::path codex_session() const {
    for (const auto& entry : fs::recursive_directory_iterator(codex() / "sessions")) {
      if (entry.is_regular_file()) return entry.path();
    }
    ADD_FAILURE() << "no Codex session";
    return {};
  }

  // The Claude Code transcript whose findings hold the most secrets.
  fs::path busiest_transcript(const Json& snap) const {
    std::map<std::string, std::set<std::string>> secrets;
    for (const Json& f : snap["findings"]) {
      const std::string path = f["location"]["path"];
      if (path.starts_with((claude() / "projects").string())) {
        secrets[path].insert(f["fingerprint"].get<std::string>());
      }
    }
    fs::path best;
    std::size_t most = 0;
    for (const auto& [path, held] : secrets) {
      if (held.size() > most) {
        most = held.size();
        best = path;
      }
    }
    return best;
  }

  // A Claude Code record with a GitHub token no file held before.
  static std::string new_token_record() {
    return test::user_record("/work/demo-shop",
                             "push with " + test::fake_token("ghp_", 36, 9001) + " please");
  }

  Dispatcher dispatcher_{state_, 2};
};

// The first line of `path` on which the snapshot has no finding.
std::uint64_t first_line_without_findings(const Json& snap, const fs::path& path) {
  std::set<std::uint64_t> lines;
  for (const Json& f : snap["findings"]) {
    if (f["location"]["path"] == path.string())
      lines.insert(f["location"]["line"].get<std::uint64_t>());
  }
  std::uint64_t line = 1;
  while (lines.contains(line)) ++line;
  return line;
}

// How many secrets the snapshot holds only in `path`, all below line `line`.
std::size_t held_only_below(const Json& snap, const fs::path& path, std::uint64_t line) {
  std::set<std::string> here, elsewhere;
  for (const Json& f : snap["findings"]) {
    const bool below = f["location"]["path"] == path.string() && f["location"]["line"] > line;
    (below ? here : elsewhere).insert(f["fingerprint"].get<std::string>());
  }
  std::size_t only = 0;
  for (const std::string& fingerprint : here) only += elsewhere.contains(fingerprint) ? 0 : 1;
  return only;
}

// Each sequence: a full scan, its rows dated in the past, then each change followed by a scan.
// After every scan each secret stored before is still stored with the first sighting it had
// (the pages' `seen` pair, and the drawer's for a finding stored for the first time), a secret
// never stored before has the scan's end as its first sighting, and the scan counts as new
// high-risk secrets exactly those the Live link lists.
TEST_F(StoredSightingsTest, SecretsThatStayOnDiskKeepTheirFirstSighting) {
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  scan({{"mode", "full"}});
  const Json demo = call_json("snapshot");
  const fs::path transcript = busiest_transcript(demo);
  const fs::path session = codex_session();
  const fs::path archived = codex() / "archived_sessions" / session.filename();
  const std::uint64_t clean_line = first_line_without_findings(demo, transcript);
  // Each change moves or takes away the only place of some secrets, so that a reset would show.
  ASSERT_GE(held_only_below(demo, transcript, clean_line), 3u) << transcript;
  ASSERT_GE(held_only_below(demo, session, 0), 3u) << session;

  struct Step {
    std::function<void()> change;
    const char* mode;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // each change and the scan after it; a full scan follows them
    std::size_t new_secrets;
  };
  const std::vector<Case> cases = {
      {"a line above the secrets taken out",
       {{[&] { drop_line(transcript, clean_line); }, "quick"}},
       0},
      {"a rollout compressed",
       {{[&] {
           const std::string command =
               "zstd -q --rm '" + session.string() + "' -o '" + session.string() + ".zst'";
           ASSERT_EQ(std::system(command.c_str()), 0) << command;
         },
         "quick"}},
       0},
      {"a session copied into the archive, then deleted where it was",
       {{[&] { fs::copy_file(session, archived); }, "quick"},
        {[&] { fs::remove(session); }, "quick"}},
       0},
      {"a session archived under the same size",
       {{[&] { fs::rename(session, archived); }, "quick"}},
       0},
      {"a secret that really is new",
       {{[&] { std::ofstream(transcript, std::ios::binary | std::ios::app) << new_token_record(); },
         "quick"}},
       1},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(call_json("purge_data"), Json());
    fs::remove_all(claude());
    fs::remove_all(codex());
    ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
    scan({{"mode", "full"}});
    date_rows_past();
    const Json first = call_json("snapshot");
    Seen expected = seen_of(first);  // the first sighting each secret should keep
    std::set<std::string> stored_ids;
    for (const Json& f : first["findings"]) stored_ids.insert(f["id"]);
    ASSERT_GT(expected.size(), 10u);

    std::vector<Step> steps = c.steps;
    steps.push_back({[] {}, "full"});
    std::size_t new_secrets = 0;
    int n = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.mode) + " scan " + std::to_string(++n));
      step.change();
      const Json outcome = scan({{"mode", step.mode}});
      const Json snap = call_json("snapshot");
      const std::string finished = snap["last_run"]["finished_at"];
      const Seen seen = seen_of(snap);
      for (const auto& [fingerprint, range] : expected) {
        ASSERT_TRUE(seen.contains(fingerprint)) << fingerprint << " is no longer stored";
        EXPECT_EQ(seen.at(fingerprint).first, range.first) << fingerprint;
        EXPECT_LE(range.second, seen.at(fingerprint).second) << fingerprint;
        EXPECT_LE(seen.at(fingerprint).second, finished) << fingerprint;
      }
      for (const auto& [fingerprint, range] : seen) {
        if (expected.contains(fingerprint)) continue;
        EXPECT_EQ(range.first, finished) << fingerprint << " is new";
        ++new_secrets;
      }
      EXPECT_EQ(outcome["newHighRisk"], first_seen_at(snap, finished).size());
      // The drawer of a finding stored for the first time shows its secret's first sighting.
      for (const Json& f : snap["findings"]) {
        if (stored_ids.contains(f["id"]) || !expected.contains(f["fingerprint"])) continue;
        const Json detail = call_json("finding_detail", {{"id", f["id"]}});
        EXPECT_EQ(detail["firstSeen"], expected.at(f["fingerprint"]).first) << f["id"];
        break;
      }
      expected = seen;
      stored_ids.clear();
      for (const Json& f : snap["findings"]) stored_ids.insert(f["id"]);
    }
    EXPECT_EQ(new_secrets, c.new_secrets);
  }
}

// The monitor's quick scan of a transcript that lost a line above most of its secrets and gained
// a record with a new GitHub token: the one new high-risk secret is the one it counts and the one
// its Live link lists; the transcript's other secrets keep their first sighting.
TEST_F(StoredSightingsTest, TheMonitorCountsTheSecretsItFirstSaw) {
  ASSERT_TRUE(write_demo_homes(dir_.path()).ok());
  scan({{"mode", "full"}});
  const Json before = call_json("snapshot");
  const fs::path transcript = busiest_transcript(before);
  const std::uint64_t clean_line = first_line_without_findings(before, transcript);
  ASSERT_GE(held_only_below(before, transcript, clean_line), 3u) << transcript;
  date_rows_past();

  auto monitor = start_monitor(state_, {claude()}, 200);
  ASSERT_TRUE(monitor.ok()) << monitor.error();
  drop_line(transcript, clean_line);
  std::ofstream(transcript, std::ios::binary | std::ios::app) << new_token_record();
  ASSERT_TRUE(port_.wait_for("monitor://scan", 1));
  monitor->reset();
  ASSERT_TRUE(test::wait_until([&] { return !state_.scan_running->load(); }));

  const Json event = Json::parse(port_.events_named("monitor://scan").front());
  const Json after = call_json("snapshot");
  const std::string finished = event["finishedAt"];
  EXPECT_EQ(finished, after["last_run"]["finished_at"]);
  const Seen seen = seen_of(after);
  std::set<std::string> new_secrets;
  for (const auto& [fingerprint, range] : seen) {
    if (range.first != kPast) new_secrets.insert(fingerprint);
  }
  ASSERT_EQ(new_secrets.size(), 1u);
  EXPECT_EQ(seen.at(*new_secrets.begin()).first, finished);
  EXPECT_EQ(first_seen_at(after, finished), new_secrets);
  EXPECT_EQ(event["newHighRisk"], 1);
}

}  // namespace
}  // namespace qvn::app
