// Rewritings of the RE2 texts the translator writes: the lean form of a rule's ASCII program,
// the branches that give findings, and the wider form the gate compiles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn {

// A leaner RE2 text for the ASCII form of a pattern: a counted class followed by a run of the
// same class, C{m,n}C*, matches what C{m,} matches and prefers the same lengths, so it is
// written so; where n is large, the count costs a program and a cache of states n times larger.
// On a text without a byte above 0x7F the lean text finds the same matches, leftmost-first,
// with the same groups once each group in `cuts` is cut to its first `most` bytes (a counted
// class alone in a group, (C{m,n})C*, holds the first n bytes of the run).
struct LeanForm {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;  // (group number, most bytes)
};

// The lean form of `ascii_translated` (an RE2 text the translator wrote for the ASCII form);
// none when nothing in it can be written leaner, or it holds syntax this reading does not know
// (the U flag, named groups, nested classes).
std::optional<LeanForm> lean_form(std::string_view ascii_translated);

// `translated` (an RE2 text the translator wrote) without its top-level branches that hold no
// capture group, whose matches give a rule with a secret group no finding; each such branch
// leaves its flag groups, which reach into the branches after it. A text holds a match of the
// result wherever a match of `translated` holds a group. `translated` itself when every branch
// holds a group, or none does, or the reading fails.
std::string capturing_branches(std::string_view translated);

// The form of `translated` (an RE2 text the translator wrote) that the gate's engine compiles:
// without its word-boundary assertions (\b, \B), and without its ^ and $ when a flag group
// sets multiline mode (m). It matches wherever `translated` does, and more.
std::string gate_form(std::string_view translated);

// The form of `translated` (an RE2 text the translator wrote) that a screen of the gate's
// second pass compiles: each counted repetition whose upper bound is above 8 left open
// ({1,190} → {1,}). A count costs a program and a cache of states as many times larger, which
// each worker of a scan builds for its own copy of the screen; the open form matches wherever
// the counted one does, and more.
std::string screen_form(std::string_view translated);

}  // namespace qvn
