/*
 * Tests compile_rules, which turns compiled rules into a shared RuleSet. Each distinct lowercased
 * keyword gets the list of rules that name it, rules without keywords go to always_run, and a
 * keyword automaton is built only when some keyword exists. The set is capped at kMaxRules, and
 * the cap and duplicate ids are reported together. Further cases check a full set loaded from a
 * file, concurrent searches over one set, and the .toml filter used when listing a rules
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/rules_internal.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// Builds and compiles a minimal rule with a fixed regex. The source defaults to test.toml, which
// the duplicate-id messages below name.
CompiledRule make_rule(std::string id, std::vector<std::string> keywords = {},
                       std::string source = "test.toml") {
  RuleDef def;
  def.id = std::move(id);
  def.name = "Rule";
  def.category = "test";
  def.severity = "low";
  def.regex = "k_[0-9]+";
  def.keywords = std::move(keywords);
  auto rule = compile_rule(def, source);
  EXPECT_TRUE(rule.ok());
  return std::move(rule).value();
}

// The keywords the automaton reports for a text, by keyword number.
std::vector<bool> present(const RuleSet& set, std::string_view text) {
  std::vector<bool> out;
  // An empty result means there is no automaton; otherwise there is one flag per keyword index.
  if (set.automaton) keyword_automaton(set)->find_present(text, out);
  return out;
}

TEST(CompileRules, KeywordEntriesAndAlwaysRun) {
  std::vector<CompiledRule> rules;
  // The rules are r0 {AWS, key}, r1 with none, r2 {aws, token, aws} and r3 {Key}.
  rules.push_back(make_rule("r0", {"AWS", "key"}));
  rules.push_back(make_rule("r1"));
  rules.push_back(make_rule("r2", {"aws", "token", "aws"}));
  rules.push_back(make_rule("r3", {"Key"}));
  auto set = compile_rules(std::move(rules));
  ASSERT_TRUE(set.ok());
  const RuleSet& s = *set.value();
  // Keywords in order of first appearance: aws, key, token.
  const std::vector<std::vector<std::size_t>> want = {{0, 2, 2}, {0, 3}, {2}};
  EXPECT_EQ(s.pattern_rules, want);
  EXPECT_EQ(s.always_run, (std::vector<std::size_t>{1}));
  ASSERT_NE(s.automaton, nullptr);
  EXPECT_EQ(s.automaton->size(), 3u);
  // Matching ignores case and finds keywords inside words: "TOKEN and Aws" sets aws and token, and
  // "monkey" sets key.
  EXPECT_EQ(present(s, "TOKEN and Aws"), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(present(s, "monkey"), (std::vector<bool>{false, true, false}));
}

TEST(CompileRules, NoKeywordsMeansNoAutomaton) {
  std::vector<CompiledRule> rules;
  rules.push_back(make_rule("a"));
  rules.push_back(make_rule("b"));
  auto set = compile_rules(std::move(rules));
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set.value()->automaton, nullptr);
  EXPECT_TRUE(set.value()->pattern_rules.empty());
  EXPECT_EQ(set.value()->always_run, (std::vector<std::size_t>{0, 1}));

  // An empty rule list still compiles, to an empty set.
  auto empty = compile_rules({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value()->rules.empty());
}

TEST(CompileRules, SetSizeAndDuplicateIds) {
  const CompiledRule base = make_rule("base", {"kw"});
  const auto rules_named = [&](std::size_t n) {
    // Makes n copies of one rule that all share the keyword kw, renamed so every id is distinct.
    std::vector<CompiledRule> rules(n, base);
    for (std::size_t i = 0; i < n; ++i) rules[i].id = "rule-" + std::to_string(i);
    return rules;
  };
  auto full = compile_rules(rules_named(2000));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value()->rules.size(), 2000u);
  // All 2000 rules share kw, so its single entry lists each of them.
  EXPECT_EQ(full.value()->pattern_rules.at(0).size(), 2000u);

  auto over = compile_rules(rules_named(2001));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), (RuleErrors{RuleError{"ruleset", "too many rules (2001 > 2000)", {}}}));

  // Renaming the rules at indexes 5 and 9 to rule-1, on top of the over-limit count, gives three
  // errors at once: the count first, then the duplicates in rule order. Index 5 comes from
  // late.toml, so it cites test.toml, where index 1 first used the id. Index 9 is again test.toml,
  // hence the same-file wording.
  auto both = rules_named(2001);
  both[5].id = "rule-1";
  both[5].source = "late.toml";
  both[9].id = "rule-1";
  auto errors = compile_rules(std::move(both));
  ASSERT_FALSE(errors.ok());
  const RuleErrors want = {
      RuleError{"ruleset", "too many rules (2001 > 2000)", {}},
      RuleError{"late.toml", "duplicate rule id \"rule-1\": already used by test.toml", "rule-1"},
      RuleError{"test.toml",
                "duplicate rule id \"rule-1\": already used by an earlier "
                "rule of this file",
                "rule-1"}};
  EXPECT_EQ(errors.error(), want);
}

// A user file of 2000 distinct rules with keywords loads, when the built-in packs leave room.
TEST(CompileRules, TwoThousandRulesFromFilesBuild) {
  auto builtin = load_rules({});
  ASSERT_TRUE(builtin.ok());
  // Fills exactly the room left by the built-in rules, so the set ends at kMaxRules.
  const std::size_t room = kMaxRules - builtin.value()->rules.size();
  test::TempDir dir;
  std::string text;
  for (std::size_t i = 0; i < room; ++i) {
    const std::string n = std::to_string(i);
    // Each rule gets its own keyword bulkN_ plus the shared keyword.
    text += "[[rule]]\nid = \"bulk-" + n + "\"\nname = \"Bulk " + n +
            "\"\ncategory = \"bulk\"\nseverity = \"low\"\nregex = '''bulk" + n +
            "_[A-Za-z0-9]{12}'''\nkeywords = [\"bulk" + n + "_\", \"shared\"]\n";
  }
  const fs::path file = dir.write("bulk.toml", text);
  auto set = load_rules({file});
  ASSERT_TRUE(set.ok()) << format_rule_error(set.error().front());
  EXPECT_EQ(set.value()->rules.size(), kMaxRules);
  std::vector<bool> seen;
  // Only bulk1_ occurs in the text: bulk10_ and the other longer keywords do not, and shared is
  // absent, so exactly one flag is set.
  keyword_automaton(*set.value())->find_present("x BULK1_ y", seen);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1);

  // One more rule brings the total to 2001, one past the limit, and the load fails with only the
  // ruleset error.
  text +=
      "[[rule]]\nid = \"one-more\"\nname = \"n\"\ncategory = \"c\"\nseverity = \"low\"\n"
      "regex = 'x'\n";
  dir.write("bulk.toml", text);
  auto over = load_rules({file});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), (RuleErrors{RuleError{"ruleset", "too many rules (2001 > 2000)", {}}}));
}

// One set, searched by many threads at once.
TEST(CompileRules, SetIsSharedAcrossThreads) {
  auto set = load_rules({});
  ASSERT_TRUE(set.ok());
  std::shared_ptr<const RuleSet> shared = set.value();
  const std::string text = "password=hunter2 AKIA token ghp_ aws_secret_access_key";
  std::vector<bool> want;
  if (shared->automaton) shared->automaton->find_present(text, want);
  std::vector<std::thread> threads;
  std::vector<int> agree(8, 0);
  for (int t = 0; t < 8; ++t) {
    // Each thread holds its own copy of the shared pointer and writes only its own slot of agree.
    threads.emplace_back([&, t, shared] {
      for (int i = 0; i < 50; ++i) {
        std::vector<bool> got;
        if (shared->automaton) shared->automaton->find_present(text, got);
        for (const CompiledRule& r : shared->rules) {
          std::vector<GroupSpan> g;
          (void)rule_regex(r).find_at(text, 0, g);
        }
        agree[static_cast<std::size_t>(t)] += got == want ? 1 : 0;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Every thread must match the single-threaded result in all 50 rounds.
  EXPECT_EQ(agree, std::vector<int>(8, 50));
}

TEST(TomlEntries, PicksFilesWithTheTomlExtension) {
  // The check ignores ASCII case and needs a non-empty stem, so ".toml" fails while "..toml"
  // passes. It rejects anything after the extension and a non-ASCII letter inside it.
  const struct {
    std::string_view name;
    bool pass;
  } cases[] = {
      {"a.toml", true}, {"b.TOML", true}, {"c.Toml", true},      {"x.y.toml", true},
      {"..toml", true}, {".toml", false}, {"d.toml.bak", false}, {"e.tomlx", false},
      {"f.tml", false}, {"toml", false},  {"g.", false},         {"h.t\u00F6ml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_toml_extension(c.name), c.pass) << c.name;

  test::TempDir dir;
  for (const char* name :
       {"a.toml", "b.TOML", "c.Toml", ".toml", "d.toml.bak", "e.tomlx", "f.tml"}) {
    dir.write(fs::path("rules") / name, "");
  }
  // A directory named g.toml is still listed, because the filter looks only at names; reading such
  // an entry fails later with the directory error.
  dir.mkdir("rules/g.toml");
  std::error_code ec;
  fs::directory_iterator listing(dir / "rules", ec);
  ASSERT_FALSE(ec);
  std::vector<std::string> got;
  while (auto path = next_toml_entry(listing)) {
    EXPECT_EQ(path->parent_path(), dir / "rules");
    got.push_back(path->filename().string());
  }
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a.toml", "b.TOML", "c.Toml", "g.toml"}));
  // Once the listing is exhausted, it keeps returning no entry.
  EXPECT_FALSE(next_toml_entry(listing).has_value());
}

}  // namespace
}  // namespace qvn
