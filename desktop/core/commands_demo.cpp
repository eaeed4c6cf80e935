// set_demo.

#include <sys/stat.h>

#include "core/app_state.hpp"
#include "core/command_bodies.hpp"
#include "qvn/datadir.hpp"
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
  if (state.scan_running->load()) return Err(std::string("a scan is running"));

  // The monitor watches the homes of the mode it was started in. Dropping it stops it; its
  // thread ends on its own.
  std::unique_ptr<FolderMonitor> stopped;
  {
    std::lock_guard lock(state.monitor_mutex);
    stopped = std::move(state.monitor);
  }
  stopped.reset();

  if (!*enabled) {
    state.demo.store(false, std::memory_order_relaxed);
    return std::string("false");
  }

  const std::filesystem::path base = data_dir();
  if (base.empty()) return Err(std::string("no private data folder is available"));
  const std::filesystem::path home = base / "demo" / "home";
  if (!exists_followed(home / kDemoClaudeHome)) {
    // One writer at a time; a second caller finds the tree the first one wrote.
    std::lock_guard lock(state.demo_write_mutex);
    if (!exists_followed(home / kDemoClaudeHome)) {
      auto written = write_demo_homes(home);
      // The mode changes only once its homes are in place.
      if (!written.ok()) return Err(demo_write_error_text(written.error()));
    }
  }
  state.demo.store(true, std::memory_order_relaxed);
  return std::string("true");
}

}  // namespace qvn::app
