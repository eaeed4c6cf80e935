// The command table: the 26 command names of the front end, in the order of its client, each
// with the function that runs its body. Internal to the application core; the shell reaches
// the commands through the Dispatcher.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/app/command_args.hpp"
#include "qvn/result.hpp"

namespace qvn::app {

struct AppState;

// A command body: a plain function over the state and the arguments that returns the reply as
// one compact JSON text, or one plain English error text. Runs on a pool thread; may run side
// by side with any other body, itself included.
using CommandHandler = Result<std::string> (*)(AppState& state, const CommandArgs& args);

struct CommandEntry {
  std::string_view name;
  // Null for the two commands that the dispatcher answers at once, on the caller's thread
  // (cancel_scan, scan_running).
  CommandHandler handler = nullptr;
};

// The 26 commands in the order of the front end's client.
std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte, or null.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

}  // namespace qvn::app
