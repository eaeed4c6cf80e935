// purge_data.

#include "core/app/mode.hpp"
#include "core/commands/bodies.hpp"
#include "qvn/store.hpp"

namespace qvn::app {

Result<std::string> purge_data(AppState& state, const CommandArgs&) {
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto purged = purge_store(*store);
  if (!purged.ok()) return Err(store_error_text(purged.error()));
  return std::string("null");
}

}  // namespace qvn::app
