// Fuzzes the lenient JSON leaf walker over raw agent bytes: every leaf and key, the path and
// last key built from each, and the string unescaper.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "read/jsonscan.hpp"

namespace {
bool keep_all(const qvn::JsonLeaf&) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qvn::JsonLeafList leaves;
  std::string path;
  std::string scratch;
  if (qvn::parse_json_leaves(input, leaves, keep_all)) {
    for (const qvn::JsonLeaf& leaf : leaves.leaves()) {
      qvn::json_leaf_path(leaves, leaf, input, path);
      if (path.size() > qvn::kMaxJsonPathBytes + 3) __builtin_trap();
      (void)qvn::json_leaf_last_key(leaves, leaf, input, scratch);
    }
  }
  (void)qvn::unescape_json_string(input, scratch);
  return 0;
}
