// purge_data.

#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "qvn/store.hpp"

namespace qvn::app {

Result<std::string> purge_data(AppState& state, const CommandArgs&) {
  // A scan that ran on would save its findings, file rows and run again after the deletion, so
  // the purge is refused while one runs and holds the scan flag itself: no scan starts until
  // the store is empty. After set_demo's switch (not during it), so it empties one mode's store.
  std::lock_guard switching(state.mode_mutex);
  const std::optional<ScanFlagHold> hold = hold_scan_flag(state);
  if (!hold) return Err(std::string("a scan is running"));

  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto purged = purge_store(*store);
  if (!purged.ok()) return Err(store_error_text(purged.error()));
  return std::string("null");
}

}  // namespace qvn::app
