// Small checks on texts that the commands and the scan job apply to what the front end sends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvn::app {

// Decodes the UTF-8 sequence at `i` and moves `i` past it. JSON texts are valid UTF-8; a stray
// byte reads as itself.
char32_t next_code_point(std::string_view text, std::size_t& i);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// True when every character is white space (the empty text included).
bool is_blank(std::string_view text);

// Exactly 16 ASCII hexadecimal digits, either case.
bool is_hex_fingerprint(std::string_view text);

// The text with ASCII capitals made small. Fingerprints and finding ids are stored in small
// letters: whatever the front end sends is lower-cased before it is compared or stored.
std::string ascii_lower(std::string text);

}  // namespace qvn::app
