/*
 * Decodes UTF-16 content, fed in blocks of any size, into UTF-8 and maps decoded offsets back to
 * raw byte offsets. append splits the bytes into two-byte units, carrying an odd byte over to the
 * next block. It drops a leading FEFF, pairs surrogates and passes each character to emit, which
 * appends its UTF-8, counts the raw bytes behind it and stores a (decoded, raw) checkpoint every
 * kCheckpointBytes of text. raw_offset walks forward from the nearest checkpoint and infers each
 * character's raw width from its UTF-8 length.
 */
#include "read/utf16.hpp"

#include <algorithm>

namespace qvn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The UTF-8 length of the character whose first byte is `lead` (text() is well-formed).
std::uint64_t utf8_length_of(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::optional<Utf16Order> utf16_byte_order(std::string_view head) {
  if (head.starts_with("\xFF\xFE")) return Utf16Order::little_endian;
  if (head.starts_with("\xFE\xFF")) return Utf16Order::big_endian;
  return std::nullopt;
}

void Utf16Text::emit(char32_t cp, std::uint64_t raw_width) {
  append_utf8(text_, cp);
  raw_decoded_ += raw_width;
  if (text_.size() - checkpoints_.back().first >= kCheckpointBytes) {
    checkpoints_.emplace_back(text_.size(), raw_decoded_);
  }
}

void Utf16Text::append(std::string_view raw) {
  raw_size_ += raw.size();
  std::size_t i = 0;
  // Takes the carried byte first, then bytes of `raw`; with fewer than two in all, keeps them in
  // carry_ for the next append. For example, a 3-byte block gives one unit and carries one byte.
  const auto next_unit = [&](char16_t& unit) {
    unsigned char b[2];
    std::size_t have = 0;
    for (const char c : carry_) b[have++] = static_cast<unsigned char>(c);
    while (have < 2 && i < raw.size()) b[have++] = static_cast<unsigned char>(raw[i++]);
    if (have < 2) {
      carry_.assign(reinterpret_cast<const char*>(b), have);
      return false;
    }
    carry_.clear();
    unit = order_ == Utf16Order::little_endian ? static_cast<char16_t>(b[0] | (b[1] << 8))
                                               : static_cast<char16_t>((b[0] << 8) | b[1]);
    return true;
  };
  char16_t unit = 0;
  while (next_unit(unit)) {
    // The first unit is taken for a mark, so decoded offset 0 stands at raw offset 2; any other
    // first unit undoes this.
    if (!mark_seen_) {
      mark_seen_ = true;
      raw_decoded_ = 2;
      checkpoints_.front().second = 2;
      if (unit == 0xFEFF) continue;
      raw_decoded_ = 0;  // no mark after all: the unit is text
      checkpoints_.front().second = 0;
    }
    if (high_) {
      if (is_low_surrogate(unit)) {
        // E.g. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, from four raw bytes.
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(*high_) - 0xD800) << 10) +
                            (static_cast<char32_t>(unit) - 0xDC00);
        high_.reset();
        emit(cp, 4);
        continue;
      }
      // A high surrogate without its low half becomes U+FFFD, and the current unit is then decoded
      // on its own below.
      high_.reset();
      emit(kReplacement, 2);
    }
    if (is_high_surrogate(unit)) {
      high_ = unit;
    } else {
      emit(is_low_surrogate(unit) ? kReplacement : static_cast<char32_t>(unit), 2);
    }
  }
}

void Utf16Text::finish() {
  if (high_) {
    high_.reset();
    emit(kReplacement, 2);
  }
  if (!carry_.empty()) {
    // Lets raw_offset count this U+FFFD as one raw byte instead of two.
    odd_tail_ = text_.size();
    emit(kReplacement, carry_.size());
    carry_.clear();
  }
}

std::uint64_t Utf16Text::raw_offset(std::uint64_t decoded) const {
  if (decoded >= text_.size()) return raw_size_;
  auto at = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), decoded,
                             [](std::uint64_t d, const std::pair<std::uint64_t, std::uint64_t>& c) {
                               return d < c.first;
                             });
  --at;  // the first checkpoint is at 0
  std::uint64_t pos = at->first;
  std::uint64_t raw = at->second;
  while (pos < decoded) {
    const std::uint64_t length = utf8_length_of(static_cast<unsigned char>(text_[pos]));
    // A 4-byte character came from a surrogate pair and any other from one unit. E.g. from
    // checkpoint (0, 2) to decoded 4 over "A" and "€": 2 + 2 + 2 = 6.
    raw += odd_tail_ == pos ? 1 : (length == 4 ? 4 : 2);
    pos += length;
  }
  return raw;
}

}  // namespace qvn
