/*
 * Tests for choosing rules by filter, the keyword prefilter and the detect pass. Each case writes
 * its rules as TestRule values; to_toml turns them into rule-file text, build parses and compiles
 * that text, and run applies a RuleFilter with select_rules before calling detect. Matches are
 * reduced to Span values, so cases compare the rule index and byte offsets only. A parse error or
 * failed compile is recorded as a test failure. When compiling fails, run returns no matches.
 */
#include "qvn/detect.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "support/fake_data.hpp"

namespace qvn {
namespace {

// One rule as a test writes it; only the keys a case needs differ from the defaults.
struct TestRule {
  std::string id;
  std::string regex;
  std::string severity = "medium";
  int confidence = 70;
  // Index of the capture group whose bytes are reported; 0 leaves the whole match as the span.
  int secret_group = 0;
  std::string category = "test";
  std::vector<std::string> keywords = {};
  double entropy_min = 0;
  std::string validator = "";
  bool deep_only = false;
  bool privacy = false;
  // Left unset, no token key is written, so the rule takes whatever the rule file defaults to.
  std::optional<bool> token = std::nullopt;
};

// Rules are written in list order, so a rule's position here is the index later seen in
// Span::rule. The id doubles as the name. The regex goes into a TOML multi-line literal string,
// which does no escape processing, so backslashes such as "\\b" reach the regex engine exactly as
// written in the test.
std::string to_toml(const std::vector<TestRule>& rules) {
  std::ostringstream out;
  for (const auto& r : rules) {
    out << "[[rule]]\nid = \"" << r.id << "\"\nname = \"" << r.id << "\"\ncategory = \""
        << r.category << "\"\nseverity = \"" << r.severity << "\"\nconfidence = " << r.confidence
        << "\nregex = '''" << r.regex << "'''\nsecret_group = " << r.secret_group
        << "\nentropy_min = " << r.entropy_min << "\nvalidator = \"" << r.validator
        << "\"\ndeep_only = " << (r.deep_only ? "true" : "false")
        << "\nprivacy = " << (r.privacy ? "true" : "false") << "\nkeywords = [";
    // A separator goes before every keyword except the first, so {"aws", "key"} becomes ["aws",
    // "key"] and an empty list becomes [].
    for (std::size_t i = 0; i < r.keywords.size(); ++i) {
      out << (i ? ", " : "") << '"' << r.keywords[i] << '"';
    }
    out << "]\n";
    if (r.token) out << "token = " << (*r.token ? "true" : "false") << "\n";
  }
  return out.str();
}

// Every parse error becomes a non-fatal failure, but compiling still goes ahead with whatever
// rules did parse.
std::shared_ptr<const RuleSet> build(const std::vector<TestRule>& rules) {
  auto parsed = parse_rule_file(to_toml(rules), "test.toml");
  for (const auto& e : parsed.errors) ADD_FAILURE() << format_rule_error(e);
  auto set = compile_rules(std::move(parsed.rules));
  // A failed compile yields null, and callers check for null before using the set.
  if (!set) {
    ADD_FAILURE() << "rule set did not compile";
    return nullptr;
  }
  return *set;
}

// A match as the tests compare it; the secret itself never appears in a failure message.
struct Span {
  // Position of the matching rule in the list passed to build, not its id.
  std::size_t rule;
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const Span&, const Span&) = default;
  // Printing only the numbers keeps the matched text out of gtest's mismatch output.
  friend std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << "{rule " << s.rule << ", " << s.start << ".." << s.end << "}";
  }
};

std::vector<Span> spans(const std::vector<SecretMatch>& matches) {
  std::vector<Span> out;
  for (const auto& m : matches) out.push_back({m.rule, m.start, m.end});
  return out;
}

// The default empty filter enables every rule except deep-only ones, as the first SelectRules case
// shows.
std::vector<Span> run(const std::vector<TestRule>& rules, std::string_view text,
                      const RuleFilter& filter = {}) {
  auto set = build(rules);
  if (!set) return {};
  return spans(detect(select_rules(set, filter), text));
}

using test::with_luhn_digit;

// `enabled` says whether a rule's matches are reported, while `runnable` says whether its regex
// runs at all. The filter's category, id, severity and privacy options change only `enabled`. Only
// `deep` makes the deep-only rule runnable. For example, the "floor medium" case keeps cloud-key
// (high) and email (medium) and drops api-key (low).
TEST(SelectRules, EnabledAndRunnableByFilter) {
  auto set = build({
      {.id = "cloud-key", .regex = "c", .severity = "high", .category = "cloud"},
      {.id = "api-key", .regex = "a", .severity = "low", .category = "api-keys"},
      {.id = "email", .regex = "e", .severity = "medium", .category = "personal", .privacy = true},
      {.id = "deep-key",
       .regex = "d",
       .severity = "critical",
       .category = "cloud",
       .deep_only = true},
  });
  ASSERT_TRUE(set);
  using V = std::vector<bool>;
  const V all_but_deep = {true, true, true, false};
  const struct {
    const char* label;
    RuleFilter filter;
    V enabled;
    V runnable;
  } cases[] = {
      {"empty filter", {}, all_but_deep, all_but_deep},
      {"deep", {.deep = true}, V(4, true), V(4, true)},
      {"privacy scan", {.exclude_secret_rules = true}, {false, false, true, false}, all_but_deep},
      {"no privacy rules",
       {.exclude_privacy_rules = true},
       {true, true, false, false},
       all_but_deep},
      {"one category", {.categories = {"cloud"}}, {true, false, false, false}, all_but_deep},
      {"category with deep",
       {.categories = {"cloud"}, .deep = true},
       {true, false, false, true},
       V(4, true)},
      {"category compared exactly", {.categories = {"Cloud"}}, V(4, false), all_but_deep},
      {"disabled id", {.disabled_rule_ids = {"api-key"}}, {true, false, true, false}, all_but_deep},
      {"floor medium",
       {.min_severity = Severity::medium},
       {true, false, true, false},
       all_but_deep},
      {"floor critical in deep",
       {.deep = true, .min_severity = Severity::critical},
       {false, false, false, true},
       V(4, true)},
  };
  for (const auto& c : cases) {
    const RuleSelection s = select_rules(set, c.filter);
    EXPECT_EQ(s.enabled, c.enabled) << c.label;
    EXPECT_EQ(s.runnable, c.runnable) << c.label;
    // The selection holds the same shared rule set rather than a copy.
    EXPECT_EQ(s.rules, set) << c.label;
  }
}

// Keywords match as case-insensitive substrings, and any one keyword is enough. A rule without
// keywords is always flagged, even for empty text.
TEST(KeywordPrefilter, FlagsRulesWhoseKeywordsOccur) {
  auto set = build({
      {.id = "always", .regex = "x"},
      {.id = "aws", .regex = "x", .keywords = {"AWS"}},
      {.id = "aws-key", .regex = "x", .keywords = {"aws", "key"}},
      {.id = "ke", .regex = "x", .keywords = {"ke"}},
  });
  ASSERT_TRUE(set);
  using V = std::vector<bool>;
  const struct {
    const char* text;
    V flags;
  } cases[] = {
      {"", {true, false, false, false}},
      {"nothing here", {true, false, false, false}},
      {"aWs", {true, true, true, false}},
      {"KEY", {true, false, true, true}},  // "ke" inside the longer keyword counts too
      {"xxAWSKEyy", {true, true, true, true}},
  };
  for (const auto& c : cases) {
    // The vector starts with seven true entries. Comparing it with four expected flags shows the
    // call replaces its contents with one flag per rule rather than editing it in place.
    std::vector<bool> flags(7, true);
    keyword_prefilter(*set, c.text, flags);
    EXPECT_EQ(flags, c.flags) << c.text;
  }
}

TEST(Detect, ShortTextsAndKeywords) {
  const std::vector<TestRule> any = {{.id = "any", .regex = "[a-z0-9]{5,}"}};
  // A six-byte text matches at 0..6 with the same rule, so the cut-off lies between five and six
  // bytes.
  EXPECT_EQ(run(any, "k3y9z"), std::vector<Span>{}) << "5 bytes are not examined";
  EXPECT_EQ(run(any, "k3y9zq"), (std::vector<Span>{{0, 0, 6}}));

  const std::vector<TestRule> vault = {
      {.id = "vault", .regex = "hv[a-z0-9]{8}", .keywords = {"vault"}}};
  EXPECT_EQ(run(vault, "token hv7k2m9q4x"), std::vector<Span>{});
  // "VAULT: " is 7 bytes, so the 10-byte value sits at 7..17. The next line shows the keyword may
  // also follow the match.
  EXPECT_EQ(run(vault, "VAULT: hv7k2m9q4x"), (std::vector<Span>{{0, 7, 17}}));
  EXPECT_EQ(run(vault, "hv7k2m9q4x in VaUlT"), (std::vector<Span>{{0, 0, 10}}));
}

// Rules without keywords are settled by one shared pass before any of them is searched alone;
// each still finds exactly its own matches, and a deep-only one stays off outside deep scans.
TEST(Detect, RulesWithoutKeywordsRunOnEveryText) {
  // The mixed text yields its matches ordered by start, not by rule. For example, caps (rule 1) at
  // 0..6 precedes digits (rule 0) at 12..18. The keyed rule starts after "ABCDEF then 123456 then
  // ", which is 24 bytes long.
  const std::vector<TestRule> rules = {
      {.id = "digits", .regex = "\\b[0-9]{6}\\b"},
      {.id = "caps", .regex = "\\b[A-Z]{6}\\b"},
      {.id = "deep-hex", .regex = "\\b0x[0-9a-f]{6}\\b", .deep_only = true},
      {.id = "keyed", .regex = "k=[a-z]{6}", .keywords = {"k="}},
  };
  RuleFilter deep;
  deep.deep = true;
  const struct {
    std::string_view text;
    bool deep;
    std::vector<Span> want;
  } cases[] = {
      {"no match in this text at all", false, {}},
      {"only 123456 here", false, {{0, 5, 11}}},
      {"only ABCDEF here", false, {{1, 5, 11}}},
      {"ABCDEF then 123456 then k=secret", false, {{1, 0, 6}, {0, 12, 18}, {3, 24, 32}}},
      {"hex 0xabcdef off", false, {}},
      {"hex 0xabcdef on", true, {{2, 4, 12}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(rules, c.text, c.deep ? deep : RuleFilter{}), c.want) << c.text;
  }
}

// When spans overlap, one is kept. The order of precedence is severity, then confidence, then the
// case labelled token flag, then the earlier start, then the lower rule index. Runnable rules that
// are disabled or outside the chosen categories still win their spans, so the weaker listed rule
// reports nothing. A deep-only rule outside deep mode never runs, so it claims nothing. In the
// neighbour case, left (4..10, high) beats mid (8..12), and dropping mid lets right (10..14) stay,
// because spans that only touch do not overlap.
TEST(Detect, OverlapsAndPriorities) {
  const std::string text = "key=ab12cd34ef";  // the value sits at 4..14
  const TestRule group_rule = {.id = "assigned", .regex = "key=([a-z0-9]{10})", .secret_group = 1};
  const struct {
    const char* label;
    std::vector<TestRule> rules;
    RuleFilter filter;
    std::vector<Span> expected;
  } cases[] = {
      {"more severe wins over higher confidence",
       {{.id = "a", .regex = "ab12cd34ef", .severity = "medium", .confidence = 90},
        {.id = "b", .regex = "cd34ef", .severity = "high", .confidence = 10}},
       {},
       {{1, 8, 14}}},
      {"higher confidence wins at equal severity",
       {{.id = "a", .regex = "ab12cd", .confidence = 60},
        {.id = "b", .regex = "12cd34ef", .confidence = 61}},
       {},
       {{1, 6, 14}}},
      {"token flag breaks a confidence tie",
       {group_rule, {.id = "token", .regex = "ab12cd34ef"}},
       {},
       {{1, 4, 14}}},
      {"earlier start breaks a full tie",
       {{.id = "late", .regex = "12cd34ef"}, {.id = "early", .regex = "ab12cd"}},
       {},
       {{1, 4, 10}}},
      {"lower rule index breaks a tie at one start",
       {{.id = "short", .regex = "ab12cd"}, {.id = "long", .regex = "ab12cd34ef"}},
       {},
       {{0, 4, 10}}},
      {"touching spans are both kept",
       {{.id = "left", .regex = "ab12c"}, {.id = "right", .regex = "d34ef"}},
       {},
       {{0, 4, 9}, {1, 9, 14}}},
      {"a dropped span frees its other neighbour",
       {{.id = "mid", .regex = "cd34", .severity = "medium"},
        {.id = "left", .regex = "ab12cd", .severity = "high"},
        {.id = "right", .regex = "34ef", .severity = "low"}},
       {},
       {{1, 4, 10}, {2, 10, 14}}},
      {"an unreported category still claims its span",
       {{.id = "other", .regex = "ab12cd34", .severity = "high", .category = "other"},
        {.id = "listed", .regex = "cd34ef", .category = "keys"}},
       {.categories = {"keys"}},
       {}},
      {"a disabled rule still claims its span",
       {{.id = "off", .regex = "ab12cd34", .severity = "high"}, {.id = "on", .regex = "cd34ef"}},
       {.disabled_rule_ids = {"off"}},
       {}},
      {"a deep-only rule outside deep mode claims nothing",
       {{.id = "deep", .regex = "ab12cd34", .severity = "critical", .deep_only = true},
        {.id = "on", .regex = "cd34ef"}},
       {},
       {{1, 8, 14}}},
      {"a deep-only rule runs and wins in deep mode",
       {{.id = "deep", .regex = "ab12cd34", .severity = "critical", .deep_only = true},
        {.id = "on", .regex = "cd34ef"}},
       {.deep = true},
       {{0, 4, 12}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.rules, text, c.filter), c.expected) << c.label;
  }
}

TEST(Detect, ManyMatchesComeOutSortedAndDisjoint) {
  // Two rules that overlap everywhere: the stronger one takes every value, results by start.
  std::string text;
  // Each entry such as "id=qz100000; " is 13 bytes, and 100000 + i*7 stays six digits for every i
  // below 200. The weak span covers 3..11 of an entry and the strong one covers 2..9, so every
  // pair overlaps.
  for (int i = 0; i < 200; ++i) text += "id=qz" + std::to_string(100000 + i * 7) + "; ";
  auto matches = run({{.id = "weak", .regex = "qz[0-9]{6}", .severity = "low"},
                      {.id = "strong", .regex = "=qz[0-9]{4}", .severity = "high"}},
                     text);
  ASSERT_EQ(matches.size(), 200u);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    EXPECT_EQ(matches[i].rule, 1u);
    if (i > 0) {
      // A previous end equal to the next start is allowed, since touching spans are kept.
      EXPECT_LE(matches[i - 1].end, matches[i].start);
    }
  }
}

// If the configured group did not take part, the first group that did is reported. For example,
// "pw=k3m9x2q7" reports group 1 at 3..11. If no group took part, or the group matched zero bytes,
// the match is dropped rather than widened to the whole match.
TEST(Detect, SecretGroup) {
  const TestRule alternation = {.id = "pw",
                                .regex = R"re((?:pw=([a-z0-9]{8})|pass="([A-Za-z0-9]{8})"))re",
                                .secret_group = 2};
  const TestRule unlabelled = {
      .id = "digits", .regex = "(?:x=([0-9]{6})|y=[0-9]{6})", .secret_group = 1};
  const TestRule empty_group = {.id = "empty", .regex = "pw=([a-z]*);", .secret_group = 1};
  const struct {
    const char* label;
    TestRule rule;
    std::string text;
    std::vector<Span> expected;
  } cases[] = {
      {"named group took part", alternation, R"(pass="K3m9X2q7")", {{0, 6, 14}}},
      {"falls back to the first group that took part", alternation, "pw=k3m9x2q7", {{0, 3, 11}}},
      {"group 1 took part", unlabelled, "x=738291", {{0, 2, 8}}},
      {"no group took part: nothing, not the whole match", unlabelled, "y=738291", {}},
      {"empty group: nothing, not the whole match", empty_group, "pw=;tail", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({c.rule}, c.text), c.expected) << c.label;
  }
}

TEST(Detect, ConfidenceAndNotes) {
  const std::string card = with_luhn_digit("400000731952846");
  std::string bad_card = card;
  // Moves the last digit one step, wrapping 9 to 0, so the Luhn check digit no longer fits.
  bad_card.back() = static_cast<char>('0' + (card.back() - '0' + 1) % 10);
  // This case expects both the validator note and the example note, and confidence 75 instead of
  // 100.
  const std::string example_card = with_luhn_digit("400001234567890");
  const std::string valid(kNoteStructureValid);
  const std::string example(kNoteExampleValue);
  const TestRule luhn = {.id = "card", .regex = "[0-9]{16}", .confidence = 95, .validator = "luhn"};
  const TestRule tok = {.id = "tok", .regex = "tok_[a-z0-9]+", .confidence = 20};
  const struct {
    const char* label;
    TestRule rule;
    std::string text;
    int confidence;  // 0: no match
    std::vector<std::string> notes;
  } cases[] = {
      {"validator raises to at most 100", luhn, card, 100, {valid}},
      {"failing validator drops the value", luhn, bad_card, 0, {}},
      {"validator note before example note", luhn, example_card, 75, {valid, example}},
      {"penalty clamps at 1", tok, "tok_test123xyz", 1, {example}},
      {"penalty applies once for several words",
       {.id = "t", .regex = "tok_[a-z]+", .confidence = 80},
       "tok_demofakemock",
       50,
       {example}},
      {"penalty words compare after ASCII lower-casing",
       {.id = "t", .regex = "tok_[A-Za-z]+", .confidence = 80},
       "tok_LoremIpsum",
       50,
       {example}},
      {"gate-only validator changes nothing",
       {.id = "c", .regex = "[A-Za-z0-9!#]{10}", .confidence = 66, .validator = "complex"},
       "Zq9!xW2m#k",
       66,
       {}},
      {"confidence 0 is raised to 1",
       {.id = "z", .regex = "tok_[a-z0-9]+", .confidence = 0},
       "tok_q8w7e6r5",
       1,
       {}},
  };
  for (const auto& c : cases) {
    auto set = build({c.rule});
    ASSERT_TRUE(set) << c.label;
    // This calls detect directly rather than through run, because SecretMatch carries the
    // confidence and notes that Span drops.
    auto matches = detect(select_rules(set, {}), c.text);
    if (c.confidence == 0) {
      EXPECT_TRUE(matches.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(matches.size(), 1u) << c.label;
    EXPECT_EQ(matches[0].confidence, c.confidence) << c.label;
    EXPECT_EQ(matches[0].notes, c.notes) << c.label;
  }
}

// Rules with a secret_group go through the value filter, which drops constant names and calls.
// Setting .token = true makes the same rule keep "SECRET_KEY". Rules with a whole-match regex drop
// obvious placeholders unless they name a validator, in which case the validator alone decides.
TEST(Detect, ValueFiltersFollowTheTokenFlag) {
  const struct {
    const char* label;
    TestRule rule;
    std::string text;
    std::size_t found;
  } cases[] = {
      {"assigned value that is a constant name is dropped",
       {.id = "a", .regex = R"(secret=(\S+))", .secret_group = 1},
       "secret=SECRET_KEY",
       0},
      {"the same value under a token rule is kept",
       {.id = "a", .regex = R"(secret=(\S+))", .secret_group = 1, .token = true},
       "secret=SECRET_KEY",
       1},
      {"a call is dropped",
       {.id = "a", .regex = R"(pw=(\S+))", .secret_group = 1},
       "pw=getPassword()",
       0},
      {"a token rule drops an obvious placeholder",
       {.id = "t", .regex = "sk_[A-Za-z_]+"},
       "sk_YOUR_KEY_HERE",
       0},
      {"a token rule drops a marked placeholder without a validator",
       {.id = "t", .regex = "[a-zA-Z0-9]{6}"},
       "xxxx1A",
       0},
      {"a token rule with a validator leaves the decision to it",
       {.id = "t", .regex = "[a-zA-Z0-9]{6}", .validator = "token-like"},
       "xxxx1A",
       1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({c.rule}, c.text).size(), c.found) << c.label;
  }
}

// Entropy is measured in bits per byte: two symbols used equally give 1.0, and all 256 bytes once
// each give 8.0. The floor is inclusive, so a value at exactly 1.0 passes a 1.0 floor and fails
// 1.01.
TEST(Detect, EntropyFloor) {
  EXPECT_EQ(shannon_entropy(""), 0.0);
  EXPECT_EQ(shannon_entropy("aaaa"), 0.0);
  EXPECT_EQ(shannon_entropy("abababab"), 1.0);
  EXPECT_EQ(shannon_entropy("abcd"), 2.0);
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(shannon_entropy(all_bytes), 8.0);

  const std::string text = "v=abababab";
  EXPECT_EQ(run({{.id = "e", .regex = "[ab]{8}", .entropy_min = 1.0}}, text).size(), 1u)
      << "a value at the floor passes";
  EXPECT_EQ(run({{.id = "e", .regex = "[ab]{8}", .entropy_min = 1.01}}, text).size(), 0u);
}

// Only the rule with this id applies the extra shape check. A rule with the same regex under
// another id keeps every value. For instance, three separators or an all-hex value are rejected
// only by the shaped rule.
TEST(Detect, HighEntropyStringShape) {
  const TestRule shaped = {.id = "high-entropy-string", .regex = R"([A-Za-z0-9/_-]{12})"};
  const TestRule other = {.id = "other-string", .regex = R"([A-Za-z0-9/_-]{12})"};
  const struct {
    const char* label;
    std::string value;
    bool kept;
  } cases[] = {
      {"mixed case with digit", "aB3dEf9gH1kQ", true},
      {"hexadecimal only", "aB3dEf9a0C1e", false},
      {"three separators", "aB3-dE-f9-Gh", false},
      {"two separators", "aB3-dE-f9xGh", true},
      {"no digit", "aBcDeFgHiJkL", false},
      {"no upper case", "ab3def9gh1kq", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({shaped}, c.value).size(), c.kept ? 1u : 0u) << c.label;
    EXPECT_EQ(run({other}, c.value).size(), 1u) << c.label << " (other rule)";
  }
}

TEST(Detect, OffsetsAreBytesOnCharacterBoundaries) {
  // "na\xC3\xAFve " is 7 bytes and "\xE2\x82\xAC " is 4, so "secret=" begins at byte 11 and the
  // value at byte 18, not at a character count.
  const std::string text = "na\xC3\xAFve \xE2\x82\xAC secret=ZQ8kL2mX9p done";
  auto matches = run({{.id = "s", .regex = R"(secret=(\w+))", .secret_group = 1}}, text);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(text.substr(matches[0].start, matches[0].end - matches[0].start).size(), 10u);
  EXPECT_EQ(matches[0].start, text.find("ZQ8"));
}

}  // namespace
}  // namespace qvn
