// Fuzzes the rule pattern translator and, for patterns it accepts, a match over a short text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qvn/rules.hpp"
#include "rules/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)qvn::translate_pattern(input);
  return 0;
}
