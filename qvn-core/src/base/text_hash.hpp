// A fast hash of short texts for in-memory tables (not for anything stored or compared across
// processes). Internal to the core library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qvn {

namespace text_hash_detail {

inline constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h = (h ^ v) * kMultiplier;
  return h ^ (h >> 32);
}

}  // namespace text_hash_detail

// Eight bytes at a time; the last (up to) eight bytes are read as one word, overlapping the
// word before when the length is not a multiple of eight. Every bit of the result depends on
// every byte and on the length.
inline std::uint64_t short_text_hash(std::string_view text) {
  using namespace text_hash_detail;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
  std::uint64_t last = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h, load64(p + i));
    last = load64(p + n - 8);
  } else if (n >= 4) {
    last = load32(p) | (load32(p + n - 4) << 32);
  } else if (n > 0) {
    last = static_cast<unsigned char>(p[0]) |
           (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
           (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
  }
  h = mix(h, last);
  return mix(h, h >> 29);
}

}  // namespace qvn
