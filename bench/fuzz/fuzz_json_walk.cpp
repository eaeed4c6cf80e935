// Fuzzes the lenient JSON leaf walker over raw agent bytes and the string unescaper.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "read/jsonscan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qvn::JsonLeafList leaves;
  (void)qvn::parse_json_leaves(input, leaves);
  std::string scratch;
  (void)qvn::unescape_json_string(input, scratch);
  return 0;
}
