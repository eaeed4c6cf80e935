// get_setting and set_setting.

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "qvn/store.hpp"

namespace qvn::app {
namespace {

// Limits count bytes through size(), not characters, so a 65-byte key is refused by both commands.
constexpr std::size_t kMaxSettingKeyBytes = 64;
constexpr std::size_t kMaxSettingValueBytes = 16384;

}  // namespace

Result<std::string> get_setting(AppState& state, const CommandArgs& args) {
  auto key = args.text("key");
  if (!key.ok()) return Err(key.error());
  // The length is checked before the store is opened, so an oversized key costs no store access.
  if (key->size() > kMaxSettingKeyBytes) return Err(std::string("invalid key"));
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto value = read_setting(*store, *key);
  if (!value.ok()) return Err(store_error_text(value.error()));
  // A stored value comes back as a JSON string and a missing key as JSON null.
  return *value ? json_text(**value) : std::string("null");
}

Result<std::string> set_setting(AppState& state, const CommandArgs& args) {
  auto key = args.text("key");
  if (!key.ok()) return Err(key.error());
  auto value = args.text("value");
  if (!value.ok()) return Err(value.error());
  // Both limits are checked together, with one message, before anything changes.
  if (key->size() > kMaxSettingKeyBytes || value->size() > kMaxSettingValueBytes) {
    return Err(std::string("invalid setting"));
  }
  // The running window follows at once, even when the write below fails.
  if (*key == "closeToTray") state.close_to_tray.store(*value == "true");
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto written = write_setting(*store, *key, *value);
  if (!written.ok()) return Err(store_error_text(written.error()));
  return std::string("null");
}

}  // namespace qvn::app
