// The folder monitor: watches the agents' folders and, one debounce period after the first
// change of a burst, runs a quick scan through the scan job on its own thread "qvn-monitor".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/jobs/folder_watcher.hpp"
#include "qvn/result.hpp"

namespace qvn::app {

struct AppState;

// What the monitor thread records.
struct MonitorState {
  std::optional<std::string> last_scan;   // UTC time of the last successful scan
  std::optional<std::string> last_error;  // last failed attempt, cleared by a success
  std::uint64_t scans = 0;                // successful scans

  friend bool operator==(const MonitorState&, const MonitorState&) = default;
};

// The reply of the monitor commands.
struct MonitorStatus {
  bool running = false;
  std::vector<std::string> watched;
  std::uint64_t events = 0;
  std::uint64_t scans = 0;
  std::optional<std::string> last_scan;
  std::optional<std::string> last_error;

  friend bool operator==(const MonitorStatus&, const MonitorStatus&) = default;
};

// Signals that can wait for the monitor thread; later ones are dropped (still counted).
inline constexpr std::size_t kMonitorQueueSlots = 1024;
// The monitor thread tests its stop flag at least this often.
inline constexpr std::chrono::milliseconds kMonitorStep{250};
// Worker threads of a monitor scan.
inline constexpr std::uint64_t kMonitorScanThreads = 2;

// One running monitor. Destroying it stops it: the stop flag is set and every watch ends at
// once; the thread, which nobody joins, ends at its next step (within kMonitorStep), or after
// the scan it is running has been recorded.
class FolderMonitor {
 public:
  struct Shared {
    std::mutex mutex;    // taken after AppState::monitor_mutex, never before it
    MonitorState state;  // guarded by mutex
  };

  FolderMonitor(std::vector<std::filesystem::path> roots,
                std::shared_ptr<std::atomic<std::uint64_t>> events);
  ~FolderMonitor();
  FolderMonitor(const FolderMonitor&) = delete;
  FolderMonitor& operator=(const FolderMonitor&) = delete;

  const std::vector<std::filesystem::path>& roots() const { return roots_; }
  // Counted watcher events (create, modify, remove) since the start.
  std::uint64_t events() const { return events_->load(); }
  MonitorState state() const;
  // Ready once the monitor thread has ended; valid after the monitor is destroyed.
  std::shared_future<void> thread_ended() const { return ended_; }

 private:
  friend Result<std::unique_ptr<FolderMonitor>> start_monitor(AppState&,
                                                              std::vector<std::filesystem::path>,
                                                              std::uint64_t);

  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::filesystem::path> roots_;
  std::shared_ptr<std::atomic<std::uint64_t>> events_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::unique_ptr<FolderWatcher> watcher_;
  std::shared_future<void> ended_;
};

// Watches every root (folders) and starts the monitor thread with the given debounce period.
// Fails with the watcher's text at the first root that cannot be watched, or when the thread
// cannot be started; nothing is left running then. `state` must outlive the monitor thread.
Result<std::unique_ptr<FolderMonitor>> start_monitor(AppState& state,
                                                     std::vector<std::filesystem::path> roots,
                                                     std::uint64_t debounce_ms);

// The status of a monitor, or of none (`monitor` null). Callers hold AppState::monitor_mutex.
MonitorStatus monitor_snapshot(const FolderMonitor* monitor);
// {"running":…,"watched":[…],"events":…,"scans":…,"lastScan":…,"lastError":…}
std::string monitor_status_json(const MonitorStatus& status);

}  // namespace qvn::app
