// Routes one call by exact name through a command table: the two immediate commands are
// answered on the caller's thread, every other body runs as a task on the router's pool.
// The Dispatcher is this router over the program's own table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/app/command_table.hpp"
#include "core/app/dispatcher.hpp"
#include "core/app/task_pool.hpp"

namespace qvn::app {

class CommandRouter {
 public:
  // `state` must outlive the router; `table` is not copied. The pool keeps `threads` threads (0
  // picks default_task_threads()) and grows while all of them are busy, so that a quick command
  // answers quickly whatever else runs.
  CommandRouter(AppState& state, std::span<const CommandEntry> table, unsigned threads);

  // As Dispatcher::dispatch. A task that cannot be queued (no pool thread could be started) is
  // answered at once with that error.
  bool dispatch(std::string_view name, std::string args_json, Responder respond);

 private:
  AppState& state_;
  std::span<const CommandEntry> table_;
  TaskPool pool_;  // last: joined first, while the rest is still alive
};

// Runs one command body and turns its result, or an exception it throws, into a reply.
Reply run_command(AppState& state, const CommandEntry& entry, std::string_view args_json);

}  // namespace qvn::app
