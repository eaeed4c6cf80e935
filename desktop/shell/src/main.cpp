// Quorvane: the desktop application.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/app/dispatcher.hpp"
#include "core/app/startup.hpp"
#include "core/app/state.hpp"
#include "core_hooks.hpp"
#include "qvn/datadir.hpp"
#include "qvn/scan.hpp"
#include "shell.hpp"

int main() {
  qvn::tune_allocator_for_scans();
  // The state and the dispatcher live until the process ends: a scan or a command still
  // running when the user quits holds them, and ends with the process rather than being
  // waited for.
  auto* state = new qvn::app::AppState;
  state->close_to_tray.store(qvn::app::read_close_to_tray_setting(), std::memory_order_relaxed);

  qvn::shell::ShellOptions options;
  if (const auto dir = qvn::data_dir(); !dir.empty()) {
    options.website_data_dir = dir / "webview";
    options.icon_dir = dir / "icons";
  }
  const int code = qvn::shell::run_application(options, [state](qvn::app::ShellPort& port) {
    state->port = &port;
    auto* dispatcher = new qvn::app::Dispatcher(*state);
    return qvn::shell::core_hooks(*state, *dispatcher);
  });
  std::fflush(nullptr);
  std::_Exit(code);
}
