// Text files written in UTF-16 (a Windows tool's log, a file saved as "Unicode"): recognised by
// their byte-order mark and decoded to UTF-8 for the detector, with the map back to the offsets
// of the file's own bytes. Internal to the core library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn {

enum class Utf16Order : std::uint8_t { little_endian, big_endian };

// The byte order that a UTF-16 byte-order mark at the start of `head` says (FF FE: little
// endian, FE FF: big endian); none without one.
std::optional<Utf16Order> utf16_byte_order(std::string_view head);

// UTF-16 content decoded to UTF-8, fed in blocks of any size. The byte-order mark is not part
// of the text; a surrogate pair is one character; a lone surrogate, and an odd byte at the end,
// is one U+FFFD each.
class Utf16Text {
 public:
  explicit Utf16Text(Utf16Order order) : order_(order) {}

  // Decodes the next bytes of the content (the mark included in the first block).
  void append(std::string_view raw);
  // Ends the content: a surrogate or byte left over becomes U+FFFD.
  void finish();

  const std::string& text() const { return text_; }
  std::uint64_t raw_size() const { return raw_size_; }

  // The offset in the content of the character at `decoded` in text() (a character boundary);
  // raw_size() past the end. Walks at most kCheckpointBytes of the text.
  std::uint64_t raw_offset(std::uint64_t decoded) const;

 private:
  static constexpr std::uint64_t kCheckpointBytes = 4096;

  void emit(char32_t cp, std::uint64_t raw_width);

  Utf16Order order_;
  std::string text_;
  std::uint64_t raw_size_ = 0;
  std::uint64_t raw_decoded_ = 0;  // raw bytes behind text_
  std::string carry_;              // an odd byte or a unit not yet decoded
  std::optional<char16_t> high_;   // a high surrogate waiting for its low half
  bool mark_seen_ = false;
  std::optional<std::uint64_t> odd_tail_;  // where the U+FFFD of a last odd byte stands
  // (decoded offset, raw offset) at character boundaries, at least every kCheckpointBytes.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> checkpoints_{{0, 0}};
};

}  // namespace qvn
