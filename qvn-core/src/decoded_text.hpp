// File bytes decoded as UTF-8 for the detector, keeping the way back from an offset in the
// decoded text to the offset of the same byte in the file. Internal to the core library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvn::scanio {

// The number of bytes at the end of `bytes` (0 to 3) that begin a UTF-8 character whose
// remaining bytes are missing: a prefix of a valid sequence that more input could complete.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_utf8(std::string_view bytes);

// The unit of UTF-8 input at `pos` (< bytes.size()): the length of a well-formed character
// (> 0), or minus the length of a maximal ill-formed subpart (< 0), which decodes to one
// U+FFFD. A prefix cut off by the end of the input is ill-formed.
int utf8_unit(std::string_view bytes, std::size_t pos);

// The number of characters (bytes that are not continuation bytes) in a UTF-8 text.
std::uint64_t utf8_char_count(std::string_view text);

// The first character boundary at or after `pos` in a UTF-8 text (the text's size at most).
std::size_t next_char_boundary(std::string_view text, std::size_t pos);

// Text decoded from a run of file bytes: valid UTF-8 is kept as it is, each maximal invalid
// subsequence becomes U+FFFD. For valid input the text is the bytes and offsets map to
// themselves. Not thread-safe; a value type.
class DecodedText {
 public:
  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }
  // The number of file bytes the text was decoded from.
  std::uint64_t raw_size() const { return raw_size_; }

  // Decodes `raw` and appends it; its raw offsets continue after the bytes already appended.
  void append(std::string_view raw);
  // Removes the first `decoded_bytes` bytes (a character boundary) and the raw bytes they came
  // from; later offsets are then counted from the new start.
  void drop_prefix(std::size_t decoded_bytes);
  void clear();

  // The offset, relative to the first raw byte, of the raw byte that decoded to the byte at
  // `offset` (for an offset inside a replacement character, the start of the invalid bytes;
  // for the text's size, raw_size()).
  std::uint64_t raw_offset(std::uint64_t offset) const;

 private:
  // One U+FFFD of the text and the invalid bytes it stands for.
  struct Replacement {
    std::uint64_t text_pos;
    std::uint64_t raw_pos;
    std::uint64_t raw_len;
  };

  std::string text_;
  std::vector<Replacement> replacements_;
  std::uint64_t raw_size_ = 0;
};

}  // namespace qvn::scanio
