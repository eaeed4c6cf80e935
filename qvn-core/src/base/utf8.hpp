// UTF-8 over byte strings: decoding one unit at a time, validity, pieces cut inside a
// character, encoding, and counts over text already known to be well-formed. Pure functions;
// safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

// One unit of UTF-8 input: a well-formed character, or a maximal ill-formed subpart (the
// longest prefix of a well-formed sequence, at least one byte), which decodes to one U+FFFD.
struct Utf8Unit {
  std::uint32_t length = 0;  // bytes; 0 only at the end of the input
  char32_t code_point = 0;   // U+FFFD for an ill-formed unit
  bool valid = false;
};

// The unit that starts at `pos` of `bytes` (length 0 when pos is at or past the end).
Utf8Unit next_utf8_unit(std::string_view bytes, std::size_t pos);

// True when `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// The number of bytes before the first byte of `bytes` that is not ASCII (0x80 or above); its
// size when there is none. Reads 64 bytes per step on long runs.
std::size_t ascii_prefix_length(std::string_view bytes);

// True when every byte of `bytes` is ASCII (below 0x80), the empty text included.
inline bool is_ascii(std::string_view bytes) { return ascii_prefix_length(bytes) == bytes.size(); }

// How many bytes at the end of `bytes` begin a character that the next bytes might complete
// (0 to 3). A reader that cuts its input into pieces carries them into the next piece.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// Appends the UTF-8 form of `cp` (which must be a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);
// Writes the UTF-8 form of `cp` (a Unicode scalar value) at `out`, which must have room for 4
// bytes, and returns its length.
std::size_t encode_utf8(char32_t cp, char* out);

// Whether `c` is a continuation byte (10xxxxxx) of a multi-byte character.
inline bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The number of characters of a well-formed UTF-8 text: its bytes that are not continuation
// bytes.
inline std::uint64_t utf8_char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) n += is_utf8_continuation(c) ? 0 : 1;
  return n;
}

// The first character boundary at or after `pos` of a well-formed text (its size at most).
inline std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_utf8_continuation(text[pos])) ++pos;
  return pos < text.size() ? pos : text.size();
}

}  // namespace qvn
