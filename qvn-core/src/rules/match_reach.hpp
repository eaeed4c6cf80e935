// Where in a text the matches of a pattern can lie.
//
// Many rules match only short strings around a few fixed bytes: a card number is a run of
// digits, an e-mail address has its "@". When every match of a pattern holds an occurrence of
// one of a few short byte-class strings (its anchors) and reaches only a bounded number of bytes
// on either side of it, a search for the pattern can skip every byte that is not near an anchor.
// The anchors are read from the pattern's syntax; the answer is never wider than the truth: each
// match lies within the reach of an occurrence of one of them.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn {

// A set of ASCII bytes.
using ByteClass = std::bitset<128>;

// A byte-class string that every match (of a pattern) holding it reaches at most `before`
// bytes ahead of and `after` bytes past.
struct Anchor {
  std::vector<ByteClass> classes;  // byte k of an occurrence is in classes[k]; never empty
  std::size_t before = 0;
  std::size_t after = 0;
};

// The anchors of `ascii_pattern` (the RE2 text of a rule's ASCII form, as the rule compiler
// writes it), for texts without a byte above 0x7F: every match holds an occurrence of at least
// one of them, within that anchor's reach. None when the pattern's matches are unbounded in
// length, when no anchor can be shown, or when the pattern uses syntax this reading does not
// know.
std::optional<std::vector<Anchor>> match_anchors(std::string_view ascii_pattern);

// The classes every match of `ascii_pattern` (as for match_anchors) starts with, after any
// zero-width assertion: byte k of a match is in result[k]. As many as the reading knows, up to
// 16; none when it knows none (also when a match may be empty) or the syntax is unknown.
std::vector<ByteClass> match_prefix(std::string_view ascii_pattern);

// The share of a text's bytes that fall in `c`, roughly: by how often each byte turns up in the
// texts agents keep (source code, logs, prose). Only used to choose among anchors and among the
// bytes to look for first.
double byte_class_share(const ByteClass& c);

}  // namespace qvn
