/*
 * Parses one JSON text into a flat Tape of Nodes in preorder: each container's node is pushed
 * before its contents and then closed with the index just past them. Parser walks the bytes with
 * one pointer by recursive descent, with value choosing object, array, string, literal or number
 * from the first byte. Strings are checked but not copied, so each string node's text views the
 * input, and the text must outlive the tape. string_value and string_equals decode escapes later
 * and depend on the checks the parser already made.
 */
#include "base/json_tape.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qvn::json {
namespace {

using Kind = Node::Kind;

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p as a number, or -1.
int read_hex4(const unsigned char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(p[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Eight bytes that are all printable ASCII other than the quote and the backslash: the common
// run of a string, passed a word at a time.
bool plain_word(std::uint64_t w) {
  // A flagged byte only sends the scan to the byte-at-a-time loop in string, so a stray flag costs
  // speed, never correctness. For example, a quote byte XORed with the repeated quote becomes
  // zero, which has_zero flags. Any byte at 0x80 or above is caught by the high-bit test.
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  return ((w & highs) | below_space | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) ==
         0;
}

class Parser {
 public:
  Parser(std::string_view text, Tape& tape, int max_depth)
      : p_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(p_ + text.size()),
        max_depth_(max_depth),
        tape_(tape) {
    // The vector is cleared, not replaced, so its capacity is kept for a reused tape.
    tape_.nodes.clear();
  }

  bool run() {
    if (!value(0)) return false;
    skip_space();
    // The tree reader takes a NUL byte where a token may begin for the end of the text, so
    // whatever follows one after the value is not looked at.
    return p_ == end_ || *p_ == '\0';
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Returns an index, not a reference, because later pushes may reallocate nodes; containers keep
  // `at` across their children for this reason.
  std::uint32_t push(Kind kind) {
    tape_.nodes.emplace_back();
    tape_.nodes.back().kind = kind;
    return static_cast<std::uint32_t>(tape_.nodes.size() - 1);
  }
  void close(std::uint32_t i) {
    // For a scalar this is its own index plus one; for a container it is past its last descendant,
    // which makes Tape::next a skip over the whole subtree.
    tape_.nodes[i].end = static_cast<std::uint32_t>(tape_.nodes.size());
  }

  // `depth` is the number of containers open around this value.
  bool value(int depth) {
    skip_space();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string();
      case 't':
        return literal("true", Kind::boolean, true);
      case 'f':
        return literal("false", Kind::boolean, false);
      case 'n':
        return literal("null", Kind::null, false);
      default:
        return number();
    }
  }

  bool object(int depth) {
    // The outermost container has depth 0, so with max_depth 127 a container nested 128 deep
    // (depth 127) is refused.
    if (depth >= max_depth_) return false;
    const std::uint32_t at = push(Kind::object);
    ++p_;
    skip_space();
    std::uint32_t count = 0;
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        skip_space();
        // The key goes through string(), so each member adds a key node and then its value's
        // subtree, while count counts members, not nodes.
        if (p_ == end_ || *p_ != '"' || !string()) return false;
        skip_space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        if (!value(depth + 1)) return false;
        ++count;
        skip_space();
        if (p_ == end_) return false;
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    tape_.nodes[at].count = count;
    close(at);
    return true;
  }

  bool array(int depth) {
    if (depth >= max_depth_) return false;
    const std::uint32_t at = push(Kind::array);
    ++p_;
    skip_space();
    std::uint32_t count = 0;
    if (p_ != end_ && *p_ == ']') {
      ++p_;
    } else {
      for (;;) {
        if (!value(depth + 1)) return false;
        ++count;
        skip_space();
        if (p_ == end_) return false;
        if (*p_ == ']') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    tape_.nodes[at].count = count;
    close(at);
    return true;
  }

  bool literal(std::string_view word, Kind kind, bool truth) {
    // A word followed by letters, as in "truex", passes here and fails later because the next byte
    // is neither a separator nor the end.
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    const std::uint32_t at = push(kind);
    tape_.nodes[at].boolean = truth;
    close(at);
    return true;
  }

  // A string from its opening quote: the bytes are checked (escapes, surrogate pairs, control
  // characters, UTF-8 as RFC 3629 has it) and kept as written.
  bool string() {
    // start points after the opening quote, so the node's text holds neither quote.
    const unsigned char* start = ++p_;
    bool escaped = false;
    for (;;) {
      // The word test needs 8 readable bytes, so the last few bytes always take the byte path;
      // memcpy avoids an unaligned load.
      while (end_ - p_ >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_, 8);
        if (!plain_word(w)) break;
        p_ += 8;
      }
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      // p_ stays on the closing quote so the length below excludes it; it is stepped over only
      // after the node is built.
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        if (!escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    // The node is pushed only once the whole string has been checked, so a refused string leaves
    // no half node.
    const std::uint32_t at = push(Kind::string);
    Node& n = tape_.nodes[at];
    n.escaped = escaped;
    n.text = std::string_view(reinterpret_cast<const char*>(start),
                              static_cast<std::size_t>(p_ - start));
    ++p_;
    close(at);
    return true;
  }

  bool escape() {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++p_;
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    ++p_;
    if (end_ - p_ < 4) return false;
    const int first = read_hex4(p_);
    p_ += 4;
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
    if (first < 0xD800 || first > 0xDBFF) return true;
    // A high surrogate must be followed by an escaped low one.
    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
    // A bad hex digit gives -1, which fails the range test below.
    const int second = read_hex4(p_ + 2);
    p_ += 6;
    return second >= 0xDC00 && second <= 0xDFFF;
  }

  bool utf8_sequence() {
    const unsigned char c = *p_;
    // The narrowed second-byte ranges refuse overlong forms (E0, F0), encoded surrogates (ED) and
    // code points above U+10FFFF (F4). C0, C1, F5 and above, and stray continuation bytes fall to
    // the last branch.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    int more = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c == 0xE0) {
      more = 2, lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      more = 2;
    } else if (c == 0xED) {
      more = 2, hi = 0x9F;
    } else if (c == 0xF0) {
      more = 3, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      more = 3;
    } else if (c == 0xF4) {
      more = 3, hi = 0x8F;
    } else {
      return false;
    }
    // The sequence needs more + 1 bytes. For example, a two-byte lead as the very last byte leaves
    // end_ - p_ == 1, so it is refused.
    if (end_ - p_ <= more) return false;
    if (p_[1] < lo || p_[1] > hi) return false;
    for (int i = 2; i <= more; ++i) {
      if (p_[i] < 0x80 || p_[i] > 0xBF) return false;
    }
    p_ += more + 1;
    return true;
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? : an integer that fits 64 bits stays one
  // (below zero signed, else unsigned), anything else is a double, refused when not finite.
  bool number() {
    const unsigned char* start = p_;
    const bool minus = *p_ == '-';
    if (minus) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    const unsigned char* digits = p_;
    // A leading zero consumes one digit only, so "01" leaves '1' unread and fails at the caller.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    const unsigned char* digits_end = p_;
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ != end_ && is_digit(*p_)) ++p_;
      integral = false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ != end_ && is_digit(*p_)) ++p_;
      integral = false;
    }
    // The node starts as null and is closed at once as a scalar; kind is set below.
    const std::uint32_t at = push(Kind::null);
    close(at);
    Node& n = tape_.nodes[at];
    if (integral) {
      std::uint64_t v = 0;
      bool fits = true;
      for (const unsigned char* d = digits; d != digits_end && fits; ++d) {
        // An overflow on either step stops the loop. For example, 18446744073709551616 does not
        // fit and is read as a double.
        fits = !__builtin_mul_overflow(v, 10u, &v) && !__builtin_add_overflow(v, *d - '0', &v);
      }
      if (fits && !minus) {
        n.kind = Kind::unsigned_;
        n.unsigned_ = v;
        return true;
      }
      if (fits && v == 0) {  // -0 is the integer zero
        n.kind = Kind::unsigned_;
        return true;
      }
      // The limit is 2^63. For v = 2^63, 0 - v wraps to 2^63, and the cast gives INT64_MIN, so
      // "-9223372036854775808" stays an integer while one more goes to a double.
      if (fits && v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        n.kind = Kind::negative;
        n.negative = static_cast<std::int64_t>(0 - v);
        return true;
      }
    }
    // Read in the C locale whatever the process's is (a decimal comma would stop at the dot
    // and miss an exponent out of range).
    static const locale_t c_numbers = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // strtod needs a NUL-terminated string, which the view into the text is not.
    const std::string token(reinterpret_cast<const char*>(start),
                            static_cast<std::size_t>(p_ - start));
    // If newlocale failed, the cached handle is zero and the process locale is used.
    const double d = c_numbers != locale_t{} ? strtod_l(token.c_str(), nullptr, c_numbers)
                                             : std::strtod(token.c_str(), nullptr);
    // For example, "1e400" reads as infinity and is refused.
    if (!std::isfinite(d)) return false;
    n.kind = Kind::floating;
    n.floating = d;
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  int max_depth_;
  Tape& tape_;
};

// Code points come from checked escapes, so they are at most 0x10FFFF and fit the four-byte form.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool parse_tape(std::string_view text, Tape& tape, int max_depth) {
  // Node links are 32 bits; no record of ours comes near.
  if (text.size() >= UINT32_MAX) return false;
  return Parser(text, tape, max_depth).run();
}

std::optional<Tape> parse_tape(std::string_view text, int max_depth) {
  Tape tape;
  // The guess is about one node per 16 bytes of text.
  tape.nodes.reserve(text.size() / 16 + 8);
  if (!parse_tape(text, tape, max_depth)) return std::nullopt;
  return tape;
}

std::string string_value(const Node& n) {
  if (!n.escaped) return std::string(n.text);
  // The escapes were checked when the text was read.
  std::string out;
  out.reserve(n.text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(n.text.data());
  const auto* end = p + n.text.size();
  while (p != end) {
    if (*p != '\\') {
      out += static_cast<char>(*p++);
      continue;
    }
    // p[1] exists because the parser accepted only complete escapes.
    const unsigned char e = p[1];
    p += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto cp = static_cast<std::uint32_t>(read_hex4(p));
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          const auto low = static_cast<std::uint32_t>(read_hex4(p + 2));
          p += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:  // the quote, the backslash and the slash stand for themselves
        out += static_cast<char>(e);
    }
  }
  return out;
}

bool string_equals(const Node& n, std::string_view want) {
  // An escaped string must be decoded to compare; otherwise its bytes as written are its value.
  return n.escaped ? string_value(n) == want : n.text == want;
}

}  // namespace qvn::json
