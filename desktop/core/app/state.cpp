/*
 * Lets commands take the shared scan flag exclusively, and forwards events and notifications to
 * the shell port while swallowing anything the port throws.
 */
#include "core/app/state.hpp"

namespace qvn::app {

std::optional<ScanFlagHold> hold_scan_flag(AppState& state) {
  // exchange returns the earlier value, so true means a scan or another holder already has the
  // flag and this caller gets nothing.
  if (state.scan_running->exchange(true)) return std::nullopt;
  return std::optional<ScanFlagHold>(std::in_place, state.scan_running);
}

void emit_event(AppState& state, std::string_view name, std::string payload_json) {
  if (state.port == nullptr) return;
  try {
    state.port->emit(name, std::move(payload_json));
  } catch (...) {
  }
}

void show_notification(AppState& state, std::string_view title, std::string_view body) {
  if (state.port == nullptr) return;
  try {
    state.port->notify(title, body);
  } catch (...) {
  }
}

}  // namespace qvn::app
