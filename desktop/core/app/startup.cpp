/*
 * Reads the closeToTray setting of the data folder's store at start-up; a missing folder, store,
 * key or read gives false.
 */
#include "core/app/startup.hpp"

#include "qvn/datadir.hpp"
#include "qvn/store.hpp"

namespace qvn::app {

bool read_close_to_tray_setting() {
  const auto db = db_path();
  if (db.empty()) return false;
  auto store = open_store(db);
  if (!store.ok()) return false;
  auto value = read_setting(*store, "closeToTray");
  return value.ok() && value->has_value() && **value == "true";
}

}  // namespace qvn::app
