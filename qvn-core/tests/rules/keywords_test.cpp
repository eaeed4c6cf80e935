#include "rules/keywords.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qvn {
namespace {

// A text of n letters drawn from `alphabet`.
std::string random_text(std::mt19937& rng, std::string_view alphabet, std::size_t n) {
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += alphabet[letter(rng)];
  return s;
}

// ASCII A-Z lower-cased, as keywords are matched.
std::string ascii_lower(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

// Which keywords occur, with the dense table and with the sparse trie.
std::vector<std::vector<bool>> presence(const std::vector<std::string>& keywords,
                                        std::string_view text) {
  std::vector<std::vector<bool>> out;
  for (const std::size_t limit : {KeywordAutomaton::kDenseTableLimit, std::size_t{0}}) {
    auto a = KeywordAutomaton::build(keywords, limit);
    if (!a) {
      ADD_FAILURE() << a.error();
      return {};
    }
    EXPECT_EQ(a.value()->dense(), limit != 0);
    std::vector<bool> present;
    a.value()->find_present(text, present);
    out.push_back(std::move(present));
    // The list form: each keyword once, after whatever the list held.
    std::vector<std::uint32_t> found = {7};
    const std::size_t n = a.value()->find_present(text, found);
    EXPECT_EQ(n + 1, found.size());
    std::vector<bool> listed(keywords.size(), false);
    for (std::size_t i = 1; i < found.size(); ++i) {
      EXPECT_FALSE(listed.at(found[i])) << "keyword " << found[i] << " listed twice";
      listed.at(found[i]) = true;
    }
    out.push_back(std::move(listed));
  }
  return out;
}

TEST(KeywordAutomaton, FindsEveryKeywordThatOccurs) {
  const struct {
    std::vector<std::string> keywords;
    std::string text;
    std::vector<bool> present;
  } cases[] = {
      // Overlapping occurrences and keywords inside longer ones all count.
      {{"abc", "bcd", "bc", "c", "abcd", "x"}, "zabcdz", {true, true, true, true, true, false}},
      {{"token", "ken", "oke", "to", "tokens"}, "my TOKEN", {true, true, true, true, false}},
      {{"aa", "aaa", "aaaa"}, "aaa", {true, true, false}},
      // A failure link must lead from "abx" into "bx..." without losing "bxy".
      {{"abxq", "bxy"}, "abxy", {false, true}},
      // ASCII letters match in either case, from either side.
      {{"aws", "SECRET"}, "AwS secret", {true, true}},
      {{"api_key"}, "API_KEY", {true}},
      // Only ASCII folds: no ß to ss, no long s to s, no É to é.
      {{"ss"}, "stra\u00DFe", {false}},
      {{"\u00DF"}, "STRASSE", {false}},
      {{"s"}, "\u017F", {false}},
      {{"\u00E9"}, "\u00C9", {false}},
      {{"\u00E9"}, "caf\u00E9", {true}},
      // A repeated keyword reports both numbers.
      {{"pw", "pw"}, "pw", {true, true}},
      {{"key"}, "", {false}},
      // Bytes beyond ASCII and NUL are ordinary bytes.
      {{std::string("a\0b", 3), "\xFF"}, std::string("xa\0b\xFF", 5), {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& got : presence(c.keywords, c.text)) EXPECT_EQ(got, c.present);
  }
}

TEST(KeywordAutomaton, ReportsOccurrencesInOrderOfTheirEnd) {
  auto a = KeywordAutomaton::build({"he", "she", "his", "hers"});
  ASSERT_TRUE(a.ok());
  std::vector<std::pair<std::size_t, std::size_t>> got;
  a.value()->for_each_occurrence("ushers", [&](std::size_t p, std::size_t end) {
    got.emplace_back(p, end);
    return true;
  });
  const std::vector<std::pair<std::size_t, std::size_t>> want = {{1, 4}, {0, 4}, {3, 6}};
  EXPECT_EQ(got, want);

  got.clear();
  a.value()->for_each_occurrence("ushers", [&](std::size_t p, std::size_t end) {
    got.emplace_back(p, end);
    return false;
  });
  EXPECT_EQ(got.size(), 1u);
}

TEST(KeywordAutomaton, CountsEachKeywordOnce) {
  auto a = KeywordAutomaton::build({"ab", "b", "zz"});
  ASSERT_TRUE(a.ok());
  std::vector<bool> present;
  EXPECT_EQ(a.value()->find_present("ababab", present), 2u);
  EXPECT_EQ(a.value()->find_present("ab zz ab", present), 3u);
  EXPECT_EQ(a.value()->find_present("", present), 0u);
  EXPECT_EQ(present, std::vector<bool>(3, false));
}

// Past the keywords marked on the stack, the searches mark them on the heap alike.
TEST(KeywordAutomaton, ListsEachKeywordOnce) {
  for (const std::size_t count : {std::size_t{3}, KeywordAutomaton::kStackMarkPatterns + 100}) {
    SCOPED_TRACE(count);
    std::vector<std::string> keywords;
    for (std::size_t i = 0; i < count; ++i) keywords.push_back("k" + std::to_string(i) + ";");
    auto a = KeywordAutomaton::build(keywords);
    ASSERT_TRUE(a.ok());
    std::vector<std::uint32_t> found;
    EXPECT_EQ(a.value()->find_present("k2; k0; k2; k1;", found), 3u);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 2}));
    const std::string last = "k" + std::to_string(count - 1) + ";";
    found.clear();
    EXPECT_EQ(a.value()->find_present(last + last, found), 1u);
    EXPECT_EQ(found, std::vector<std::uint32_t>{static_cast<std::uint32_t>(count - 1)});
  }
}

TEST(KeywordAutomaton, RefusesEmptyKeyword) {
  auto a = KeywordAutomaton::build({"ok", ""});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "empty keyword");
}

// Random keyword sets over a small alphabet against a plain substring search, with both
// search representations.
TEST(KeywordAutomaton, AgreesWithPlainSearch) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> letter(0, 5);
  const auto word = [&](int max_len) {
    std::uniform_int_distribution<int> len(1, max_len);
    std::string s;
    for (int n = len(rng); n > 0; --n) s += "abAB\xC3\xA9"[letter(rng)];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> keywords;
    for (int k = 0; k < 12; ++k) keywords.push_back(word(5));
    const std::string text = word(40);
    std::vector<bool> want;
    for (const auto& k : keywords) {
      want.push_back(ascii_lower(text).find(ascii_lower(k)) != std::string::npos);
    }
    for (const auto& got : presence(keywords, text)) EXPECT_EQ(got, want) << text;
  }
}

// Longer texts are read by several walks over parts of the text at once: a keyword must be
// found wherever it stands, across a part boundary, at either end, in either case.
TEST(KeywordAutomaton, FindsKeywordsAnywhereInLongTexts) {
  const std::vector<std::string> keywords = {"@", "sk", "password=", "converto-securestring"};
  const std::string filler = "the quick brown fox jumps over the lazy dog; ";
  for (const std::size_t size : {std::size_t{255}, std::size_t{256}, std::size_t{257},
                                 std::size_t{1000}, std::size_t{4099}}) {
    std::string base;
    while (base.size() < size) base += filler;
    base.resize(size);
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      // Every start from the first byte to the last place the keyword fits, upper-cased on odd
      // starts.
      for (std::size_t at = 0; at + keywords[k].size() <= size; ++at) {
        std::string text = base;
        std::string word = keywords[k];
        if (at % 2 == 1) {
          for (char& ch : word) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
          }
        }
        text.replace(at, word.size(), word);
        const std::vector<std::vector<bool>> got = presence(keywords, text);
        for (const auto& present : got) {
          ASSERT_EQ(present.size(), keywords.size());
          ASSERT_TRUE(present[k]) << "size " << size << ", keyword " << k << " at " << at;
        }
      }
    }
  }
}

// Random long texts over a small alphabet against a plain substring search.
TEST(KeywordAutomaton, AgreesWithPlainSearchOnLongTexts) {
  std::mt19937 rng(7);
  const auto text_of = [&](std::size_t n) { return random_text(rng, "abcA", n); };
  std::uniform_int_distribution<std::size_t> length(256, 1500);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> keywords;
    for (const std::size_t n : {1, 3, 5, 6, 7, 8, 9, 10}) keywords.push_back(text_of(n));
    const std::string text = text_of(length(rng));
    std::vector<bool> want;
    for (const auto& k : keywords) {
      want.push_back(ascii_lower(text).find(ascii_lower(k)) != std::string::npos);
    }
    for (const auto& got : presence(keywords, text)) EXPECT_EQ(got, want) << text;
  }
}

// A keyword set whose table needs entries wider than 16 bits (some 12,000 states), and a few
// keywords met over and over (the search skips a state where keywords end once it has been met):
// random texts with keywords planted at every offset, against a plain substring search.
TEST(KeywordAutomaton, AgreesWithPlainSearchOnLargeSets) {
  std::mt19937 rng(11);
  const auto text_of = [&](std::size_t n) { return random_text(rng, "abcdA", n); };
  std::uniform_int_distribution<std::size_t> long_length(20, 30);
  std::vector<std::string> keywords = {"a", "ab", "dd"};
  while (keywords.size() < 600) keywords.push_back(text_of(long_length(rng)));
  auto a = KeywordAutomaton::build(keywords);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(a.value()->dense());
  std::vector<std::string> folded_keywords;
  for (const auto& k : keywords) folded_keywords.push_back(ascii_lower(k));
  std::uniform_int_distribution<std::size_t> pick(0, keywords.size() - 1);
  for (const std::size_t size : {std::size_t{40}, std::size_t{300}}) {
    const std::string base = text_of(size);
    for (std::size_t at = 0; at < size; ++at) {
      std::string text = base;
      const std::string& word = keywords[pick(rng)];
      text.replace(at, std::min(word.size(), size - at), word);
      std::vector<bool> present;
      a.value()->find_present(text, present);
      const std::string folded = ascii_lower(text);
      for (std::size_t k = 0; k < keywords.size(); ++k) {
        ASSERT_EQ(present[k], folded.find(folded_keywords[k]) != std::string::npos)
            << "size " << size << ", planted at " << at << ", keyword " << k;
      }
    }
  }
}

}  // namespace
}  // namespace qvn
