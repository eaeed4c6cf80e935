#include "read/jsonscan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const JsonLeaf& l : list.leaves()) {
    out.push_back(
        {std::string(l.path), l.kind, std::string(text.substr(l.start, l.end - l.start)), l.depth});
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
    // The streaming walk sees the same leaves.
    std::vector<Leaf> walked;
    ASSERT_TRUE(walk_json_leaves(c.text, list, [&](const JsonLeaf& l) {
      walked.push_back(
          {std::string(l.path), l.kind, c.text.substr(l.start, l.end - l.start), l.depth});
    }));
    EXPECT_EQ(walked, c.leaves) << c.text;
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
    EXPECT_FALSE(walk_json_leaves(text, list, [](const JsonLeaf&) {}));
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

TEST(ParseJsonLeaves, LongStringsAndManyLeaves) {
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\\';  // escapes throughout
  const std::string text = "{\"big\":\"" + big + "\",\"n\":[" + std::string("1,") + "2]}";
  JsonLeafList list;
  ASSERT_TRUE(parse_json_leaves(text, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.leaves()[0].end - list.leaves()[0].start, big.size());
  EXPECT_EQ(list.leaves()[2].path, "n[1]");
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
  };
  for (const auto& c : cases) {
    std::string scratch;
    EXPECT_EQ(unescape_json_string(c.raw, scratch), c.value) << c.raw;
  }
  // Nothing to decode: the raw text itself, not a copy.
  std::string scratch;
  const std::string_view raw = "no escapes \xC3\xA9";
  EXPECT_EQ(unescape_json_string(raw, scratch).data(), raw.data());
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
  for (const char* key : {"ID", "Type", "sessionid", "text", "content", "", "ids"}) {
    EXPECT_FALSE(is_metadata_key(key)) << key;
  }
}

}  // namespace
}  // namespace qvn
