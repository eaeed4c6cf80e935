#include "read/jsonscan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "read/position.hpp"

namespace qvn {
namespace {

struct Leaf {
  std::string path;
  JsonLeafKind kind;
  std::string raw;  // the leaf's bytes in the text
  std::uint32_t depth;

  friend bool operator==(const Leaf&, const Leaf&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Leaf& l) {
    return os << l.path << "=" << l.raw << "/" << static_cast<int>(l.kind) << "/" << l.depth;
  }
};

std::vector<Leaf> leaves_of(std::string_view text, JsonLeafList& list) {
  std::vector<Leaf> out;
  std::string path;
  for (const JsonLeaf& l : list.leaves()) {
    json_leaf_path(list, l, text, path);
    out.push_back({path, l.kind, std::string(text.substr(l.start, l.end - l.start)), l.depth});
  }
  return out;
}

constexpr auto S = JsonLeafKind::string;
constexpr auto N = JsonLeafKind::number;

TEST(ParseJsonLeaves, PathsRangesAndKinds) {
  const struct {
    std::string text;
    std::vector<Leaf> leaves;
  } cases[] = {
      {R"({"message":{"content":[{"type":"text","text":"hi"}]}})",
       {{"message.content[0].type", S, "text", 4}, {"message.content[0].text", S, "hi", 4}}},
      {R"([1, -2.5e+3, true, false, null])",
       {{"[0]", N, "1", 1},
        {"[1]", N, "-2.5e+3", 1},
        {"[2]", JsonLeafKind::true_value, "true", 1},
        {"[3]", JsonLeafKind::false_value, "false", 1},
        {"[4]", JsonLeafKind::null, "null", 1}}},
      // Strings keep their escapes; keys are decoded.
      {R"({"a\"b":"x\"y\\","c\u002ed":"\ud83d\ude00"})",
       {{"a\"b", S, R"(x\"y\\)", 1}, {"c.d", S, R"(\ud83d\ude00)", 1}}},
      // Duplicate keys are all kept, in order.
      {R"({"k":"1","k":"2"})", {{"k", S, "1", 1}, {"k", S, "2", 1}}},
      {R"("top")", {{"", S, "top", 0}}},
      {"\xEF\xBB\xBF {\"a\":7}\r\n", {{"a", N, "7", 1}}},  // byte-order mark, trailing space
      {R"({"a":{},"b":[],"c":[[]]})", {}},
      // Ill-formed UTF-8 and raw control characters are carried through.
      {"{\"k\xFF\":\"v\xC0\tw\"}", {{"k\xEF\xBF\xBD", S, "v\xC0\tw", 1}}},
      // Escapes and numbers are not validated.
      {R"(["\q\u12", 1-+e.])", {{"[0]", S, R"(\q\u12)", 1}, {"[1]", N, "1-+e.", 1}}},
      {R"({"":{"x":1}})", {{"x", N, "1", 2}}},
  };
  JsonLeafList list;
  for (const auto& c : cases) {
    ASSERT_TRUE(parse_json_leaves(c.text, list)) << c.text;
    EXPECT_EQ(leaves_of(c.text, list), c.leaves) << c.text;
  }
}

TEST(ParseJsonLeaves, RejectsWhatIsNotOneValue) {
  const std::string bad[] = {
      "",
      "   ",
      R"({"a":1} {"b":2})",     // a second value
      R"({"a":"unterminated)",  // truncated record
      R"({"a":"x\")",           // escaped closing quote
      R"({"a":1)",
      R"({"a" 1})",
      R"({"a":1,})",
      R"([1,])",
      R"([1 2])",
      R"({a:1})",
      R"(tru)",
      R"(nil)",
      R"(+1)",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
  };
  JsonLeafList list;
  for (const std::string& text : bad) {
    // A failed parse leaves nothing behind, even after a good one.
    ASSERT_TRUE(parse_json_leaves(R"({"a":"b"})", list));
    EXPECT_FALSE(parse_json_leaves(text, list)) << testing::PrintToString(text);
    EXPECT_TRUE(list.empty()) << testing::PrintToString(text);
  }
}

TEST(ParseJsonLeaves, NestingLimit) {
  JsonLeafList list;
  auto nested = [](std::size_t depth, bool objects) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"k\":" : "[";
    s += "\"deep\"";
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
    return s;
  };
  for (bool objects : {false, true}) {
    const std::string ok = nested(kMaxJsonDepth, objects);
    ASSERT_TRUE(parse_json_leaves(ok, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.leaves()[0].depth, kMaxJsonDepth);
    EXPECT_FALSE(parse_json_leaves(nested(kMaxJsonDepth + 1, objects), list));
    EXPECT_FALSE(parse_json_leaves(nested(100'000, objects), list));  // no stack overflow
  }
}

// A quote after an even run of backslashes closes the string, after an odd run it is part of
// it: at every place within and across the 64-byte blocks a text is marked in.
TEST(ParseJsonLeaves, QuotesAfterBackslashRunsAtEveryPlace) {
  JsonLeafList list;
  for (std::size_t lead = 0; lead < 140; ++lead) {
    for (std::size_t run = 0; run < 6; ++run) {
      const std::string value = std::string(lead, 'x') + std::string(run, '\\') + "\"" +
                                (run % 2 == 0 ? "" : std::string(lead % 19, 'y') + "\\\\");
      // Closed by the quote after the run, or (an odd run) by the one after the tail.
      const std::string raw = run % 2 == 0 ? value.substr(0, lead + run) : value;
      const std::string text = "{\"k\":\"" + value + (run % 2 == 0 ? "" : "\"") + ",\"n\":1}";
      ASSERT_TRUE(parse_json_leaves(text, list)) << text;
      ASSERT_EQ(list.size(), 2u) << text;
      EXPECT_EQ(text.substr(list.leaves()[0].start, list.leaves()[0].end - list.leaves()[0].start),
                raw)
          << text;
    }
  }
  // A string whose last byte is a backslash before the text ends is not closed.
  EXPECT_FALSE(parse_json_leaves("[\"" + std::string(30, 'x') + "\\\"", list));
  EXPECT_FALSE(parse_json_leaves("[\"" + std::string(30, 'x') + "\\", list));
}

// The quotes no backslash takes are those a reading from the start finds, where each backslash
// not itself taken takes the next byte: runs of backslashes of any length, across the edges of
// the blocks the marking reads, at the text's end.
TEST(MarkFreeQuotes, AgreesWithAReadingFromTheStart) {
  std::mt19937 rng(5);
  std::vector<std::uint64_t> marks;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t n = rng() % 300;
    while (text.size() < n) {
      const unsigned pick = rng() % 8;
      if (pick < 3) {
        text.append(rng() % 9, '\\');
      } else if (pick < 5) {
        text += '"';
      } else {
        text.append(rng() % 70, 'x');
      }
    }
    std::vector<bool> free(text.size(), false);
    bool taken = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      free[i] = text[i] == '"' && !taken;
      taken = text[i] == '\\' && !taken;
    }
    mark_free_quotes(text, marks);
    ASSERT_EQ(marks.size(), (text.size() + 63) / 64);
    for (std::size_t i = 0; i < 64 * marks.size(); ++i) {
      const bool marked = (marks[i / 64] >> (i % 64)) & 1;
      ASSERT_EQ(marked, i < text.size() && free[i]) << "byte " << i << " of " << text;
    }
  }
}

TEST(ParseJsonLeaves, LongStringsAndManyLeaves) {
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\\';  // escapes throughout
  const std::string text = "{\"big\":\"" + big + "\",\"n\":[" + std::string("1,") + "2]}";
  JsonLeafList list;
  ASSERT_TRUE(parse_json_leaves(text, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.leaves()[0].end - list.leaves()[0].start, big.size());
  std::string path;
  json_leaf_path(list, list.leaves()[2], text, path);
  EXPECT_EQ(path, "n[1]");
}

bool keep_all(const JsonLeaf&) { return true; }
bool keep_keys(const JsonLeaf& leaf) { return leaf.kind == JsonLeafKind::key; }

TEST(ParseJsonLeaves, KeysOnRequestAndPathsBuiltOnDemand) {
  const std::string text = R"({"a":{"b\u002ec":[1,{"item_12":"v"}]},"k":"w"})";
  JsonLeafList list;
  // Without a keep function no key is listed.
  ASSERT_TRUE(parse_json_leaves(text, list));
  EXPECT_EQ(leaves_of(text, list),
            (std::vector<Leaf>{
                {"a.b.c[0]", N, "1", 3}, {"a.b.c[1].item_12", S, "v", 4}, {"k", S, "w", 1}}));
  // With one, each key comes before its value, at the member's path.
  ASSERT_TRUE(parse_json_leaves(text, list, keep_all));
  EXPECT_EQ(leaves_of(text, list),
            (std::vector<Leaf>{{"a", JsonLeafKind::key, "a", 1},
                               {"a.b.c", JsonLeafKind::key, R"(b\u002ec)", 2},
                               {"a.b.c[0]", N, "1", 3},
                               {"a.b.c[1].item_12", JsonLeafKind::key, "item_12", 4},
                               {"a.b.c[1].item_12", S, "v", 4},
                               {"k", JsonLeafKind::key, "k", 1},
                               {"k", S, "w", 1}}));
  // The last key agrees with the one read from the built path.
  std::string path, scratch;
  for (const JsonLeaf& leaf : list.leaves()) {
    json_leaf_path(list, leaf, text, path);
    EXPECT_EQ(json_leaf_last_key(list, leaf, text, scratch), json_path_last_key(path)) << path;
  }
  // Leaves a keep function refuses still count as scalars.
  ASSERT_TRUE(parse_json_leaves(text, list, keep_keys));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.scalars(), 3u);
}

TEST(JsonLeafPath, LongKeysAndLongPathsAreCut) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string long_key(100'000, 'k');
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "{\"" + std::string(60, 'd') + "\":";
  deep += "1" + std::string(200, '}');
  const struct {
    std::string text;
    std::string path;
  } cases[] = {
      {"{\"" + long_key + "\":[1]}", std::string(kMaxJsonPathKeyChars, 'k') + ellipsis + "[0]"},
      // The cut never splits a character.
      {"{\"" + std::string(63, 'x') + "\xC3\xA9\xC3\xA9\":1}",
       std::string(63, 'x') + "\xC3\xA9" + ellipsis},
      {"{\"" + std::string(64, 'x') + "\":1}", std::string(64, 'x')},
  };
  JsonLeafList list;
  std::string path;
  for (const auto& c : cases) {
    ASSERT_TRUE(parse_json_leaves(c.text, list));
    json_leaf_path(list, list.leaves()[0], c.text, path);
    EXPECT_EQ(path, c.path);
  }
  ASSERT_TRUE(parse_json_leaves(deep, list));
  json_leaf_path(list, list.leaves()[0], deep, path);
  EXPECT_EQ(path.size(), kMaxJsonPathBytes + ellipsis.size());
  EXPECT_TRUE(path.ends_with(ellipsis));
  // A key writer sees each decoded key.
  const JsonKeyWriter upper = [](std::string_view key, std::string& out) {
    for (char ch : key) out.push_back(static_cast<char>(ch - 'a' + 'A'));
  };
  const std::string text = R"({"ab":{"c\u0064":1}})";
  ASSERT_TRUE(parse_json_leaves(text, list));
  json_leaf_path(list, list.leaves()[0], text, path, &upper);
  EXPECT_EQ(path, "AB.CD");
}

// The writer that keeps the path of the containers above the last leaf gives exactly what
// json_leaf_path gives, whether it is asked for every leaf in order or for some of them: up and
// down the nesting, through arrays, escaped and over-long keys, paths cut at their limit.
TEST(JsonLeafPathWriter, AgreesWithJsonLeafPath) {
  std::string deep = "{\"top\":1,\"deep\":";
  for (int i = 0; i < 20; ++i) deep += "{\"" + std::string(70, static_cast<char>('a' + i)) + "\":";
  deep += "[1,{\"x\":2}]" + std::string(20, '}') + ",\"after\":[[3],[4,[5]]]}";
  const std::string texts[] = {
      R"({"a":{"b":{"c":1,"d":[2,{"e":3}]},"f":4},"g":[[5,6],[7]],"h":{}})",
      R"([{"k\u0065y":"v","x\"y":{"z":[null,true]}},"s",{"key":{"key":{"key":1}}}])",
      R"("just a string")",
      R"({"a.b":{"c":1},"a":{"b":{"c":2}},"":{"":3}})",
      deep,
  };
  // Keys are offered too, so their leaves come in document order with the values.
  const JsonLeafKeep keep_all = [](const JsonLeaf&) { return true; };
  JsonLeafList list;
  JsonLeafPathWriter writer;
  std::string want;
  std::string got;
  for (const std::string& text : texts) {
    ASSERT_TRUE(parse_json_leaves(text, list, keep_all)) << text;
    for (const std::size_t stride : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      writer.reset(list, text);
      for (std::size_t i = 0; i < list.size(); i += stride) {
        const JsonLeaf& leaf = list.leaves()[i];
        json_leaf_path(list, leaf, text, want);
        writer.path(leaf, got);
        ASSERT_EQ(got, want) << text << " leaf " << i << " stride " << stride;
      }
    }
  }
}

TEST(UnescapeJsonString, DecodesEscapesAndRepairsUtf8) {
  const struct {
    std::string raw;
    std::string value;
  } cases[] = {
      {"plain", "plain"},
      {R"(a\nb\"c\\d\/e\tf)", "a\nb\"c\\d/e\tf"},
      {R"(\u00e9\u20AC)", "\xC3\xA9\xE2\x82\xAC"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\ud83d!)", "\xEF\xBF\xBD!"},
      {R"(\ude00)", "\xEF\xBF\xBD"},
      {R"(\x)", "\xEF\xBF\xBD"},
      {R"(\u12)",
       "\xEF\xBF\xBD"
       "12"},
      {"end\\", "end\\"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\\\xC3\xA9x", "\xEF\xBF\xBDx"},
      // Values longer than their raw text: every ill-formed byte and broken escape grows.
      {std::string(40, '\xFF'),
       [] {
         std::string v;
         for (int i = 0; i < 40; ++i) v += "\xEF\xBF\xBD";
         return v;
       }()},
      {R"(\x\y\u\z\q\u1\w\e\r)",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "1\xEF\xBF\xBD\xEF\xBF\xBD\r"},
  };
  for (const auto& c : cases) {
    std::string scratch;
    EXPECT_EQ(unescape_json_string(c.raw, scratch), c.value) << c.raw;
    // The same inside plain text, at every offset of blocks read 16 bytes at a time (a case
    // that ends in a lone backslash only at the end).
    const bool at_end_only = c.raw.ends_with('\\');
    for (std::size_t before = at_end_only ? 37 : 0; before <= 37; ++before) {
      const std::size_t after = at_end_only ? 0 : 37 - before;
      const std::string raw = std::string(before, 'b') + c.raw + std::string(after, 'z');
      const std::string value = std::string(before, 'b') + c.value + std::string(after, 'z');
      ASSERT_EQ(unescape_json_string(raw, scratch), value) << c.raw << " after " << before;
    }
  }
  // Nothing to decode: the raw text itself, not a copy.
  std::string scratch;
  const std::string_view raw = "no escapes \xC3\xA9";
  EXPECT_EQ(unescape_json_string(raw, scratch).data(), raw.data());
}

// Long random mixes of plain runs, escapes that shrink, keep or grow the text, well-formed and
// ill-formed UTF-8 decode as a step-by-step reading by the escape and UTF-8 rules does, with
// the scratch reused from a longer or shorter value before: runs copied in blocks never carry
// bytes of an earlier value nor lose bytes at a block's edge, and an escape across the edge of
// a block is read whole. Every other mix is ASCII only, so that whole blocks of escapes occur.
TEST(UnescapeJsonString, RandomMixesDecodeAsOneStepAtATime) {
  const std::vector<std::string> parts = {
      // ASCII
      "a",
      "xyz0123456789abcdefghij",
      "\\n",
      "\\\"",
      "\\\\",
      "\\/",
      "\\u00e9",
      "\\u20AC",
      "\\ud83d\\ude00",
      "\\ud83d",
      "\\ude00",
      "\\u12",
      "\\q",
      std::string(17, 'p'),
      // the rest
      "\xFF",
      "\xC3\xA9",
      "\xE2\x82",
      "\xF0\x9F\x98\x80",
      "\\\xC3\xA9",
      "\\\xFF",
  };
  const std::size_t ascii_parts = 14;
  const auto step_by_step = [](std::string_view raw) {
    std::string v;
    for (std::size_t i = 0; i < raw.size();) {
      if (raw[i] == '\\') {
        const JsonEscape e = decode_json_escape(raw, i);
        append_utf8(v, e.code_point);
        i += e.raw_length;
      } else {
        const Utf8Unit u = next_utf8_unit(raw, i);
        v.append(u.valid ? raw.substr(i, u.length) : "\xEF\xBF\xBD");
        i += u.length;
      }
    }
    return v;
  };
  std::mt19937 rng(11);
  std::string scratch;
  for (int round = 0; round < 3000; ++round) {
    std::string raw;
    const std::size_t count = rng() % 60;
    const std::size_t choices = round % 2 == 0 ? parts.size() : ascii_parts;
    for (std::size_t k = 0; k < count; ++k) raw += parts[rng() % choices];
    if (rng() % 8 == 0) raw += '\\';  // a lone backslash at the end
    ASSERT_EQ(unescape_json_string(raw, scratch), step_by_step(raw)) << raw;
  }
}

// The decoded value and the offset map agree: every character of the value maps to the raw
// bytes that wrote it.
TEST(UnescapeJsonString, AgreesWithRawOffsets) {
  const std::string raw = "k\\n\\\"\\u00e9\\ud83d\\ude00\xFF\\q\\ud800=SECRET";
  std::string scratch;
  const std::string_view value = unescape_json_string(raw, scratch);
  EXPECT_EQ(raw_json_offset(raw, value.find("SECRET")), raw.find("SECRET"));
  EXPECT_EQ(raw_json_offset(raw, value.find('=')), raw.find('='));
}

TEST(JsonPathLastKey, Cases) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"message.content[3]", "content"},
      {"payload.item_12", "item_"},
      {"message.content[0].text", "text"},
      {"id", "id"},
      {"[0][1]", ""},
      {"", ""},
      {"a»b.sessionId", "sessionId"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_path_last_key(c.path), c.key) << c.path;
}

TEST(IsMetadataKey, ExactAndCaseSensitive) {
  for (const char* key : {"id",
                          "cwd",
                          "uuid",
                          "type",
                          "role",
                          "model",
                          "call_id",
                          "version",
                          "agentId",
                          "leafUuid",
                          "userType",
                          "signature",
                          "sessionId",
                          "requestId",
                          "timestamp",
                          "gitBranch",
                          "messageId",
                          "parentUuid",
                          "session_id",
                          "media_type",
                          "originator",
                          "tool_use_id",
                          "stop_reason",
                          "cli_version",
                          "stop_sequence",
                          "encrypted_content"}) {
    EXPECT_TRUE(is_metadata_key(key)) << key;
  }
  for (const char* key : {"ID", "Type", "sessionid", "text", "content", "", "ids", "output", "x",
                          "encrypted_content_", "encrypted_contenT"}) {
    EXPECT_FALSE(is_metadata_key(key)) << key;
  }
}

}  // namespace
}  // namespace qvn
