// The hash behind the embedded-file index. The build-time generator and the lookup share it, so
// the slot table that the generator lays out is the one that the lookup probes.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvn::shell {

// FNV-1a over the path bytes, started from `seed`, with a final avalanche so that nearby seeds
// give unrelated slot layouts.
constexpr std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path) {
  std::uint32_t h = 2166136261u ^ seed;
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

}  // namespace qvn::shell
