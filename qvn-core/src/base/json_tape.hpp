// A flat reading of one JSON text: every value a node in one array, in text order, strings left
// in the text until asked for. It accepts exactly the texts `json::parse` accepts (the same
// grammar, UTF-8 checks, escapes, number ranges and nesting limit) and gives the same values,
// without a tree of owned strings and vectors: reading many stored records costs one array
// each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"

namespace qvn::json {

struct Node {
  using Kind = Value::Kind;

  Kind kind = Kind::null;
  bool escaped = false;  // string: holds a backslash escape, so `text` is not the value
  bool boolean = false;
  std::int64_t negative = 0;
  std::uint64_t unsigned_ = 0;
  double floating = 0;
  std::string_view text;    // string: the bytes between the quotes, as written
  std::uint32_t count = 0;  // array: items; object: members (each a key node, then its value)
  std::uint32_t end = 0;    // the index after this value and everything inside it

  bool is_null() const { return kind == Kind::null; }
};

// Valid only while the parsed text lives.
struct Tape {
  std::vector<Node> nodes;  // nodes[0] is the outermost value

  // The first item of an array, or the first key of an object (its value follows it).
  static std::uint32_t first(std::uint32_t i) { return i + 1; }
  // The value after node i (for an object's key: its value; for a value: the next key or item).
  std::uint32_t next(std::uint32_t i) const { return nodes[i].end; }
};

// Same contract as `parse`.
std::optional<Tape> parse_tape(std::string_view text, int max_depth = kMaxDepth);
// The same into `tape`, whose memory is reused: reading records one after another then
// allocates nothing once the largest has been read. False when the text is refused (the tape
// then holds no meaning).
bool parse_tape(std::string_view text, Tape& tape, int max_depth = kMaxDepth);

// A string node's value, escapes decoded.
std::string string_value(const Node& n);
// Whether a string node's value is `want`, without copying when it has no escape.
bool string_equals(const Node& n, std::string_view want);

}  // namespace qvn::json
