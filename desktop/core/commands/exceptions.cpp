// exceptions, add_exception and remove_exception.

#include <algorithm>

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/app/text_checks.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "qvn/store.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// Longest rule value accepted, in bytes.
constexpr std::size_t kMaxRuleValueBytes = 64;
constexpr std::size_t kMaxPathValueBytes = 1024;

// Checks the value against its kind: fingerprint needs 16 hex digits, rule only small letters,
// digits and hyphens up to 64 bytes, path up to 1024 bytes and not all white space; any other kind
// fails.
bool valid_exception(std::string_view kind, std::string_view value) {
  if (kind == "fingerprint") return is_hex_fingerprint(value);
  if (kind == "rule") {
    return value.size() <= kMaxRuleValueBytes &&
           std::all_of(value.begin(), value.end(), [](char c) {
             return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
  }
  if (kind == "path") return value.size() <= kMaxPathValueBytes && !is_blank(value);
  return false;
}

// A date (year-month-day) or a full timestamp is kept as given; anything else means no expiry.
std::optional<std::string> expiry(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  // A year-month-day value becomes a full timestamp once the midnight suffix is appended; a value
  // that is already a full timestamp fails that first check and passes the second.
  if (looks_like_timestamp(*given + "T00:00:00Z") || looks_like_timestamp(*given)) return given;
  return std::nullopt;
}

}  // namespace

// Lists every stored exception as a JSON array, with expires_at null when the entry has no expiry.
Result<std::string> exceptions(AppState& state, const CommandArgs&) {
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto listed = list_exceptions(*store);
  if (!listed.ok()) return Err(store_error_text(listed.error()));
  Json out = Json::array();
  for (const ExceptionEntry& e : *listed) {
    Json o = Json::object();
    o["id"] = e.id;
    o["kind"] = e.kind;
    o["value"] = e.value;
    o["reason"] = e.reason;
    o["expires_at"] = e.expires_at ? Json(*e.expires_at) : Json(nullptr);
    o["created_at"] = e.created_at;
    out.push_back(std::move(o));
  }
  return json_text(out);
}

Result<std::string> add_exception(AppState& state, const CommandArgs& args) {
  auto kind = args.text("kind");
  if (!kind.ok()) return Err(kind.error());
  auto value = args.text("value");
  if (!value.ok()) return Err(value.error());
  auto reason = args.text("reason");
  if (!reason.ok()) return Err(reason.error());
  auto expires_at = args.optional_text("expiresAt");
  if (!expires_at.ok()) return Err(expires_at.error());

  // Validation runs before the store is opened; capital hex digits pass and are lower-cased
  // afterwards, so the same fingerprint is always stored one way.
  if (!valid_exception(*kind, *value)) return Err(std::string("invalid exception"));
  if (*kind == "fingerprint") *value = ascii_lower(std::move(*value));
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  // An expiry that is neither a date nor a timestamp is stored as no expiry, without an error.
  auto id = insert_exception(*store, *kind, *value, *reason, expiry(*expires_at));
  if (!id.ok()) return Err(store_error_text(id.error()));
  // The new row id is answered as a bare JSON number.
  return std::to_string(*id);
}

Result<std::string> remove_exception(AppState& state, const CommandArgs& args) {
  auto id = args.i64("id");
  if (!id.ok()) return Err(id.error());
  auto store = open_app_store(state);
  if (!store.ok()) return Err(store.error());
  auto removed = delete_exception(*store, *id);
  if (!removed.ok()) return Err(store_error_text(removed.error()));
  // Answers JSON true or false, following what delete_exception reports for that id.
  return std::string(*removed ? "true" : "false");
}

}  // namespace qvn::app
