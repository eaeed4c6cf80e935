/*
 * Connects the shell's hooks to the core: page commands go to the dispatcher, closing the window
 * reads the close-to-tray flag, and Quick Scan starts the core's scan.
 */
#include "core_hooks.hpp"

#include <atomic>
#include <utility>

#include "core/jobs/scan_job.hpp"

namespace qvn::shell {

ShellHooks core_hooks(app::AppState& state, app::Dispatcher& dispatcher) {
  ShellHooks hooks;
  hooks.dispatch = [&dispatcher](std::string_view name, std::string args, app::Responder respond) {
    // The shell answers "not found" to the page when this returns false.
    return dispatcher.dispatch(name, std::move(args), std::move(respond));
  };
  hooks.close_to_tray = [&state] { return state.close_to_tray.load(std::memory_order_relaxed); };
  hooks.quick_scan = [&state] { return app::start_quick_scan(state); };
  return hooks;
}

}  // namespace qvn::shell
