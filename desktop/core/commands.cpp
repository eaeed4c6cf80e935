/*
 * Maps each command name to its handler in one fixed table, finds a handler by exact name, and
 * gives not_implemented, which answers an error text naming the command it was called for.
 */
#include "core/commands.hpp"

#include <array>

#include "core/command_bodies.hpp"

namespace qvn::app {
namespace {

// The array size is the entry count, 26; cancel_scan and scan_running carry a null handler, so
// find_command still knows those names but this table gives them no body.
constexpr std::array<CommandEntry, 26> kCommands{{
    {"app_info", app_info},
    {"set_demo", not_implemented},
    {"discover", discover},
    {"start_scan", start_scan},
    {"cancel_scan", nullptr},
    {"scan_running", nullptr},
    {"snapshot", snapshot},
    {"finding_detail", finding_detail},
    {"set_status", set_status},
    {"exceptions", exceptions},
    {"add_exception", add_exception},
    {"remove_exception", remove_exception},
    {"list_rules", not_implemented},
    {"validate_custom_rules", not_implemented},
    {"save_custom_rules", not_implemented},
    {"export_report", not_implemented},
    {"redact_copy", not_implemented},
    {"open_in_editor", not_implemented},
    {"reveal_in_folder", not_implemented},
    {"diagnostics", not_implemented},
    {"purge_data", not_implemented},
    {"get_setting", not_implemented},
    {"set_setting", not_implemented},
    {"monitor_start", not_implemented},
    {"monitor_stop", not_implemented},
    {"monitor_status", not_implemented},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// Linear search in table order: the first entry with an equal name wins, and an unknown name gives
// nullptr instead of an error.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const CommandEntry& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Result<std::string> not_implemented(AppState&, const CommandArgs& args) {
  return Err("command " + std::string(args.command()) + " is not implemented yet");
}

}  // namespace qvn::app
