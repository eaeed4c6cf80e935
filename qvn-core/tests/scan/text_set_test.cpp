#include "scan/text_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace qvn {
namespace {

using namespace std::string_literals;

// Texts that differ from a held one in a single byte anywhere (its first, middle or last
// word), in length alone, or only past a NUL byte are not taken for it.
TEST(ShortTextSet, HeldTextsAreMatchedByteForByte) {
  ShortTextSet set(64, 4096);
  const std::vector<std::string> held = {
      ""s,
      "a"s,
      "abc"s,
      "abcd"s,
      "abcdefg"s,
      "abcdefgh"s,
      "abcdefghi"s,
      "0123456789abcdef0123456789abcdef"s,
      "nul\0inside"s,
      std::string(64, 'x'),
  };
  for (const std::string& t : held) set.insert(t);
  EXPECT_EQ(set.size(), held.size());
  for (const std::string& t : held) EXPECT_TRUE(set.contains(t)) << t;

  const std::vector<std::string> others = {
      "b"s,
      "abd"s,
      "bbc"s,
      "acc"s,
      "abce"s,
      "abcdefh"s,
      "abcdefgi"s,
      "abcdefghj"s,
      "xbcdefghi"s,
      "abcdefgh\0"s,
      "0123456789abcdef0123456789abcdeg"s,
      "0123456789abcdef1123456789abcdef"s,
      "nul\0insidf"s,
      "nul\0"s,
      "nul"s,
      std::string(63, 'x'),
      std::string(63, 'x') + "y",
      std::string(65, 'x'),
  };
  for (const std::string& t : others) EXPECT_FALSE(set.contains(t)) << t;

  // A text longer than the bound is neither held nor added.
  set.insert(std::string(65, 'y'));
  EXPECT_FALSE(set.contains(std::string(65, 'y')));
  EXPECT_EQ(set.size(), held.size());
  // Adding a held text again changes nothing.
  set.insert("abc");
  EXPECT_EQ(set.size(), held.size());
}

// Many texts close to each other (a small alphabet, every length up to the bound), added as
// the set grows through several sizes: every one added below the limit is held afterwards,
// none that was not added is ever reported, and nothing is added past the limit.
TEST(ShortTextSet, AgreesWithAnOrderedSetThroughGrowthAndTheLimit) {
  const struct {
    std::size_t max_texts;
    std::size_t adds;
  } cases[] = {{4096, 3000}, {100, 400}, {1, 5}};
  for (const auto& c : cases) {
    ShortTextSet set(64, c.max_texts);
    std::set<std::string> added;
    std::mt19937 rng(static_cast<unsigned>(c.max_texts));
    const auto random_text = [&] {
      std::string t(rng() % 65, '\0');
      for (char& ch : t) ch = "ab\0\xFF"[rng() % 4];
      return t;
    };
    std::vector<std::string> order;
    while (order.size() < c.adds) {
      std::string t = random_text();
      if (added.insert(t).second) order.push_back(t);
    }
    for (const std::string& t : order) set.insert(t);
    EXPECT_EQ(set.size(), std::min(c.max_texts, c.adds)) << c.max_texts;
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(set.contains(order[i]), i < c.max_texts) << c.max_texts << " text " << i;
    }
    for (int k = 0; k < 20000; ++k) {
      const std::string t = random_text();
      if (!added.contains(t)) {
        EXPECT_FALSE(set.contains(t)) << c.max_texts;
      }
    }
  }
}

// The last texts added are held, compared byte for byte; a text added pushes out the oldest, and
// one longer than the limit is never held.
TEST(RecentTexts, HoldsTheLastTextsAdded) {
  RecentTexts recent(8, 2);
  EXPECT_FALSE(recent.contains(""));
  recent.insert("abcdefgh");
  recent.insert("abcdefghi");  // too long
  EXPECT_TRUE(recent.contains("abcdefgh"));
  EXPECT_FALSE(recent.contains("abcdefgx"));
  EXPECT_FALSE(recent.contains("abcdefg"));
  EXPECT_FALSE(recent.contains("abcdefghi"));
  recent.insert("one");
  recent.insert("two");
  EXPECT_FALSE(recent.contains("abcdefgh"));
  EXPECT_TRUE(recent.contains("one"));
  EXPECT_TRUE(recent.contains("two"));
}

}  // namespace
}  // namespace qvn
