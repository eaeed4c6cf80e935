// The one process-wide state of the desktop application, shared by reference with the
// dispatcher, every command, every scan job and the folder monitor.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "core/app/shell_port.hpp"
#include "core/jobs/monitor.hpp"
#include "core/platform/launch.hpp"
#include "core/platform/threads.hpp"

namespace qvn::app {

struct AppState {
  // True from the moment a scan is accepted (start_scan) or a scan job wins the start (tray,
  // monitor) until the job has closed its store, and while set_demo switches the mode or
  // purge_data empties the store; taken by atomic exchange, so these never overlap. Shared so
  // that a job can hold its own reference.
  std::shared_ptr<std::atomic<bool>> scan_running = std::make_shared<std::atomic<bool>>(false);
  // Set by cancel_scan, cleared whenever a scan takes the running flag, read by the running
  // scan.
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);
  // Demo mode (never remembered between runs) and the close-to-tray preference; relaxed.
  std::atomic<bool> demo{false};
  std::atomic<bool> close_to_tray{false};
  // Set by the shell at start-up before any command; never null after.
  ShellPort* port = nullptr;
  // How background threads are started; tests substitute one that fails.
  ThreadStarter start_thread = start_detached_thread;
  // How outside programs are started; tests substitute their own programs.
  Launcher launcher;

  // Lock order: monitor_mutex before the monitor's own state lock. The monitor thread never
  // takes monitor_mutex.
  std::mutex monitor_mutex;
  std::unique_ptr<FolderMonitor> monitor;  // guarded by monitor_mutex; null when none runs
  // Held while set_demo switches the mode (and writes the demo homes the first time) and while
  // purge_data empties the store: one at a time, each taking it before the running flag.
  std::mutex mode_mutex;
};

// The scan flag held by a command that must not run beside a scan (set_demo, purge_data): no
// scan starts until the hold ends. Move-only.
class ScanFlagHold {
 public:
  explicit ScanFlagHold(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  ScanFlagHold(ScanFlagHold&&) noexcept = default;
  ScanFlagHold& operator=(ScanFlagHold&&) = delete;
  ScanFlagHold(const ScanFlagHold&) = delete;
  ScanFlagHold& operator=(const ScanFlagHold&) = delete;
  ~ScanFlagHold() {
    if (flag_) flag_->store(false);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Takes the scan flag; none when a scan (or another holder) has it.
std::optional<ScanFlagHold> hold_scan_flag(AppState& state);

// Fire-and-forget delivery through the state's port: a failure (or an exception of the port)
// is dropped and never fails the caller.
void emit_event(AppState& state, std::string_view name, std::string payload_json);
void show_notification(AppState& state, std::string_view title, std::string_view body);

}  // namespace qvn::app
