#include "read/jsonscan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "read/origin.hpp"
#include "read/position.hpp"

namespace qvn {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Which of 64 bytes are quotes, backslashes and bytes above 0x7F: bit k for byte k.
struct BlockMasks {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t high = 0;
};

BlockMasks block_masks(const char* block) {
  BlockMasks m;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const auto bits = [](__m128i in, int k) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(in)))
           << (16 * k);
  };
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    m.quotes |= bits(_mm_cmpeq_epi8(v, quote), k);
    m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash), k);
    m.high |= bits(v, k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    m.quotes |= static_cast<std::uint64_t>(block[k] == '"') << k;
    m.backslashes |= static_cast<std::uint64_t>(block[k] == '\\') << k;
    m.high |= static_cast<std::uint64_t>(static_cast<unsigned char>(block[k]) >= 0x80) << k;
  }
#endif
  return m;
}

}  // namespace

void mark_free_quotes(std::string_view text, std::vector<std::uint64_t>& out) {
  const std::size_t n = text.size();
  out.resize((n + 63) / 64);
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;  // the bits at even places
  std::uint64_t carried = 0;  // 1: the block's first byte is taken by a backslash before it
  for (std::size_t w = 0; w < out.size(); ++w) {
    const std::size_t at = 64 * w;
    char padded[64];
    const char* block = text.data() + at;
    if (n - at < 64) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, block, n - at);
      block = padded;
    }
    const BlockMasks masks = block_masks(block);
    const std::uint64_t quotes = masks.quotes;
    std::uint64_t backslashes = masks.backslashes;
    // A byte is taken when the run of backslashes just before it is of odd length. A backslash
    // taken by the one before it starts nothing; the others start runs, whose lengths come out
    // of adding each run's start at an odd place to the run (its carry leaves the run's end).
    backslashes &= ~carried;
    const std::uint64_t after_backslash = (backslashes << 1) | carried;
    const std::uint64_t odd_starts = backslashes & ~kEven & ~after_backslash;
    std::uint64_t even_runs = 0;
    carried = __builtin_add_overflow(odd_starts, backslashes, &even_runs) ? 1 : 0;
    const std::uint64_t taken = (kEven ^ (even_runs << 1)) & after_backslash;
    out[w] = quotes & ~taken;
  }
}

namespace {

// What a walk keeps: every scalar and no key; what a function accepts, of scalars and keys;
// or, inlined, what the readers keep.
struct KeepScalars {
  static constexpr bool kOffersKeys = false;
  bool operator()(const JsonLeaf&) const { return true; }
};
struct KeepBy {
  static constexpr bool kOffersKeys = true;
  JsonLeafKeep keep;
  bool operator()(const JsonLeaf& leaf) const { return keep(leaf); }
};
struct KeepScanned {
  static constexpr bool kOffersKeys = true;
  bool operator()(const JsonLeaf& leaf) const { return is_scanned_json_leaf(leaf); }
};

}  // namespace

// The recursive walk over one text. A failed walk leaves the list in an unspecified state;
// parse_json_leaves clears it.
template <typename Keep>
class JsonWalker {
 public:
  JsonWalker(std::string_view text, JsonLeafList& out, Keep keep)
      : s_(text), out_(out), keep_(keep) {}

  bool parse() {
    mark_free_quotes(s_, out_.free_quotes_);
    if (s_.size() > 2 && s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    if (!walk()) return false;
    skip_space();
    return i_ == s_.size();
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && is_json_space(s_[i_])) ++i_;
  }

  // Moves past a string's content whose first byte is at i_; returns false when the text ends
  // first. On success i_ stands on the closing quote: the first quote that no backslash takes,
  // as marked for the whole text before the walk (agent history escapes a byte in every dozen
  // or so, and a search that stopped at each would stall on every one).
  bool scan_string() {
    const std::vector<std::uint64_t>& free = out_.free_quotes_;
    std::size_t w = i_ / 64;
    if (w >= free.size()) return false;
    std::uint64_t word = free[w] & (~std::uint64_t{0} << (i_ % 64));
    while (word == 0) {
      if (++w == free.size()) return false;
      word = free[w];
    }
    i_ = 64 * w + static_cast<std::size_t>(std::countr_zero(word));
    return true;
  }

  std::uint32_t parent() const { return out_.open_.empty() ? kNoJsonNode : out_.open_.back(); }

  void push_leaf(std::uint64_t start, std::uint64_t end, JsonLeafKind kind) {
    JsonLeaf leaf;
    leaf.parent = parent();
    leaf.depth = depth_;
    leaf.segment = segment_;
    leaf.start = start;
    leaf.end = end;
    leaf.kind = kind;
    if (kind != JsonLeafKind::key) ++out_.scalars_;
    if (!keep_(leaf)) return;
    out_.leaves_.push_back(leaf);
  }

  bool literal(std::string_view word, JsonLeafKind kind) {
    if (s_.substr(i_, word.size()) != word) return false;
    push_leaf(i_, i_ + word.size(), kind);
    i_ += word.size();
    return true;
  }

  bool walk() {
    if (depth_ > kMaxJsonDepth) return false;
    skip_space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      const std::size_t start = ++i_;
      if (!scan_string()) return false;
      push_leaf(start, i_, JsonLeafKind::string);
      ++i_;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i_;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        if (!((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == 'e' || d == 'E')) {
          break;
        }
        ++i_;
      }
      push_leaf(start, i_, JsonLeafKind::number);
      return true;
    }
    if (c == 't') return literal("true", JsonLeafKind::true_value);
    if (c == 'f') return literal("false", JsonLeafKind::false_value);
    if (c == 'n') return literal("null", JsonLeafKind::null);
    if (c == '[' || c == '{') {
      // The container's node remembers the segment it sits under; its members name their own.
      out_.nodes_.push_back(JsonLeafList::Node{segment_, parent()});
      out_.open_.push_back(static_cast<std::uint32_t>(out_.nodes_.size() - 1));
      const bool ok = c == '[' ? walk_array() : walk_object();
      out_.open_.pop_back();
      return ok;
    }
    return false;
  }

  bool walk_array() {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    ++depth_;
    for (std::uint64_t index = 0;; ++index) {
      segment_ = JsonSegment{JsonSegment::Kind::index, index, 0};
      if (!walk()) return false;
      skip_space();
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == ']') break;
      if (c != ',') return false;
    }
    --depth_;
    return true;
  }

  bool walk_object() {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    ++depth_;
    while (true) {
      skip_space();
      if (i_ >= s_.size() || s_[i_] != '"') return false;
      const std::size_t start = ++i_;
      if (!scan_string()) return false;
      segment_ = JsonSegment{JsonSegment::Kind::key, start, i_};
      ++i_;
      skip_space();
      if (i_ >= s_.size() || s_[i_] != ':') return false;
      ++i_;
      if constexpr (Keep::kOffersKeys) push_leaf(start, segment_.last, JsonLeafKind::key);
      if (!walk()) return false;
      skip_space();
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == '}') break;
      if (c != ',') return false;
    }
    --depth_;
    return true;
  }

  std::string_view s_;
  JsonLeafList& out_;
  Keep keep_;
  std::size_t i_ = 0;
  std::uint32_t depth_ = 0;  // segments of the value being walked
  JsonSegment segment_;      // its last segment
};

bool parse_json_leaves(std::string_view text, JsonLeafList& out, JsonLeafKeep keep) {
  out.leaves_.clear();
  out.nodes_.clear();
  out.open_.clear();
  out.scalars_ = 0;
  bool ok = false;
  if (keep == nullptr) {
    ok = JsonWalker(text, out, KeepScalars{}).parse();
  } else if (keep == &is_scanned_json_leaf) {
    ok = JsonWalker(text, out, KeepScanned{}).parse();
  } else {
    ok = JsonWalker(text, out, KeepBy{keep}).parse();
  }
  if (!ok) {
    out.leaves_.clear();
    out.nodes_.clear();
    out.scalars_ = 0;
    return false;
  }
  return true;
}

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts `out` from byte `from` on to at most `max_chars` characters plus the ellipsis.
void cut_chars(std::string& out, std::size_t from, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t k = from; k < out.size(); ++k) {
    if (is_continuation_byte(out[k])) continue;
    if (chars++ == max_chars) {
      out.resize(k);
      out.append(kEllipsis);
      return;
    }
  }
}

}  // namespace

namespace {

// Appends one segment of a path to `out` as json_leaf_path writes it.
void append_segment(const JsonSegment& segment, std::string_view text, std::string& out,
                    std::string& scratch, const JsonKeyWriter* write_key) {
  if (segment.kind == JsonSegment::Kind::index) {
    char digits[24];
    digits[0] = '[';
    char* end = std::to_chars(digits + 1, digits + sizeof digits - 1, segment.first).ptr;
    *end++ = ']';
    out.append(digits, static_cast<std::size_t>(end - digits));
    return;
  }
  if (!out.empty()) out.push_back('.');
  const std::size_t from = out.size();
  const std::string_view key =
      unescape_json_string(text.substr(segment.first, segment.last - segment.first), scratch);
  if (write_key != nullptr) {
    (*write_key)(key, out);
  } else {
    out.append(key);
  }
  // No more bytes than the limit of characters: nothing to cut.
  if (out.size() - from > kMaxJsonPathKeyChars) cut_chars(out, from, kMaxJsonPathKeyChars);
}

// Cuts a path longer than kMaxJsonPathBytes at a character boundary and marks the cut.
void cut_path(std::string& out) {
  if (out.size() > kMaxJsonPathBytes) {
    std::size_t cut = kMaxJsonPathBytes;
    while (cut > 0 && is_continuation_byte(out[cut])) --cut;
    out.resize(cut);
    out.append(kEllipsis);
  }
}

}  // namespace

void json_leaf_path(const JsonLeafList& list, const JsonLeaf& leaf, std::string_view text,
                    std::string& out, const JsonKeyWriter* write_key) {
  out.clear();
  // The segments from the leaf up to the top, then written from the top down.
  std::array<const JsonSegment*, kMaxJsonDepth + 1> segments;
  std::size_t count = 0;
  if (leaf.segment.kind != JsonSegment::Kind::none) segments[count++] = &leaf.segment;
  for (std::uint32_t n = leaf.parent; n != kNoJsonNode && count < segments.size();
       n = list.nodes()[n].parent) {
    const JsonLeafList::Node& node = list.nodes()[n];
    if (node.segment.kind != JsonSegment::Kind::none) segments[count++] = &node.segment;
  }
  std::string scratch;
  while (count > 0) {
    if (out.size() > kMaxJsonPathBytes) break;
    append_segment(*segments[--count], text, out, scratch, write_key);
  }
  cut_path(out);
}

void JsonLeafPathWriter::reset(const JsonLeafList& list, std::string_view text) {
  list_ = &list;
  text_ = text;
  prefix_.clear();
  chain_.clear();
}

void JsonLeafPathWriter::path(const JsonLeaf& leaf, std::string& out) {
  // Most leaves sit in the container of the leaf before: the kept chain is theirs as it stands.
  if (chain_.empty() || chain_.back().node != leaf.parent) climb_to(leaf);
  out.assign(prefix_);
  if (leaf.segment.kind != JsonSegment::Kind::none && out.size() <= kMaxJsonPathBytes) {
    append_segment(leaf.segment, text_, out, scratch_, nullptr);
  }
  cut_path(out);
}

void JsonLeafPathWriter::climb_to(const JsonLeaf& leaf) {
  // The leaf's containers, then how many of them, from the top, the kept chain already holds.
  climb_.clear();
  for (std::uint32_t n = leaf.parent; n != kNoJsonNode; n = list_->nodes()[n].parent) {
    climb_.push_back(n);
  }
  std::size_t same = 0;
  while (same < chain_.size() && same < climb_.size() &&
         chain_[same].node == climb_[climb_.size() - 1 - same]) {
    ++same;
  }
  chain_.resize(same);
  prefix_.resize(same == 0 ? 0 : chain_.back().end);
  // A path past the longest kept is cut anyway: segments beyond it change nothing.
  for (std::size_t k = same; k < climb_.size(); ++k) {
    const std::uint32_t n = climb_[climb_.size() - 1 - k];
    const JsonSegment& segment = list_->nodes()[n].segment;
    if (segment.kind != JsonSegment::Kind::none && prefix_.size() <= kMaxJsonPathBytes) {
      append_segment(segment, text_, prefix_, scratch_, nullptr);
    }
    chain_.push_back(Level{n, prefix_.size()});
  }
}

std::string_view json_leaf_last_key(const JsonLeafList& list, const JsonLeaf& leaf,
                                    std::string_view text, std::string& scratch) {
  const JsonSegment* key = leaf.segment.kind == JsonSegment::Kind::key ? &leaf.segment : nullptr;
  for (std::uint32_t n = leaf.parent; key == nullptr && n != kNoJsonNode;
       n = list.nodes()[n].parent) {
    if (list.nodes()[n].segment.kind == JsonSegment::Kind::key) key = &list.nodes()[n].segment;
  }
  if (key == nullptr) return {};
  const std::string_view raw = text.substr(key->first, key->last - key->first);
  return json_path_last_key(unescape_json_string(raw, scratch));
}

namespace {

// How many bytes from the start of `raw` are ASCII other than a backslash: the bytes a string
// value keeps as they stand.
std::size_t plain_json_run(std::string_view raw) {
  const char* p = raw.data();
  const std::size_t n = raw.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int stop = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, backslash)));
    if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
  }
#endif
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80 && p[i] != '\\') ++i;
  return i;
}

// The byte each escape of one letter stands for, by the letter ("\n" for 'n'); 0 for others.
constexpr std::array<char, 256> kShortEscapes = [] {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['\\'] = '\\';
  t['/'] = '/';
  t['b'] = '\b';
  t['f'] = '\f';
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}();

char short_escape(char c) { return kShortEscapes[static_cast<unsigned char>(c)]; }

}  // namespace

std::string_view unescape_json_string(std::string_view raw, std::string& scratch) {
  const std::size_t plain = plain_json_run(raw);
  if (plain == raw.size()) return raw;
  if (raw[plain] != '\\' && raw.find('\\', plain) == std::string_view::npos &&
      is_valid_utf8(raw.substr(plain))) {
    return raw;
  }
  // The value is written through a pointer into `scratch`, which always has room for what the
  // raw bytes not yet read could write if each wrote itself, and kSlack bytes more: plain
  // bytes, short escapes and well-formed characters write no more than they read, so only a
  // step that writes more (a replacement character, a \u escape) checks the room, and bytes
  // can be copied 16 at a time.
  constexpr std::size_t kSlack = 64;
  const std::size_t n = raw.size();
  const char* src = raw.data();
  // Grown, never shrunk: the bytes past the value are left as they are, not cleared each time.
  if (scratch.size() < n + kSlack) scratch.resize(n + kSlack);
  char* out = scratch.data();
  std::memcpy(out, src, plain);
  std::size_t i = plain;
  std::size_t o = plain;
  // Room for `w` bytes now, read up to raw offset `next`.
  const auto room = [&](std::size_t w, std::size_t next) {
    const std::size_t need = o + w + (n - std::min(next, n)) + kSlack;
    if (need > scratch.size()) {
      scratch.resize(std::max(need, 2 * scratch.size()));
      out = scratch.data();
    }
  };
  // Writes the escape whose backslash is at i and moves past it.
  const auto escape = [&] {
    const char shorthand = i + 1 < n ? short_escape(src[i + 1]) : 0;
    if (shorthand != 0) {
      out[o++] = shorthand;
      i += 2;
      return;
    }
    const JsonEscape e = decode_json_escape(raw, i);
    room(4, i + e.raw_length);
    o += encode_utf8(e.code_point, out + o);
    i += e.raw_length;
  };
  // Blocks are not tried again before this offset: the last one tried held a byte above 0x7F
  // just before it.
  std::size_t no_block_before = 0;
  while (i < n) {
    if (i >= no_block_before) {
      // Up to 64 bytes, read from a copy with room after them: the bytes between two escapes
      // (agent history has one in every dozen bytes or so) are copied 16 at a time, the last
      // copy running on into the slack of both.
      const std::size_t block = i;
      const std::size_t block_end = block + std::min<std::size_t>(64, n - block);
      char bytes[64 + 16] = {};
      std::memcpy(bytes, src + block, block_end - block);
      const BlockMasks masks = block_masks(bytes);
      if (masks.high == 0) {
        const auto copy_to = [&](std::size_t end) {
          for (std::size_t k = i; k < end; k += 16) {
            std::memcpy(out + o + (k - i), bytes + (k - block), 16);
          }
          o += end - i;
          i = end;
        };
        std::uint64_t backslashes = masks.backslashes;
        while (backslashes != 0) {
          copy_to(block + static_cast<std::size_t>(std::countr_zero(backslashes)));
          escape();
          if (i >= block_end) break;
          backslashes &= ~std::uint64_t{0} << (i - block);
        }
        if (i < block_end) copy_to(block_end);
        continue;
      }
      no_block_before = block + 64 - static_cast<std::size_t>(std::countl_zero(masks.high));
    }
    // Near a byte above 0x7F: one step at a time.
    const char c = src[i];
    if (c == '\\') {
      escape();
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      const Utf8Unit u = next_utf8_unit(raw, i);
      if (u.valid) {
        std::memcpy(out + o, src + i, u.length);
        o += u.length;
      } else {
        room(3, i + u.length);
        std::memcpy(out + o, "\xEF\xBF\xBD", 3);
        o += 3;
      }
      i += u.length;
    } else {
      out[o++] = c;
      ++i;
    }
  }
  return std::string_view(out, o);
}

std::string_view json_path_last_key(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    const char c = path[end - 1];
    if (!((c >= '0' && c <= '9') || c == '[' || c == ']')) break;
    --end;
  }
  path = path.substr(0, end);
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

bool is_metadata_key(std::string_view key) {
  static constexpr std::array<std::string_view, 26> kKeys = {"id",
                                                             "cwd",
                                                             "uuid",
                                                             "type",
                                                             "role",
                                                             "model",
                                                             "call_id",
                                                             "version",
                                                             "agentId",
                                                             "leafUuid",
                                                             "userType",
                                                             "signature",
                                                             "sessionId",
                                                             "requestId",
                                                             "timestamp",
                                                             "gitBranch",
                                                             "messageId",
                                                             "parentUuid",
                                                             "session_id",
                                                             "media_type",
                                                             "originator",
                                                             "tool_use_id",
                                                             "stop_reason",
                                                             "cli_version",
                                                             "stop_sequence",
                                                             "encrypted_content"};
  // The keys are listed by length: each length's run, found at compile time, is all a key of
  // that length is compared with (this runs for every string value of every record).
  static constexpr std::size_t kLongest = 17;
  static constexpr auto kRuns = [] {
    std::array<std::size_t, kLongest + 2> first{};  // first[n]: the first key of length >= n
    for (std::size_t n = 0; n <= kLongest + 1; ++n) {
      first[n] = kKeys.size();
      for (std::size_t k = kKeys.size(); k > 0; --k) {
        if (kKeys[k - 1].size() >= n) first[n] = k - 1;
      }
    }
    return first;
  }();
  static_assert(
      std::is_sorted(kKeys.begin(), kKeys.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); }) &&
      kKeys.back().size() == kLongest);
  if (key.size() > kLongest) return false;
  const auto begin = kKeys.begin() + static_cast<std::ptrdiff_t>(kRuns[key.size()]);
  const auto end = kKeys.begin() + static_cast<std::ptrdiff_t>(kRuns[key.size() + 1]);
  // The first byte settles most comparisons without a call.
  return std::find_if(begin, end, [&](std::string_view k) {
           return k.front() == key.front() && k == key;
         }) != end;
}

bool skips_metadata(std::string_view key, JsonSource source) {
  if (source == JsonSource::embedded && key == "type") return false;
  if (source == JsonSource::document && key == "id") return false;
  return is_metadata_key(key);
}

}  // namespace qvn
