#include "core/app/command_table.hpp"

#include <array>

#include "core/commands/bodies.hpp"

namespace qvn::app {
namespace {

// The 26 must equal the number of entries listed. With fewer entries, the remaining slots would be
// entries with an empty name and a null handler; with more, the code fails to compile.
constexpr std::array<CommandEntry, 26> kCommands{{
    {"app_info", app_info},
    {"set_demo", set_demo},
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
    {"list_rules", list_rules},
    {"validate_custom_rules", validate_custom_rules},
    {"save_custom_rules", save_custom_rules},
    {"export_report", export_report},
    {"redact_copy", redact_copy},
    {"open_in_editor", open_in_editor},
    {"reveal_in_folder", reveal_in_folder},
    {"diagnostics", diagnostics},
    {"purge_data", purge_data},
    {"get_setting", get_setting},
    {"set_setting", set_setting},
    {"monitor_start", monitor_start},
    {"monitor_stop", monitor_stop},
    {"monitor_status", monitor_status},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// A linear, byte-for-byte and case-sensitive scan, so "Snapshot" is not found. The first match
// wins, so a duplicated name would hide its later entry.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const CommandEntry& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace qvn::app
