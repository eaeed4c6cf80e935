// JSON texts of the application core, written with nlohmann/json. Internal to desktop/core.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qvn::app {

// Compact JSON text; bytes that are not valid UTF-8 inside strings become U+FFFD, so a path
// that is not valid Unicode is still written. Never throws on string content.
inline std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qvn::app
