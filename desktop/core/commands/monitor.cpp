// monitor_start, monitor_stop and monitor_status.

#include <algorithm>
#include <mutex>

#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"

namespace qvn::app {
namespace {

constexpr std::uint64_t kDefaultDebounceMs = 3000;
constexpr std::uint64_t kMinDebounceMs = 500;
constexpr std::uint64_t kMaxDebounceMs = 60000;

// The agent homes of the current mode that are folders (links followed), in their order.
std::vector<std::filesystem::path> watchable_homes(const AppState& state) {
  std::vector<std::filesystem::path> out;
  for (const AgentRoot& root : agent_roots(current_mode(state))) {
    std::error_code ec;
    if (std::filesystem::is_directory(root.root, ec)) out.push_back(root.root);
  }
  return out;
}

}  // namespace

Result<std::string> monitor_start(AppState& state, const CommandArgs& args) {
  auto debounce = args.optional_u64("debounceMs");
  if (!debounce.ok()) return Err(debounce.error());
  const std::uint64_t delay =
      *debounce ? std::clamp(**debounce, kMinDebounceMs, kMaxDebounceMs) : kDefaultDebounceMs;

  MonitorStatus status;
  {
    // Held until the status is taken: starts, stops and demo switches never interleave.
    std::lock_guard lock(state.monitor_mutex);
    if (!state.monitor) {
      std::vector<std::filesystem::path> homes = watchable_homes(state);
      if (homes.empty()) return Err(std::string("no AI agent data directories found to watch"));
      auto started = start_monitor(state, std::move(homes), delay);
      if (!started.ok()) return Err(started.error());
      state.monitor = std::move(started).value();
    }
    status = monitor_snapshot(state.monitor.get());
  }
  return monitor_status_json(status);
}

Result<std::string> monitor_stop(AppState& state, const CommandArgs&) {
  std::unique_ptr<FolderMonitor> stopped;
  {
    std::lock_guard lock(state.monitor_mutex);
    stopped = std::move(state.monitor);
  }
  // Dropping it ends its watches; the thread ends on its own and a running scan finishes.
  stopped.reset();
  return monitor_status_json(monitor_snapshot(nullptr));
}

Result<std::string> monitor_status(AppState& state, const CommandArgs&) {
  MonitorStatus status;
  {
    std::lock_guard lock(state.monitor_mutex);
    status = monitor_snapshot(state.monitor.get());
  }
  return monitor_status_json(status);
}

}  // namespace qvn::app
