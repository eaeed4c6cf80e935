#include "rules/match_reach.hpp"

#include "rules/anchor_scan.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/regex.hpp"

namespace qvn {
namespace {

std::string ascii_form(std::string_view pattern) {
  auto translated = translate_pattern(pattern, PatternForm::ascii);
  EXPECT_TRUE(translated.ok()) << pattern;
  return translated.ok() ? translated.value() : std::string();
}

// Byte classes as text: each as its bytes in brackets.
std::string classes_text(const std::vector<ByteClass>& classes) {
  std::string out;
  for (const ByteClass& c : classes) {
    out += '[';
    for (std::size_t b = 0; b < 128; ++b) {
      if (c[b]) out += static_cast<char>(b);
    }
    out += ']';
  }
  return out;
}

// An anchor as text: its classes, then its reach.
std::string describe(const Anchor& a) {
  return classes_text(a.classes) + " -" + std::to_string(a.before) + " +" + std::to_string(a.after);
}

std::vector<std::string> described(std::string_view pattern) {
  std::vector<std::string> out;
  if (const auto anchors = match_anchors(ascii_form(pattern))) {
    for (const Anchor& a : *anchors) out.push_back(describe(a));
  }
  return out;
}

TEST(MatchAnchors, ReadFromThePatternsSyntax) {
  struct Case {
    const char* pattern;
    std::vector<std::string> anchors;  // empty: none
  };
  const std::vector<Case> cases = {
      {"abc", {"[a][b][c] -0 +0"}},
      {"(?:^|[^a-z])(x[0-9]{2,4})y", {"[x][0123456789][0123456789] -1 +3"}},
      // Branches keep an anchor each when nothing they share is rarer.
      {"(?:#ab|@cd)", {"[#][a][b] -0 +0", "[@][c][d] -0 +0"}},
      // Case folding widens every letter, in classes too.
      {"(?i)id[a-b]", {"[Ii][Dd][ABab] -0 +0"}},
      {"(?i:q)z", {"[Qq][z] -0 +0"}},
      // A lazy repetition bounds a match as much as a greedy one.
      {"@[a-z]{1,3}?\\.", {"[@][abcdefghijklmnopqrstuvwxyz] -0 +3"}},
      {"\\bSK[0-9a-f]{2}\\b", {"[S][K][0123456789abcdef][0123456789abcdef] -0 +0"}},
      // An anchor of the first of several copies reaches over the others.
      {"(?:@a){1,3}", {"[@][a] -0 +4"}},
      // Matches of any length, or empty ones, have no anchor.
      {"ab+", {}},
      {"a.*b", {}},
      {"a?b?", {}},
      {"(?:x|)y?", {}},
      {"x|y+", {}},
      // Syntax the reading does not know.
      {"\\p{Greek}x", {}},
      {"\u00e9x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(described(c.pattern), c.anchors) << c.pattern;
}

// Random dialect patterns over a few bytes, and texts rich in them.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string pattern() {
    std::string p = pick(4) == 0 ? "(?i)" : "";
    return p + alternation(0);
  }

  // A pattern with a counted class followed by a run of the same class, often in a group of
  // its own, between random parts.
  std::string counted_run() {
    static const std::vector<std::string> kClasses = {"[ab]", "[a-c1]", "\\d", "[^a ]",
                                                      "[A-Za-z_]"};
    const std::string c = kClasses[pick(kClasses.size())];
    const std::size_t lo = pick(3);
    const std::string count =
        "{" + std::to_string(lo) + "," + std::to_string(lo + 1 + pick(4)) + "}";
    const std::string counted = pick(3) == 0 ? c + count : "(" + c + count + ")";
    return (pick(4) == 0 ? "(?i)" : "") + sequence(1) + counted + c + "*" +
           (pick(2) == 0 ? sequence(1) : "");
  }

  std::string text() {
    static constexpr char kBytes[] = "abcAB12309.-@+ \n_";
    std::string t;
    const std::size_t n = pick(300);
    for (std::size_t k = 0; k < n; ++k) t += kBytes[pick(sizeof(kBytes) - 1)];
    return t;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::string alternation(int depth) {
    std::string p = sequence(depth);
    while (pick(4) == 0) p += "|" + sequence(depth);
    return p;
  }

  std::string sequence(int depth) {
    std::string p;
    const std::size_t n = 1 + pick(4);
    for (std::size_t k = 0; k < n; ++k) p += quantified(depth);
    return p;
  }

  std::string quantified(int depth) {
    std::string a = atom(depth);
    switch (pick(9)) {
      case 0:
        return a + "?";
      case 1:
        return a + "*";
      case 2:
        return a + "+";
      case 3:
        return a + "{" + std::to_string(pick(3)) + "," + std::to_string(3 + pick(3)) + "}";
      case 4:
        return a + "{2}?";
      case 5:
        return a + "{1,3}";
      default:
        return a;
    }
  }

  std::string atom(int depth) {
    static const std::vector<std::string> kAtoms = {
        "a",     "b",     "1",   "0",      "\\.", "-",     "@", "\\+",       " ",
        "[a-c]", "[0-9]", "\\d", "[ab1.]", "\\b", "^",     "$", "[A-Za-z_]", "\\w",
        "\\s",   ".",     "\\B", "[^a]",   "\\n", "[0-3]", "c", "x",
    };
    if (depth < 3 && pick(3) == 0) {
      return (pick(2) == 0 ? "(" : "(?:") + alternation(depth + 1) + ")";
    }
    return kAtoms[pick(kAtoms.size())];
  }

  std::mt19937 rng_;
};

// Whether [start, end) lies within one window with a byte of context on each side (or the
// text's own edge).
bool held(const std::vector<TextWindow>& windows, std::size_t start, std::size_t end,
          std::size_t size) {
  return std::any_of(windows.begin(), windows.end(), [&](const TextWindow& w) {
    return (w.begin < start || w.begin == 0) && (w.end > end || w.end == size);
  });
}

// The heart of it: every match of a pattern lies within a window of its anchors, and a screen
// of many patterns searching only the windows finds every pattern that matches the whole text.
TEST(MatchAnchors, EveryMatchLiesInAWindow) {
  Generator gen(20261213);
  std::size_t anchored = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<std::unique_ptr<re2::RE2>> engines;
    std::vector<std::shared_ptr<const CompiledRegex>> regexes;
    std::vector<Anchor> all;
    while (regexes.size() < 6) {
      const std::string dialect = gen.pattern();
      const auto translated = translate_pattern(dialect, PatternForm::ascii);
      if (!translated.ok()) continue;
      const auto anchors = match_anchors(translated.value());
      auto compiled = CompiledRegex::compile(dialect);
      if (!anchors || !compiled.ok()) continue;
      ++anchored;
      all.insert(all.end(), anchors->begin(), anchors->end());
      regexes.push_back(compiled.value());
      engines.push_back(std::make_unique<re2::RE2>(translated.value()));
    }
    const AnchorScan scan(all);
    std::vector<const CompiledRegex*> members;
    for (const auto& r : regexes) members.push_back(r.get());
    const auto screen = RegexScreen::build(members, PatternForm::ascii);
    ASSERT_NE(screen, nullptr);
    std::vector<TextWindow> windows;
    std::string joined;
    std::vector<std::uint32_t> whole, within;
    for (int t = 0; t < 40; ++t) {
      const std::string text = gen.text();
      scan.windows(text, windows);
      for (std::size_t k = 0; k < windows.size(); ++k) {
        ASSERT_LT(windows[k].begin, windows[k].end);
        ASSERT_LE(windows[k].end, text.size());
        if (k > 0) {
          ASSERT_LT(windows[k - 1].end, windows[k].begin);
        }
      }
      for (const auto& re : engines) {
        re2::StringPiece input(text);
        re2::StringPiece match;
        std::size_t from = 0;
        while (from <= text.size() &&
               re->Match(input, from, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
          const auto start = static_cast<std::size_t>(match.data() - text.data());
          const std::size_t end = start + match.size();
          ASSERT_TRUE(held(windows, start, end, text.size()))
              << re->pattern() << " in \"" << text << "\" at " << start;
          from = end > from ? end : from + 1;
        }
      }
      screen->screen_ids(text, whole);
      screen->screen_ids_in(text, windows, within, joined);
      for (const std::uint32_t m : whole) {
        ASSERT_TRUE(std::binary_search(within.begin(), within.end(), m))
            << engines[m]->pattern() << " in \"" << text << "\"";
      }
    }
  }
  EXPECT_GT(anchored, 150u);
}

TEST(MatchPrefix, ReadFromThePatternsSyntax) {
  const auto prefix = [](std::string_view pattern) {
    return classes_text(match_prefix(ascii_form(pattern)));
  };
  const struct {
    std::string_view pattern;
    std::string_view prefix;
  } cases[] = {
      // Assertions take no byte; a fixed part is followed by what comes next.
      {"\\bghp_[a-c]{2}x*", "[g][h][p][_][abc][abc]"},
      {"^x{2,3}y", "[x][x]"},
      // Branches are merged byte by byte, as far as the shortest.
      {"(?i)\\b(?:password|pw)\\s+is", "[Pp][AWaw]"},
      {"ab(?:c|de)", "[a][b][cd]"},
      // A match that may start anywhere, or be empty, has none.
      {"a*b", ""},
      {"(?:ab)?c", ""},
      {"x|", ""},
      {"\\p{Greek}x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prefix(c.pattern), c.prefix) << c.pattern;
  // Looking for a prefix pays only where it is rare.
  EXPECT_TRUE(MatchStarts::of(match_prefix(ascii_form("(?i)pass"))).has_value());
  EXPECT_FALSE(MatchStarts::of(match_prefix(ascii_form("[a-z ]\\w"))).has_value());
}

// The aids to a rule's search (where its matches may start, its lean form) must find exactly
// the matches and groups the plain search of its ASCII form finds, from any place.
TEST(SearchAids, FindWhatThePlainSearchFinds) {
  Generator gen(20261214);
  std::size_t with_starts = 0;
  std::size_t lean = 0;
  std::size_t matches = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string dialect = round % 2 == 0 ? gen.pattern() : gen.counted_run();
    const auto translated = translate_pattern(dialect, PatternForm::ascii);
    auto compiled = CompiledRegex::compile(dialect);
    if (!translated.ok() || !compiled.ok()) continue;
    const bool starts = MatchStarts::of(match_prefix(translated.value())).has_value();
    with_starts += starts ? 1 : 0;
    lean += !starts && lean_form(translated.value()) ? 1 : 0;
    const re2::RE2 plain(translated.value());
    ASSERT_TRUE(plain.ok()) << translated.value();
    const auto n = static_cast<std::size_t>(plain.NumberOfCapturingGroups()) + 1;
    std::vector<re2::StringPiece> sub(n);
    std::vector<GroupSpan> groups;
    for (int t = 0; t < 10; ++t) {
      const std::string text = gen.text();
      const re2::StringPiece input(text);
      for (std::size_t from = 0; from <= text.size(); from += 1 + from % 5) {
        const bool want = plain.Match(input, from, text.size(), re2::RE2::UNANCHORED, sub.data(),
                                      static_cast<int>(n));
        const bool got = compiled.value()->find_at(text, from, groups, true);
        ASSERT_EQ(got, want) << dialect << " in \"" << text << "\" from " << from;
        if (!want) continue;
        ++matches;
        for (std::size_t g = 0; g < n; ++g) {
          const bool matched = sub[g].data() != nullptr;
          ASSERT_EQ(groups[g].matched, matched) << dialect << " group " << g;
          if (!matched) continue;
          const auto start = static_cast<std::size_t>(sub[g].data() - text.data());
          ASSERT_EQ(groups[g].start, start) << dialect << " in \"" << text << "\" group " << g;
          ASSERT_EQ(groups[g].end, start + sub[g].size())
              << dialect << " in \"" << text << "\" group " << g;
        }
      }
    }
  }
  EXPECT_GT(with_starts, 60u);
  EXPECT_GT(lean, 60u);
  EXPECT_GT(matches, 5000u);
}

TEST(AnchorScan, AnchorsBeyondWhatOneScanLooksForAreRefused) {
  // Each anchor looks for a byte of its own; beyond the ranges a scan compares at once, it
  // cannot look for them all.
  std::vector<Anchor> anchors;
  for (const char c : std::string("!#$%&*;<=>?@^~")) {
    ByteClass b;
    b.set(static_cast<unsigned char>(c));
    anchors.push_back(Anchor{{b}, 2, 2});
  }
  std::vector<TextWindow> windows;
  AnchorScan(anchors).windows("plain words, nothing else", windows);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].begin, 0u);
  EXPECT_EQ(windows[0].end, 25u);
  // Taken a pattern at a time, those that no longer fit are refused and the scan keeps to the
  // others: only the bytes near an occurrence.
  AnchorScan scan;
  EXPECT_TRUE(scan.add({anchors.begin(), anchors.begin() + 3}));
  EXPECT_FALSE(scan.add({anchors.begin() + 3, anchors.end()}));
  scan.windows("plain words # nothing else", windows);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].begin, 9u);
  EXPECT_EQ(windows[0].end, 16u);
  scan.windows("plain words ; nothing else", windows);
  EXPECT_TRUE(windows.empty());
}

TEST(AnchorScan, SoManyOccurrencesThatTheTextIsOneWindow) {
  // Three anchors on every "@" of a text with one every 40 bytes: windows that would stay apart,
  // but three occurrences for each; their list is not kept, the whole text is searched.
  ByteClass at;
  at.set('@');
  const std::vector<Anchor> anchors(3, Anchor{{at}, 1, 1});
  std::string text;
  for (int k = 0; k < 100; ++k) text += std::string(39, 'x') + "@";
  std::vector<TextWindow> windows;
  AnchorScan(anchors).windows(text, windows);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].begin, 0u);
  EXPECT_EQ(windows[0].end, text.size());
  // Once each, they stay apart.
  AnchorScan({anchors.front()}).windows(text, windows);
  EXPECT_EQ(windows.size(), 100u);
}

// Anchors the scan finds by their bytes alone (six digits; two capitals and two digits) and
// anchors whose bytes it must read again (a class narrower than the range it looks for, a class
// of several ranges), alone and together, over texts dense with near misses: every occurrence
// lies in a window, and every window holds one.
TEST(AnchorScan, WindowsHoldEveryOccurrenceAndNothingElse) {
  const auto range = [](char lo, char hi) {
    ByteClass c;
    for (char b = lo; b <= hi; ++b) c.set(static_cast<unsigned char>(b));
    return c;
  };
  ByteClass digit_or_space = range('0', '9');
  digit_or_space.set(' ');
  const std::vector<Anchor> anchors = {
      {std::vector<ByteClass>(6, range('0', '9')), 11, 1},
      {{range('A', 'Z'), range('A', 'Z'), range('0', '9'), range('0', '9')}, 0, 40},
      {{range('0', '5'), range('0', '5'), range('0', '5')}, 2, 2},
      {{range('4', '4'), range('0', '9'), digit_or_space, range('0', '9')}, 1, 3},
  };
  std::vector<std::vector<Anchor>> cases;
  for (const Anchor& a : anchors) cases.push_back({a});
  cases.push_back(anchors);
  std::mt19937 rng(47);
  const std::string alphabet = "0123456789012345678901234567890123456789ABZ ,xy";
  for (const std::vector<Anchor>& of : cases) {
    const AnchorScan scan(of);
    std::vector<TextWindow> windows;
    for (int t = 0; t < 300; ++t) {
      std::string text(1 + rng() % 400, ' ');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
      scan.windows(text, windows);
      std::vector<bool> covered(windows.size(), false);
      for (const Anchor& anchor : of) {
        const std::size_t len = anchor.classes.size();
        for (std::size_t s = 0; s + len <= text.size(); ++s) {
          bool occurs = true;
          for (std::size_t k = 0; k < len && occurs; ++k) {
            occurs = anchor.classes[k][static_cast<unsigned char>(text[s + k])];
          }
          if (!occurs) continue;
          const std::size_t begin = s > anchor.before ? s - anchor.before - 1 : 0;
          const std::size_t end = std::min(text.size(), s + len + anchor.after + 1);
          const auto w = std::find_if(windows.begin(), windows.end(), [&](const TextWindow& x) {
            return x.begin <= begin && end <= x.end;
          });
          ASSERT_NE(w, windows.end())
              << describe(anchor) << " at " << s << " in \"" << text << "\"";
          covered[static_cast<std::size_t>(w - windows.begin())] = true;
        }
      }
      if (windows.size() == 1 && windows[0].begin == 0 && windows[0].end == text.size()) {
        continue;  // so many occurrences that the text is searched whole
      }
      for (std::size_t k = 0; k < windows.size(); ++k) {
        EXPECT_TRUE(covered[k]) << "window " << windows[k].begin << "-" << windows[k].end
                                << " in \"" << text << "\"";
        if (k > 0) {
          EXPECT_LT(windows[k - 1].end, windows[k].begin);
        }
      }
    }
  }
}

TEST(ByteRangeMasks, WideAndNarrowComparesAgree) {
  std::mt19937 rng(7);
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges = {
      {'0', '9'},   {'A', 'Z'},   {'@', '@'}, {0, 0},
      {0x7F, 0x7F}, {0x20, 0x7E}, {'a', 'z'}, {1, 0x7F}};
  for (int round = 0; round < 200; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block) b = static_cast<unsigned char>(rng() % 128);
    std::uint64_t wide[8], narrow[8], plain[8];
    byte_range_masks(block, ranges.data(), ranges.size(), wide, true);
    byte_range_masks(block, ranges.data(), ranges.size(), narrow, false);
    for (std::size_t m = 0; m < ranges.size(); ++m) {
      plain[m] = 0;
      for (std::size_t k = 0; k < 64; ++k) {
        if (block[k] >= ranges[m].first && block[k] <= ranges[m].second) {
          plain[m] |= std::uint64_t{1} << k;
        }
      }
      ASSERT_EQ(wide[m], plain[m]) << m;
      ASSERT_EQ(narrow[m], plain[m]) << m;
    }
  }
}

TEST(BuiltinRulePacks, TheGatesSecondPassNeverReadsALongTextWhole) {
  // Every member of the second pass is searched near its anchors, or only runs where the first
  // pass reports its keywords. A rule edited so that neither holds would have every long text
  // read whole again.
  const auto rules = load_rules({});
  ASSERT_TRUE(rules.ok());
  const RuleSet& set = *rules.value();
  ASSERT_NE(set.gate_rest_split, nullptr);
  EXPECT_TRUE(set.gate_rest_split->far_members.empty());
  EXPECT_GE(set.gate_rest_split->near_members.size(), 4u);
}

}  // namespace
}  // namespace qvn
