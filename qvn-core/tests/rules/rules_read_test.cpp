/*
 * Tests reading rule TOML into RuleDef records, and parse_rule_file built on top of that reader.
 * read_rule_defs reports a shape or type fault as one string: the line and column, a quoted
 * excerpt, and the message on the last line. parse_rule_file adds a "TOML: " prefix to such an
 * error and drops the whole text. Field checks such as confidence over 100 or a bad id cost only
 * their own rule. Defaults, dots inside strings and comments, and hostile inputs that must end in
 * one short error are covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/rules_internal.hpp"

namespace qvn {
namespace {

// One valid rule table; `extra` adds lines to it.
std::string rule_table(std::string_view id, std::string_view extra = "") {
  std::string t = "[[rule]]\nid = \"" + std::string(id) +
                  "\"\nname = \"Rule\"\ncategory = \"test\"\nseverity = \"low\"\n"
                  "regex = '''ab+c'''\n";
  t += extra;
  return t;
}

// The reader's message without the position lines that precede it.
std::string last_line(const std::string& text) {
  // Reader errors put the message after the position and excerpt lines, so only the last line is
  // compared. A text with no newline is returned whole.
  const auto nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

TEST(RuleReading, TextsWithoutRules) {
  for (const std::string_view text :
       {"", "# comments only\n\n# more\n", "rule = []\n", "\xEF\xBB\xBF# with a byte order mark"}) {
    auto defs = read_rule_defs(text);
    ASSERT_TRUE(defs.ok()) << defs.error();
    EXPECT_TRUE(defs.value().empty());
  }
}

TEST(RuleReading, ShapeAndTypeFaults) {
  const std::string kUnknownColour =
      "unknown field `colour`, expected one of `id`, `name`, `category`, `severity`, "
      "`confidence`, `regex`, `secret_group`, `keywords`, `entropy_min`, `validator`, `mask`, "
      "`reveal`, `privacy`, `deep_only`, `token`, `remediation`, `description`";
  // An empty message means only the position prefix is checked; those faults are caught by the
  // TOML layer itself.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"[rule]\nid = \"a\"\n", "invalid type: map, expected a sequence"},
      {"version = 1\n" + rule_table("a"), "unknown field `version`, expected `rule`"},
      {"rule = [5]\n", "invalid type: integer `5`, expected struct RuleDef"},
      {"rule = \"x\"\n", "invalid type: string \"x\", expected a sequence"},
      {rule_table("a", "colour = \"red\"\n"), kUnknownColour},
      {rule_table("a", "Severity = \"high\"\n"),
       "unknown field `Severity`, expected one of `id`, `name`, `category`, `severity`, "
       "`confidence`, `regex`, `secret_group`, `keywords`, `entropy_min`, `validator`, `mask`, "
       "`reveal`, `privacy`, `deep_only`, `token`, `remediation`, `description`"},
      {rule_table("a", "confidence = 300\n"), "invalid value: integer `300`, expected u8"},
      {rule_table("a", "confidence = -1\n"), "invalid value: integer `-1`, expected u8"},
      {rule_table("a", "confidence = 70.0\n"), "invalid type: floating point `70.0`, expected u8"},
      {rule_table("a", "confidence = \"70\"\n"), "invalid type: string \"70\", expected u8"},
      {rule_table("a", "secret_group = -1\n"), "invalid value: integer `-1`, expected usize"},
      {rule_table("a", "reveal = 1.5\n"), "invalid type: floating point `1.5`, expected usize"},
      {rule_table("a", "entropy_min = \"3\"\n"), "invalid type: string \"3\", expected f64"},
      {rule_table("a", "keywords = \"aws\"\n"),
       "invalid type: string \"aws\", expected a sequence"},
      {rule_table("a", "keywords = [\"a\", 1]\n"), "invalid type: integer `1`, expected a string"},
      {rule_table("a", "privacy = 1\n"), "invalid type: integer `1`, expected a boolean"},
      {rule_table("a", "token = \"yes\"\n"), "invalid type: string \"yes\", expected a boolean"},
      {rule_table("a", "name2.x = 1\n"),
       "unknown field `name2`, expected one of `id`, `name`, "
       "`category`, `severity`, `confidence`, `regex`, "
       "`secret_group`, `keywords`, `entropy_min`, "
       "`validator`, `mask`, `reveal`, `privacy`, "
       "`deep_only`, `token`, `remediation`, `description`"},
      {rule_table("a", "description = 1979-05-27\n"), "invalid type: map, expected a string"},
      {"[[rule]]\nid = \"a\"\ncategory = \"c\"\nseverity = \"low\"\n", "missing field `name`"},
      {"[[rule]]\nid = \"a\"\nname = \"n\"\ncategory = \"c\"\nseverity = \"low\"\n",
       "missing field `regex`"},
      {"rule = [{ id = \"a\", name = \"n\", category = \"c\", regex = \"x\" }]\n",
       "missing field `severity`"},
      {rule_table("a", "name = \"twice\"\n"), ""},  // TOML itself refuses the repeated key
      {"[[rule]\n", ""},
      {"\x01\x02\x03", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto defs = read_rule_defs(c.text);
    ASSERT_FALSE(defs.ok());
    // Every fault, whether syntax, shape or type, is reported with the position prefix.
    EXPECT_EQ(defs.error().rfind("parse error at line ", 0), 0u) << defs.error();
    if (!c.message.empty()) {
      EXPECT_EQ(last_line(defs.error()), c.message);
    }
  }
}

TEST(RuleReading, DotsInStringsAndCommentsAreNotNesting) {
  std::string dots;
  // 600 escaped dots go inside a literal string; the triple single quotes keep the backslashes, so
  // the read regex must equal this text exactly.
  for (int i = 0; i < 600; ++i) dots += "\\.a";
  // Runs of dots in a comment, a literal name, a multi-line description and keyword strings must
  // not be taken as dotted keys. The escaped quote before the closing quotes leaves the
  // description as 300 dots and one quote.
  const std::string text = "# a.b.c " + std::string(300, '.') + "\n[[rule]]\nid = \"dots\"\n" +
                           "name = 'N." + std::string(300, '.') + "'\ncategory = \"c\"\n" +
                           "severity = \"low\"\nregex = \'\'\'" + dots + "\'\'\'\n" +
                           "description = \"\"\"\n" + std::string(300, '.') + "\\\"\"\"\"\n" +
                           "entropy_min = 3.5\nkeywords = [\"a.b\", \"c.d\"]\n";
  auto defs = read_rule_defs(text);
  ASSERT_TRUE(defs.ok()) << defs.error();
  ASSERT_EQ(defs.value().size(), 1u);
  EXPECT_EQ(defs.value()[0].regex, dots);
  EXPECT_EQ(defs.value()[0].description, std::string(300, '.') + "\"");
}

TEST(RuleReading, ErrorPointsAtTheFault) {
  const std::string text = rule_table("a") + "confidence = 300\n";
  auto defs = read_rule_defs(text);
  ASSERT_FALSE(defs.ok());
  EXPECT_EQ(defs.error(),
            "parse error at line 7, column 14\n"
            "  |\n"
            "7 | confidence = 300\n"
            "  |              ^^^\n"
            "invalid value: integer `300`, expected u8");
}

TEST(RuleReading, KeysInWrittenOrderDecideTheError) {
  // Both keys are wrong; the one written first is reported, whatever their names' order.
  auto defs = read_rule_defs(rule_table("a", "zeta = 1\nalpha = 2\n"));
  ASSERT_FALSE(defs.ok());
  // zeta is written before alpha, so zeta is the key the error names.
  EXPECT_NE(last_line(defs.error()).find("`zeta`"), std::string::npos);
}

TEST(RuleReading, ValuesAndDefaults) {
  // Table a relies on defaults, while table b sets every optional field.
  auto defs = read_rule_defs(
      rule_table("a") + rule_table("b",
                                   "confidence = 255\nsecret_group = 2\nkeywords = [\"K\", "
                                   "\"k\"]\nentropy_min = 3\nvalidator = \"luhn\"\nmask = "
                                   "\"label\"\nreveal = 0\nprivacy = true\ndeep_only = true\n"
                                   "token = false\nremediation = \"r\"\ndescription = \"d\"\n"));
  ASSERT_TRUE(defs.ok()) << defs.error();
  ASSERT_EQ(defs.value().size(), 2u);
  const RuleDef& a = defs.value()[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.regex, "ab+c");
  // The defaults are confidence 70, reveal 4 and entropy_min 0. token is left unset, which is not
  // the same as the explicit false in b.
  EXPECT_EQ(a.confidence, 70);
  EXPECT_EQ(a.reveal, 4u);
  EXPECT_EQ(a.entropy_min, 0.0);
  EXPECT_FALSE(a.token.has_value());
  const RuleDef& b = defs.value()[1];
  // 255 reads fine as a u8; the 0-100 range is checked later, when the rule is validated.
  EXPECT_EQ(b.confidence, 255);
  EXPECT_EQ(b.secret_group, 2u);
  // Keywords are kept as written at this stage, including two that differ only in case.
  EXPECT_EQ(b.keywords, (std::vector<std::string>{"K", "k"}));
  // An integer is accepted for the float field, while a float is refused for confidence.
  EXPECT_EQ(b.entropy_min, 3.0);
  EXPECT_EQ(b.validator, "luhn");
  EXPECT_EQ(b.mask, "label");
  EXPECT_EQ(b.reveal, 0u);
  EXPECT_TRUE(b.privacy);
  EXPECT_TRUE(b.deep_only);
  EXPECT_EQ(b.token, std::optional<bool>(false));
  EXPECT_EQ(b.remediation, "r");
  EXPECT_EQ(b.description, "d");
}

TEST(ParseRuleFile, OneBadTableCostsTheWholeText) {
  std::string text;
  for (const char* id : {"a", "b", "c", "d"}) text += rule_table(id);
  // Four good tables are followed by a fifth with a type fault.
  text += rule_table("e", "confidence = 70.0\n");
  const ParsedRules parsed = parse_rule_file(text, "user.toml");
  // A type fault fails the whole read, so the four good tables are lost too and the error carries
  // no rule id.
  EXPECT_TRUE(parsed.rules.empty());
  ASSERT_EQ(parsed.errors.size(), 1u);
  EXPECT_EQ(parsed.errors[0].source, "user.toml");
  EXPECT_FALSE(parsed.errors[0].rule_id.has_value());
  // "TOML" once, as the prefix.
  EXPECT_EQ(parsed.errors[0].message.rfind("TOML: parse error at line 31, column 14\n", 0), 0u)
      << parsed.errors[0].message;
}

TEST(ParseRuleFile, OneBadRuleCostsOnlyItself) {
  // Range and id faults are found per rule after a successful read. The first and third rules
  // survive, and each bad rule gets its own error naming its id.
  const std::string text = rule_table("first") + rule_table("second", "confidence = 101\n") +
                           rule_table("third") + rule_table("Fourth");
  const ParsedRules parsed = parse_rule_file(text, "custom.toml");
  ASSERT_EQ(parsed.rules.size(), 2u);
  EXPECT_EQ(parsed.rules[0].id, "first");
  EXPECT_EQ(parsed.rules[1].id, "third");
  const RuleErrors want = {
      RuleError{"custom.toml", "confidence must be 0-100", "second"},
      RuleError{"custom.toml", "id must be 1-64 chars of a-z, 0-9 and '-'", "Fourth"},
  };
  EXPECT_EQ(parsed.errors, want);
}

// Input no rule file should hold: each gives one error and no rules, and nothing crashes.
TEST(ParseRuleFile, HostileTexts) {
  const auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string binary;
  // 4096 bytes from a fixed formula, giving text that is not valid UTF-8.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  // The cases are invalid UTF-8, very deep bracket and brace nesting, a million newlines, dotted
  // keys 100000 levels deep, a huge key and an unterminated 200000-byte string.
  const std::string cases[] = {
      binary,
      std::string("[[rule]]\nid = \"a\xFF\"\n"),
      "[[rule]]\nkeywords = " + std::string(100000, '[') + "\n",
      "rule = " + std::string(100000, '[') + std::string(100000, ']') + "\n",
      "[[rule]]\nid = {" + std::string(50000, 'a') + "\n",
      std::string(1 << 20, '\n') + "x",
      // Deep nesting through dotted keys, table headers and inline tables.
      "[[rule]]\n" + repeat("a.", 100000) + "a = 1\n",
      "[" + repeat("a.", 100000) + "a]\n",
      "[[rule]]\nx = " + repeat("{a.a.a = ", 100) + "1" + repeat("}", 100) + "\n",
      "x = " + repeat("{a=", 50000) + "\n",
      "x = " + repeat("[", 100000) + "\n",
      "[[rule]]\n" + std::string(300000, 'a') + " = 1\n",
      "[[rule]]\nid = \"a\"\nname = \"n\"\ncategory = \"c\"\nseverity = \"low\"\nregex = \"" +
          std::string(200000, 'b') + "\n",
  };
  for (const auto& text : cases) {
    // Each case must end in exactly one TOML error and no rules.
    const ParsedRules parsed = parse_rule_file(text, "x.toml");
    EXPECT_TRUE(parsed.rules.empty());
    ASSERT_EQ(parsed.errors.size(), 1u);
    EXPECT_EQ(parsed.errors[0].message.rfind("TOML: ", 0), 0u);
    // The quoted line is cut, so an error never carries a whole huge line.
    EXPECT_LT(parsed.errors[0].message.size(), 2000u);
  }
}

}  // namespace
}  // namespace qvn
