// set_demo.

#include <sys/stat.h>

#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "qvn/demo.hpp"

namespace qvn::app {
namespace {

// Anything at the path counts, links followed.
bool exists_followed(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

Result<std::string> set_demo(AppState& state, const CommandArgs& args) {
  auto enabled = args.boolean("enabled");
  if (!enabled.ok()) return Err(enabled.error());
  // One switch at a time, and the scan flag is held while the mode switches: no scan starts in
  // between, so a scan reads one mode from start to end.
  std::lock_guard switching(state.mode_mutex);
  const std::optional<ScanFlagHold> hold = hold_scan_flag(state);
  if (!hold) return Err(std::string("a scan is running"));

  // The monitor watches the homes of the mode it was started in. Dropping it stops it; its
  // thread ends on its own.
  std::unique_ptr<FolderMonitor> stopped;
  {
    std::lock_guard lock(state.monitor_mutex);
    stopped = std::move(state.monitor);
  }
  stopped.reset();

  if (!*enabled) {
    state.demo.store(false, std::memory_order_release);
    return std::string("false");
  }

  const Mode demo = mode_of(true);
  if (demo.folder.empty()) return Err(std::string("no private data folder is available"));
  const std::filesystem::path home = demo_home_folder(demo);
  if (!exists_followed(home / kDemoClaudeHome)) {
    // A second caller finds the tree the first one wrote.
    auto written = write_demo_homes(home);
    // The mode changes only once its homes are in place.
    if (!written.ok()) return Err(demo_write_error_text(written.error()));
  }
  state.demo.store(true, std::memory_order_release);
  return std::string("true");
}

}  // namespace qvn::app
