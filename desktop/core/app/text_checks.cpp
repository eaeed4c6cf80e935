/*
 * Decodes UTF-8 one code point at a time for white-space checks, and tests fingerprint texts and
 * lower-cases ASCII letters.
 */
#include "core/app/text_checks.hpp"

#include <algorithm>

namespace qvn::app {

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  // The lead byte gives the count of continuation bytes; for the lead E2 of the bytes E2 82 AC,
  // extra is 2 and the lead contributes 0x2.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = extra == 3   ? (lead & 0x07u)
               : extra == 2 ? (lead & 0x0Fu)
               : extra == 1 ? (lead & 0x1Fu)
                            : lead;
  // Each continuation byte adds six bits: 0x2 becomes 0x82, then 0x20AC; decoding stops early at
  // the end of the text or at a byte that is not a continuation byte.
  while (extra-- > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
  }
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_white_space(next_code_point(text, i))) return false;
  }
  return true;
}

bool is_hex_fingerprint(std::string_view text) {
  // Exactly 16 bytes and all hex digits; case is normalised later by ascii_lower.
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace qvn::app
