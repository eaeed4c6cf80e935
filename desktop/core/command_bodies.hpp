// The bodies of the commands, grouped by subject in commands_*.cpp. Each is a CommandHandler:
// it reads its arguments, checks its limits before any other work, opens its own store when
// it needs one and answers one compact JSON text or one plain English error text.
#pragma once

#include "core/commands.hpp"

namespace qvn::app {

// commands_info.cpp
Result<std::string> app_info(AppState& state, const CommandArgs& args);
Result<std::string> discover(AppState& state, const CommandArgs& args);
// commands_scan.cpp
Result<std::string> start_scan(AppState& state, const CommandArgs& args);
// commands_findings.cpp
Result<std::string> snapshot(AppState& state, const CommandArgs& args);
Result<std::string> finding_detail(AppState& state, const CommandArgs& args);
Result<std::string> set_status(AppState& state, const CommandArgs& args);
// commands_exceptions.cpp
Result<std::string> exceptions(AppState& state, const CommandArgs& args);
Result<std::string> add_exception(AppState& state, const CommandArgs& args);
Result<std::string> remove_exception(AppState& state, const CommandArgs& args);
// commands_export.cpp
Result<std::string> export_report(AppState& state, const CommandArgs& args);
Result<std::string> redact_copy(AppState& state, const CommandArgs& args);
// commands_open.cpp
Result<std::string> open_in_editor(AppState& state, const CommandArgs& args);
Result<std::string> reveal_in_folder(AppState& state, const CommandArgs& args);
// commands_demo.cpp
Result<std::string> set_demo(AppState& state, const CommandArgs& args);
// commands_rules.cpp
Result<std::string> list_rules(AppState& state, const CommandArgs& args);
Result<std::string> validate_custom_rules(AppState& state, const CommandArgs& args);
Result<std::string> save_custom_rules(AppState& state, const CommandArgs& args);
// commands_diagnostics.cpp
Result<std::string> diagnostics(AppState& state, const CommandArgs& args);
// commands_settings.cpp
Result<std::string> purge_data(AppState& state, const CommandArgs& args);
Result<std::string> get_setting(AppState& state, const CommandArgs& args);
Result<std::string> set_setting(AppState& state, const CommandArgs& args);
// commands_monitor.cpp
Result<std::string> monitor_start(AppState& state, const CommandArgs& args);
Result<std::string> monitor_stop(AppState& state, const CommandArgs& args);
Result<std::string> monitor_status(AppState& state, const CommandArgs& args);

}  // namespace qvn::app
