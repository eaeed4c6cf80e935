// Starting the application's own background threads (scan jobs, the folder monitor).
#pragma once

#include <functional>
#include <string_view>

#include "qvn/result.hpp"

namespace qvn::app {

// Starts `body` on a new thread that nobody joins; `name` (at most 15 bytes are kept; empty
// for none) is the thread's name as the system shows it. An exception that escapes `body` is
// dropped. Fails with "cannot start thread {name}: {system error}" ("a thread" when unnamed) when
// the system refuses a thread; `body` is then not run. Never ends the process.
Result<Ok> start_detached_thread(std::string_view name, std::function<void()> body);

// The signature of start_detached_thread, so that the state can carry a substitute in tests.
using ThreadStarter = Result<Ok> (*)(std::string_view name, std::function<void()> body);

}  // namespace qvn::app
