#include "rules/regex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvn {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

std::shared_ptr<const CompiledRegex> must_compile(std::string_view pattern) {
  auto re = CompiledRegex::compile(pattern);
  if (!re) {
    ADD_FAILURE() << "pattern " << pattern << " refused: " << re.error();
    return nullptr;
  }
  return std::move(re).value();
}

// The first match of the pattern in the text, or none.
std::optional<Span> first_match(std::string_view pattern, std::string_view text) {
  auto re = must_compile(pattern);
  if (!re) return std::nullopt;
  std::vector<GroupSpan> groups;
  if (!re->find_at(text, 0, groups)) return std::nullopt;
  return Span{groups[0].start, groups[0].end};
}

TEST(RegexDialect, UnicodeClassesAndEscapes) {
  const struct {
    std::string_view pattern;
    std::string text;
    std::optional<Span> match;
  } cases[] = {
      // \s is White_Space: no-break space and vertical tab included.
      {"\\s", "a\u00A0b", Span{1, 3}},
      {"\\s", "a\vb", Span{1, 2}},
      {"\\S+", "\u00A0\v", std::nullopt},
      {"[\\s]", "\u2003", Span{0, 3}},
      // \d is any decimal digit (ARABIC-INDIC DIGIT THREE).
      {"\\d", "x\u0663", Span{1, 3}},
      {"\\D", "\u0663", std::nullopt},
      {"[^\\d]", "\u0663", std::nullopt},
      // \w covers letters, marks (a combining acute accent) and connector punctuation.
      {"\\w+", "caf\u00E9!", Span{0, 5}},
      {"\\w", "\u0301", Span{0, 2}},
      {"\\W", "\u00E9\u0301", std::nullopt},
      {"[\\w-]+", " \u00E9-x ", Span{1, 5}},
      // \u, \U and \x escapes name code points.
      {"\\u00e9", "\u00E9", Span{0, 2}},
      {"\\u{E9}", "\u00E9", Span{0, 2}},
      {"\\x{1F511}", "\U0001F511", Span{0, 4}},
      {"\\U0001F511", "\U0001F511", Span{0, 4}},
      {"\\x41", "A", Span{0, 1}},
      // Properties, also ones the engine lacks, and their negations.
      {"\\p{Lu}+", "abCDe", Span{2, 4}},
      {"\\p{Alphabetic}+", "12\u00E9a3", Span{2, 5}},
      {"\\pN", "x7", Span{1, 2}},
      {"\\P{L}", "ab1", Span{2, 3}},
      {"\\p{Greek}", "a\u03B1", Span{1, 3}},
      // Case-insensitive classes fold before they are negated.
      {"(?i)[^a]", "A", std::nullopt},
      {"(?i)\\P{Lu}", "A", std::nullopt},
      {"(?i)\\p{Lu}", "a", Span{0, 1}},
      {"(?i)[a-c]+", "xABCx", Span{1, 4}},
      // Nested classes and set operations.
      {"[\\w&&[^\\d]]+", "12ab3", Span{2, 4}},
      {"[a-z--[aeiou]]+", "aebcd", Span{2, 5}},
      {"[a-c~~b-d]+", "bcad", Span{2, 4}},
      {"[[:alpha:]]+", "1ab2", Span{1, 3}},
      {"[[:^alpha:]]+", "ab12c", Span{2, 4}},
      {"[]a]+", "x]a", Span{1, 3}},
      {"[-a]+", "x-a", Span{1, 3}},
      {"[a-]+", "x-a", Span{1, 3}},
      // Flags, scoped and not.
      {"(?i)abc", "xABC", Span{1, 4}},
      {"a(?i:b)c", "aBc", Span{0, 3}},
      {"a(?i:b)c", "aBC", std::nullopt},
      {"(?U)a+", "aaa", Span{0, 1}},
      {".", "\n", std::nullopt},
      {"(?s).", "\n", Span{0, 1}},
      {"^b", "a\nb", std::nullopt},
      {"(?m)^b$", "a\nb", Span{2, 3}},
      {"a$", "a\n", std::nullopt},
      // Verbose mode: blanks and comments are ignored, also inside classes.
      {"(?x) a b # comment\n c", "abc", Span{0, 3}},
      {"(?x)[a b]", " ", std::nullopt},
      {"(?x)[a b]", "b", Span{0, 1}},
      {"(?x)a\\ b", "a b", Span{0, 3}},
      {"(?x:a b) c", "ab c", Span{0, 4}},
      // Escaped punctuation is literal.
      {"\\{\\}\\/\\-\\#", "{}/-#", Span{0, 5}},
      {"a}", "a}", Span{0, 2}},
      // A repetition of a repetition is allowed.
      {"a**", "aaa", Span{0, 3}},
      {"(?:ab){2}", "ababab", Span{0, 4}},
      {"a{2,}", "aaaa", Span{0, 4}},
      {"a{1000}", std::string(1000, 'a'), Span{0, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern));
    EXPECT_EQ(first_match(c.pattern, c.text), c.match);
  }
}

TEST(RegexDialect, GroupsAreNumberedByOpeningParenthesis) {
  const struct {
    std::string_view pattern;
    std::size_t groups;
  } cases[] = {
      {"a", 0},        {"(?<n>a)", 1},       {"(?P<n>a)(b)", 2}, {"(a)(?:b)", 1},
      {"(?i:(a))", 1}, {"(a(b(c)))|(d)", 4}, {"[(]\\(", 0},
  };
  for (const auto& c : cases) {
    auto re = must_compile(c.pattern);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->group_count(), c.groups) << c.pattern;
  }
  // Named groups keep their number: the second group here is (b).
  auto re = must_compile("(?<key>a)(b)?(?P<v>c)");
  ASSERT_NE(re, nullptr);
  std::vector<GroupSpan> g;
  ASSERT_TRUE(re->find_at("xac", 0, g));
  ASSERT_EQ(g.size(), 4u);
  EXPECT_TRUE(g[1].matched);
  EXPECT_FALSE(g[2].matched);
  EXPECT_EQ(g[3].start, 2u);
}

TEST(RegexDialect, RefusedConstructs) {
  const struct {
    std::string_view pattern;
    std::string_view reason;  // part of the message
  } cases[] = {
      {"(?=a)", "look-around"},
      {"a(?!b)", "look-around"},
      {"(?<=a)b", "look-around"},
      {"(?<!a)b", "look-around"},
      {"(a)\\1", "back-references"},
      {"(?<n>a)\\k<n>", "back-references"},
      {"(?P<n>a)(?P=n)", "back-references"},
      {"\\0", "back-references"},
      {"\\Qa.b\\E", "\\Q...\\E"},
      {"\\C", "\\C"},
      {"a*+", "possessive"},
      {"a++", "possessive"},
      {"a{2}+", "possessive"},
      {"(?<n>a)(?<n>b)", "duplicate capture group name"},
      {"(", "unclosed group"},
      {"a)", "unopened group"},
      {"[a", "unclosed character class"},
      {"[z-a]", "range"},
      {"[\\d-z]", "range boundary"},
      {"*a", "missing expression"},
      {"a{", "counted repetition"},
      {"a{x}", "counted repetition"},
      {"a{3,2}", "range"},
      {"(?i)*", "missing expression"},
      {"(?z)a", "unrecognized flag"},
      {"(?ii)a", "duplicate flag"},
      {"(?i-)a", "dangling flag negation"},
      {"\\e", "unrecognized escape"},
      {"\\p{NoSuchProperty}", "unknown Unicode class"},
      {"\\x{D800}", "Unicode scalar"},
      {"\\x{110000}", "Unicode scalar"},
      {"\\b{start}", "word boundaries"},
      {"[\\b]", "inside a character class"},
      {"\xFF", "not valid UTF-8"},
      {"a{1001}", "above 1000"},
      {"a{1,1001}", "above 1000"},
      {"(?:a{100}){11}", "above 1000"},
  };
  for (const auto& c : cases) {
    auto re = CompiledRegex::compile(c.pattern);
    ASSERT_FALSE(re.ok()) << c.pattern;
    EXPECT_NE(re.error().find(c.reason), std::string::npos) << c.pattern << " gave: " << re.error();
  }
}

TEST(RegexDialect, NestingIsBounded) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "a" +
           std::string(static_cast<std::size_t>(depth), ')');
  };
  EXPECT_TRUE(CompiledRegex::compile(nested(200)).ok());
  auto deep = CompiledRegex::compile(nested(300));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("nesting"), std::string::npos);
  // Deep class nesting and huge unbalanced input neither crash nor recurse.
  EXPECT_FALSE(CompiledRegex::compile(std::string(100000, '[')).ok());
  EXPECT_FALSE(CompiledRegex::compile(std::string(100000, '(')).ok());
}

TEST(RegexDialect, ProgramSizeIsLimited) {
  auto re = CompiledRegex::compile("\\w{300}");
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(re.error(), kRegexTooLargeMessage);
  // Thousands of large classes are refused before the engine sees them.
  std::string classes;
  for (int i = 0; i < 50000; ++i) classes += "\\w";
  auto huge = CompiledRegex::compile(classes);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), kRegexTooLargeMessage);
  // A large expression within the limit finds where its matches start.
  auto large = must_compile("\\w{40}x");
  ASSERT_NE(large, nullptr);
  std::vector<GroupSpan> g;
  const std::string text = "-" + std::string(40, 'a') + "x";
  ASSERT_TRUE(large->find_at(text, 0, g));
  EXPECT_EQ(g[0].start, 1u);
}

// Pins a documented difference from a fully Unicode engine: \b only looks at ASCII word
// characters, so a boundary is seen between "é" and "k".
TEST(RegexDialect, WordBoundaryIsAscii) {
  EXPECT_EQ(first_match("\\bkey\\b", "\u00E9key\u00E9"), (Span{2, 5}));
  EXPECT_EQ(first_match("\\bkey\\b", "akey"), std::nullopt);
}

// Pins the other documented difference: repetition counts above 1000 are refused even where a
// compiled program would fit.
TEST(RegexDialect, RepetitionAbove1000IsRefused) {
  auto re = CompiledRegex::compile("a{1001}");
  ASSERT_FALSE(re.ok());
  EXPECT_NE(re.error().find("above 1000"), std::string::npos);
}

TEST(RegexDialect, MatchIterationSkipsEmptyMatchAfterMatch) {
  const struct {
    std::string_view pattern;
    std::string_view text;
    std::vector<Span> matches;
  } cases[] = {
      {"a*", "baaa", {{0, 0}, {1, 4}}},
      {"a*", "", {{0, 0}}},
      {"", "\u00E9", {{0, 0}, {2, 2}}},
      {"x", "xx\u00E9x", {{0, 1}, {1, 2}, {4, 5}}},
      {"\\d+", "a1b22c333", {{1, 2}, {3, 5}, {6, 9}}},
  };
  for (const auto& c : cases) {
    auto re = must_compile(c.pattern);
    ASSERT_NE(re, nullptr);
    std::vector<Span> got;
    re->for_each_match(
        c.text, [&](const std::vector<GroupSpan>& g) { got.emplace_back(g[0].start, g[0].end); });
    EXPECT_EQ(got, c.matches) << c.pattern;
  }
}

TEST(RegexDialect, MatchingSeesContextBeforeStart) {
  auto re = must_compile("^a|\\bb");
  ASSERT_NE(re, nullptr);
  std::vector<GroupSpan> g;
  EXPECT_FALSE(re->find_at("xa", 1, g));
  EXPECT_FALSE(re->find_at("ab", 1, g));
  EXPECT_FALSE(re->find_at("ab", 3, g));
}

TEST(RegexScreen, TellsWhichMembersMatchAnywhere) {
  const auto card = must_compile("(?:^|[^0-9])(\\d{4}(?:[ -]?\\d{4}){3})(?:[^0-9]|$)");
  const auto iban = must_compile("\\b([A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){2,7})\\b");
  const auto word = must_compile("(?i)\\bgeheim\\w*");
  ASSERT_TRUE(card && iban && word);
  const auto screen = RegexScreen::build({card.get(), iban.get(), word.get()});
  ASSERT_NE(screen, nullptr);
  const struct {
    std::string_view text;
    std::vector<bool> hits;
  } cases[] = {
      {"", {false, false, false}},
      {"nothing to see here, 12345", {false, false, false}},
      {"card 4111 1111 1111 1111.", {true, false, false}},
      {"NL91ABNA04171643 and GEHEIMPJE", {false, true, true}},
      {"4111111111111111 NL91 ABNA 0417 1643 00 geheim", {true, true, true}},
      {"\xff\xfe 4111-1111-1111-1111 \xc3", {true, false, false}},
  };
  for (const auto& c : cases) {
    std::vector<bool> hits = {true};
    screen->screen(c.text, hits);
    EXPECT_EQ(hits, c.hits) << c.text;
  }
}

// A screen of the full form is built by whichever search needs it first, also when several
// race for it; one that the engine cannot build marks every member, so nothing is skipped.
TEST(RegexScreen, FullFormIsBuiltOnFirstUse) {
  const auto word = must_compile("(?i)\\bgeheim\\w*");
  const auto digits = must_compile("\\d{6}");
  auto huge = CompiledRegex::compile("x\\w{1000}", FullProgram::on_first_use);
  ASSERT_TRUE(word && digits && huge.ok());
  const auto screen = RegexScreen::build({word.get(), digits.get()});
  ASSERT_NE(screen, nullptr);
  std::vector<std::vector<bool>> got(8);
  std::vector<std::thread> threads;
  for (auto& hits : got) {
    threads.emplace_back([&] { screen->screen("GEHEIM\u00E9 \u0663\u0663\u0663123", hits); });
  }
  for (auto& t : threads) t.join();
  for (const auto& hits : got) EXPECT_EQ(hits, (std::vector<bool>{true, true}));

  const auto unbuildable = RegexScreen::build({word.get(), huge.value().get()});
  ASSERT_NE(unbuildable, nullptr);
  std::vector<bool> hits;
  unbuildable->screen("nothing here \u00E9", hits);
  EXPECT_EQ(hits, (std::vector<bool>{true, true}));
}

// Every match with its groups, searched with the full program or with the ASCII form.
std::vector<std::vector<Span>> all_matches(const CompiledRegex& re, std::string_view text,
                                           bool ascii_form) {
  std::vector<std::vector<Span>> out;
  re.for_each_match(
      text,
      [&](const std::vector<GroupSpan>& groups) {
        std::vector<Span> m;
        for (const auto& g : groups) m.emplace_back(g.matched ? g.start : 999, g.end);
        out.push_back(std::move(m));
      },
      ascii_form);
  return out;
}

TEST(RegexDialect, AsciiFormMatchesLikeTheFullProgramOnAsciiText) {
  // Classes with non-ASCII members, negations, case folding whose Unicode partners are
  // non-ASCII (K and the Kelvin sign, s and the long s), and escapes inside classes.
  const std::string_view patterns[] = {
      "(?i)(?:cloudflare|\\bcf)[\\w\\-]{0,20}key[\"']?\\s*[=:]\\s*([A-Za-z0-9_\\-]{8})\\b",
      "\\W+\\S\\D",
      "[^\\w\\s]{2,}",
      "(?i)[k-s]+",
      "(?i)kelvin|\\x{212A}",
      "(?i)[^k]ss",
      "[\\p{L}\\p{Nd}]+@[\\p{Ll}.]+",
      "[[\\w]--[a-z]]+",
      "(?u-i:\\w)(?-u:\\w)(?i-u:\\w)",
      "(?x) \\d{2,} [\\s--\\n]* (\\w+)?",
      ".{3}\\b.",
      "[^\\x{100}-\\x{10FFFF}]{4}",
      "\\p{Greek}|z",
  };
  std::vector<std::string> texts = {
      "",
      "cloudflare_api_key = 'abcdefgh12345678'",
      "CF-KEY: abcdEFGH  kelvin KELVIN K k S s ss SS",
      "a_b 12 3 ,; \t\n x9 __ @host.example",
      "user@example.org, Name@Host.NL and 42@x.y",
  };
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 127);
  for (int i = 0; i < 200; ++i) {
    std::string t(static_cast<std::size_t>(i % 40), ' ');
    for (char& ch : t) ch = static_cast<char>(byte(rng));
    texts.push_back(std::move(t));
  }
  for (const auto pattern : patterns) {
    auto re = must_compile(pattern);
    if (!re) continue;
    for (const auto& text : texts) {
      ASSERT_TRUE(is_ascii(text));
      EXPECT_EQ(all_matches(*re, text, true), all_matches(*re, text, false))
          << pattern << " on " << text;
    }
  }
}

TEST(RegexDialect, AsciiFormIsSmallWhereUnicodeClassesAreLarge) {
  auto wide = must_compile("(?i)vercel[\\w\\-]{0,20}token");
  auto narrow = must_compile("[A-Za-z0-9]{24}");
  ASSERT_TRUE(wide && narrow);
  EXPECT_LT(wide->ascii_engine().ProgramSize() * 10, wide->engine().ProgramSize());
  // Nothing to narrow: the one program serves both.
  EXPECT_EQ(&narrow->ascii_engine(), &narrow->engine());
  // Translation keeps the class escapes' ASCII members only.
  EXPECT_EQ(translate_pattern("\\d\\S", PatternForm::ascii).value(),
            "[0-9][\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{7F}]");
}

// A full program left for first use is built once, by whichever search needs it first, and
// then matches exactly as one built at once; many threads may race for it.
TEST(RegexDialect, FullProgramBuiltOnFirstUseMatchesLikeOneBuiltAtOnce) {
  const std::string_view pattern =
      "(?i)(?:cloudflare|\\bcf)[\\w\\-]{0,20}key[\"']?\\s*[=:]\\s*([\\w\\-]{8})";
  auto eager = must_compile(pattern);
  auto lazy = CompiledRegex::compile(pattern, FullProgram::on_first_use);
  ASSERT_TRUE(eager && lazy.ok());
  const CompiledRegex& re = *lazy.value();
  EXPECT_EQ(re.group_count(), eager->group_count());
  EXPECT_EQ(re.translated(PatternForm::full), eager->translated(PatternForm::full));
  EXPECT_EQ(re.translated(PatternForm::ascii), eager->translated(PatternForm::ascii));
  const std::vector<std::string> texts = {
      "CF_\u00E9t\u00E9_KEY = '\u00E9\u00E9abcdef' and cloudflare-key: "
      "h\u00E9h\u00E9h\u00E9h\u00E9",
      "cf\u0301key=\u0663\u0663\u0663\u0663\u0663\u0663\u0663\u0663 CLOUDFLAREKEY:abcdefgh",
  };
  std::vector<std::vector<std::vector<Span>>> want;
  for (const auto& t : texts) want.push_back(all_matches(*eager, t, false));
  ASSERT_FALSE(want[0].empty());
  ASSERT_FALSE(want[1].empty());

  std::vector<std::vector<std::vector<Span>>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < got.size(); ++k) {
    threads.emplace_back([&, k] { got[k] = all_matches(re, texts[k % texts.size()], false); });
  }
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], want[k % texts.size()]) << k;
  EXPECT_NE(&re.engine(), &re.ascii_engine());
  EXPECT_EQ(re.engine().pattern(), eager->engine().pattern());
}

// Left for first use, a full program too large to build is never refused (the caller vouched
// for the pattern); texts with non-ASCII bytes are then searched with the ASCII form, which
// finds the matches made of ASCII characters. Built at once, the same pattern is refused.
TEST(RegexDialect, FullProgramThatCannotBeBuiltOnFirstUseFallsBackToAsciiForm) {
  ASSERT_FALSE(CompiledRegex::compile("x\\w{300}").ok());
  auto lazy = CompiledRegex::compile("x\\w{300}", FullProgram::on_first_use);
  ASSERT_TRUE(lazy.ok());
  const CompiledRegex& re = *lazy.value();
  const std::string text =
      "\u00E9x" + std::string(300, 'a') + " x" + std::string(299, 'b') + "\u00E9";
  EXPECT_EQ(all_matches(re, text, false), (std::vector<std::vector<Span>>{{{2, 303}}}));
  EXPECT_EQ(&re.engine(), &re.ascii_engine());
  // Where both forms are the same text there is nothing to leave for later.
  auto plain = CompiledRegex::compile("[A-Za-z0-9]{24}", FullProgram::on_first_use);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(&plain.value()->engine(), &plain.value()->ascii_engine());
}

TEST(RegexDialect, AsciiTextIsToldApart) {
  const struct {
    std::string text;
    bool ascii;
  } cases[] = {
      {"", true},
      {"plain text of more than thirty-two bytes, all ASCII\x7f", true},
      {std::string(100, 'a') + "\xc3\xa9", false},
      {"\x80", false},
      {std::string(31, 'a') + "\xff" + std::string(40, 'b'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_ascii(c.text), c.ascii) << c.text;
}

// Random patterns over the dialect's metacharacters: each compiles or is refused, never more.
TEST(RegexDialect, ArbitraryPatternsNeverCrash) {
  static constexpr std::string_view kAlphabet = "ab\\()[]{}^$.|*+?-&~:<>=!#PpdwsxuU0123,i \n";
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int i = 0; i < 3000; ++i) {
    std::string pattern;
    const int n = length(rng);
    for (int k = 0; k < n; ++k) pattern += kAlphabet[pick(rng)];
    auto re = CompiledRegex::compile(pattern);
    if (re) {
      std::vector<GroupSpan> g;
      (void)re.value()->find_at("ab(x)\n12 {}", 0, g);
    }
  }
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

TEST(CapturingBranches, OnlyTopLevelBranchesWithAGroupAreKept) {
  const struct {
    std::string_view text;
    std::string_view kept;
  } cases[] = {
      {"\\.x|\\b(a+)\\.lan", "\\b(a+)\\.lan"},
      {"(a)|b|(?:c)", "(a)"},
      {"(?:a|(b))|c", "(?:a|(b))"},
      {"(?P<n>a)|b", "(?P<n>a)"},
      // A dropped branch's flags reach into the branches after it.
      {"(?i)\\.x|(a)", "(?i)(a)"},
      // Escaped parentheses and bars, and those within a class, are bytes.
      {"\\(x\\||(y)", "(y)"},
      {"[(|]x|(y)", "(y)"},
      // Every branch, or none, with a group: as written.
      {"(a)|(b)", "(a)|(b)"},
      {"a|b", "a|b"},
      {"(?:a|b)", "(?:a|b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(capturing_branches(c.text), c.kept) << c.text;
}

TEST(GateForm, LeavesOutWordBoundariesAndLineAnchorsInMultilineMode) {
  const struct {
    std::string_view text;
    std::string_view form;
  } cases[] = {
      {"(?im)^[a-c]*x$", "(?im)[a-c]*x"},
      {"(?m:^a)|b$", "(?m:a)|b"},
      // Escaped, or within a class, they are bytes.
      {"(?m)^\\^[$^]\\$$", "(?m)\\^[$^]\\$"},
      // Without m they stand for the text's ends and stay; so where m is cleared.
      {"^a|b$", "^a|b$"},
      {"(?i-m)^a$", "(?i-m)^a$"},
      // Word boundaries go in any mode; a backslash before them, or a class, makes them bytes.
      {"\\bsk-\\B[a-z]+\\b", "sk-[a-z]+"},
      {"(?m)^\\bx\\b$", "(?m)x"},
      {"\\\\b[\\b]", "\\\\b[\\b]"},
  };
  for (const auto& c : cases) EXPECT_EQ(gate_form(c.text), c.form) << c.text;
}

TEST(ScreenForm, LeavesLargeCountsOpen) {
  const struct {
    std::string_view text;
    std::string_view form;
  } cases[] = {
      {"([a-c]{1,64}@[a-c.]{1,190}\\.[a-z]{2,24})\\b", "([a-c]{1,}@[a-c.]{1,}\\.[a-z]{2,})\\b"},
      {"(?:ab){0,1000}?x", "(?:ab){0,}?x"},
      {"\\p{Greek}{3,9}", "\\p{Greek}{3,}"},
      // Counts up to 8, exact counts and open ones stay as written.
      {"[0-9]{8}(?: ?[0-9]{4}){2,7}[0-9]{1,8}", "[0-9]{8}(?: ?[0-9]{4}){2,7}[0-9]{1,8}"},
      {"x{12}y{3,}", "x{12}y{3,}"},
      // Braces in escapes and classes, or not forming a count, are bytes.
      {"\\x{7B}1,99}\\{1,99}[{]1,99}", "\\x{7B}1,99}\\{1,99}[{]1,99}"},
      {"a{,99}b{1,c}", "a{,99}b{1,c}"},
  };
  for (const auto& c : cases) EXPECT_EQ(screen_form(c.text), c.form) << c.text;
}

TEST(LeanForm, CountedClassFollowedByItsOwnRunIsWrittenUncounted) {
  using Cuts = std::vector<std::pair<std::size_t, std::size_t>>;
  const struct {
    std::string_view text;
    std::optional<std::string_view> lean;
    Cuts cuts;
  } cases[] = {
      {"k=([a-c]{2,256})[a-c]*x", "k=([a-c]{2,})x", {{1, 256}}},
      {"k=[a-c]{2,9}[a-c]*", "k=[a-c]{2,}", {}},
      // Groups are numbered as written, escaped parentheses not counted.
      {"(x)(?:y)\\(([\\x{5D}a]{1,9})[\\x{5D}a]*", "(x)(?:y)\\(([\\x{5D}a]{1,})", {{2, 9}}},
      {"(?i)([^ab]{0,4})[^ab]*", "(?i)([^ab]{0,})", {{1, 4}}},
      // Both parts of a group hold the whole run: no cut.
      {"([ab]{1,5}[ab]*)", "([ab]{1,})", {}},
      // Not the same lengths preferred, or not the same class: as written.
      {"([a-c]{2,9}?)[a-c]*", std::nullopt, {}},
      {"([a-c]{2,9})[a-c]*?", std::nullopt, {}},
      {"([a-c]{2,9})[a-c]+", std::nullopt, {}},
      {"([a-c]{2,9})[a-d]*", std::nullopt, {}},
      {"([a-c]{2,9}x)[a-c]*", std::nullopt, {}},
      {"(?U)([a-c]{2,9})[a-c]*", std::nullopt, {}},
      // Syntax the reading does not know.
      {"(?P<v>[a-c]{2,9})[a-c]*", std::nullopt, {}},
      {"[]a]{2,9}[]a]*", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto lean = lean_form(c.text);
    ASSERT_EQ(lean.has_value(), c.lean.has_value()) << c.text;
    if (!lean) continue;
    EXPECT_EQ(lean->text, *c.lean) << c.text;
    EXPECT_EQ(lean->cuts, c.cuts) << c.text;
  }
  // A value longer than the count: the group holds the first bytes, the match the whole run.
  const auto re = must_compile("k=([a-c]{2,40})[a-c]*(?:[^a-c(]|$)");
  ASSERT_NE(re, nullptr);
  const std::string run(50, 'b');
  const std::string text = "k=" + run + "(k=" + run + ";";
  std::vector<GroupSpan> g;
  ASSERT_TRUE(re->find_at(text, 0, g, true));
  EXPECT_EQ(g[0].start, 53u);
  EXPECT_EQ(g[0].end, text.size());
  EXPECT_EQ(g[1].start, 55u);
  EXPECT_EQ(g[1].end, 95u);
}

}  // namespace
}  // namespace qvn
