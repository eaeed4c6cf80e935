// How the shell serves the application core: the dispatcher takes the page's commands, the
// state's preference decides what closing the window does, and the tray's Quick Scan starts the
// core's quick scan.
#pragma once

#include "core/app/dispatcher.hpp"
#include "core/app/state.hpp"
#include "shell.hpp"

namespace qvn::shell {

// `state` and `dispatcher` must outlive the shell.
ShellHooks core_hooks(app::AppState& state, app::Dispatcher& dispatcher);

}  // namespace qvn::shell
