// The part of a text from the front end that an error repeats. Header-only, so that the shell's
// page side, which does not link the application core, cuts command names the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvn::app {

// At most the first 200 bytes of `text`: cut at a character boundary and ended with "…" when
// cut, so that an error never repeats megabytes that were sent.
inline std::string echo_excerpt(std::string_view text) {
  constexpr std::size_t kEchoBytes = 200;
  if (text.size() <= kEchoBytes) return std::string(text);
  std::size_t cut = kEchoBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

}  // namespace qvn::app
