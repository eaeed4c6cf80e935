/*
 * Implements strict UTF-8 handling. next_utf8_unit follows the well-formed byte table, in which
 * the lead byte narrows the allowed range of the first continuation byte. An ill-formed unit
 * covers exactly the bytes that could still have begun a valid character. is_valid_utf8 alternates
 * a fast ASCII skip with that decoder, and incomplete_utf8_tail uses the decoder to tell a
 * character cut by the end of input from a broken one. Encoding writes the standard 1- to 4-byte
 * forms.
 */
#include "base/utf8.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

}  // namespace

Utf8Unit next_utf8_unit(std::string_view bytes, std::size_t pos) {
  if (pos >= bytes.size()) return {};
  const std::uint8_t b0 = byte_at(bytes, pos);
  if (b0 < 0x80) return {1, b0, true};
  int need = 0;
  // lo and hi bound only the first continuation byte. E0 needs A0 or more (no overlong form), ED
  // allows at most 9F (no surrogates), F0 needs 90 or more, and F4 allows at most 8F (nothing
  // above U+10FFFF).
  std::uint8_t lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 == 0xE0) {
    need = 2;
    lo = 0xA0;
    cp = b0 & 0x0F;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 == 0xED) {
    need = 2;
    hi = 0x9F;
    cp = b0 & 0x0F;
  } else if (b0 == 0xF0) {
    need = 3;
    lo = 0x90;
    cp = b0 & 0x07;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
    cp = b0 & 0x07;
  } else if (b0 == 0xF4) {
    need = 3;
    hi = 0x8F;
    cp = b0 & 0x07;
  } else {
    return {1, kReplacement, false};
  }
  std::uint32_t len = 1;
  for (int i = 0; i < need; ++i) {
    // When the input ends inside a sequence, the unit covers what was seen. For example, a final
    // E2 82 gives length 2.
    if (pos + len >= bytes.size()) return {len, kReplacement, false};
    const std::uint8_t b = byte_at(bytes, pos + len);
    // The offending byte is not consumed; it starts the next unit. For example, E2 41 gives U+FFFD
    // of length 1, then 'A'.
    if (b < (i == 0 ? lo : 0x80) || b > (i == 0 ? hi : 0xBF)) {
      return {len, kReplacement, false};
    }
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {len, cp, true};
}

std::size_t ascii_prefix_length(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // The sign bits of 64 bytes at once; a block with one set is searched 16 bytes at a time.
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
    // A set sign bit anywhere in the 64 bytes breaks out, and the 16-byte loop then finds the
    // exact position.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
  }
  for (; i + 16 <= n; i += 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    // The lowest set mask bit is the first byte with its high bit set within these 16.
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    // A word holding a high byte breaks out so that the byte loop below finds its exact index.
    // That loop also covers the last fewer than 8 bytes.
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < n && static_cast<std::uint8_t>(p[i]) < 0x80) ++i;
  return i;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, the bulk of agent text, are passed over in blocks.
    i += ascii_prefix_length(bytes.substr(i));
    if (i >= bytes.size()) break;
    const Utf8Unit u = next_utf8_unit(bytes, i);
    if (!u.valid) return false;
    i += u.length;
  }
  return true;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  const std::size_t n = bytes.size();
  // Continuation bytes are passed over. The first other byte must be a lead byte whose unit fails
  // only by reaching the end. For example, a text ending E2 82 gives 2, while one ending E2 82 AC
  // is complete and gives 0.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::size_t i = n - back;
    const std::uint8_t b = byte_at(bytes, i);
    if (b >= 0x80 && b <= 0xBF) continue;  // continuation: look further back
    if (b < 0xC2 || b > 0xF4) return 0;
    const Utf8Unit u = next_utf8_unit(bytes, i);
    // Ill-formed only because the input ends: the next piece may complete it.
    return (!u.valid && i + u.length == n) ? back : 0;
  }
  // Three trailing continuation bytes with no lead byte within reach leave nothing to carry over.
  return 0;
}

std::size_t encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    // The two-byte form is 110xxxxx 10xxxxxx. For example, U+00E9 becomes C3 A9.
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  // Encodes into a local buffer and appends only the length that encode_utf8 returns.
  out.append(bytes, encode_utf8(cp, bytes));
}

}  // namespace qvn
