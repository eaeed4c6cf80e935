#include "rules/keywords.hpp"
#include "base/unicode.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <numeric>

namespace qvn {
namespace {

unsigned char fold(unsigned char b) {
  return static_cast<unsigned char>(unicode::ascii_lower(static_cast<char>(b)));
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::uint32_t KeywordAutomaton::step(std::uint32_t state, unsigned char byte) const {
  if (!table_.empty()) return table_[(state << row_shift_) + byte_class_[byte]] >> row_shift_;
  const unsigned char b = fold(byte);
  while (true) {
    if (state == 0) return root_next_[b];
    const auto first = edge_byte_.begin() + edge_begin_[state];
    const auto last = edge_byte_.begin() + edge_begin_[state + 1];
    const auto it = std::lower_bound(first, last, b);
    if (it != last && *it == b) {
      return edge_target_[static_cast<std::size_t>(it - edge_byte_.begin())];
    }
    state = fail_[state];
  }
}

void KeywordAutomaton::renumber_dense(std::vector<std::uint32_t> table) {
  // States that end no keyword keep their order and come first (the root stays 0); states on
  // whose suffix chain a keyword ends follow, so "a keyword ends here" is one comparison.
  const std::size_t states = first_out_.size();
  const std::uint32_t classes = class_count_;
  std::vector<std::uint32_t> new_id(states);
  std::uint32_t next = 0;
  for (std::size_t s = 0; s < states; ++s) {
    if (first_out_[s] == kNone) new_id[s] = next++;
  }
  first_terminal_ = next;
  for (std::size_t s = 0; s < states; ++s) {
    if (first_out_[s] != kNone) new_id[s] = next++;
  }
  // Rows of a power of two: the state of a table entry is a shift away, not a division.
  row_shift_ = 0;
  while ((std::uint32_t{1} << row_shift_) < classes) ++row_shift_;
  terminal_floor_ = first_terminal_ << row_shift_;
  auto renamed = [&](std::uint32_t s) { return s == kNone ? kNone : new_id[s]; };
  table_.assign(states << row_shift_, 0);
  std::vector<std::uint32_t> first_out(states), next_out(states), pattern_of(states);
  for (std::size_t s = 0; s < states; ++s) {
    const std::uint32_t n = new_id[s];
    const std::uint32_t* from = table.data() + s * classes;
    std::uint32_t* to = table_.data() + (static_cast<std::size_t>(n) << row_shift_);
    for (std::uint32_t c = 0; c < classes; ++c) to[c] = new_id[from[c]] << row_shift_;
    first_out[n] = renamed(first_out_[s]);
    next_out[n] = renamed(next_out_[s]);
    pattern_of[n] = pattern_of_[s];
  }
  first_out_ = std::move(first_out);
  next_out_ = std::move(next_out);
  pattern_of_ = std::move(pattern_of);
  if (table_.size() <= 0x10000) narrow_table_.assign(table_.begin(), table_.end());
  terminal_begin_.assign(1, 0);
  terminal_patterns_.clear();
  for (std::size_t s = first_terminal_; s < states; ++s) {
    for (std::uint32_t t = first_out_[s]; t != kNone; t = next_out_[t]) {
      for (std::uint32_t p = pattern_of_[t]; p != kNone; p = same_next_[p]) {
        terminal_patterns_.push_back(p);
      }
    }
    terminal_begin_.push_back(static_cast<std::uint32_t>(terminal_patterns_.size()));
  }
}

Result<std::shared_ptr<const KeywordAutomaton>, std::string> KeywordAutomaton::build(
    const std::vector<std::string>& keywords, std::size_t dense_table_limit) {
  try {
    auto a = std::make_shared<KeywordAutomaton>();
    a->pattern_count_ = keywords.size();
    if (keywords.size() >= kNone) return Err(std::string("too many keywords"));
    std::vector<std::string> words;
    words.reserve(keywords.size());
    std::size_t total = 1;
    for (const auto& k : keywords) {
      if (k.empty()) return Err(std::string("empty keyword"));
      words.push_back(folded(k));
      total += k.size();
      a->longest_keyword_ = std::max(a->longest_keyword_, k.size());
    }
    if (total >= kNone) return Err(std::string("keywords too long"));

    // Trie from the keywords in sorted order: each keyword shares its common prefix with the
    // one before it, so children appear in ascending byte order per parent.
    std::vector<std::uint32_t> order(words.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return words[x] < words[y]; });
    struct Edge {
      std::uint32_t parent;
      std::uint8_t byte;
      std::uint32_t child;
    };
    std::vector<Edge> edges;
    edges.reserve(total);
    std::vector<std::uint32_t>& pattern_of = a->pattern_of_;
    pattern_of.assign(1, kNone);
    a->same_next_.assign(words.size(), kNone);
    std::vector<std::uint32_t> path{0};  // path[j]: state after the first j bytes
    std::vector<std::uint32_t> last_same(1, kNone);
    const std::string* prev = nullptr;
    for (const std::uint32_t id : order) {
      const std::string& w = words[id];
      std::size_t common = 0;
      if (prev != nullptr) {
        const std::size_t n = std::min(prev->size(), w.size());
        while (common < n && (*prev)[common] == w[common]) ++common;
      }
      path.resize(common + 1);
      std::uint32_t state = path[common];
      for (std::size_t j = common; j < w.size(); ++j) {
        const auto child = static_cast<std::uint32_t>(pattern_of.size());
        pattern_of.push_back(kNone);
        last_same.push_back(kNone);
        edges.push_back(Edge{state, static_cast<std::uint8_t>(w[j]), child});
        state = child;
        path.push_back(state);
      }
      if (pattern_of[state] == kNone) {
        pattern_of[state] = id;
      } else {
        a->same_next_[last_same[state]] = id;
      }
      last_same[state] = id;
      prev = &w;
    }
    const std::size_t states = pattern_of.size();

    // Children of each state as a sorted run (edges are already in ascending byte order per
    // parent; a stable counting sort by parent keeps it).
    a->edge_begin_.assign(states + 1, 0);
    for (const Edge& e : edges) ++a->edge_begin_[e.parent + 1];
    for (std::size_t s = 0; s < states; ++s) a->edge_begin_[s + 1] += a->edge_begin_[s];
    a->edge_byte_.resize(edges.size());
    a->edge_target_.resize(edges.size());
    {
      std::vector<std::uint32_t> fill(a->edge_begin_.begin(), a->edge_begin_.end() - 1);
      for (const Edge& e : edges) {
        const std::uint32_t at = fill[e.parent]++;
        a->edge_byte_[at] = e.byte;
        a->edge_target_[at] = e.child;
      }
    }
    edges.clear();
    edges.shrink_to_fit();
    for (std::uint32_t k = a->edge_begin_[0]; k < a->edge_begin_[1]; ++k) {
      a->root_next_[a->edge_byte_[k]] = a->edge_target_[k];
    }

    // Failure links and output chains, breadth first.
    a->fail_.assign(states, 0);
    a->first_out_.assign(states, kNone);
    a->next_out_.assign(states, kNone);
    std::vector<std::uint32_t> queue;
    queue.reserve(states);
    queue.push_back(0);
    for (std::size_t qi = 0; qi < queue.size(); ++qi) {
      const std::uint32_t s = queue[qi];
      for (std::uint32_t k = a->edge_begin_[s]; k < a->edge_begin_[s + 1]; ++k) {
        const std::uint32_t c = a->edge_target_[k];
        a->fail_[c] = s == 0 ? 0 : a->step(a->fail_[s], a->edge_byte_[k]);
        const std::uint32_t f = a->fail_[c];
        a->next_out_[c] = a->first_out_[f];
        a->first_out_[c] = pattern_of[c] != kNone ? c : a->first_out_[f];
        queue.push_back(c);
      }
    }

    // Dense table over byte classes when it stays small.
    std::uint32_t classes = 1;
    for (const unsigned char b : a->edge_byte_) {
      if (a->byte_class_[b] == 0) a->byte_class_[b] = static_cast<std::uint8_t>(classes++);
    }
    for (int b = 'A'; b <= 'Z'; ++b) a->byte_class_[b] = a->byte_class_[b - 'A' + 'a'];
    std::size_t row_size = 1;  // padded to a power of two
    while (row_size < classes) row_size *= 2;
    if (classes <= 256 && states * row_size * sizeof(std::uint32_t) <= dense_table_limit) {
      std::vector<std::uint32_t> table(states * classes, 0);
      for (const std::uint32_t s : queue) {
        std::uint32_t* row = table.data() + static_cast<std::size_t>(s) * classes;
        if (s != 0) {
          const std::uint32_t* frow =
              table.data() + static_cast<std::size_t>(a->fail_[s]) * classes;
          std::copy(frow, frow + classes, row);
        }
        for (std::uint32_t k = a->edge_begin_[s]; k < a->edge_begin_[s + 1]; ++k) {
          row[a->byte_class_[a->edge_byte_[k]]] = a->edge_target_[k];
        }
      }
      a->class_count_ = classes;
      a->renumber_dense(std::move(table));
      // The trie is no longer needed for searching.
      a->edge_begin_ = {};
      a->edge_byte_ = {};
      a->edge_target_ = {};
      a->fail_ = {};
    }
    return std::shared_ptr<const KeywordAutomaton>(std::move(a));
  } catch (const std::bad_alloc&) {
    return Err(std::string("out of memory while building the keyword automaton"));
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
}

// The hot loop of every scan: one table load per byte, no call, no multiplication (the table
// holds each next state times the row size). A single walk is bound by the latency of its
// table loads; independent walks over parts of a longer text overlap them. Each part after the
// first starts longest_keyword_ - 1 bytes early, so a keyword that runs across the boundary is
// still read whole by one walk. Calls mark(entry) for every table entry reached where a
// keyword ends; stops and returns true once mark does.
template <class Entry, class Mark>
bool KeywordAutomaton::walk_dense(const Entry* table, std::string_view text, Mark&& mark) const {
  const std::uint8_t* byte_class = byte_class_;
  const std::uint32_t floor = terminal_floor_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t part = text.size() / kWalks;
  const std::size_t lead = longest_keyword_ - 1;
  // Walks on from entry `at` over bytes [i, end) of `from`.
  const auto finish = [&](std::uint32_t at, const unsigned char* from, std::size_t i,
                          std::size_t end) {
    for (; i < end; ++i) {
      at = table[at + byte_class[from[i]]];
      if (at >= floor && mark(at)) return true;
    }
    return false;
  };
  if (text.size() < kSplitTextBytes || part <= lead) return finish(0, bytes, 0, text.size());
  static_assert(kWalks == 4);
  // Four walks in named variables: held in registers, each step independent of the others.
  const unsigned char* p0 = bytes;
  const unsigned char* p1 = bytes + part - lead;
  const unsigned char* p2 = bytes + 2 * part - lead;
  const unsigned char* p3 = bytes + 3 * part - lead;
  std::uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < part; ++i) {
    a0 = table[a0 + byte_class[p0[i]]];
    a1 = table[a1 + byte_class[p1[i]]];
    a2 = table[a2 + byte_class[p2[i]]];
    a3 = table[a3 + byte_class[p3[i]]];
    if ((a0 >= floor) | (a1 >= floor) | (a2 >= floor) | (a3 >= floor)) {
      if (a0 >= floor && mark(a0)) return true;
      if (a1 >= floor && mark(a1)) return true;
      if (a2 >= floor && mark(a2)) return true;
      if (a3 >= floor && mark(a3)) return true;
    }
  }
  // Parts 1 and 2 end where the next begins its own bytes; the last at the end of the text.
  return finish(a1, p1, part, part + lead) || finish(a2, p2, part, part + lead) ||
         finish(a3, p3, part, text.size() - 3 * part + lead);
}

template <class Fn>
std::size_t KeywordAutomaton::scan_present(std::string_view text, std::uint64_t* seen_bits,
                                           Fn&& first_seen) const {
  std::size_t seen = 0;
  // Marks pattern p; true once every keyword has been seen.
  const auto mark_pattern = [&](std::uint32_t p) {
    std::uint64_t& word = seen_bits[p / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    first_seen(p);
    return ++seen == pattern_count_;
  };
  if (dense()) {
    // A terminal state met again adds nothing: its keywords were all marked the first time.
    // Frequent short keywords ("=", "@") reach the same few states over and over.
    const std::size_t terminals = terminal_begin_.size() - 1;
    std::uint64_t stack_states[kStackMarkStates / 64];
    std::vector<std::uint64_t> heap_states;
    std::uint64_t* state_bits = stack_states;
    if (terminals > kStackMarkStates) {
      heap_states.assign((terminals + 63) / 64, 0);
      state_bits = heap_states.data();
    } else {
      std::fill(stack_states, stack_states + (terminals + 63) / 64, 0);
    }
    const auto mark = [&](std::uint32_t entry) {
      const std::uint32_t t = (entry >> row_shift_) - first_terminal_;
      std::uint64_t& word = state_bits[t / 64];
      const std::uint64_t bit = std::uint64_t{1} << (t % 64);
      if ((word & bit) != 0) return false;
      word |= bit;
      for (std::uint32_t k = terminal_begin_[t]; k < terminal_begin_[t + 1]; ++k) {
        if (mark_pattern(terminal_patterns_[k])) return true;
      }
      return false;
    };
    if (!narrow_table_.empty()) {
      walk_dense(narrow_table_.data(), text, mark);
    } else {
      walk_dense(table_.data(), text, mark);
    }
    return seen;
  }
  std::uint32_t s = 0;
  for (unsigned char byte : text) {
    s = step(s, byte);
    if (first_out_[s] == kNone) continue;
    for (std::uint32_t t = first_out_[s]; t != kNone; t = next_out_[t]) {
      for (std::uint32_t p = pattern_of_[t]; p != kNone; p = same_next_[p]) {
        if (mark_pattern(p)) return seen;
      }
    }
  }
  return seen;
}

template <class Fn>
std::size_t KeywordAutomaton::scan_present(std::string_view text, Fn&& first_seen) const {
  if (pattern_count_ == 0) return 0;
  const std::size_t words = (pattern_count_ + 63) / 64;
  if (pattern_count_ <= kStackMarkPatterns) {
    std::uint64_t bits[kStackMarkPatterns / 64];
    std::fill(bits, bits + words, 0);
    return scan_present(text, bits, first_seen);
  }
  std::vector<std::uint64_t> bits(words, 0);
  return scan_present(text, bits.data(), first_seen);
}

std::size_t KeywordAutomaton::find_present(std::string_view text,
                                           std::vector<bool>& present) const {
  present.assign(pattern_count_, false);
  return scan_present(text, [&](std::uint32_t p) { present[p] = true; });
}

std::size_t KeywordAutomaton::find_present(std::string_view text,
                                           std::vector<std::uint32_t>& found) const {
  return scan_present(text, [&](std::uint32_t p) { found.push_back(p); });
}

}  // namespace qvn
