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
  if (!table_.empty()) return table_[state * class_count_ + byte_class_[byte]] / class_count_;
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
  terminal_floor_ = next * classes;
  for (std::size_t s = 0; s < states; ++s) {
    if (first_out_[s] != kNone) new_id[s] = next++;
  }
  auto renamed = [&](std::uint32_t s) { return s == kNone ? kNone : new_id[s]; };
  table_.assign(table.size(), 0);
  std::vector<std::uint32_t> first_out(states), next_out(states), pattern_of(states);
  for (std::size_t s = 0; s < states; ++s) {
    const std::uint32_t n = new_id[s];
    const std::uint32_t* from = table.data() + s * classes;
    std::uint32_t* to = table_.data() + static_cast<std::size_t>(n) * classes;
    for (std::uint32_t c = 0; c < classes; ++c) to[c] = new_id[from[c]] * classes;
    first_out[n] = renamed(first_out_[s]);
    next_out[n] = renamed(next_out_[s]);
    pattern_of[n] = pattern_of_[s];
  }
  first_out_ = std::move(first_out);
  next_out_ = std::move(next_out);
  pattern_of_ = std::move(pattern_of);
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
    if (classes <= 256 && states * classes * sizeof(std::uint32_t) <= dense_table_limit) {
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
// holds each next state times the class count). A single walk is bound by the latency of its
// table loads; independent walks over parts of a longer text overlap them. Each part after the
// first starts longest_keyword_ - 1 bytes early, so a keyword that runs across the boundary is
// still read whole by one walk. Calls mark(state) for every state where a keyword ends; stops
// and returns true once mark does.
template <class Mark>
bool KeywordAutomaton::walk_dense(std::string_view text, Mark&& mark) const {
  const std::uint32_t* table = table_.data();
  const std::uint8_t* byte_class = byte_class_;
  const std::uint32_t floor = terminal_floor_;
  const std::uint32_t classes = class_count_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t part = text.size() / kWalks;
  const std::size_t lead = longest_keyword_ - 1;
  if (text.size() >= kSplitTextBytes && part > lead) {
    const unsigned char* from[kWalks];
    std::size_t length[kWalks];
    for (std::size_t k = 0; k < kWalks; ++k) {
      const std::size_t begin = k == 0 ? 0 : k * part - lead;
      const std::size_t end = k + 1 == kWalks ? text.size() : (k + 1) * part;
      from[k] = bytes + begin;
      length[k] = end - begin;
    }
    std::uint32_t at[kWalks] = {};
    for (std::size_t i = 0; i < part; ++i) {
      bool ended = false;
      for (std::size_t k = 0; k < kWalks; ++k) {
        at[k] = table[at[k] + byte_class[from[k][i]]];
        ended |= at[k] >= floor;
      }
      if (ended) {
        for (std::size_t k = 0; k < kWalks; ++k) {
          if (at[k] >= floor && mark(at[k] / classes)) return true;
        }
      }
    }
    for (std::size_t k = 0; k < kWalks; ++k) {
      std::uint32_t a = at[k];
      for (std::size_t i = part; i < length[k]; ++i) {
        a = table[a + byte_class[from[k][i]]];
        if (a >= floor && mark(a / classes)) return true;
      }
    }
    return false;
  }
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    at = table[at + byte_class[bytes[i]]];
    if (at >= floor && mark(at / classes)) return true;
  }
  return false;
}

template <class Fn>
std::size_t KeywordAutomaton::scan_present(std::string_view text, std::uint64_t* seen_bits,
                                           Fn&& first_seen) const {
  std::size_t seen = 0;
  // Marks every keyword ending in terminal state `s`; true once all have been seen.
  auto mark = [&](std::uint32_t s) {
    for (std::uint32_t t = first_out_[s]; t != kNone; t = next_out_[t]) {
      for (std::uint32_t p = pattern_of_[t]; p != kNone; p = same_next_[p]) {
        std::uint64_t& word = seen_bits[p / 64];
        const std::uint64_t bit = std::uint64_t{1} << (p % 64);
        if ((word & bit) == 0) {
          word |= bit;
          first_seen(p);
          if (++seen == pattern_count_) return true;
        }
      }
    }
    return false;
  };
  if (dense()) {
    walk_dense(text, mark);
    return seen;
  }
  std::uint32_t s = 0;
  for (unsigned char byte : text) {
    s = step(s, byte);
    if (first_out_[s] != kNone && mark(s)) return seen;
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
