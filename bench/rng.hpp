// The deterministic random source of the benchmark data generators (splitmix64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvn::bench {

// Equal seeds give equal sequences, so generated data repeats run to run.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // n must be nonzero; the result lies in [0, n).
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Counts in hundredths of a percent: 250 is true about 2.5% of calls, and 10'000 or more always.
  bool chance(unsigned percent_times_100) { return below(10'000) < percent_times_100; }
  // The alphabet must not be empty, since below(0) divides by zero.
  std::string chars(std::string_view alphabet, std::size_t n) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s += alphabet[below(alphabet.size())];
    return s;
  }
  std::string hex(std::size_t n) { return chars("0123456789abcdef", n); }
  // The fixed "4" and "a" give the 8-4-4-4-12 layout of a version-4 UUID, 36 characters.
  std::string uuid() {
    return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12);
  }

 private:
  std::uint64_t s_;
};

}  // namespace qvn::bench
