#include "rules/keywords.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvn {
namespace {

// The largest keyword set a rule set can hold: 2000 rules of 64 keywords of 64 bytes. The
// dense table would be too large, so the trie is searched.
TEST(KeywordAutomaton, BuildsTheLargestKeywordSet) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte('!', '~');
  std::vector<std::string> keywords;
  keywords.reserve(2000 * 64);
  for (int i = 0; i < 2000 * 64; ++i) {
    std::string k(64, ' ');
    for (char& ch : k) ch = static_cast<char>(byte(rng));
    keywords.push_back(std::move(k));
  }
  auto a = KeywordAutomaton::build(keywords);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_FALSE(a.value()->dense());
  std::vector<bool> present;
  const std::string text = "prefix " + keywords[12345] + " suffix";
  EXPECT_EQ(a.value()->find_present(text, present), 1u);
  EXPECT_TRUE(present[12345]);
}

}  // namespace
}  // namespace qvn
