#include "rules/rule_gate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"
#include "rules/rules_internal.hpp"

namespace qvn {
namespace {

std::vector<bool> hits_of(const RuleGate& gate, std::string_view text, GateScratch& scratch) {
  std::vector<bool> hits;
  gate.match(text, scratch, hits);
  return hits;
}

// A rule file of one rule.
ParsedRules one_rule(std::string_view id, std::string_view regex, std::string_view keyword) {
  const std::string text = "[[rule]]\nid = \"" + std::string(id) +
                           "\"\nname = \"Test\"\ncategory = \"test\"\nseverity = \"high\"\n"
                           "regex = '" +
                           std::string(regex) + "'\nkeywords = [\"" + std::string(keyword) +
                           "\"]\n";
  return parse_rule_file(text, "custom.toml");
}

TEST(WorthGating, OnlyPatternsWhoseEveryMatchHoldsALiteralOfTwoBytes) {
  struct Case {
    const char* pattern;
    bool worth;
  };
  const std::vector<Case> cases = {
      {R"((?i)password\s*[:=]\s*(\S{4,}))", true},
      {R"(\b(?:sk_live_|rk_live_)[A-Za-z0-9]{16,}\b)", true},
      {R"((?:token|secret)=([a-f0-9]{32}))", true},
      {R"([A-Za-z0-9._%+\-]{1,64}@[A-Za-z0-9.\-]{1,190}\.[A-Za-z]{2,24})", false},  // "@" only
      {R"(\+\d{6,14})", false},                                                     // "+" only
      {R"(\b\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{4}\b)", false},                        // classes alone
      {R"((?:token|pw)\s*=\s*\S+)", true},  // the shortest branch's literal is "pw"
      {R"((?:token|p)\s*=\s*\S+)", false},  // "p"
      {R"(()", false},                      // not a pattern
  };
  for (const Case& c : cases) EXPECT_EQ(worth_gating(c.pattern), c.worth) << c.pattern;
}

TEST(MatchHoldsKeyword, OnlyWhereEveryMatchHoldsOneOfTheKeywords) {
  struct Case {
    const char* pattern;
    std::vector<std::string> keywords;
    bool holds;
  };
  const std::vector<Case> cases = {
      {R"(\bghp_[A-Za-z0-9]{36}\b)", {"ghp_"}, true},
      {R"((?i)password\s*[:=]\s*(\S{4,}))", {"pass"}, true},      // within a longer literal
      {R"(\bSK[0-9a-f]{32}\b)", {"sk"}, true},                    // keywords match in any case
      {R"([a-z]{1,64}@[a-z]{1,190}\.[a-z]{2,24})", {"@"}, true},  // one byte
      {R"((?:token|secret)=\S+)", {"token", "secret"}, true},     // one per branch
      {R"((?:token|secret)=\S+)", {"token"}, false},              // a branch without one
      {R"((?i)(?:cloudflare|\bcf)\w{0,20}key)", {"cloudflare", "cf_"}, false},
      {R"(\d{4}-\d{4})", {"-"}, true},
      {R"(\d{4}[ -]\d{4})", {"-"}, false},  // or a space
      {R"(\w+)", {"a"}, false},             // no literal at all
      {R"(abc)", {}, false},
      {R"(()", {"abc"}, false},  // not a pattern
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> pairs;
  for (const Case& c : cases) {
    EXPECT_EQ(match_holds_keyword(c.pattern, c.keywords), c.holds) << c.pattern;
    pairs.emplace_back(c.pattern, c.keywords);
  }
  // The answers kept as bytes are found again, and only for the same pattern and keywords.
  const std::string claims = keyword_claims(pairs);
  for (const Case& c : cases) {
    EXPECT_EQ(keyword_claim_in(claims, c.pattern, c.keywords), c.holds) << c.pattern;
  }
  EXPECT_EQ(keyword_claim_in(claims, R"(\bghp_[A-Za-z0-9]{36}\b)", {"ghp"}), std::nullopt);
  EXPECT_EQ(keyword_claim_in(claims, R"(\bghp_[A-Za-z0-9]{36})", {"ghp_"}), std::nullopt);
  EXPECT_EQ(keyword_claim_in(claims.substr(0, claims.size() - 1), "(", {"abc"}), std::nullopt);
  EXPECT_EQ(keyword_claim_in("\xff\xff", "abc", {}), std::nullopt);
}

// A member is reported exactly where its gate form has a match: the engine reads the patterns
// as RE2 does (case flags, counted repeats). Word boundaries, and line anchors in multiline mode
// (the engine has missed matches after them), are left out, so such a member is also reported
// where its match stands mid-word or mid-line.
TEST(RuleGate, ReportsTheMembersThatMatchAndLeavesOutThoseItCannotTake) {
  const std::vector<std::string> patterns = {
      R"(abc[0-9]{3})",               // 0
      R"((?i)secret_key\s*=)",        // 1
      R"(\bghp_[A-Za-z0-9]{4}\b)",    // 2
      R"((?m)^password:\s+\S+$)",     // 3
      R"((?-i:AUTH)\s+\S{8,})",       // 4
      R"([a-z]+@[a-z]+\.[a-z]{2,})",  // 5: not worth a place ("@" alone)
      R"((?U)token=\w+)",             // 6: a flag the engine does not know
      R"(\x{20AC}[0-9]{3}total)",     // 7: a character beyond a byte
  };
  const auto gate = RuleGate::compile(patterns);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->patterns(), patterns);
  EXPECT_EQ(gate->left_out(),
            (std::vector<bool>{false, false, false, false, false, true, true, true}));
  struct Case {
    std::string text;
    std::vector<bool> hits;
  };
  const std::vector<Case> cases = {
      {"", {false, false, false, false, false, false, false, false}},
      {"xx abc123 yy", {true, false, false, false, false, false, false, false}},
      {"xx abc12 yy SECRET_KEY =", {false, true, false, false, false, false, false, false}},
      {"aghp_abcd ghp_abcde", {false, false, true, false, false, false, false, false}},
      {"ghp_abc", {false, false, false, false, false, false, false, false}},
      {"see ghp_abcd.", {false, false, true, false, false, false, false, false}},
      {"x\npassword: hunter22\ny", {false, false, false, true, false, false, false, false}},
      {"x password: hunter22\ny", {false, false, false, true, false, false, false, false}},
      {"x password:", {false, false, false, false, false, false, false, false}},
      {"AUTH s3cretpassword", {false, false, false, false, true, false, false, false}},
      {"auth s3cretpassword me@example.com token=abc",
       {false, false, false, false, false, false, false, false}},
  };
  GateScratch scratch;
  for (const Case& c : cases) EXPECT_EQ(hits_of(*gate, c.text, scratch), c.hits) << c.text;
}

// Where a text lies in memory never changes what the gate reports. Vectorscan 5.4.9's scan for
// processors with AVX-512 misses this match for a third of the places of the text within a
// 64-byte line of memory.
TEST(RuleGate, ReportsAMemberWhereverTheTextLies) {
  const auto gate = RuleGate::compile({
      R"((?:^|[^0-9A-Za-z_+])(\+[1-9][0-9]{0,2}[ .\-]?\(?[0-9]{1,4}\)?(?:[ .\-]?[0-9]{2,4}){2,4})(?:[^0-9A-Za-z_]|$))",
  });
  ASSERT_NE(gate, nullptr);
  const std::string text = std::string(100, 'x') + " call +44 20 5774 6943 today";
  GateScratch scratch;
  alignas(64) char buffer[256];
  for (std::size_t at = 0; at < 64; ++at) {
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer + at, text.data(), text.size());
    EXPECT_EQ(hits_of(*gate, std::string_view(buffer + at, text.size()), scratch),
              std::vector<bool>{true})
        << "at " << at;
  }
}

TEST(RuleGate, ImageLoadsAsTheSameGateAndBrokenImagesAreRefused) {
  const auto gate = RuleGate::compile({R"(abc[0-9]{3})", R"([0-9]+)", R"((?i)token=\w{4})"});
  ASSERT_NE(gate, nullptr);
  const std::string image = gate->image();
  const auto loaded = RuleGate::load(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->patterns(), gate->patterns());
  EXPECT_EQ(loaded->left_out(), gate->left_out());
  GateScratch scratch;
  for (const std::string text : {"abc123", "TOKEN=abcd", "abc", "12345 token=ab"}) {
    EXPECT_EQ(hits_of(*loaded, text, scratch), hits_of(*gate, text, scratch)) << text;
  }

  std::vector<std::string> broken = {"", "qvn-rule-gate 2\n", image.substr(0, 10),
                                     image.substr(0, 40), image.substr(0, image.size() - 1)};
  std::string other_magic = image;
  other_magic[0] = 'Q';
  broken.push_back(other_magic);
  std::string huge_count = image;
  huge_count[16] = '\xff';
  huge_count[19] = '\x7f';
  broken.push_back(huge_count);
  for (const std::string& bytes : broken) {
    EXPECT_EQ(RuleGate::load(bytes), nullptr) << bytes.size() << " bytes";
  }
}

// One thread's scratch serves one gate after another, each time sized for the gate at hand.
TEST(RuleGate, OneScratchServesGatesInTurn) {
  const auto small = RuleGate::compile({R"(abc)"});
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("word" + std::to_string(i) + R"(\s*=\s*\w{3,}[0-9])");
  const auto large = RuleGate::compile(many);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  GateScratch scratch;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(hits_of(*small, "xabcx", scratch), std::vector<bool>{true});
    const auto hits = hits_of(*large, "word17 = abc1 word59=zzzz9", scratch);
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i], i == 17 || i == 59) << i;
  }
  GateScratch moved = std::move(scratch);
  EXPECT_EQ(hits_of(*small, "abc", moved), std::vector<bool>{true});
}

// The built-in packs load with the gate made at build time; a set with a rule of its own that
// wants a place gets a gate compiled at load, which holds that rule too.
TEST(RuleGate, BuiltInSetsUseTheBuildTimeGateAndOthersCompileTheirOwn) {
  const auto builtin = load_rules({});
  ASSERT_TRUE(builtin.ok());
  const RuleSet& set = *builtin.value();
  ASSERT_NE(set.gate, nullptr);
  EXPECT_EQ(set.gate->patterns(), gate_patterns(set.rules));
  std::size_t members = 0;
  for (std::size_t i = 0; i < set.rules.size(); ++i) {
    const std::int32_t m = set.gate_member[i];
    if (m < 0) continue;
    ++members;
    EXPECT_EQ(set.gate->patterns()[static_cast<std::size_t>(m)], gate_member_pattern(set.rules[i]));
    EXPECT_FALSE(set.rules[i].deep_only) << set.rules[i].id;
  }
  EXPECT_GT(members, set.rules.size() / 2);
  // The answers worked out at build time are those of working them out now.
  std::size_t holding = 0;
  for (const CompiledRule& rule : set.rules) {
    const bool asked = !rule.deep_only && !rule.keywords.empty();
    EXPECT_EQ(rule.keyword_in_match,
              asked && match_holds_keyword(rule.regex->ascii_engine().pattern(), rule.keywords))
        << rule.id;
    holding += rule.keyword_in_match ? 1 : 0;
  }
  EXPECT_GT(holding, set.rules.size() / 2);
  // Every keyword that a built-in rule needs reported has a place in the first pass, so that no
  // long text of a normal scan needs the keyword search.
  for (std::size_t i = 0; i < set.rules.size(); ++i) {
    for (const std::int32_t m : set.gate_keyword_member[i]) EXPECT_GE(m, 0) << set.rules[i].id;
  }

  // A set whose only rule wants no place has no first pass; the rest of the gate takes it.
  const ParsedRules at_only = one_rule("mail", R"([a-z]+@[a-z]+\.[a-z]{2,})", "@");
  ASSERT_TRUE(at_only.errors.empty());
  const auto lone = compile_rules(at_only.rules);
  ASSERT_TRUE(lone.ok());
  EXPECT_EQ(lone.value()->gate, nullptr);
  EXPECT_NE(lone.value()->gate_rest, nullptr);
  EXPECT_EQ(lone.value()->gate_rest_member, std::vector<std::int32_t>{0});

  std::vector<CompiledRule> rules = set.rules;
  const ParsedRules own = one_rule("acme-deploy-key", "acmedeploy_[a-z0-9]{24}", "acmedeploy_");
  ASSERT_TRUE(own.errors.empty());
  rules.push_back(own.rules.front());
  const auto with_own = compile_rules(std::move(rules));
  ASSERT_TRUE(with_own.ok());
  const RuleSet& mixed = *with_own.value();
  ASSERT_NE(mixed.gate, nullptr);
  EXPECT_GE(mixed.gate_member.back(), 0);
  // Enough other keywords in the text that it takes the gate.
  const std::string text = "token password secret key: acmedeploy_0123456789abcdefghijklmn";
  const auto matches = detect(select_rules(with_own.value(), RuleFilter{}), text);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(mixed.rules[matches[0].rule].id, "acme-deploy-key");
}

// A long ASCII text goes through the gate before any keyword search. A rule whose matches need
// not hold its keyword still runs only where the keyword occurs, whether the gate reports that
// keyword or, for one of a single byte, too short to have a place, the keyword search settles it.
TEST(RuleGate, GateFirstStillRunsARuleOnlyWhereItsKeywordOccurs) {
  const std::string filler(200, '.');
  const std::string text = filler + " ship_token = abcdefghij0123456789 ";
  struct Case {
    const char* keyword;
    const char* elsewhere;  // added to the text
    std::size_t findings;
  };
  const std::vector<Case> cases = {
      {"deploy", "", 0}, {"deploy", "deploy it", 1}, {"sh", "", 1},  // "ship_token" holds it
      {"dp", "", 0},     {"dp", "dp it", 1},         {"#", "", 0},  {"#", "# it", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const ParsedRules parsed =
        one_rule("ship", R"((?i)(?:deploy|ship)_token\s*=\s*([a-z0-9]{20}))", c.keyword);
    ASSERT_TRUE(parsed.errors.empty());
    EXPECT_FALSE(parsed.rules.front().keyword_in_match);
    const auto set = compile_rules(parsed.rules);
    ASSERT_TRUE(set.ok());
    ASSERT_NE(set.value()->gate, nullptr);
    const auto& members = set.value()->gate_keyword_member.front();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front() >= 0, std::string_view(c.keyword).size() >= 2);
    const RuleSelection selection = select_rules(set.value(), RuleFilter{});
    EXPECT_TRUE(selection.gate_settles);
    EXPECT_EQ(detect(selection, text + c.elsewhere).size(), c.findings);
  }
}

// `depth` copies of `open`, then `inner`, then `depth` copies of `close`, between "num" and "er".
std::string nested(int depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string out = "num";
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out + "er";
}

// Patterns whose compile keeps the pattern engine busy for minutes (its analysis doubles with
// each repeat nested around an element; a counted repeat of several elements is laid out as that
// many copies) are left out of the gate before the engine sees them: the set loads with the
// built-in rules, their members are as before, and each such rule finds its sample on its own.
TEST(RuleGate, PatternsTooCostlyForTheEngineAreLeftToTheirRulesOwnSearch) {
  struct Case {
    std::string regex;
    std::string sample;
  };
  const std::vector<Case> cases = {
      {nested(40, "(?:", "b*", ")*"), "numbbber"},             // starred groups
      {nested(40, "(?:a|", "b", ")+"), "numabbaer"},           // pluses over alternations
      {nested(24, "(?:(?:c|", "b*", ")+|d)*"), "numbcdber"},   // both, in turns
      {"num(?:[a-z]+y|[0-9]*){1,1000}er", "numaby12er"},       // a counted repeat
      {nested(3, "(?:[p-t]|", "[0-9]*", "){10}"), "numq7er"},  // counted repeats nested
      {nested(3, "(?:", "[a-z]{1,30}x|[0-9]*", "){1,3}"), "numkx1er"},
  };
  const auto builtin = load_rules({});
  ASSERT_TRUE(builtin.ok());
  std::vector<CompiledRule> rules = builtin.value()->rules;
  const std::size_t first = rules.size();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ParsedRules parsed = one_rule("nested-" + std::to_string(i), cases[i].regex, "num");
    ASSERT_TRUE(parsed.errors.empty()) << cases[i].regex;
    rules.push_back(parsed.rules.front());
  }
  const auto loaded = compile_rules(std::move(rules));
  ASSERT_TRUE(loaded.ok());
  const RuleSet& set = *loaded.value();
  ASSERT_NE(set.gate, nullptr);
  for (std::size_t i = 0; i < first; ++i) {
    EXPECT_EQ(set.gate_member[i] >= 0, builtin.value()->gate_member[i] >= 0) << set.rules[i].id;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_LT(set.gate_member[first + i], 0) << cases[i].regex;
    const std::string text = "see " + cases[i].sample + " here";
    const auto matches = detect(select_rules(loaded.value(), RuleFilter{}), text);
    ASSERT_EQ(matches.size(), 1u) << cases[i].regex;
    EXPECT_EQ(set.rules[matches[0].rule].id, "nested-" + std::to_string(i));
    EXPECT_EQ(text.substr(matches[0].start, matches[0].end - matches[0].start), cases[i].sample);
  }
}

// The members of one gate share a budget of the engine's work: past it, members are left out
// in turn, however cheap each one is on its own.
TEST(RuleGate, MembersPastTheGatesBudgetAreLeftOut) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 40; ++i) patterns.push_back("num" + std::to_string(i) + "(?:ab){150}er");
  const auto gate = RuleGate::compile(patterns);
  ASSERT_NE(gate, nullptr);
  const auto& left_out = gate->left_out();
  ASSERT_EQ(left_out.size(), patterns.size());
  EXPECT_FALSE(left_out.front());
  EXPECT_TRUE(left_out.back());
  EXPECT_TRUE(std::is_partitioned(left_out.begin(), left_out.end(), [](bool out) { return !out; }));
  GateScratch scratch;
  std::string text = "num0";
  for (int i = 0; i < 150; ++i) text += "ab";
  const auto hits = hits_of(*gate, text + "er", scratch);
  EXPECT_TRUE(hits.front());
}

// Rules may share a pattern (a user rule copied from a built-in one under another id): the gate
// holds it once, and a text that goes through the gate first still searches every rule of that
// member, so that the copy of higher severity wins as it does without the gate.
TEST(RuleGate, RulesSharingAPatternAllRunWhenTheGateGoesFirst) {
  const auto builtin = load_rules({});
  ASSERT_TRUE(builtin.ok());
  std::vector<CompiledRule> rules = builtin.value()->rules;
  const CompiledRule* npm = find_rule(rules, "npm-token");
  ASSERT_NE(npm, nullptr);
  ASSERT_LT(npm->severity, Severity::critical);
  CompiledRule copy = *npm;
  copy.id = "my-npm-token";
  copy.severity = Severity::critical;
  rules.push_back(std::move(copy));
  const auto set = compile_rules(std::move(rules));
  ASSERT_TRUE(set.ok());
  const RuleSet& both = *set.value();
  const std::size_t original =
      static_cast<std::size_t>(find_rule(both.rules, "npm-token") - both.rules.data());
  ASSERT_GE(both.gate_member[original], 0);
  EXPECT_EQ(both.gate_member.back(), both.gate_member[original]);

  const std::string text =
      std::string(200, '.') + " NPM_TOKEN=npm_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8\n";
  const RuleSelection selection = select_rules(set.value(), RuleFilter{});
  ASSERT_TRUE(selection.gate_settles);
  auto ungated = std::make_shared<RuleSet>(both);
  ungated->gate = nullptr;
  ungated->gate_rest = nullptr;
  for (const auto& matches :
       {detect(selection, text), detect(select_rules(ungated, RuleFilter{}), text)}) {
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(both.rules[matches[0].rule].id, "my-npm-token");
  }
}

}  // namespace
}  // namespace qvn
