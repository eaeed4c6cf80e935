// Fuzzes reading, validating and compiling one rule file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qvn/rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qvn::ParsedRules parsed = qvn::parse_rule_file(input, "fuzz.toml");
  if (parsed.errors.empty() && !parsed.rules.empty()) {
    (void)qvn::compile_rules(std::move(parsed.rules));
  }
  return 0;
}
