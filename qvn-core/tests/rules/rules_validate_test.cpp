/*
 * Each test starts from a rule definition that passes every check, changes it, and runs it through
 * compile_rule. The table test expects either success or one exact error message, with the given
 * source and the definition's id attached. The later tests check which values the compiled rule
 * keeps or normalizes, how the token flag is derived from the secret group, and which severity
 * spellings parse_severity accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/rules_internal.hpp"

namespace qvn {
namespace {

// Baseline that passes every check. Its regex has exactly one capturing group, so secret_group 1
// is in range. Cases that drop that group must also lower secret_group, or the group check fails
// instead.
RuleDef valid_def() {
  RuleDef d;
  d.id = "demo-token";
  d.name = "Demo token";
  d.category = "api-keys";
  d.severity = "high";
  d.regex = "tok_([a-z0-9]{8})";
  d.secret_group = 1;
  return d;
}

// Builds names whose byte count exceeds their character count. For example, 41 copies of the
// three-byte euro sign give 123 bytes but only 41 characters, and that name is rejected, so the
// name limit counts bytes.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// change edits a fresh copy of the baseline. error holds the full expected message, compared
// exactly.
struct Case {
  const char* what;
  std::function<void(RuleDef&)> change;
  std::optional<std::string> error;  // none: the rule passes
};

TEST(RuleValidation, EveryCheckWithItsMessage) {
  // These messages are shared by several cases, so they are held once and cannot drift apart.
  const std::string kId = "id must be 1-64 chars of a-z, 0-9 and '-'";
  const std::string kName = "name must be 1-120 characters";
  const std::string kRegexLen = "regex must be 1-4096 characters";
  const std::string kKeyword = "keywords must be 1-64 characters";
  // The numbered groups follow the order of the checks. A name of only blanks (including U+3000)
  // fails, while 118 letters padded with a blank at each end passes at 120 bytes, so blanks count
  // toward the length.
  const std::vector<Case> cases = {
      {"valid", [](RuleDef&) {}, std::nullopt},
      // 1: id
      {"id of 64 bytes", [](RuleDef& d) { d.id = std::string(64, 'a'); }, std::nullopt},
      {"id of 65 bytes", [](RuleDef& d) { d.id = std::string(65, 'a'); }, kId},
      {"id ending in -", [](RuleDef& d) { d.id = "abc-"; }, std::nullopt},
      {"id with --", [](RuleDef& d) { d.id = "a--b"; }, std::nullopt},
      {"id starting with -", [](RuleDef& d) { d.id = "-abc"; }, kId},
      {"id with capital", [](RuleDef& d) { d.id = "Abc"; }, kId},
      {"id with _", [](RuleDef& d) { d.id = "a_b"; }, kId},
      {"empty id", [](RuleDef& d) { d.id = ""; }, kId},
      // 2: name
      {"name of blanks", [](RuleDef& d) { d.name = " \t\u3000"; }, kName},
      {"name of 120 bytes with blanks at the ends",
       [](RuleDef& d) { d.name = " " + std::string(118, 'n') + " "; }, std::nullopt},
      {"name of 123 bytes", [](RuleDef& d) { d.name = repeat("\u20AC", 41); }, kName},
      {"empty name", [](RuleDef& d) { d.name = ""; }, kName},
      // 3: category
      {"category with capital", [](RuleDef& d) { d.category = "Api"; },
       "category must be kebab-case"},
      {"empty category", [](RuleDef& d) { d.category = ""; }, "category must be kebab-case"},
      // 4: severity
      {"severity Critical", [](RuleDef& d) { d.severity = "Critical"; }, std::nullopt},
      {"severity INFORMATIONAL", [](RuleDef& d) { d.severity = "INFORMATIONAL"; }, std::nullopt},
      {"severity with a blank", [](RuleDef& d) { d.severity = " high"; },
       "unknown severity ' high'"},
      {"empty severity", [](RuleDef& d) { d.severity = ""; }, "unknown severity ''"},
      // 5: confidence
      {"confidence 0", [](RuleDef& d) { d.confidence = 0; }, std::nullopt},
      {"confidence 100", [](RuleDef& d) { d.confidence = 100; }, std::nullopt},
      {"confidence 101", [](RuleDef& d) { d.confidence = 101; }, "confidence must be 0-100"},
      // 6: regex length
      {"regex of 4096 bytes",
       [](RuleDef& d) {
         // A pattern of plain letters has no groups, so secret_group is set to 0 to let the length
         // check be the only one under test.
         d.regex = std::string(4096, 'a');
         d.secret_group = 0;
       },
       std::nullopt},
      {"regex of 4097 bytes", [](RuleDef& d) { d.regex = std::string(4097, 'a'); }, kRegexLen},
      {"empty regex", [](RuleDef& d) { d.regex = ""; }, kRegexLen},
      // 7: compiles
      {"regex (", [](RuleDef& d) { d.regex = "("; }, "invalid regex: unclosed group"},
      {"regex too large",
       [](RuleDef& d) {
         // The pattern is valid syntax but exceeds the compiled-size limit. Resetting the group
         // keeps that compile error as the reported one.
         d.regex = "\\w{300}";
         d.secret_group = 0;
       },
       "invalid regex: Compiled regex exceeds size limit of 2097152 bytes."},
      // 8: secret group
      {"group 2 of 1",
       [](RuleDef& d) {
         // (?:b) does not capture, so the pattern has one group and 2 is out of range.
         d.regex = "(a)(?:b)";
         d.secret_group = 2;
       },
       "secret_group 2 but the regex has only 1 group(s)"},
      {"group 1 of 1", [](RuleDef& d) { d.regex = "(a)(?:b)"; }, std::nullopt},
      {"named group counts", [](RuleDef& d) { d.regex = "(?<v>a)"; }, std::nullopt},
      {"group of 0",
       [](RuleDef& d) {
         // With no capturing groups, any secret_group above 0 fails with a count of 0.
         d.regex = "abc";
         d.secret_group = 1;
       },
       "secret_group 1 but the regex has only 0 group(s)"},
      // 9: entropy floor
      {"entropy 8", [](RuleDef& d) { d.entropy_min = 8; }, std::nullopt},
      {"entropy 8.01", [](RuleDef& d) { d.entropy_min = 8.01; },
       "entropy_min must be between 0 and 8"},
      {"entropy -0.5", [](RuleDef& d) { d.entropy_min = -0.5; },
       "entropy_min must be between 0 and 8"},
      {"entropy nan", [](RuleDef& d) { d.entropy_min = std::nan(""); },
       "entropy_min must be between 0 and 8"},
      {"entropy inf", [](RuleDef& d) { d.entropy_min = std::numeric_limits<double>::infinity(); },
       "entropy_min must be between 0 and 8"},
      // 10 and 11: keywords
      {"64 keywords", [](RuleDef& d) { d.keywords.assign(64, "k"); }, std::nullopt},
      {"65 keywords", [](RuleDef& d) { d.keywords.assign(65, "k"); }, "at most 64 keywords"},
      {"empty keyword",
       [](RuleDef& d) {
         // The empty keyword comes after a valid one, showing that every keyword is checked, not
         // just the first.
         d.keywords = {"a", ""};
       },
       kKeyword},
      {"keyword of 65 bytes", [](RuleDef& d) { d.keywords = {std::string(65, 'k')}; }, kKeyword},
      {"keyword of 64 bytes", [](RuleDef& d) { d.keywords = {std::string(64, 'k')}; },
       std::nullopt},
      // 12: validator
      {"validator Luhn", [](RuleDef& d) { d.validator = "Luhn"; }, "unknown validator 'Luhn'"},
      {"validator none", [](RuleDef& d) { d.validator = "none"; }, std::nullopt},
      {"validator basic-auth", [](RuleDef& d) { d.validator = "basic-auth"; }, std::nullopt},
      {"validator basic_auth", [](RuleDef& d) { d.validator = "basic_auth"; },
       "unknown validator 'basic_auth'"},
      // 13: mask
      {"mask Prefix", [](RuleDef& d) { d.mask = "Prefix"; }, "unknown mask style 'Prefix'"},
      {"mask label", [](RuleDef& d) { d.mask = "label"; }, std::nullopt},
      // 14: reveal
      {"reveal 128", [](RuleDef& d) { d.reveal = 128; }, std::nullopt},
      {"reveal 129", [](RuleDef& d) { d.reveal = 129; }, "reveal must be <= 128"},
      // Only the first failing check is reported.
      {"bad id and name",
       [](RuleDef& d) {
         // Both the id and the name are bad; the id check runs first, so only its message appears.
         d.id = "Bad";
         d.name = "";
       },
       kId},
      {"bad regex and reveal",
       [](RuleDef& d) {
         // Look-around fails at compilation (check 7), before the reveal limit (check 14) is
         // reached.
         d.regex = "(?=x)";
         d.reveal = 500;
       },
       "invalid regex: look-around (look-ahead and look-behind) is not supported (at byte 0)"},
  };
  // Each case rebuilds the definition, so no change leaks into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuleDef def = valid_def();
    c.change(def);
    // The source argument is echoed into every error so messages can point to a file.
    auto rule = compile_rule(def, "src.toml");
    if (!c.error) {
      // The message is streamed only on failure, so error() is never read from a successful
      // result.
      EXPECT_TRUE(rule.ok()) << (rule.ok() ? "" : rule.error().message);
      continue;
    }
    // ASSERT returns from the whole test, so a case that wrongly passes stops the loop before
    // error() is read.
    ASSERT_FALSE(rule.ok());
    EXPECT_EQ(rule.error().message, *c.error);
    EXPECT_EQ(rule.error().source, "src.toml");
    // The id is reported even when the id itself is the invalid field, as in "Bad".
    EXPECT_EQ(rule.error().rule_id, std::optional<std::string>(def.id));
  }
}

TEST(RuleValidation, CompiledRuleTakesTheDefinitionsValues) {
  RuleDef def = valid_def();
  // Keywords are lowercased with duplicates kept, and only ASCII letters are folded: É stays as
  // written.
  def.keywords = {"AWS", "Aws", "aws", "T\u00C9ST"};
  // Severity is matched without regard to case, and validator and mask accept their lowercase
  // names.
  def.severity = "HIGH";
  def.validator = "luhn";
  def.mask = "prefix";
  def.entropy_min = 3.5;
  def.reveal = 6;
  def.privacy = true;
  def.deep_only = true;
  def.confidence = 55;
  def.description = "d";
  auto rule = compile_rule(def, "builtin:x.toml");
  ASSERT_TRUE(rule.ok());
  const CompiledRule& r = rule.value();
  EXPECT_EQ(r.keywords, (std::vector<std::string>{"aws", "aws", "aws", "t\u00C9st"}));
  EXPECT_EQ(r.severity, Severity::high);
  EXPECT_EQ(r.validator, ValidatorKind::luhn);
  EXPECT_EQ(r.mask, MaskStyle::prefix);
  // No remediation was set in the baseline, so the compiled rule gets "generic".
  EXPECT_EQ(r.remediation, "generic");
  EXPECT_EQ(r.source, "builtin:x.toml");
  EXPECT_EQ(regex_pattern(r), def.regex);
  EXPECT_EQ(r.secret_group, 1u);
  // secret_group is 1 and token is unset, so the derived flag is false; the next test covers every
  // combination.
  EXPECT_FALSE(r.token);
  EXPECT_EQ(r.entropy_min, 3.5);
  EXPECT_EQ(r.reveal, 6u);
  EXPECT_TRUE(r.privacy);
  EXPECT_TRUE(r.deep_only);
  EXPECT_EQ(r.confidence, 55);

  // A blank remediation stays; an unknown key is kept as written.
  def.remediation = " ";
  // Only an absent remediation falls back to "generic"; a blank or unknown value is kept verbatim.
  EXPECT_EQ(compile_rule(def, "s").value().remediation, " ");
  def.remediation = "no-such-advice";
  EXPECT_EQ(compile_rule(def, "s").value().remediation, "no-such-advice");
}

// When token is not given, it is true exactly when secret_group is 0. A given value overrides that
// in both directions.
TEST(RuleValidation, TokenFlagFollowsTheSecretGroupUnlessGiven) {
  const struct {
    std::uint64_t group;
    std::optional<bool> token;
    bool want;
  } cases[] = {
      {0, std::nullopt, true}, {1, std::nullopt, false}, {0, false, false}, {1, true, true}};
  for (const auto& c : cases) {
    RuleDef def = valid_def();
    def.secret_group = c.group;
    def.token = c.token;
    // The group is streamed so a failing row can be identified.
    EXPECT_EQ(compile_rule(def, "s").value().token, c.want) << c.group;
  }
}

// Matching folds ASCII case only and accepts "informational" for info. A trailing blank is
// rejected, and dotted capital İ (U+0130) is not folded to i, so "hİgh" fails.
TEST(RuleValidation, SeverityNames) {
  const struct {
    std::string_view text;
    std::optional<Severity> want;
  } cases[] = {
      {"info", Severity::info},  {"Informational", Severity::info},
      {"low", Severity::low},    {"MEDIUM", Severity::medium},
      {"High", Severity::high},  {"critical", Severity::critical},
      {"", std::nullopt},        {"high ", std::nullopt},
      {"warning", std::nullopt}, {"h\u0130gh", std::nullopt},
  };
  // parse_severity returns an empty optional for every rejected spelling, including the empty
  // string.
  for (const auto& c : cases) EXPECT_EQ(parse_severity(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace qvn
