// Fuzzes the lenient JSON leaf walker over raw agent bytes: every leaf and key, the path and
// last key built from each, every string's range (closed by the first quote a reading from its
// start does not skip as escaped), and the string unescaper, whose value must be what a
// reading one escape or character at a time gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "read/jsonscan.hpp"
#include "read/position.hpp"

namespace {
bool keep_all(const qvn::JsonLeaf&) { return true; }

std::string step_by_step(std::string_view raw) {
  std::string v;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '\\') {
      const qvn::JsonEscape e = qvn::decode_json_escape(raw, i);
      qvn::append_utf8(v, e.code_point);
      i += e.raw_length;
    } else {
      const qvn::Utf8Unit u = qvn::next_utf8_unit(raw, i);
      v.append(u.valid ? raw.substr(i, u.length) : "\xEF\xBF\xBD");
      i += u.length;
    }
  }
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qvn::JsonLeafList leaves;
  std::string path;
  std::string scratch;
  if (qvn::parse_json_leaves(input, leaves, keep_all)) {
    for (const qvn::JsonLeaf& leaf : leaves.leaves()) {
      if (leaf.kind == qvn::JsonLeafKind::string || leaf.kind == qvn::JsonLeafKind::key) {
        std::size_t i = leaf.start;
        while (i < leaf.end && input[i] != '"') i += input[i] == '\\' ? 2 : 1;
        if (i != leaf.end || leaf.end >= input.size() || input[leaf.end] != '"') __builtin_trap();
      }
      qvn::json_leaf_path(leaves, leaf, input, path);
      if (path.size() > qvn::kMaxJsonPathBytes + 3) __builtin_trap();
      (void)qvn::json_leaf_last_key(leaves, leaf, input, scratch);
    }
  }
  if (qvn::unescape_json_string(input, scratch) != step_by_step(input)) __builtin_trap();
  return 0;
}
