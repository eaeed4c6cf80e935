// Finding, in texts without a byte above 0x7F, the places where matches of patterns may start
// or lie (see rules/match_reach.hpp for reading them from a pattern).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/match_reach.hpp"

namespace qvn {

// Finds the places in a text where a match of a pattern may start: those where the bytes every
// match starts with occur. Immutable; share it across threads.
class MatchStarts {
 public:
  // A finder for `prefix` (see match_prefix); none when looking for its first bytes would skip
  // too little of a text to pay for itself.
  static std::optional<MatchStarts> of(const std::vector<ByteClass>& prefix);

  // The first place at or after `from` where the whole prefix occurs; text.size() when there
  // is none. `text` must not hold a byte above 0x7F.
  std::size_t next(std::string_view text, std::size_t from) const;

 private:
  MatchStarts() = default;

  std::vector<ByteClass> prefix_;
  // The byte ranges of the prefix's first bytes, looked for 64 places at a time: ranges_[r]
  // belongs to byte place_[r] of the prefix.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges_;
  std::vector<std::uint8_t> place_;
};

// A byte range [begin, end) of a text.
struct TextWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Sets bit k of masks[m] when byte k of the 64 at `block` lies within ranges[m] ([lo, hi]),
// for each of `count` ranges. With `wide`, by 32-byte compares where the processor has them.
void byte_range_masks(const unsigned char* block,
                      const std::pair<std::uint8_t, std::uint8_t>* ranges, std::size_t count,
                      std::uint64_t* masks, bool wide);

// Finds the occurrences of many anchors in texts at once. Immutable; share it across threads.
class AnchorScan {
 public:
  // The most bytes of one anchor the scan looks for first.
  static constexpr std::size_t kTriggerBytes = 6;

  // A scan for no anchor, which finds no window.
  AnchorScan() = default;
  // A scan for `anchors`; when it cannot look for them all, every text is one window.
  explicit AnchorScan(const std::vector<Anchor>& anchors);

  // Takes `anchors` (those of one pattern) into the scan; false, leaving the scan as it was,
  // when it cannot look for them besides the others (each looks for bytes of a few ranges, and
  // a scan compares only so many at once).
  bool add(const std::vector<Anchor>& anchors);

  // Sets `windows` (cleared first) to the ascending, disjoint ranges of `text` that hold the
  // reach of every occurrence of an anchor, with one byte more on each side, so that a search
  // within a window sees the same neighbours around a match (for \b, ^ and $) as in the whole
  // text. `text` must not hold a byte above 0x7F.
  void windows(std::string_view text, std::vector<TextWindow>& windows) const;

 private:
  struct Entry {
    std::vector<ByteClass> classes;
    std::size_t before = 0;
    std::size_t after = 0;
    bool found_whole = false;  // its trigger looks for every byte: an occurrence needs no check
  };
  // One byte looked for: of mask `mask`, at `place` in an anchor.
  struct Term {
    std::uint8_t mask = 0;
    std::uint8_t place = 0;
  };
  // Sets masks[m] to the bits of the 64 bytes of `text` from `at` (fewer at its end, none
  // past it) within the range of mask m.
  void fill_masks(std::string_view text, std::size_t at, std::array<std::uint64_t, 8>& masks) const;
  // Adds the window of an occurrence of `e` at `start` when the bytes there are one; whether
  // they are.
  bool check(const Entry& e, std::string_view text, std::size_t start,
             std::vector<TextWindow>& out) const;

  // The terms that together find where an entry may start (the bytes looked for first), the
  // rarest first.
  struct Trigger {
    std::array<Term, kTriggerBytes> terms{};
    std::uint8_t count = 0;
  };

  std::vector<Entry> entries_;
  std::vector<Trigger> triggers_;                             // one per entry
  std::vector<std::pair<std::uint8_t, std::uint8_t>> masks_;  // byte ranges [lo, hi] looked for
  std::vector<Term> terms_;                                   // the distinct terms of all triggers
  bool whole_ = false;  // an anchor the scan cannot look for: every text is one window
};

}  // namespace qvn
