// Checks for readers that cut a stream into overlapping texts: a stand-in detector that finds
// simple tokens, and the positions of what it finds, computed once from the texts handed out
// and once from the whole input, so the two can be compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "read/chunks.hpp"

namespace qvn::test {

// A token: "tok_" and then letters a-z, digits, "é" (2 bytes) and "€" (3 bytes).
inline std::vector<std::pair<std::size_t, std::size_t>> find_tokens(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t at = 0;
  while ((at = text.find("tok_", at)) != std::string_view::npos) {
    std::size_t e = at + 4;
    for (;;) {
      const std::string_view rest = text.substr(e);
      if (!rest.empty() &&
          ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= '0' && rest[0] <= '9'))) {
        e += 1;
      } else if (rest.starts_with("\xC3\xA9")) {
        e += 2;
      } else if (rest.starts_with("\xE2\x82\xAC")) {
        e += 3;
      } else {
        break;
      }
    }
    out.emplace_back(at, e);
    at = e;
  }
  return out;
}

struct Found {
  std::uint64_t start = 0;  // content offsets
  std::uint64_t end = 0;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* os) {
    *os << "{" << f.start << "-" << f.end << " line " << f.line << " col " << f.column << "}";
  }
  friend bool operator<(const Found& a, const Found& b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
  }
};

inline std::uint64_t chars_in(std::string_view s) { return utf8_char_count(s); }

// The tokens of the whole input, positioned in it. Columns count the characters of the decoded
// line, so the input should be valid UTF-8 when columns are compared.
inline std::vector<Found> expected_tokens(std::string_view whole, std::uint64_t first_line = 1,
                                          std::uint64_t chars_before = 0) {
  std::vector<Found> out;
  for (auto [s, e] : find_tokens(whole)) {
    const std::string_view before = whole.substr(0, s);
    const auto lf = before.rfind('\n');
    const std::uint64_t line =
        first_line + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::uint64_t column = lf == std::string_view::npos ? chars_before + 1 + chars_in(before)
                                                              : 1 + chars_in(before.substr(lf + 1));
    out.push_back({s, e, line, column});
  }
  return out;
}

// Collects the tokens of each text handed out, kept by the ownership rule of SeamText, and
// notes whether any text held a replacement character.
struct SeamCollector {
  std::vector<Found> found;
  std::vector<std::string> texts;
  bool saw_replacement = false;

  SeamSink sink() {
    return [this](const SeamText& t) {
      const std::string_view text = t.text.view();
      texts.emplace_back(text);
      if (text.find("\xEF\xBF\xBD") != std::string_view::npos) saw_replacement = true;
      for (auto [s, e] : find_tokens(text)) {
        if (s >= t.keep_below) continue;
        const std::string_view before = text.substr(0, s);
        const auto lf = before.rfind('\n');
        const std::uint64_t line = t.first_line + static_cast<std::uint64_t>(std::count(
                                                      before.begin(), before.end(), '\n'));
        const std::uint64_t column = lf == std::string_view::npos
                                         ? t.chars_before + 1 + chars_in(before)
                                         : 1 + chars_in(before.substr(lf + 1));
        found.push_back({t.file_offset + t.text.raw_offset(s), t.file_offset + t.text.raw_offset(e),
                         line, column});
      }
    };
  }
};

// A deterministic pseudo-random source for generated inputs.
struct Lcg {
  std::uint64_t state;
  std::uint64_t next(std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  }
};

// A generated stretch of text with tokens of `min_token` to `max_token` bytes between filler
// that holds spaces, dots and multi-byte characters ("ü", "→"), and, when `invalid`, some
// bytes that are not UTF-8. No line feeds.
inline std::string generated_run(Lcg& rng, std::size_t length, std::size_t min_token,
                                 std::size_t max_token, bool invalid) {
  std::string s;
  while (s.size() < length) {
    switch (rng.next(invalid ? 7 : 6)) {
      case 0:
      case 1: {
        std::string tok = "tok_";
        const std::size_t want = min_token + rng.next(max_token - min_token + 1);
        while (tok.size() < want) {
          const auto pick = rng.next(5);
          if (pick == 0 && tok.size() + 2 <= want) {
            tok += "\xC3\xA9";
          } else if (pick == 1 && tok.size() + 3 <= want) {
            tok += "\xE2\x82\xAC";
          } else {
            tok += static_cast<char>('a' + rng.next(26));
          }
        }
        s += tok;
        s += ' ';
        break;
      }
      case 2:
        s += "\xC3\xBC";
        break;
      case 3:
        s += "\xE2\x86\x92";
        break;
      case 4:
        s += '.';
        break;
      case 5:
        s += ' ';
        break;
      default:
        s += "\xFF";
        break;
    }
  }
  return s;
}

}  // namespace qvn::test
