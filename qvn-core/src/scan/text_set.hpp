// A bounded set of short texts, for remembering which texts of a file were already seen.
// Internal to the core library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// Texts of at most `max_text_bytes` bytes, at most `max_texts` of them, compared byte for
// byte. It is a cache: a text that was added may still be missing later (the set was full, or
// the text's probe run was too long), never the other way round, so a caller must treat "not
// held" as "not known". Lookups and insertions cost a bounded number of probes whatever the
// texts, so texts chosen to collide cost no more than others. Memory grows with the texts
// held: about max_texts * (max_text_bytes + 24) bytes at most. Belongs to one thread.
class ShortTextSet {
 public:
  ShortTextSet(std::size_t max_text_bytes, std::size_t max_texts)
      : max_text_bytes_(max_text_bytes), max_texts_(max_texts) {}

  // Whether `text` is held. False for a text longer than max_text_bytes.
  bool contains(std::string_view text) const;
  // Adds `text` unless it is longer than max_text_bytes, already held, or the set is full.
  void insert(std::string_view text);
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t offset = 0;  // of the text in bytes_
    std::uint32_t length = 0;  // of the text, plus one; 0 for an empty slot
  };
  // The slot that holds `text`, or an empty slot where it may go, or none when the probe run
  // is longer than the limit.
  Slot* find(std::string_view text, std::uint32_t hash);
  const Slot* find(std::string_view text, std::uint32_t hash) const;
  void grow();

  std::size_t max_text_bytes_;
  std::size_t max_texts_;
  std::size_t count_ = 0;
  std::vector<Slot> slots_;  // a power of two, at least twice count_; empty until the first text
  std::string bytes_;        // the texts held, one after the other
};

// The last few texts added, each of at most `max_text_bytes` bytes, compared byte for byte. A
// text added pushes out the oldest. Memory: at most `slots` * max_text_bytes bytes. Belongs to
// one thread.
class RecentTexts {
 public:
  RecentTexts(std::size_t max_text_bytes, std::size_t slots)
      : max_text_bytes_(max_text_bytes), texts_(slots) {}

  // Whether `text` is one of the texts held. False for a text longer than max_text_bytes.
  bool contains(std::string_view text) const;
  // Adds `text` in place of the oldest, unless it is longer than max_text_bytes.
  void insert(std::string_view text);

 private:
  std::size_t max_text_bytes_;
  std::vector<std::string> texts_;
  std::vector<bool> held_ = std::vector<bool>(texts_.size(), false);
  std::size_t next_ = 0;  // the slot the next text takes
};

}  // namespace qvn
