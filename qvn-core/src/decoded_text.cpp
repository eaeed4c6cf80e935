/*
 * Decodes file bytes as UTF-8 for the detector while keeping a map back to file offsets. utf8_step
 * classifies one sequence, and is_utf8, utf8_unit, incomplete_utf8_tail and DecodedText::append
 * are built on it. append records a Replacement for each invalid run it turns into kReplacement.
 * raw_offset walks those records to map a decoded offset to a raw one, and drop_prefix rebases
 * them.
 */
#include "decoded_text.hpp"

#include <algorithm>
#include <utility>

namespace qvn::scanio {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// The sequence starting at s[0]: its length when it is a whole valid character (> 0); minus
// the length of the maximal invalid subpart (< 0); 0 when it is a valid prefix cut off by the
// end of the input.
int utf8_step(const unsigned char* s, std::size_t n) {
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  int len;
  // Narrower second-byte ranges reject overlong forms after E0 and F0, surrogates after ED, and
  // values above U+10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF cannot start a character.
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<std::size_t>(i) >= n) return 0;
    const unsigned char b = s[i];
    const bool ok = i == 1 ? (b >= lo && b <= hi) : is_cont(b);
    // The bytes before the bad one form the maximal invalid subpart: E2 41 gives -1, and E2 82 41
    // gives -2.
    if (!ok) return -i;
  }
  return len;
}

}  // namespace

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::size_t p = n - back;
    // Example: for input ending in E2 82, the first byte back is a continuation byte and the
    // second a lead byte whose step over 2 bytes is 0, so 2 is returned. A complete or invalid
    // last sequence gives 0.
    if (!is_cont(s[p])) return utf8_step(s + p, back) == 0 ? back : 0;
  }
  return 0;
}

int utf8_unit(std::string_view bytes, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
  const int step = utf8_step(s, bytes.size() - pos);
  // A prefix cut off by the end becomes an invalid subpart as long as what is left, the same
  // length that append replaces.
  return step == 0 ? -static_cast<int>(bytes.size() - pos) : step;
}

bool is_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const int step = utf8_step(s + i, n - i);
    if (step <= 0) return false;
    i += static_cast<std::size_t>(step);
  }
  return true;
}

std::uint64_t utf8_char_count(std::string_view text) {
  std::uint64_t count = 0;
  for (const char c : text) count += is_cont(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_cont(static_cast<unsigned char>(text[pos]))) ++pos;
  return std::min(pos, text.size());
}

void DecodedText::append(std::string_view raw) {
  if (is_utf8(raw)) {
    text_.append(raw);
    raw_size_ += raw.size();
    return;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    const int step = utf8_step(s + i, n - i);
    if (step > 0) {
      text_.append(raw.substr(i, static_cast<std::size_t>(step)));
      i += static_cast<std::size_t>(step);
      continue;
    }
    // A cut-off prefix at the very end is invalid here too: its length is what is left.
    const std::size_t bad = step == 0 ? n - i : static_cast<std::size_t>(-step);
    // Both positions are taken before appending: the replacement's start in the text, and its raw
    // start counted from the first byte of the whole text.
    replacements_.push_back({text_.size(), raw_size_ + i, bad});
    text_.append(kReplacement);
    i += bad;
  }
  raw_size_ += n;
}

void DecodedText::clear() {
  text_.clear();
  replacements_.clear();
  raw_size_ = 0;
}

std::uint64_t DecodedText::raw_offset(std::uint64_t offset) const {
  offset = std::min<std::uint64_t>(offset, text_.size());
  // Finds the last replacement that starts at or before offset. Example: a replacement at text 5
  // stands for 2 raw bytes at raw 5. Text offset 5 maps to 5, and the first byte after the
  // replacement maps to 7.
  auto it = std::upper_bound(replacements_.begin(), replacements_.end(), offset,
                             [](std::uint64_t o, const Replacement& r) { return o < r.text_pos; });
  if (it == replacements_.begin()) return offset;
  const Replacement& r = *std::prev(it);
  const std::uint64_t into = offset - r.text_pos;
  if (into < kReplacement.size()) return r.raw_pos;
  return r.raw_pos + r.raw_len + (into - kReplacement.size());
}

void DecodedText::drop_prefix(std::size_t decoded_bytes) {
  decoded_bytes = std::min(decoded_bytes, text_.size());
  // Taken before erasing, because it needs the old replacements; it is also the number of raw
  // bytes that go.
  const std::uint64_t raw_start = raw_offset(decoded_bytes);
  text_.erase(0, decoded_bytes);
  raw_size_ -= raw_start;
  std::vector<Replacement> kept;
  for (const auto& r : replacements_) {
    if (r.text_pos >= decoded_bytes) {
      kept.push_back({r.text_pos - decoded_bytes, r.raw_pos - raw_start, r.raw_len});
    }
  }
  replacements_ = std::move(kept);
}

}  // namespace qvn::scanio
