// The keyword prefilter's multi-pattern matcher: an Aho–Corasick automaton over byte strings,
// ASCII case-insensitive (A-Z match a-z; every other byte, UTF-8 included, only itself), that
// reports every occurrence, overlapping and nested ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/result.hpp"

namespace qvn {

class KeywordAutomaton {
 public:
  // Above this many bytes the dense transition table is not built.
  static constexpr std::size_t kDenseTableLimit = 16u * 1024 * 1024;

  // Builds the automaton; pattern number i is keywords[i]. Repeated keywords are allowed (each
  // number is reported). Fails with a reason for an empty keyword. Thread-safe.
  static Result<std::shared_ptr<const KeywordAutomaton>, std::string> build(
      const std::vector<std::string>& keywords, std::size_t dense_table_limit = kDenseTableLimit);

  // Number of patterns.
  std::size_t size() const { return pattern_count_; }

  // Sets present[i] (resized to size() and cleared first) for every keyword i that occurs in
  // the text. Stops reading the text once every keyword has been seen. Returns the number of
  // keywords seen. Safe to call from many threads at once.
  std::size_t find_present(std::string_view text, std::vector<bool>& present) const;

  // Appends to `found` the number of every keyword that occurs in the text, each once, in no
  // set order. Same reading as find_present, without a per-call table when there are at most
  // kStackMarkPatterns keywords. Returns the number appended. Thread-safe.
  std::size_t find_present(std::string_view text, std::vector<std::uint32_t>& found) const;

  // Up to this many keywords, the searches mark seen keywords in a table on the stack.
  static constexpr std::size_t kStackMarkPatterns = 2048;
  // Up to this many states where keywords end, the searches mark the states met on the stack.
  static constexpr std::size_t kStackMarkStates = 4096;

  // Calls fn(pattern, end) for every occurrence, in order of the occurrence's end offset
  // (exclusive), longer keywords first among those ending at the same place. Stops when fn
  // returns false.
  template <class Fn>
  void for_each_occurrence(std::string_view text, Fn&& fn) const;

  // Whether searching uses the dense transition table (else the sparse trie with failure
  // links, kept for very large keyword sets).
  bool dense() const { return !table_.empty(); }

  KeywordAutomaton() = default;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::uint32_t step(std::uint32_t state, unsigned char byte) const;
  // The search behind both find_present: calls first_seen(pattern) for each keyword the first
  // time it occurs, with `seen` (one bit per keyword, all clear) marking them.
  template <class Fn>
  std::size_t scan_present(std::string_view text, std::uint64_t* seen, Fn&& first_seen) const;
  template <class Fn>
  std::size_t scan_present(std::string_view text, Fn&& first_seen) const;
  template <class Entry, class Mark>
  bool walk_dense(const Entry* table, std::string_view text, Mark&& mark) const;
  // Installs the dense table (indexed by state * class count + class, in the trie's state
  // numbering) with states renumbered so that those where a keyword ends come last, rows
  // padded to a power of two, every entry premultiplied by the row size, and the keywords of
  // each terminal state listed together.
  void renumber_dense(std::vector<std::uint32_t> table);

  // Texts from this size on are searched by kWalks walks over parts of the text at once.
  static constexpr std::size_t kSplitTextBytes = 256;
  static constexpr std::size_t kWalks = 4;

  std::size_t pattern_count_ = 0;
  std::size_t longest_keyword_ = 1;  // bytes
  // Byte → equivalence class (after ASCII folding).
  std::uint8_t byte_class_[256] = {};
  std::uint32_t class_count_ = 0;
  // Dense table: (state << row_shift_) + class → next state << row_shift_. States from
  // first_terminal_ on have a keyword ending on their suffix chain; terminal_floor_ is
  // first_terminal_ << row_shift_.
  std::vector<std::uint32_t> table_;
  // The same table in 16-bit entries when every entry fits: half the cache lines per row.
  std::vector<std::uint16_t> narrow_table_;
  std::uint32_t row_shift_ = 0;
  std::uint32_t first_terminal_ = 0;
  std::uint32_t terminal_floor_ = 0;
  // Per terminal state t (counted from first_terminal_): the pattern numbers of every keyword
  // that ends there, terminal_patterns_[terminal_begin_[t]] up to terminal_begin_[t + 1].
  std::vector<std::uint32_t> terminal_begin_;
  std::vector<std::uint32_t> terminal_patterns_;
  // Sparse trie: per state, the children as a sorted run in edge_byte_/edge_target_.
  std::vector<std::uint32_t> edge_begin_;  // size states + 1
  std::vector<std::uint8_t> edge_byte_;
  std::vector<std::uint32_t> edge_target_;
  std::vector<std::uint32_t> fail_;
  std::uint32_t root_next_[256] = {};
  // Per state: the nearest state on its suffix chain (itself included) that ends a keyword,
  // or kNone; per terminal state: the next one further down the chain.
  std::vector<std::uint32_t> first_out_;
  std::vector<std::uint32_t> next_out_;
  // Per terminal state: its first pattern number; further numbers of repeated keywords are
  // chained in same_next_.
  std::vector<std::uint32_t> pattern_of_;
  std::vector<std::uint32_t> same_next_;  // per pattern number
};

template <class Fn>
void KeywordAutomaton::for_each_occurrence(std::string_view text, Fn&& fn) const {
  if (pattern_count_ == 0) return;
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s = step(s, static_cast<unsigned char>(text[i]));
    for (std::uint32_t t = first_out_[s]; t != kNone; t = next_out_[t]) {
      for (std::uint32_t p = pattern_of_[t]; p != kNone; p = same_next_[p]) {
        if (!fn(static_cast<std::size_t>(p), i + 1)) return;
      }
    }
  }
}

}  // namespace qvn
