#include "read/position.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvn {
namespace {

using namespace std::string_literals;

TEST(Utf8, UnitsAndIncompleteTails) {
  const struct {
    std::string bytes;
    std::uint32_t length;
    bool valid;
  } units[] = {
      {"a", 1, true},
      {"\xC3\xA9", 2, true},
      {"\xE2\x82\xAC", 3, true},
      {"\xF0\x9F\x98\x80", 4, true},
      {"\xFF", 1, false},
      {"\x80", 1, false},
      {"\xC0\xAF", 1, false},      // overlong lead: one unit, then the stray byte
      {"\xE0\x80\x80", 1, false},  // overlong three-byte form
      {"\xED\xA0\x80", 1, false},  // encoded surrogate
      {"\xE2\x82", 2, false},      // truncated: maximal subpart
      {"\xE2\x82"
       "a",
       2, false},
      {"\xF4\x90\x80\x80", 1, false},  // above U+10FFFF
      {"\xF0\x9F\x98", 3, false},
  };
  for (const auto& c : units) {
    const Utf8Unit u = next_utf8_unit(c.bytes, 0);
    EXPECT_EQ(u.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(u.valid, c.valid) << testing::PrintToString(c.bytes);
  }

  const struct {
    std::string bytes;
    std::size_t tail;
  } tails[] = {
      {"", 0},
      {"abc", 0},
      {"ab\xC3", 1},
      {"ab\xE2\x82", 2},
      {"ab\xF0\x9F\x98", 3},
      {"ab\xF0\x9F\x98\x80", 0},  // complete
      {"ab\xFF", 0},              // can never complete
      {"ab\xE2"
       "a",
       0},
      {"\x80\x80\x80", 0},
  };
  for (const auto& c : tails) {
    EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail) << testing::PrintToString(c.bytes);
  }
}

// The block-wise ASCII runs must stop at the first high byte wherever it stands: in a 64-byte
// block, a 16-byte block, an 8-byte word or the bytes after them, from any start alignment.
TEST(Utf8, AsciiRunsAndValidityAtEveryPosition) {
  for (std::size_t shift = 0; shift < 3; ++shift) {
    for (std::size_t size = 0; size <= 150; ++size) {
      const std::string ascii = std::string(shift, 'a') + std::string(size, 'x');
      const std::string_view plain = std::string_view(ascii).substr(shift);
      ASSERT_EQ(ascii_prefix_length(plain), size);
      ASSERT_TRUE(is_ascii(plain));
      ASSERT_TRUE(is_valid_utf8(plain));
      for (std::size_t at = 0; at < size; ++at) {
        SCOPED_TRACE(testing::Message() << "shift " << shift << " size " << size << " at " << at);
        std::string text = ascii;
        text[shift + at] = '\xC3';  // the lead byte of a two-byte character, cut short
        const std::string_view cut = std::string_view(text).substr(shift);
        ASSERT_EQ(ascii_prefix_length(cut), at);
        ASSERT_FALSE(is_ascii(cut));
        ASSERT_FALSE(is_valid_utf8(cut));
        if (at + 1 < size) {
          text[shift + at + 1] = '\xA9';  // now a whole "é"
          ASSERT_TRUE(is_valid_utf8(std::string_view(text).substr(shift)));
          text[shift + size - 1] = '\xFF';  // never part of UTF-8
          ASSERT_FALSE(is_valid_utf8(std::string_view(text).substr(shift)));
        }
      }
    }
  }
}

TEST(DecodedText, ReplacesIllFormedInputAndMapsBackToRawBytes) {
  DecodedText d;
  // raw: a FF b E2 82 c   (the E2 82 is a truncated euro sign)
  d.append(
      "a\xFF"
      "b");
  d.append(
      "\xE2\x82"
      "c");
  EXPECT_EQ(d.text(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(d.raw_size(), 6u);
  EXPECT_TRUE(d.replaced());
  const struct {
    std::uint64_t decoded, raw;
  } cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {4, 2}, {5, 3}, {6, 3}, {8, 5}, {9, 6}, {100, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(d.raw_offset(c.decoded), c.raw) << c.decoded;

  // Dropping a prefix keeps the map of what stays.
  d.drop_prefix(4);  // "a" and the first U+FFFD
  EXPECT_EQ(d.text(),
            "b\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(d.raw_size(), 4u);
  EXPECT_EQ(d.raw_offset(1), 1u);
  EXPECT_EQ(d.raw_offset(4), 3u);

  d.clear();
  d.append("plain");
  EXPECT_FALSE(d.replaced());
  EXPECT_EQ(d.raw_offset(3), 3u);
}

TEST(JsonEscapes, DecodeTable) {
  const struct {
    std::string raw;
    char32_t cp;
    std::uint32_t length;
  } cases[] = {
      {"\\", U'\\', 1},
      {"\\\"", U'"', 2},
      {"\\/", U'/', 2},
      {"\\\\", U'\\', 2},
      {"\\b", 0x08, 2},
      {"\\f", 0x0C, 2},
      {"\\n", 0x0A, 2},
      {"\\r", 0x0D, 2},
      {"\\t", 0x09, 2},
      {"\\u00e9", 0xE9, 6},
      {"\\u00E9", 0xE9, 6},
      {"\\ud83d\\ude00", 0x1F600, 12},
      {"\\ud83d", 0xFFFD, 6},  // lone high surrogate
      {"\\ud83dx\\ude00", 0xFFFD, 6},
      {"\\ud83d\\u0041", 0xFFFD, 6},  // high surrogate followed by a non-surrogate
      {"\\ude00", 0xFFFD, 6},         // lone low surrogate
      {"\\u12", 0xFFFD, 2},           // fewer than four digits
      {"\\u12g4", 0xFFFD, 2},
      {"\\q", 0xFFFD, 2},         // no escape meaning
      {"\\\xC3\xA9", 0xFFFD, 3},  // escaped two-byte character
      {"\\\xE2\x82\xAC", 0xFFFD, 4},
      {"\\\xF0\x9F\x98\x80", 0xFFFD, 5},
      {"\\\xE2\x82", 0xFFFD, 3},  // never past the end
      {"\\\xFF"
       "ab",
       0xFFFD, 2},  // escaped ill-formed byte
  };
  for (const auto& c : cases) {
    const JsonEscape e = decode_json_escape(c.raw, 0);
    EXPECT_EQ(e.code_point, c.cp) << testing::PrintToString(c.raw);
    EXPECT_EQ(e.raw_length, c.length) << testing::PrintToString(c.raw);
  }
  EXPECT_EQ(parse_hex4("aF09"), 0xAF09);
  EXPECT_EQ(parse_hex4("aF0"), -1);
  EXPECT_EQ(parse_hex4("aF0 "), -1);
}

TEST(JsonEscapes, RawOffsetOfDecodedOffset) {
  const struct {
    std::string raw;
    std::uint64_t decoded, expected;
  } cases[] = {
      {"ab\\ncd", 3, 4},  // the c
      {"ab\\ncd", 2, 2},  // the line feed
      {"ab\\ncd", 0, 0},
      {"ab\\ncd", 5, 6},
      {"ab\\ncd", 99, 6},
      {"abcd", 3, 3},
      {"abcd", 9, 4},
      {"\\ud83d\\ude00x", 4, 12},  // surrogate pair decodes to 4 bytes over 12 raw
      {"\\ud83dx", 3, 6},          // lone surrogate: U+FFFD, 3 bytes over 6 raw
      {"\\qx", 3, 2},              // unknown escape: U+FFFD over 2 raw
      {"\\\"x", 1, 2},
      {"\xFFx", 3, 1},  // ill-formed byte: U+FFFD over 1 raw
      {"\xFF\\nx", 4, 3},
      {"\xC3\xA9\\nx", 3, 4},  // well-formed two-byte character before an escape
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raw_json_offset(c.raw, c.decoded), c.expected)
        << testing::PrintToString(c.raw) << " @" << c.decoded;
  }
}

// The cursor of an OffsetMapper must give what a walk from the start gives, whatever the order
// of the questions.
TEST(OffsetMapper, CursorAgreesWithAFreshWalkInAnyOrder) {
  const std::string raws[] = {
      "plain text",
      "a\\nb\\\"c\\u00e9d\\ud83d\\ude00e\\qf\\",
      "\xFF\xC3\xA9\\t\xE2\x82x\\ud800yz",
      "\\\\\\\\\\u0041",
  };
  std::mt19937 rng(7);
  for (const std::string& raw : raws) {
    const std::uint64_t limit = raw.size() * 3 + 2;
    OffsetMapper forward(100, raw);
    for (std::uint64_t o = 0; o <= limit; ++o) {
      EXPECT_EQ(forward.map(o), 100 + raw_json_offset(raw, o)) << raw << " @" << o;
    }
    OffsetMapper shuffled(0, raw);
    std::uniform_int_distribution<std::uint64_t> pick(0, limit);
    for (int k = 0; k < 200; ++k) {
      const std::uint64_t o = pick(rng);
      EXPECT_EQ(shuffled.map(o), raw_json_offset(raw, o)) << raw << " @" << o;
    }
  }
}

TEST(TextPositions, LinesColumnsAndOffsets) {
  const struct {
    std::string text;
    TextOrigin origin;
    std::uint64_t offset;
    FilePosition expected;
  } cases[] = {
      {"ab\ncd", {}, 3, {2, 1, 3}},
      {"ab\ncd", {}, 2, {1, 3, 2}},
      {"ab\ncd", {}, 0, {1, 1, 0}},
      {"ab\r\ncd", {}, 2, {1, 3, 2}},  // a carriage return belongs to its line
      {"ab\r\ncd", {}, 4, {2, 1, 4}},
      {"x\xE2\x82\xACy", {}, 4, {1, 3, 4}},
      {"x\xE2\x82\xACy", {}, 2, {1, 2, 2}},  // inside the euro sign: its column
      {"x\xF0\x9F\x98\x80y\nz", {}, 5, {1, 3, 5}},
      {"a\xFF\xFE"
       "b",
       {},
       3,
       {1, 4, 3}},  // raw bytes: each ill-formed byte is a character
      {"ab\n", {}, 3, {2, 1, 3}},
      {"ab\ncd", {10, 0, 500}, 4, {11, 2, 504}},  // a chunk
      {"ab\ncd", {10, 7, 500}, 1, {10, 9, 501}},  // chunk of a line: characters before count
      {"ab\ncd", {10, 7, 500}, 4, {11, 2, 504}},  // ...on its first line only
  };
  for (const auto& c : cases) {
    TextPositions fresh(c.text, c.origin);
    EXPECT_EQ(fresh.at(c.offset), c.expected) << testing::PrintToString(c.text) << " @" << c.offset;
  }
}

TEST(TextPositions, DecodedTextCountsCharactersAndReportsRawOffsets) {
  // Line 1: "k=" then a stray byte; line 2: two ill-formed bytes, then "SECRET".
  const std::string raw = "k=\xFF\n\xC0\xC1SECRET";
  DecodedText d;
  d.append(raw);
  const std::uint64_t at = d.view().find("SECRET");
  TextPositions positions(d, {});
  EXPECT_EQ(positions.at(at), (FilePosition{2, 3, raw.find("SECRET")}));
  EXPECT_EQ(positions.at(at + 6), (FilePosition{2, 9, raw.size()}));
}

TEST(TextPositions, CursorAgreesWithAFreshMapperInAnyOrder) {
  std::string text;
  std::mt19937 rng(11);
  const char* pieces[] = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xFF", "\r\n", "xyz"};
  for (int k = 0; k < 400; ++k) text += pieces[rng() % 7];
  std::vector<std::uint64_t> offsets;
  for (int k = 0; k < 300; ++k) offsets.push_back(rng() % (text.size() + 1));
  TextPositions reused(text, {3, 4, 1000});
  for (std::uint64_t o : offsets) {
    TextPositions fresh(text, {3, 4, 1000});
    EXPECT_EQ(reused.at(o), fresh.at(o)) << o;
  }
}

// A record line holding JSON inside a JSON string: the inner string's value maps through both
// levels of escapes to the raw line.
TEST(JsonStringPositions, NestedStringsMapToTheRawLine) {
  // Line 3 of a file starting at byte 40: {"args":"{\"k\":\"\\u00e9 SECRET\"}"}
  const std::string line = R"({"args":"{\"k\":\"\\u00e9 SECRET\"}"})";
  const std::uint64_t outer_start = line.find("{\\\"");
  const std::string outer_raw = line.substr(outer_start, line.rfind('"') - outer_start);
  // Decoded outer value: {"k":"\u00e9 SECRET"}
  const std::string outer_value = R"({"k":"\u00e9 SECRET"})";
  const std::uint64_t inner_start = outer_value.find("\\u");
  const std::string inner_raw =
      outer_value.substr(inner_start, outer_value.rfind('"') - inner_start);
  // Decoded inner value: "é SECRET"; SECRET starts at byte 3.
  OffsetMapper outer(outer_start, outer_raw);
  OffsetMapper inner(outer, inner_start, inner_raw);
  TextPositions record(line, {3, 0, 40});
  JsonStringPositions value(inner, record);
  const std::uint64_t secret_in_line = line.find("SECRET");
  const FilePosition start = value.at(3);
  EXPECT_EQ(start.byte_offset, 40 + secret_in_line);
  EXPECT_EQ(start.line, 3u);
  EXPECT_EQ(start.column, secret_in_line + 1);  // the raw line is ASCII
  EXPECT_EQ(value.at(9).byte_offset, 40 + secret_in_line + 6);
  // A chunk of the same value starting at decoded byte 2.
  OffsetMapper inner_again(outer, inner_start, inner_raw);
  TextPositions record_again(line, {3, 0, 40});
  JsonStringPositions chunk(inner_again, record_again, 2);
  EXPECT_EQ(chunk.at(1).byte_offset, 40 + secret_in_line);
}

TEST(SegmentPositions, OffsetsInsideRuns) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{0, 100}, {9, 500}};
  SegmentPositions positions(runs);
  EXPECT_EQ(positions.at(0), (FilePosition{0, 0, 100}));
  EXPECT_EQ(positions.at(8), (FilePosition{0, 0, 108}));
  EXPECT_EQ(positions.at(12), (FilePosition{0, 0, 503}));
  SegmentPositions none({});
  EXPECT_EQ(none.at(7), (FilePosition{0, 0, 7}));
}

}  // namespace
}  // namespace qvn
