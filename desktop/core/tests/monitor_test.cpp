// The folder watcher and the folder monitor: recursive watches that follow new folders and no
// links, one scan per burst after the debounce, the retry after a refusal, recorded errors,
// the status and its JSON, and stopping.

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/app/state.hpp"
#include "core/jobs/folder_watcher.hpp"
#include "core/jobs/monitor.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// Records watcher events from the watcher's thread.
struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<WatchEvent> events;

  WatchCallback callback() {
    return [this](const WatchEvent& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
      changed.notify_all();
    };
  }
  // Waits until an event of `kind` for `path` arrived.
  bool wait_for(WatchEvent::Kind kind, const fs::path& path) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] {
      for (const WatchEvent& e : events) {
        if (e.kind == kind && e.path == path) return true;
      }
      return false;
    });
  }
  bool saw(const fs::path& path) {
    std::lock_guard lock(mutex);
    for (const WatchEvent& e : events) {
      if (e.path == path) return true;
    }
    return false;
  }
};

void touch(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

TEST(FolderWatcherTest, ReportsKindsAndWatchesNewFoldersButNoLinks) {
  test::TempDir dir;
  const fs::path root = dir.mkdir("root");
  const fs::path outside = dir.mkdir("outside");
  ASSERT_EQ(::symlink(outside.c_str(), (root / "link").c_str()), 0);
  EventLog log;
  auto watcher = FolderWatcher::create(log.callback());
  ASSERT_TRUE(watcher.ok()) << watcher.error();
  ASSERT_TRUE((*watcher)->add_root(root).ok());

  const fs::path file = dir.write("root/a.txt", "one");
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::create, file));
  dir.write("root/a.txt", "two");
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::modify, file));
  fs::remove(file);
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::remove, file));

  // A nested folder made in one go: its files are seen, also those written before the
  // watcher could add the new folders' watches.
  fs::create_directories(root / "new" / "deeper");
  const fs::path early = dir.write("root/new/deeper/early.jsonl", "{}");
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::create, early));
  const fs::path later = dir.write("root/new/deeper/later.jsonl", "{}");
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::create, later));

  // A change behind the link is not reported; a marker written afterwards shows that the
  // watcher had time to see it.
  dir.write("outside/secret.txt", "x");
  const fs::path marker = dir.write("root/marker", "");
  ASSERT_TRUE(log.wait_for(WatchEvent::Kind::create, marker));
  EXPECT_FALSE(log.saw(outside / "secret.txt"));
  EXPECT_FALSE(log.saw(root / "link" / "secret.txt"));
}

TEST(FolderWatcherTest, RootThatCannotBeWatchedFails) {
  test::TempDir dir;
  EventLog log;
  auto watcher = FolderWatcher::create(log.callback());
  ASSERT_TRUE(watcher.ok());
  const fs::path file = dir.write("plain-file", "x");
  for (const fs::path& root : {dir / "missing", file}) {
    auto added = (*watcher)->add_root(root);
    ASSERT_FALSE(added.ok()) << root;
    EXPECT_EQ(added.error().rfind("cannot watch " + root.string() + ": ", 0), 0u) << added.error();
  }
}

TEST(MonitorStatusTest, JsonOfNoMonitorAndOfARecord) {
  EXPECT_EQ(
      monitor_status_json(monitor_snapshot(nullptr)),
      R"({"running":false,"watched":[],"events":0,"scans":0,"lastScan":null,"lastError":null})");
  MonitorStatus status{true, {"/a", std::string("/b\xff")}, 7, 2, "2026-01-02T03:04:05Z", "boom"};
  EXPECT_EQ(monitor_status_json(status),
            "{\"running\":true,\"watched\":[\"/a\",\"/b\xEF\xBF\xBD\"],\"events\":7,\"scans\":2,"
            "\"lastScan\":\"2026-01-02T03:04:05Z\",\"lastError\":\"boom\"}");
}

class MonitorTest : public test::AppTest {
 protected:
  // Stops the monitor as the commands do and waits for its thread (generously).
  void stop(std::unique_ptr<FolderMonitor> monitor) {
    auto ended = monitor->thread_ended();
    monitor.reset();
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready);
  }
};

// However long a burst of changes takes to make, it gives one scan: here the scan is held off
// (a scan from the front end runs) until every event of the burst has arrived.
TEST_F(MonitorTest, ABurstOfEventsGivesOneScan) {
  const fs::path root = dir_.mkdir("claude/projects/burst");
  state_.scan_running->store(true);
  auto started = start_monitor(state_, {claude()}, 200);
  ASSERT_TRUE(started.ok()) << started.error();
  auto monitor = std::move(started).value();

  for (int i = 0; i < 5000; ++i) touch(root / ("f" + std::to_string(i) + ".jsonl"));
  ASSERT_TRUE(test::wait_until([&] { return monitor->events() >= 5000; }))
      << monitor->events() << " events";
  EXPECT_TRUE(port_.events().empty());
  state_.scan_running->store(false);
  ASSERT_TRUE(port_.wait_for("monitor://scan", 1));
  // Nothing more changes: several periods later there is still one scan.
  EXPECT_FALSE(port_.wait_for("monitor://scan", 2, 1500ms));

  EXPECT_EQ(port_.events_named("scan://finished").size(), 1u);
  const MonitorStatus status = monitor_snapshot(monitor.get());
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.watched, std::vector<std::string>{claude().string()});
  EXPECT_EQ(status.events, 5000u);
  EXPECT_EQ(status.scans, 1u);
  ASSERT_TRUE(status.last_scan);
  EXPECT_FALSE(status.last_error);

  const json event = json::parse(port_.events_named("monitor://scan").front());
  ASSERT_TRUE(event.contains("finishedAt"));
  EXPECT_FALSE(event["finishedAt"].get<std::string>().empty());
  EXPECT_EQ(event.dump(), json({{"filesScanned", 5000},
                                {"finishedAt", event["finishedAt"]},
                                {"lastScan", *status.last_scan},
                                {"newHighRisk", 0},
                                {"scans", 1}})
                              .dump());
  EXPECT_TRUE(port_.notifications().empty());
  stop(std::move(monitor));
}

// A period runs from the first change of a burst: changes that keep coming neither bring the
// scan forward nor put it off.
TEST_F(MonitorTest, TheScanComesOnePeriodAfterTheFirstChangeWhateverFollows) {
  dir_.mkdir("claude/projects/p");
  // Shared with the monitor thread, which may outlive a failed assertion here.
  auto scanned_at = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  port_.on_emit = [scanned_at](std::string_view name) {
    if (name == "monitor://scan" && !*scanned_at) *scanned_at = std::chrono::steady_clock::now();
  };
  auto monitor = start_monitor(state_, {claude()}, 1000).value();

  const auto first_change = std::chrono::steady_clock::now();
  const auto deadline = first_change + 60s;
  for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
    dir_.write("claude/projects/p/f" + std::to_string(i) + ".txt", "x");
    if (port_.wait_for("monitor://scan", 1, 20ms)) break;
  }
  ASSERT_FALSE(port_.events_named("monitor://scan").empty()) << "the changes put the scan off";
  ASSERT_TRUE(*scanned_at);
  EXPECT_GE(**scanned_at - first_change, 1000ms);
  stop(std::move(monitor));
}

TEST_F(MonitorTest, RefusedScanIsRetriedOnePeriodLaterAndNewHighRiskNotifies) {
  dir_.mkdir("claude/projects/p");
  state_.scan_running->store(true);  // as if a scan from the front end were running
  auto monitor = start_monitor(state_, {claude()}, 200).value();
  dir_.write("claude/projects/p/s.jsonl",
             test::user_record("/w/p", "key " + test::fake_token("ghp_", 36, 9)));

  // Several refused attempts: nothing recorded, no event.
  ASSERT_TRUE(test::wait_until([&] { return monitor->events() > 0; }));
  EXPECT_FALSE(port_.wait_for("monitor://scan", 1, 1200ms));
  EXPECT_EQ(monitor_snapshot(monitor.get()).scans, 0u);
  EXPECT_FALSE(monitor_snapshot(monitor.get()).last_error);

  state_.scan_running->store(false);
  ASSERT_TRUE(port_.wait_for("monitor://scan", 1));
  EXPECT_EQ(json::parse(port_.events_named("monitor://scan").front())["newHighRisk"], 1);
  EXPECT_EQ(port_.notifications(),
            std::vector<std::string>{"Quorvane|Quorvane detected a new high-risk finding."});
  stop(std::move(monitor));
}

TEST_F(MonitorTest, OtherFailuresAreRecordedUntilTheNextSuccess) {
  dir_.mkdir("claude/projects/p");
  dir_.write("data", "not a folder");  // the store cannot be opened
  auto monitor = start_monitor(state_, {claude()}, 100).value();
  dir_.write("claude/projects/p/a.txt", "one");
  ASSERT_TRUE(
      test::wait_until([&] { return monitor_snapshot(monitor.get()).last_error.has_value(); }));
  auto failed = monitor_snapshot(monitor.get());
  ASSERT_TRUE(failed.last_error);
  EXPECT_EQ(failed.last_error->rfind("database: ", 0), 0u) << *failed.last_error;
  EXPECT_EQ(failed.scans, 0u);
  EXPECT_TRUE(port_.events_named("monitor://scan").empty());

  fs::remove(data());
  dir_.write("claude/projects/p/b.txt", "two");
  ASSERT_TRUE(port_.wait_for("monitor://scan", 1));
  auto recovered = monitor_snapshot(monitor.get());
  EXPECT_EQ(recovered.scans, 1u);
  EXPECT_FALSE(recovered.last_error);
  stop(std::move(monitor));
}

TEST_F(MonitorTest, StopWhileAPeriodRunsEndsTheThreadWithoutAScan) {
  dir_.mkdir("claude/projects/p");
  auto monitor = start_monitor(state_, {claude()}, 60000).value();
  dir_.write("claude/projects/p/a.txt", "x");
  ASSERT_TRUE(test::wait_until([&] { return monitor->events() > 0; }));
  stop(std::move(monitor));
  EXPECT_TRUE(port_.events().empty());
}

TEST_F(MonitorTest, StartFailuresLeaveNothingRunning) {
  const fs::path first = dir_.mkdir("one");
  const fs::path third = dir_.mkdir("three");
  auto missing = start_monitor(state_, {first, dir_ / "two", third}, 500);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("cannot watch " + (dir_ / "two").string() + ": ", 0), 0u)
      << missing.error();

  // The thread cannot be created: an error, not a monitor that claims to run.
  state_.start_thread = [](std::string_view name, std::function<void()>) -> Result<Ok> {
    return Err("cannot start thread " + std::string(name) +
               ": Resource temporarily unavailable (os error 11)");
  };
  auto no_thread = start_monitor(state_, {first}, 500);
  ASSERT_FALSE(no_thread.ok());
  EXPECT_EQ(no_thread.error(),
            "cannot start thread qvn-monitor: Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace qvn::app
