// How deeply a JSON text nests, read without building anything. The JSON library's printing and
// copying recurse once a level: a text from the page that nests a hundred thousand levels must
// be refused before it reaches them. Header-only, so that the shell's page side, which does not
// link the application core, checks calls with the same bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvn::app {

// No call or argument object the front end sends nests anywhere near this deep.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when no array or object in `text` lies more than `limit` levels deep (the outermost
// value is level 1). Brackets inside strings do not count. Text that is not JSON is judged by
// its brackets alone; the parser refuses it afterwards.
inline bool json_depth_within(std::string_view text, std::size_t limit = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// The refusal of a text that nests deeper than kMaxJsonDepth.
inline std::string too_deep_text() {
  return "malformed call: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

}  // namespace qvn::app
