#include "rules/match_reach.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

namespace qvn {
namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
// The longest prefix, suffix or fixed string kept for a piece of a pattern.
constexpr std::size_t kMaxKeptBytes = 16;
// The most anchors one pattern may have; beyond it, scanning for them costs more than it saves.
constexpr std::size_t kMaxAnchors = 32;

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

// The expected work of searching around every occurrence of `anchors` (lower is better;
// infinite for none).
double cost(const std::vector<Anchor>& anchors) {
  if (anchors.empty()) return std::numeric_limits<double>::infinity();
  double total = 0;
  for (const Anchor& a : anchors) {
    double share = 1;
    for (const ByteClass& c : a.classes) share *= byte_class_share(c);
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

}  // namespace

// The share of a text's bytes that fall in `c`, roughly. Reading a pattern asks this of
// every candidate anchor, so it goes by the set bits only.
double byte_class_share(const ByteClass& c) {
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

}  // namespace qvn
