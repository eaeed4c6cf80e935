// The bodies of the commands, one file per subject in this folder. Each is a CommandHandler:
// it reads its arguments, checks its limits before any other work, opens its own store when
// it needs one and answers one compact JSON text or one plain English error text.
#pragma once

#include "core/app/command_table.hpp"

namespace qvn::app {

// info.cpp
Result<std::string> app_info(AppState& state, const CommandArgs& args);
// sources.cpp
Result<std::string> discover(AppState& state, const CommandArgs& args);
// scan.cpp
Result<std::string> start_scan(AppState& state, const CommandArgs& args);
// findings.cpp
Result<std::string> snapshot(AppState& state, const CommandArgs& args);
Result<std::string> finding_detail(AppState& state, const CommandArgs& args);
Result<std::string> set_status(AppState& state, const CommandArgs& args);
// exceptions.cpp
Result<std::string> exceptions(AppState& state, const CommandArgs& args);
Result<std::string> add_exception(AppState& state, const CommandArgs& args);
Result<std::string> remove_exception(AppState& state, const CommandArgs& args);
// reports.cpp
Result<std::string> export_report(AppState& state, const CommandArgs& args);
// redaction.cpp
Result<std::string> redact_copy(AppState& state, const CommandArgs& args);
// files.cpp
Result<std::string> open_in_editor(AppState& state, const CommandArgs& args);
Result<std::string> reveal_in_folder(AppState& state, const CommandArgs& args);
// demo.cpp
Result<std::string> set_demo(AppState& state, const CommandArgs& args);
// rules.cpp
Result<std::string> list_rules(AppState& state, const CommandArgs& args);
Result<std::string> validate_custom_rules(AppState& state, const CommandArgs& args);
Result<std::string> save_custom_rules(AppState& state, const CommandArgs& args);
// diagnostics.cpp
Result<std::string> diagnostics(AppState& state, const CommandArgs& args);
// data.cpp
Result<std::string> purge_data(AppState& state, const CommandArgs& args);
// settings.cpp
Result<std::string> get_setting(AppState& state, const CommandArgs& args);
Result<std::string> set_setting(AppState& state, const CommandArgs& args);
// monitor.cpp
Result<std::string> monitor_start(AppState& state, const CommandArgs& args);
Result<std::string> monitor_stop(AppState& state, const CommandArgs& args);
Result<std::string> monitor_status(AppState& state, const CommandArgs& args);

}  // namespace qvn::app
