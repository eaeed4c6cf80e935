/*
 * Cross-checks the tape parser against the tree parser. For every input, both must accept or both
 * must refuse, and on acceptance same_value walks the flat node array alongside the Value tree.
 * Inputs are a list of grammar, number, escape and UTF-8 corner cases, nesting around the depth
 * limit, and every single-byte deletion, replacement and insertion of three seed documents. The
 * tree reader is the reference here, so any difference is reported against the tape.
 */
#include "base/json_tape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn::json {
namespace {

// Whether the tape's value at `at` is the tree's value: same kinds, numbers, decoded strings
// and members in order.
bool same_value(const Tape& tape, std::uint32_t at, const Value& v) {
  // Nodes are indexed in document order. A container holds its child count and end, the index just
  // past its last descendant. Tape::first gives a container's first child, and next skips over a
  // whole subtree.
  const Node& n = tape.nodes[at];
  if (n.kind != v.kind) return false;
  switch (n.kind) {
    case Node::Kind::null:
      return true;
    case Node::Kind::boolean:
      return n.boolean == v.boolean;
    case Node::Kind::negative:
      return n.negative == v.negative;
    case Node::Kind::unsigned_:
      return n.unsigned_ == v.unsigned_;
    case Node::Kind::floating:
      return n.floating == v.floating;
    case Node::Kind::string:
      // Checks both the decoded text and string_equals, so that the comparison path and the
      // decoding path are each held to the tree's string.
      return string_value(n) == v.string && string_equals(n, v.string);
    case Node::Kind::array: {
      if (n.count != v.items.size()) return false;
      std::uint32_t item = Tape::first(at);
      for (const Value& x : v.items) {
        if (!same_value(tape, item, x)) return false;
        item = tape.next(item);
      }
      // After the last item the cursor must land exactly on end. This catches a wrong end index
      // even when the counts agree.
      return item == n.end;
    }
    case Node::Kind::object: {
      if (n.count != v.members.size()) return false;
      std::uint32_t key = Tape::first(at);
      for (const Member& m : v.members) {
        const Node& k = tape.nodes[key];
        // Each key is a string node directly followed by its value, so two next steps reach the
        // following key. Keys must match the tree's member order, duplicates included.
        if (k.kind != Node::Kind::string || string_value(k) != m.first) return false;
        if (!same_value(tape, tape.next(key), m.second)) return false;
        key = tape.next(tape.next(key));
      }
      return key == n.end;
    }
  }
  // Reached only for a kind the switch does not name.
  return false;
}

// The tape reads what the tree reader reads: the same texts refused, the same values kept.
void expect_agrees(const std::string& text, int max_depth = kMaxDepth) {
  const auto tree = parse(text, max_depth);
  const auto tape = parse_tape(text, max_depth);
  // ASSERT stops the function before tape is dereferenced when the two parsers disagree on
  // acceptance.
  ASSERT_EQ(tape.has_value(), tree.has_value()) << testing::PrintToString(text);
  if (tree) {
    EXPECT_TRUE(same_value(*tape, 0, *tree)) << testing::PrintToString(text);
    // The root's end equals the node count, so no nodes lie beyond the top-level value.
    EXPECT_EQ(tape->nodes[0].end, tape->nodes.size());
  }
}

// Three documents that together hold every value kind, nested empty containers, escapes, multibyte
// strings, a key written with an escape, and varied whitespace. They are the starting texts for
// the byte edits below.
const char* const kSeeds[] = {
    R"({"id":"0123456789abcdef0123","n":[0,-0,7,-7,1.5e-3,18446744073709551615,)"
    R"(-9223372036854775808,18446744073709551616,-9223372036854775809,2E+2],"t":true,)"
    R"("f":false,"z":null,"o":{"a":{},"b":[],"c":[[{"d":"e"}]]}})",
    "{\"s\":\"\\ud83d\\ude00\\u00e9\\u00E9\\u0000\\\"\\\\\\/\\b\\f\\n\\r\\t x\","
    "\"u\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\xef\xbf\xbf\xf4\x8f\xbf\xbf\","
    "\"\\u0069d\":\"plain text that runs past eight bytes\"}",
    " [ 1 , \"a\" ,\r\n{ \"k\" : [ ] } ]\t",
};

TEST(JsonTape, AgreesWithTreeReaderOnGrammarCorners) {
  // Only agreement is asserted, not the verdict itself. Strings built with an explicit length keep
  // their embedded NUL bytes.
  const std::string cases[] = {
      "",
      " ",
      "null",
      "true",
      "false",
      "nul",
      "truex",
      "True",
      "0",
      "-0",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "1E5",
      "+1",
      "1e400",
      "-1e400",
      "1e-400",
      "0.0e-0",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "\"\"",
      "\"a",
      "\"\\\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\ud800\"",
      "\"\\ud800\\udc00\"",
      "\"\\ud800x\"",
      "\"\\uD83D\\uDE00\"",
      "\"\\u00g0\"",
      "\"\\u12\"",
      "\"\\a\"",
      "\"\\u0000\"",
      std::string("\"a\0b\"", 5),
      "\"\t\"",
      "\"\x1f\"",
      "\"\x7f\"",
      "\"\xc0\x80\"",
      "\"\xc1\xbf\"",
      "\"\xc2\x80\"",
      "\"\xe0\x9f\xbf\"",
      "\"\xe0\xa0\x80\"",
      "\"\xed\x9f\xbf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf0\x8f\xbf\xbf\"",
      "\"\xf0\x90\x80\x80\"",
      "\"\xf4\x8f\xbf\xbf\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf5\x80\x80\x80\"",
      "\"\xe2\x82\"",
      "\"\xe2\x82",
      "\"\x80\"",
      "\xEF\xBB\xBF{}",
      "{}",
      "[]",
      "{,}",
      "[,]",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{1:1}",
      "{\"a\":1 \"b\":2}",
      "[1 2]",
      "/**/1",
      "1 //",
      "{} {}",
      "[]\f",
      "\v[]",
      "[]]",
      "[[]",
      "{\"a\":1,\"a\":2}",
      "NaN",
      "Infinity",
      "-Infinity",
      std::string("[]\0x", 4),
      std::string("{} \0{", 5),
      std::string("[\0]", 3),
      std::string("\0", 1),
      "\"12345678\\\"12345678\"",
      "\"1234567\xc3\xa9\"",
      "\"abcdefghijklmno\x01\"",
  };
  for (const std::string& text : cases) expect_agrees(text);
  for (const char* seed : kSeeds) expect_agrees(seed);
}

TEST(JsonTape, NestingLimitAsTreeReader) {
  // Depths on both sides of 127 and 128 and well beyond. Objects nest one member per level, so
  // both container kinds meet the limit.
  for (int depth : {1, 2, 126, 127, 128, 200}) {
    expect_agrees(std::string(static_cast<std::size_t>(depth), '[') +
                  std::string(static_cast<std::size_t>(depth), ']'));
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"k\":";
    objects += "1" + std::string(static_cast<std::size_t>(depth), '}');
    expect_agrees(objects);
  }
  // Explicit limits of 2 and 3 against three levels of arrays put the limit right at the input's
  // depth.
  expect_agrees("[[[]]]", 2);
  expect_agrees("[[[]]]", 3);
}

// Every single-byte change of the seeds: each byte replaced by one of the grammar's or UTF-8's
// telling bytes, dropped, or preceded by one.
TEST(JsonTape, AgreesWithTreeReaderOnEveryByteEdit) {
  // The NUL is appended after the 24 counted bytes. Each position therefore yields one deletion,
  // 25 replacements and 25 insertions.
  const std::string bytes = std::string("\"\\u{}[],:0-+.eE 9d8\x80\xc3\xed\xf4\x1f", 24) + '\0';
  for (const char* seed : kSeeds) {
    const std::string text = seed;
    // at runs up to text.size() inclusive so that insertion after the last byte is covered.
    // Deletion and replacement need an existing byte, hence the guards.
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (at < text.size()) expect_agrees(std::string(text).erase(at, 1));
      for (char b : bytes) {
        if (at < text.size()) {
          std::string changed = text;
          changed[at] = b;
          expect_agrees(changed);
        }
        expect_agrees(std::string(text).insert(at, 1, b));
      }
    }
  }
}

}  // namespace
}  // namespace qvn::json
