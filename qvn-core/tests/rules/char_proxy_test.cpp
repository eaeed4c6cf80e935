#include "rules/char_proxy.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/pattern_translate.hpp"
#include "rules/regex.hpp"

namespace qvn {
namespace {

// The proxy tables of `patterns`, each compiled as a rule's expression is; an empty one stands
// for no pattern.
CharProxies proxies_of(const std::vector<std::string>& patterns) {
  static std::vector<std::shared_ptr<const CompiledRegex>> kept;
  std::vector<const std::vector<WideClass>*> wide;
  for (const std::string& p : patterns) {
    if (p.empty()) {
      wide.push_back(nullptr);
      continue;
    }
    auto re = CompiledRegex::compile(p);
    EXPECT_TRUE(re.ok()) << p;
    if (!re.ok()) return {};
    kept.push_back(re.value());
    wide.push_back(&*kept.back()->wide_classes());
  }
  return char_proxies_for(wide);
}

// The proxy of `text` in the table serving pattern p of `proxies`; "(none)" when it has none.
std::string proxy_of(const CharProxies& proxies, std::size_t p, std::string_view text) {
  const std::int32_t table = proxies.table_of.at(p);
  if (table < 0) return "(none)";
  std::string out;
  return proxies.tables.at(static_cast<std::size_t>(table)).write(text, out) ? out : "(none)";
}

// Whether `re` (an RE2 text) matches `text` somewhere.
bool matches(const std::string& re, std::string_view text) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 engine(re, options);
  EXPECT_TRUE(engine.ok()) << re;
  return RE2::PartialMatch(text, engine);
}

// Each pattern alone: the proxy of each text, and whether its ASCII form (without word
// boundaries) matches that proxy as its full form matches the text.
TEST(CharProxy, GivesEachCharacterAByteTheClassesHoldingItHold) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* proxy;  // "(none)": no proxy
  };
  const Case cases[] = {
      // \w holds é: a letter stands for it; outside every class, a byte no rule names.
      {R"(\w{4}@)", "josé@", "josQ@"},
      {R"([a-z]+)", "café → ok", "caf\x7f \x7f ok"},
      {R"(key[^a-z]{2})", "key→é", "key\x7f\x7f"},
      // Case folding: the Kelvin sign and the long s are K and S to (?i)k and (?i)s.
      {R"((?i)ks)", "\u212a\u017f", "KS"},
      {R"(ks)", "\u212a\u017f", "\x7f\x7f"},
      // No-break space is white space; a digit of another script is a digit.
      {R"(a\sb)", "a\u00a0b", "a b"},
      {R"(\d{3})",
       "1\u0663"
       "2",
       "102"},
      // A literal above U+007F has no ASCII form, and neither has the character then.
      {R"(é)", "é", "(none)"},
      {R"(é)", "→", "\x7f"},
      // Text that is not UTF-8 has no proxy.
      {R"(\w)", "ab\xc3", "(none)"},
  };
  for (const Case& c : cases) {
    const CharProxies proxies = proxies_of({c.pattern});
    const std::string proxy = proxy_of(proxies, 0, c.text);
    EXPECT_EQ(proxy, c.proxy) << c.pattern << " on " << c.text;
    const auto full = translate_pattern(c.pattern);
    const auto ascii = translate_pattern(c.pattern, PatternForm::ascii);
    ASSERT_TRUE(full.ok() && ascii.ok()) << c.pattern;
    if (proxy != "(none)" && matches(full.value(), c.text)) {
      EXPECT_TRUE(matches(gate_form(ascii.value()), proxy)) << c.pattern << " on " << c.text;
    }
  }
}

// Patterns that want different bytes for the same character are served by different tables;
// an empty pattern by none.
TEST(CharProxy, PatternsThatDisagreeGetTablesOfTheirOwn) {
  const CharProxies proxies = proxies_of({R"(\w+@)", "", R"(=[^A-Za-z0-9_]+;)", R"(x\w)"});
  ASSERT_EQ(proxies.table_of.size(), 4u);
  EXPECT_NE(proxies.table_of[0], proxies.table_of[2]);
  EXPECT_EQ(proxies.table_of[0], proxies.table_of[3]);
  EXPECT_EQ(proxies.table_of[1], -1);
  EXPECT_TRUE(matches(gate_form(translate_pattern(R"(\w+@)", PatternForm::ascii).value()),
                      proxy_of(proxies, 0, "é@")));
  EXPECT_TRUE(
      matches(gate_form(translate_pattern(R"(=[^A-Za-z0-9_]+;)", PatternForm::ascii).value()),
              proxy_of(proxies, 2, "=é;")));
}

// The built-in rules: wherever a rule's full form matches a text with characters above U+007F,
// its gate form matches the text's proxy in the table that serves the rule.
TEST(CharProxy, BuiltinRulesMatchTheirProxiesWhereverTheyMatchTheText) {
  auto loaded = load_rules({});
  ASSERT_TRUE(loaded.ok());
  const RuleSet& set = *loaded.value();
  ASSERT_NE(set.proxy, nullptr);
  const std::vector<std::string> pieces = {
      "é", "→", "中", "\u212a", "\u017f", "\u00a0", "\u0663", "—",
      "’", "🚀", "ß",  "я",      "\u2003", "µ",      "İ",      "ı",
  };
  const std::vector<std::string> shapes = {
      "password = \"hunter2{}longer\"",
      "token: ab{}cdefghijklmnopqrstuvwx",
      "mail jo{}hn.smith@example.com now",
      "call +31 6{}12345678 or 4111 1111{}1111 1111",
      "postgres://user:pa{}ss@db.internal.example:5432/app",
      "API_KEY={}sk-abcdefghijklmnopqrstuvwxyz0123456789",
      "{}AKIAABCDEFGHIJKLMNOP{}",
      "Authorization: Bearer {}eyJhbGciOiJIUzI1NiJ9.e30.abc",
      "NL91ABNA0417164300{}",
      "ghp_{}abcdefghijklmnopqrstuvwxyz0123456789",
  };
  std::size_t checked = 0;
  for (std::size_t i = 0; i < set.rules.size(); ++i) {
    const CompiledRule& rule = set.rules[i];
    if (!rule.regex || i >= set.proxy->table_of.size() || set.proxy->table_of[i] < 0) continue;
    const CharProxy& table = set.proxy->tables[static_cast<std::size_t>(set.proxy->table_of[i])];
    const RE2& full = rule.regex->engine();
    const std::string gate = gate_form(rule.regex->translated(PatternForm::ascii));
    for (const std::string& shape : shapes) {
      for (const std::string& piece : pieces) {
        std::string text;
        for (const char ch : shape) {
          if (ch == '{') continue;
          text += ch == '}' ? piece : std::string(1, ch);
        }
        std::string proxy;
        if (!table.write(text, proxy) || !RE2::PartialMatch(text, full)) continue;
        ++checked;
        EXPECT_TRUE(matches(gate, proxy)) << rule.id << " on " << text;
      }
    }
  }
  EXPECT_GT(checked, 50u);
}

}  // namespace
}  // namespace qvn
