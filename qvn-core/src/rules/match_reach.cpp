#include "rules/match_reach.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qvn {
namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
// The longest prefix, suffix or fixed string kept for a piece of a pattern.
constexpr std::size_t kMaxKeptBytes = 16;
// The most anchors one pattern may have; beyond it, scanning for them costs more than it saves.
constexpr std::size_t kMaxAnchors = 32;
// The most bytes of an anchor a scan looks for first (the rarest of them), the share of
// positions below which it stops adding more, and the most distinct byte ranges among them.
constexpr std::size_t kMaxTriggerBytes = AnchorScan::kTriggerBytes;
constexpr double kRareEnough = 1e-6;
constexpr std::size_t kMaxMasks = 8;  // as many as AnchorScan::fill_masks fills
// The most distinct (range, place) pairs among the bytes looked for, and the most anchors: the
// scan's work on every 64 bytes grows with both.
constexpr std::size_t kMaxTerms = 32;
constexpr std::size_t kMaxEntries = 64;
// Windows this close together are searched as one: each search has a fixed cost.
constexpr std::size_t kMergeGap = 32;
// Past this many occurrences of anchors, and one more per this many bytes of the text, the
// whole text is searched instead.
constexpr std::size_t kMostWindows = 64;
constexpr std::size_t kBytesPerWindow = 32;
// The most first bytes of a match a search for where matches start looks for at once, and the
// largest share of places where they may occur (past it, the engine's own search is as quick).
constexpr std::size_t kMaxStartBytes = 3;
constexpr double kMostStartShare = 1.0 / 64;

std::size_t sum(std::size_t a, std::size_t b) {
  return (a == kUnbounded || b == kUnbounded || a > kUnbounded - b) ? kUnbounded : a + b;
}

std::size_t mul(std::size_t n, std::size_t a) {
  if (n == 0 || a == 0) return 0;
  return (n == kUnbounded || a == kUnbounded || a > kUnbounded / n) ? kUnbounded : n * a;
}

// How often a byte turns up in the texts agents keep (source code, logs, prose), roughly, by
// byte; only used to choose among anchors and among the bytes to look for first.
constexpr std::array<double, 128> kByteWeights = [] {
  std::array<double, 128> w{};
  const auto in = [](std::size_t b, std::string_view set) {
    return set.find(static_cast<char>(b)) != std::string_view::npos;
  };
  for (std::size_t b = 0; b < 128; ++b) {
    if (b == ' ') {
      w[b] = 60;
    } else if (b >= 'a' && b <= 'z') {
      w[b] = 20;
    } else if (b >= 'A' && b <= 'Z') {
      w[b] = 4;
    } else if (b >= '0' && b <= '9') {
      w[b] = 6;
    } else if (b == '\n') {
      w[b] = 10;
    } else if (b == '\t') {
      w[b] = 2;
    } else if (in(b, "\".,:/_-()='")) {
      w[b] = 6;
    } else if (in(b, "{}[];<>*#\\")) {
      w[b] = 2;
    } else if (b > 0x20 && b < 0x7F) {
      w[b] = 0.5;
    } else {
      w[b] = 0.01;
    }
  }
  return w;
}();

constexpr double kTotalWeight = [] {
  double t = 0;
  for (const double w : kByteWeights) t += w;
  return t;
}();

// The share of a text's bytes that fall in `c`, roughly. Reading a pattern asks this of
// every candidate anchor, so it goes by the set bits only.
double class_share(const ByteClass& c) {
  double s = 0;
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t bits = ((c >> (64 * half)) & ByteClass(~std::uint64_t{0})).to_ullong();
    while (bits != 0) {
      s += kByteWeights[64 * half + static_cast<std::size_t>(std::countr_zero(bits))];
      bits &= bits - 1;
    }
  }
  return s / kTotalWeight;
}

// The expected work of searching around every occurrence of `anchors` (lower is better;
// infinite for none).
double cost(const std::vector<Anchor>& anchors) {
  if (anchors.empty()) return std::numeric_limits<double>::infinity();
  double total = 0;
  for (const Anchor& a : anchors) {
    double share = 1;
    for (const ByteClass& c : a.classes) share *= class_share(c);
    total += share * (static_cast<double>(a.before) + static_cast<double>(a.after) +
                      static_cast<double>(a.classes.size()) + 64.0);
  }
  return total;
}

bool bounded(const std::vector<Anchor>& anchors) {
  return std::all_of(anchors.begin(), anchors.end(), [](const Anchor& a) {
    return a.before != kUnbounded && a.after != kUnbounded;
  });
}

// What is known of every match of a piece of a pattern.
struct Piece {
  std::size_t min = 0;
  std::size_t max = 0;  // kUnbounded when matches can be of any length
  // Every match is exactly `prefix` (then prefix == suffix, at most kMaxKeptBytes long).
  bool fixed = true;
  std::vector<ByteClass> prefix;  // every match starts with bytes of these classes
  std::vector<ByteClass> suffix;  // and ends with bytes of these
  std::vector<Anchor> anchors;    // every match holds one of these; empty when none is known
};

// Keeps the cheaper of the piece's anchors and those its own prefix or suffix give.
void settle(Piece& p) {
  if (!bounded(p.anchors)) p.anchors.clear();
  if (p.max == kUnbounded) {
    p.anchors.clear();
    return;
  }
  const auto consider = [&](const std::vector<ByteClass>& classes, bool at_start) {
    if (classes.empty()) return;
    std::vector<Anchor> own{Anchor{classes, at_start ? 0 : p.max - classes.size(),
                                   at_start ? p.max - classes.size() : 0}};
    if (cost(own) < cost(p.anchors)) p.anchors = std::move(own);
  };
  consider(p.prefix, true);
  consider(p.suffix, false);
}

std::vector<ByteClass> first(std::vector<ByteClass> v, std::size_t n) {
  if (v.size() > n) v.resize(n);
  return v;
}

std::vector<ByteClass> last(const std::vector<ByteClass>& v, std::size_t n) {
  if (v.size() <= n) return v;
  return std::vector<ByteClass>(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
}

std::vector<ByteClass> joined(std::vector<ByteClass> a, const std::vector<ByteClass>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Piece of_class(const ByteClass& c) {
  Piece p;
  p.min = p.max = 1;
  p.prefix = p.suffix = {c};
  return p;
}

// `a` then `b`.
Piece concat(const Piece& a, const Piece& b) {
  Piece r;
  r.min = sum(a.min, b.min);
  r.max = sum(a.max, b.max);
  r.fixed = a.fixed && b.fixed && a.prefix.size() + b.prefix.size() <= kMaxKeptBytes;
  r.prefix = a.fixed ? first(joined(a.prefix, b.prefix), kMaxKeptBytes) : a.prefix;
  r.suffix = b.fixed ? last(joined(a.suffix, b.suffix), kMaxKeptBytes) : b.suffix;
  std::vector<Anchor> from_a = a.anchors;
  for (Anchor& x : from_a) x.after = sum(x.after, b.max);
  std::vector<Anchor> from_b = b.anchors;
  for (Anchor& x : from_b) x.before = sum(x.before, a.max);
  r.anchors = cost(from_a) <= cost(from_b) ? std::move(from_a) : std::move(from_b);
  if (!bounded(r.anchors)) r.anchors.clear();
  // Where the two meet: a's last bytes then b's first.
  if ((!a.suffix.empty() || !b.prefix.empty()) && a.max != kUnbounded && b.max != kUnbounded) {
    std::vector<Anchor> join{
        Anchor{joined(a.suffix, b.prefix), a.max - a.suffix.size(), b.max - b.prefix.size()}};
    if (cost(join) < cost(r.anchors)) r.anchors = std::move(join);
  }
  settle(r);
  return r;
}

// The classes of `a` and `b` position by position, for as many positions as both have, counted
// from the start or (from_end) from the end.
std::vector<ByteClass> merged(const std::vector<ByteClass>& a, const std::vector<ByteClass>& b,
                              bool from_end) {
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<ByteClass> r(n);
  for (std::size_t k = 0; k < n; ++k) {
    r[k] = from_end ? a[a.size() - n + k] | b[b.size() - n + k] : a[k] | b[k];
  }
  return r;
}

// `a` or `b`.
Piece alternate(const Piece& a, const Piece& b) {
  Piece r;
  r.min = std::min(a.min, b.min);
  r.max = std::max(a.max, b.max);
  r.fixed = a.fixed && b.fixed && a.prefix.size() == b.prefix.size();
  r.prefix = merged(a.prefix, b.prefix, false);
  r.suffix = merged(a.suffix, b.suffix, true);
  if (!a.anchors.empty() && !b.anchors.empty() &&
      a.anchors.size() + b.anchors.size() <= kMaxAnchors) {
    r.anchors = a.anchors;
    r.anchors.insert(r.anchors.end(), b.anchors.begin(), b.anchors.end());
  }
  settle(r);
  return r;
}

// `x` repeated from `lo` to `hi` times (hi kUnbounded for no limit).
Piece repeat(const Piece& x, std::size_t lo, std::size_t hi) {
  Piece r;
  r.min = mul(lo, x.min);
  r.max = (hi == 0 || x.max == 0) ? 0 : mul(hi, x.max);
  if (lo == 0) {
    r.fixed = r.max == 0;
    return r;
  }
  if (x.fixed) {
    std::vector<ByteClass> copies;
    for (std::size_t k = 0; k < lo && copies.size() < 2 * kMaxKeptBytes; ++k) {
      copies.insert(copies.end(), x.prefix.begin(), x.prefix.end());
    }
    r.fixed = lo == hi && mul(lo, x.prefix.size()) <= kMaxKeptBytes;
    r.prefix = first(copies, kMaxKeptBytes);
    r.suffix = last(copies, kMaxKeptBytes);
  } else {
    r.fixed = false;
    r.prefix = x.prefix;
    r.suffix = x.suffix;
  }
  // The anchors of the first copy, followed by up to hi - 1 more.
  r.anchors = x.anchors;
  for (Anchor& a : r.anchors) a.after = sum(a.after, mul(hi - 1, x.max));
  settle(r);
  return r;
}

// The pattern could not be read: its syntax is one this reading does not know.
struct Unknown {};

// Reads the RE2 syntax the rule compiler writes for a rule's ASCII form.
class Reader {
 public:
  explicit Reader(std::string_view p) : p_(p) {}

  Piece whole() {
    Flags flags;
    Piece p = alternation(flags);
    if (pos_ != p_.size()) throw Unknown{};
    return p;
  }

 private:
  struct Flags {
    bool fold = false;    // i: ASCII letters in either case
    bool dot_nl = false;  // s: "." takes a newline too
  };

  bool at_end() const { return pos_ >= p_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }
  char next() {
    if (at_end()) throw Unknown{};
    return p_[pos_++];
  }
  void expect(char c) {
    if (next() != c) throw Unknown{};
  }

  // Branches up to the end of the enclosing group; flags set within it last to its end.
  Piece alternation(Flags& flags) {
    Piece p = sequence(flags);
    while (peek() == '|') {
      ++pos_;
      p = alternate(p, sequence(flags));
    }
    return p;
  }

  Piece sequence(Flags& flags) {
    Piece p;
    while (!at_end() && peek() != '|' && peek() != ')') {
      std::optional<Piece> atom = this->atom(flags);
      if (!atom) continue;  // a flag group
      p = concat(p, quantified(*atom));
    }
    return p;
  }

  Piece quantified(Piece atom) {
    while (true) {
      std::size_t lo = 0;
      std::size_t hi = 0;
      const char c = peek();
      if (c == '*') {
        lo = 0;
        hi = kUnbounded;
      } else if (c == '+') {
        lo = 1;
        hi = kUnbounded;
      } else if (c == '?') {
        lo = 0;
        hi = 1;
      } else if (c == '{') {
        ++pos_;
        lo = number();
        hi = lo;
        if (peek() == ',') {
          ++pos_;
          hi = peek() == '}' ? kUnbounded : number();
        }
        if (peek() != '}' || hi < lo) throw Unknown{};
      } else {
        return atom;
      }
      ++pos_;
      if (peek() == '?') ++pos_;  // lazy: the same matches
      atom = repeat(atom, lo, hi);
    }
  }

  std::size_t number() {
    std::size_t v = 0;
    std::size_t digits = 0;
    while (peek() >= '0' && peek() <= '9') {
      v = v * 10 + static_cast<std::size_t>(next() - '0');
      if (++digits > 6) throw Unknown{};
    }
    if (digits == 0) throw Unknown{};
    return v;
  }

  // One atom; none for a group that only sets flags.
  std::optional<Piece> atom(Flags& flags) {
    const char c = next();
    switch (c) {
      case '(':
        return group(flags);
      case '[':
        return of_class(folded(bracket(), flags));
      case '.': {
        ByteClass all;
        all.set();
        if (!flags.dot_nl) all.reset('\n');
        return of_class(all);
      }
      case '^':
      case '$':
        return Piece{};
      case '\\':
        return escape(flags);
      case '*':
      case '+':
      case '?':
      case '{':
      case ')':
      case '|':
        throw Unknown{};
      default:
        return of_class(folded(byte_class(c), flags));
    }
  }

  std::optional<Piece> group(Flags& flags) {
    Flags inner = flags;
    if (peek() == '?') {
      ++pos_;
      if (peek() == ':') {
        ++pos_;
      } else if (peek() == '<' || (peek() == 'P' && peek(1) == '<')) {
        while (next() != '>') {
        }
      } else {
        bool negate = false;
        while (peek() != ')' && peek() != ':') {
          const char f = next();
          if (f == '-') {
            negate = true;
          } else if (f == 'i') {
            inner.fold = !negate;
          } else if (f == 's') {
            inner.dot_nl = !negate;
          } else if (f != 'm' && f != 'U') {
            throw Unknown{};
          }
        }
        if (next() == ')') {
          flags = inner;
          return std::nullopt;
        }
      }
    }
    Piece p = alternation(inner);
    expect(')');
    return p;
  }

  std::optional<Piece> escape(const Flags& flags) {
    const char c = next();
    if (c == 'b' || c == 'B' || c == 'A' || c == 'z') return Piece{};
    if (c == 'x') return of_class(folded(byte_class(hex()), flags));
    if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) {
      return of_class(folded(byte_class(c), flags));
    }
    throw Unknown{};
  }

  // The code point of a hexadecimal escape after its "x"; only ASCII ones are known.
  char hex() {
    const bool braced = peek() == '{';
    if (braced) ++pos_;
    unsigned v = 0;
    std::size_t digits = 0;
    while (braced ? peek() != '}' : digits < 2) {
      const char d = next();
      int n = -1;
      if (d >= '0' && d <= '9') n = d - '0';
      if (d >= 'a' && d <= 'f') n = d - 'a' + 10;
      if (d >= 'A' && d <= 'F') n = d - 'A' + 10;
      if (n < 0 || ++digits > 8) throw Unknown{};
      v = v * 16 + static_cast<unsigned>(n);
      if (v > 0x7F) throw Unknown{};
    }
    if (braced) expect('}');
    if (digits == 0) throw Unknown{};
    return static_cast<char>(v);
  }

  static ByteClass byte_class(char c) {
    if (static_cast<unsigned char>(c) >= 0x80) throw Unknown{};
    ByteClass b;
    b.set(static_cast<unsigned char>(c));
    return b;
  }

  static ByteClass folded(ByteClass c, const Flags& flags) {
    if (!flags.fold) return c;
    for (std::size_t b = 'a'; b <= 'z'; ++b) {
      if (c[b] || c[b - 'a' + 'A']) {
        c.set(b);
        c.set(b - 'a' + 'A');
      }
    }
    return c;
  }

  // A class after its "[": points and ranges of ASCII letters, digits and escapes.
  ByteClass bracket() {
    if (peek() == '^') throw Unknown{};
    ByteClass c;
    bool any = false;
    while (peek() != ']') {
      const char lo = point();
      char hi = lo;
      if (peek() == '-' && peek(1) != ']') {
        ++pos_;
        hi = point();
      }
      if (hi < lo) throw Unknown{};
      for (int b = lo; b <= hi; ++b) c.set(static_cast<std::size_t>(b));
      any = true;
    }
    ++pos_;
    if (!any) throw Unknown{};
    return c;
  }

  char point() {
    const char c = next();
    if (c == '\\') {
      const char e = next();
      if (e == 'x') return hex();
      if (static_cast<unsigned char>(e) < 0x80 && !std::isalnum(static_cast<unsigned char>(e))) {
        return e;
      }
      throw Unknown{};
    }
    if (static_cast<unsigned char>(c) >= 0x80 || c == '[') throw Unknown{};
    return c;
  }

  std::string_view p_;
  std::size_t pos_ = 0;
};

// The byte range a scan looks for instead of the bytes of `c`, if any: the digits, upper- or
// lower-case letters when they hold `c` (so that few ranges serve every anchor), else `c` itself
// when it is one byte or one range.
std::optional<std::pair<std::uint8_t, std::uint8_t>> scan_range(const ByteClass& c) {
  std::size_t lo = 128, hi = 0;
  for (std::size_t b = 0; b < 128; ++b) {
    if (!c[b]) continue;
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  if (lo > hi) return std::nullopt;
  for (const auto& [a, z] : {std::pair{'0', '9'}, std::pair{'A', 'Z'}, std::pair{'a', 'z'}}) {
    if (lo >= static_cast<std::size_t>(a) && hi <= static_cast<std::size_t>(z)) {
      return std::make_pair(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(z));
    }
  }
  if (hi - lo + 1 == c.count()) {
    return std::make_pair(static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(hi));
  }
  return std::nullopt;
}

ByteClass range_class(std::uint8_t lo, std::uint8_t hi) {
  ByteClass c;
  for (std::size_t b = lo; b <= hi; ++b) c.set(b);
  return c;
}

// masks[m] = bit k set for each of the 64 bytes at `block` within ranges[m], for `count` ranges
// (at most kMaxMasks).
void fill_masks_plain(const unsigned char* block,
                      const std::pair<std::uint8_t, std::uint8_t>* ranges, std::size_t count,
                      std::uint64_t* masks) {
#if defined(__SSE2__)
  const __m128i v[4] = {
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48)),
  };
  for (std::size_t m = 0; m < count; ++m) {
    const auto [lo, hi] = ranges[m];
    const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      // Within [lo, hi]: the byte less lo, wrapped, is at most hi - lo.
      const __m128i in = lo == hi ? _mm_cmpeq_epi8(v[k], low)
                                  : _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v[k], low), span),
                                                   _mm_setzero_si128());
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(in)))
              << (16 * k);
    }
    masks[m] = bits;
  }
#else
  for (std::size_t m = 0; m < count; ++m) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64; ++k) {
      if (block[k] >= ranges[m].first && block[k] <= ranges[m].second) {
        bits |= std::uint64_t{1} << k;
      }
    }
    masks[m] = bits;
  }
#endif
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QVN_HAVE_AVX2_PATH 1
// The same as fill_masks_plain, 32 bytes at a time, for processors with AVX2.
__attribute__((target("avx2"))) void fill_masks_avx2(
    const unsigned char* block, const std::pair<std::uint8_t, std::uint8_t>* ranges,
    std::size_t count, std::uint64_t* masks) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  for (std::size_t m = 0; m < count; ++m) {
    const auto [lo, hi] = ranges[m];
    const __m256i low = _mm256_set1_epi8(static_cast<char>(lo));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(hi - lo));
    __m256i in_a;
    __m256i in_b;
    if (lo == hi) {
      in_a = _mm256_cmpeq_epi8(a, low);
      in_b = _mm256_cmpeq_epi8(b, low);
    } else {
      // Within [lo, hi]: the byte less lo, wrapped, is at most hi - lo.
      in_a = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(a, low), span),
                               _mm256_setzero_si256());
      in_b = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(b, low), span),
                               _mm256_setzero_si256());
    }
    masks[m] = static_cast<std::uint32_t>(_mm256_movemask_epi8(in_a)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(in_b)))
                   << 32;
  }
}

bool have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// The 64 bytes of `text` from `at`: in place, or copied into `padded` with zeros past the
// text's end when fewer are left.
const unsigned char* block_at(std::string_view text, std::size_t at, unsigned char (&padded)[64]) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (at + 64 <= text.size()) return bytes + at;
  std::memset(padded, 0, sizeof padded);
  if (at < text.size()) std::memcpy(padded, bytes + at, text.size() - at);
  return padded;
}

}  // namespace

std::optional<std::vector<Anchor>> match_anchors(std::string_view ascii_pattern) {
  try {
    Piece p = Reader(ascii_pattern).whole();
    if (p.max == kUnbounded || p.anchors.empty() || !bounded(p.anchors)) return std::nullopt;
    return std::move(p.anchors);
  } catch (const Unknown&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<ByteClass> match_prefix(std::string_view ascii_pattern) {
  try {
    Piece p = Reader(ascii_pattern).whole();
    if (p.min == 0) return {};
    return std::move(p.prefix);
  } catch (const Unknown&) {
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<MatchStarts> MatchStarts::of(const std::vector<ByteClass>& prefix) {
  MatchStarts starts;
  double share = 1;
  for (std::size_t k = 0; k < prefix.size() && k < kMaxStartBytes; ++k) {
    // The class as its runs of consecutive bytes.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
    for (std::size_t b = 0; b < 128; ++b) {
      if (!prefix[k][b]) continue;
      if (!runs.empty() && runs.back().second + 1u == b) {
        runs.back().second = static_cast<std::uint8_t>(b);
      } else {
        runs.emplace_back(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b));
      }
    }
    if (starts.ranges_.size() + runs.size() > kMaxMasks) break;
    for (const auto& r : runs) {
      starts.ranges_.push_back(r);
      starts.place_.push_back(static_cast<std::uint8_t>(k));
    }
    share *= class_share(prefix[k]);
  }
  if (starts.ranges_.empty() || share > kMostStartShare) return std::nullopt;
  starts.prefix_ = prefix;
  return starts;
}

std::size_t MatchStarts::next(std::string_view text, std::size_t from) const {
  const std::size_t n = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::array<std::uint64_t, kMaxMasks> masks{};
  for (std::size_t i = from; i < n; i += 64) {
    // Bit j: the bytes from i + j may start the prefix, as far as its first bytes tell.
    std::uint64_t maybe = n - i >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - i)) - 1;
    std::size_t r = 0;
    while (r < ranges_.size() && maybe != 0) {
      // The ranges of one place, over the 64 bytes from i + place.
      const std::size_t place = place_[r];
      std::size_t end = r;
      while (end < ranges_.size() && place_[end] == place) ++end;
      unsigned char padded[64];
      byte_range_masks(block_at(text, i + place, padded), &ranges_[r], end - r, masks.data(), true);
      std::uint64_t in = 0;
      for (std::size_t m = 0; m < end - r; ++m) in |= masks[m];
      maybe &= in;
      r = end;
    }
    while (maybe != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(maybe));
      maybe &= maybe - 1;
      if (at + prefix_.size() > n) return n;
      bool whole = true;
      for (std::size_t k = 0; k < prefix_.size() && whole; ++k) {
        const unsigned char b = bytes[at + k];
        whole = b < 0x80 && prefix_[k][b];
      }
      if (whole) return at;
    }
  }
  return n;
}

AnchorScan::AnchorScan(const std::vector<Anchor>& anchors) { whole_ = !add(anchors); }

bool AnchorScan::add(const std::vector<Anchor>& anchors) {
  if (entries_.size() + anchors.size() > kMaxEntries) return false;
  // Changed on copies, kept only when every anchor fits.
  auto masks = masks_;
  auto terms = terms_;
  auto entries = entries_;
  auto triggers = triggers_;
  for (const Anchor& a : anchors) {
    // The rarest of the bytes a scan can look for, up to kMaxTriggerBytes of them, within the
    // 64 bytes a scan sees past a position.
    std::vector<std::pair<double, std::size_t>> usable;
    for (std::size_t k = 0; k < a.classes.size() && k < 64; ++k) {
      if (const auto r = scan_range(a.classes[k])) {
        usable.emplace_back(class_share(range_class(r->first, r->second)), k);
      }
    }
    if (usable.empty()) return false;
    std::sort(usable.begin(), usable.end());
    double share = 1;
    Trigger trigger;
    for (const auto& [s, k] : usable) {
      if (trigger.count == kMaxTriggerBytes || share < kRareEnough) break;
      share *= s;
      const auto r = *scan_range(a.classes[k]);
      const auto m =
          static_cast<std::size_t>(std::find(masks.begin(), masks.end(), r) - masks.begin());
      if (m == masks.size()) {
        if (masks.size() == kMaxMasks) return false;
        masks.push_back(r);
      }
      const Term term{static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(k)};
      std::size_t t = 0;
      while (t < terms.size() && (terms[t].mask != term.mask || terms[t].place != term.place)) ++t;
      if (t == terms.size()) {
        if (terms.size() == kMaxTerms) return false;
        terms.push_back(term);
      }
      trigger.terms[trigger.count++] = term;
    }
    entries.push_back(Entry{a.classes, a.before, a.after});
    triggers.push_back(trigger);
  }
  masks_ = std::move(masks);
  terms_ = std::move(terms);
  entries_ = std::move(entries);
  triggers_ = std::move(triggers);
  return true;
}

void AnchorScan::check(const Entry& e, std::string_view text, std::size_t start,
                       std::vector<TextWindow>& out) const {
  const std::size_t len = e.classes.size();
  if (start + len > text.size()) return;  // the trigger bytes were found; the rest may not be
  for (std::size_t k = 0; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[start + k]);
    if (b >= 0x80 || !e.classes[k][b]) return;
  }
  const std::size_t begin = start > e.before ? start - e.before - 1 : 0;
  const std::size_t end = std::min(text.size(), sum(sum(start + len, e.after), 1));
  out.push_back(TextWindow{begin, end});
}

void byte_range_masks(const unsigned char* block,
                      const std::pair<std::uint8_t, std::uint8_t>* ranges, std::size_t count,
                      std::uint64_t* masks, bool wide) {
#if defined(QVN_HAVE_AVX2_PATH)
  if (wide && have_avx2()) return fill_masks_avx2(block, ranges, count, masks);
#else
  (void)wide;
#endif
  fill_masks_plain(block, ranges, count, masks);
}

void AnchorScan::fill_masks(std::string_view text, std::size_t at,
                            std::array<std::uint64_t, 8>& masks) const {
  const std::size_t have = at < text.size() ? std::min<std::size_t>(64, text.size() - at) : 0;
  if (have == 0) {
    masks.fill(0);
    return;
  }
  unsigned char padded[64];
  byte_range_masks(block_at(text, at, padded), masks_.data(), masks_.size(), masks.data(), true);
  if (have < 64) {
    for (std::uint64_t& m : masks) m &= (std::uint64_t{1} << have) - 1;
  }
}

void AnchorScan::windows(std::string_view text, std::vector<TextWindow>& out) const {
  out.clear();
  const std::size_t n = text.size();
  if (n == 0) return;
  if (whole_) {
    out.push_back(TextWindow{0, n});
    return;
  }
  // Masks of 64 bytes at a time, with those of the next 64 for anchors that reach into them.
  std::array<std::uint64_t, kMaxMasks> masks{};
  std::array<std::uint64_t, kMaxMasks> next{};
  fill_masks(text, 0, masks);
  for (std::size_t i = 0; i < n; i += 64) {
    fill_masks(text, i + 64, next);
    // Bit j: the byte at i + j + place is in the range of the term's mask.
    const auto bits = [&](Term t) {
      return t.place == 0 ? masks[t.mask]
                          : (masks[t.mask] >> t.place) | (next[t.mask] << (64 - t.place));
    };
    for (std::size_t k = 0; k < triggers_.size(); ++k) {
      // The rarest byte first: most blocks hold none, and the others are not looked at.
      const Trigger& trigger = triggers_[k];
      std::uint64_t hits = bits(trigger.terms[0]);
      for (std::size_t q = 1; q < trigger.count && hits != 0; ++q) {
        hits &= bits(trigger.terms[q]);
      }
      while (hits != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(hits));
        hits &= hits - 1;
        check(entries_[k], text, i + j, out);
      }
    }
    masks = next;
    // So many occurrences that the windows would cover the text anyway: it is one window, and
    // their list never grows beyond a fraction of the text.
    if (out.size() > kMostWindows + n / kBytesPerWindow) {
      out.assign(1, TextWindow{0, n});
      return;
    }
  }
  if (out.empty()) return;
  std::sort(out.begin(), out.end(),
            [](const TextWindow& a, const TextWindow& b) { return a.begin < b.begin; });
  std::size_t kept = 0;
  for (std::size_t k = 1; k < out.size(); ++k) {
    if (out[k].begin <= out[kept].end + kMergeGap) {
      out[kept].end = std::max(out[kept].end, out[k].end);
    } else {
      out[++kept] = out[k];
    }
  }
  out.resize(kept + 1);
}

}  // namespace qvn
