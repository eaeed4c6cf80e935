// A strict reader of our own JSON records: one value, only whitespace around it, a nesting
// limit, and objects kept as their member lists (repeated keys stay visible to the caller).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn::json {

struct Member;

struct Value {
  enum class Kind : std::uint8_t {
    null,
    boolean,
    negative,
    unsigned_,
    floating,
    string,
    array,
    object
  };

  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t negative = 0;    // Kind::negative: a JSON integer below zero
  std::uint64_t unsigned_ = 0;  // Kind::unsigned_: a JSON integer of zero or more
  double floating = 0;          // Kind::floating: a number with fraction or exponent, or too big
  std::string string;
  std::vector<Value> items;     // Kind::array
  std::vector<Member> members;  // Kind::object, in written order

  bool is_null() const { return kind == Kind::null; }
};

struct Member {
  std::string first;  // the key
  Value second;
};

// The outermost container is level 1; a container at level max_depth + 1 fails the parse.
inline constexpr int kMaxDepth = 127;

// Parses exactly one JSON value with only space, tab, line feed and carriage return around it.
// Fails (none) on any syntax error, invalid UTF-8 inside strings, or nesting beyond max_depth.
std::optional<Value> parse(std::string_view text, int max_depth = kMaxDepth);

}  // namespace qvn::json
