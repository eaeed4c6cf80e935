#include "rules/regex.hpp"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace qvn {
namespace {

constexpr int kNestLimit = 250;
constexpr unsigned kMaxRepeat = 1000;
// RE2 splits max_mem between the compiled program and the lazy DFA caches of its searches.
// 12 MiB is our stand-in for a 2 MiB program limit (a program of about 400,000 instructions
// compiles; a larger one fails with kRegexTooLargeMessage) and a first-match DFA cache of about
// 4 MiB (half of two thirds of max_mem, less half the program).
constexpr std::int64_t kEngineMaxMem = 6 * static_cast<std::int64_t>(kRegexProgramLimit);
static_assert(kEngineMaxMem * 2 / 3 / 2 == static_cast<std::int64_t>(kRegexDfaCacheLimit));
// The most memory one screen's program and cache of states may take, and one thread's copy of
// a screen (each of up to a few dozen threads keeps its own).
constexpr std::int64_t kScreenMaxMem = 64 * 1024 * 1024;
constexpr std::int64_t kScreenCopyMaxMem = 16 * 1024 * 1024;
// Forward programs above this many instructions get their reverse program built at once, so
// that one whose reverse program would not fit its (smaller) budget is refused when it is
// compiled, never silently unsearchable later.
constexpr int kReverseCheckInstructions = 100000;
// A translated pattern beyond this size cannot compile within the program limit (each use of
// a large class costs hundreds of instructions); refusing it early saves parsing megabytes.
constexpr std::size_t kMaxTranslatedBytes = 16u * 1024 * 1024;

// The engine's options for our expressions: UTF-8 text, no logging, the given memory budget.
re2::RE2::Options engine_options(std::int64_t max_mem) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(max_mem);
  return options;
}

// Internal failure of the translator; caught in translate_pattern.
struct Refusal {
  std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

using Set = icu::UnicodeSet;

bool is_ascii_alnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void append_hex(std::string& out, UChar32 c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  auto v = static_cast<std::uint32_t>(c);
  do {
    buf[n++] = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  out += "\\x{";
  while (n > 0) out += buf[--n];
  out += '}';
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, c, error);
  if (error) {
    append_hex(out, c);
    return;
  }
  out.append(buf, static_cast<std::size_t>(n));
}

// One code point as an RE2 literal.
void append_literal(std::string& out, UChar32 c) {
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$";
  if (is_ascii_alnum(c)) {
    out += static_cast<char>(c);
  } else if (c < 0x80 && kMeta.find(static_cast<char>(c)) != std::string_view::npos) {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c > 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else if (c >= 0xA0) {
    append_utf8(out, c);
  } else {
    append_hex(out, c);
  }
}

void append_class_point(std::string& out, UChar32 c) {
  if (is_ascii_alnum(c)) {
    out += static_cast<char>(c);
  } else {
    append_hex(out, c);
  }
}

// A set as one positive RE2 class of ranges; surrogates left out, and with `ascii` everything
// above U+007F. The empty set becomes a class that matches nothing.
std::string emit_set(const Set& whole, bool ascii = false) {
  Set clipped;
  if (ascii) {
    clipped = whole;
    clipped.retain(0, 0x7F);
  }
  const Set& set = ascii ? clipped : whole;
  std::string out = "[";
  const int32_t n = set.getRangeCount();
  bool any = false;
  auto add = [&](UChar32 lo, UChar32 hi) {
    if (lo > hi) return;
    any = true;
    append_class_point(out, lo);
    if (hi != lo) {
      out += '-';
      append_class_point(out, hi);
    }
  };
  for (int32_t i = 0; i < n; ++i) {
    const UChar32 lo = set.getRangeStart(i);
    const UChar32 hi = set.getRangeEnd(i);
    if (hi < 0xD800 || lo > 0xDFFF) {
      add(lo, hi);
    } else {
      add(lo, 0xD7FF);
      add(0xE000, hi);
    }
  }
  if (!any) return "[^\\x{0}-\\x{10FFFF}]";
  out += ']';
  return out;
}

Set set_from_pattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  Set set(icu::UnicodeString(pattern, -1, US_INV), status);
  if (U_FAILURE(status)) return Set();
  set.removeAllStrings();
  return set;
}

Set range_set(UChar32 lo, UChar32 hi) { return Set(lo, hi); }

Set complement(Set set) {
  set.complement();
  set.removeAllStrings();
  return set;
}

// Adds every code point that case-folds like one already in the set.
Set case_closed(Set set) {
  set.closeOver(USET_CASE_INSENSITIVE);
  set.removeAllStrings();
  return set;
}

// The Unicode classes \d, \s and \w and their RE2 texts, built once from ICU's tables.
struct ClassTable {
  Set set;
  std::string text;
  std::string negated_text;
};

struct PerlClasses {
  ClassTable digit, space, word;                    // Unicode
  ClassTable ascii_digit, ascii_space, ascii_word;  // with the u flag off
};

ClassTable make_table(Set set) {
  ClassTable t{set, emit_set(set), emit_set(complement(set))};
  return t;
}

const PerlClasses& perl_classes() {
  static const PerlClasses classes = [] {
    PerlClasses c;
    c.digit = make_table(set_from_pattern("[\\p{Nd}]"));
    c.space = make_table(set_from_pattern("[\\p{White_Space}]"));
    c.word = make_table(set_from_pattern("[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]"));
    c.ascii_digit = make_table(range_set('0', '9'));
    Set space;
    space.add('\t', '\r');  // \t \n \v \f \r
    space.add(' ');
    c.ascii_space = make_table(space);
    Set word('0', '9');
    word.add('A', 'Z').add('a', 'z').add('_');
    c.ascii_word = make_table(word);
    return c;
  }();
  return classes;
}

// ASCII classes of the form [:name:].
std::optional<Set> ascii_class(std::string_view name) {
  Set s;
  if (name == "alnum") {
    s.add('0', '9').add('A', 'Z').add('a', 'z');
  } else if (name == "alpha") {
    s.add('A', 'Z').add('a', 'z');
  } else if (name == "ascii") {
    s.add(0, 0x7F);
  } else if (name == "blank") {
    s.add('\t').add(' ');
  } else if (name == "cntrl") {
    s.add(0, 0x1F).add(0x7F);
  } else if (name == "digit") {
    s.add('0', '9');
  } else if (name == "graph") {
    s.add('!', '~');
  } else if (name == "lower") {
    s.add('a', 'z');
  } else if (name == "print") {
    s.add(' ', '~');
  } else if (name == "punct") {
    s.add('!', '/').add(':', '@').add('[', '`').add('{', '~');
  } else if (name == "space") {
    s.add('\t', '\r').add(' ');
  } else if (name == "upper") {
    s.add('A', 'Z');
  } else if (name == "word") {
    s.add('0', '9').add('A', 'Z').add('a', 'z').add('_');
  } else if (name == "xdigit") {
    s.add('0', '9').add('A', 'F').add('a', 'f');
  } else {
    return std::nullopt;
  }
  return s;
}

struct Flags {
  bool i = false;  // case-insensitive
  bool x = false;  // blanks and # comments ignored
  bool u = true;   // Unicode classes
};

// What an escape sequence stands for.
struct Escape {
  enum Kind { literal, set, assertion } kind = literal;
  UChar32 cp = 0;
  Set chars;
  // For \d \s \w and their negations: the cached table and whether it is negated, so that a
  // standalone use can take the prebuilt text.
  const ClassTable* table = nullptr;
  bool negated = false;
  std::string text;  // assertion text for RE2
};

class Translator {
 public:
  Translator(std::string_view pattern, PatternForm form)
      : p_(pattern), ascii_(form == PatternForm::ascii) {}

  // Whether the ASCII form left out a class member that the full form has, so that the two
  // texts differ (known once run() has returned).
  bool narrowed() const { return narrowed_; }

  std::string run() {
    while (true) {
      skip_space();
      if (at_end()) break;
      const UChar32 c = peek_cp();
      switch (c) {
        case '\\':
          standalone_escape();
          break;
        case '(':
          open_group();
          break;
        case ')':
          close_group();
          break;
        case '[': {
          const std::size_t start = out_.size();
          emit(parse_class());
          begin_atom(start);
          break;
        }
        case '|':
          ++pos_;
          out_ += '|';
          atom_start_ = npos;
          break;
        case '*':
        case '+':
        case '?':
          ++pos_;
          repetition(std::string(1, static_cast<char>(c)));
          break;
        case '{':
          counted_repetition();
          break;
        case '^':
        case '$':
        case '.':
          ++pos_;
          begin_atom(out_.size());
          out_ += static_cast<char>(c);
          break;
        default:
          next_cp();
          begin_atom(out_.size());
          append_literal(out_, c);
          break;
      }
      if (out_.size() > kMaxTranslatedBytes) refuse(std::string(kRegexTooLargeMessage));
    }
    if (!groups_.empty()) refuse("unclosed group");
    return std::move(out_);
  }

 private:
  static constexpr std::size_t npos = std::string::npos;

  struct Group {
    Flags saved;
    std::size_t out_start;
  };

  bool at_end() const { return pos_ >= p_.size(); }

  void emit(const Set& set) {
    if (ascii_ && (!set.containsNone(0x80, 0xD7FF) || !set.containsNone(0xE000, 0x10FFFF))) {
      narrowed_ = true;
    }
    out_ += emit_set(set, ascii_);
  }

  void begin_atom(std::size_t out_start) {
    atom_start_ = out_start;
    last_rep_ = false;
  }

  // The code point at pos_ (the pattern was checked to be valid UTF-8).
  UChar32 peek_cp() const {
    std::size_t i = pos_;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(p_.data()), i, p_.size(), c);
    return c;
  }
  UChar32 next_cp() {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(p_.data()), pos_, p_.size(), c);
    return c;
  }
  char peek_byte(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  void skip_space() {
    if (!flags_.x) return;
    while (!at_end()) {
      const UChar32 c = peek_cp();
      if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
        next_cp();
      } else if (c == '#') {
        while (!at_end() && p_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string at() const { return " (at byte " + std::to_string(pos_) + ")"; }

  void enter() {
    if (++depth_ > kNestLimit) refuse("nesting deeper than 250 levels" + at());
  }

  // ---- groups and flags

  void open_group() {
    const std::size_t start_pos = pos_;
    ++pos_;  // '('
    enter();
    Group g{flags_, out_.size()};
    if (peek_byte() != '?') {
      groups_.push_back(g);
      out_ += '(';
      atom_start_ = npos;
      return;
    }
    ++pos_;  // '?'
    const char c = peek_byte();
    if (c == ':') {
      ++pos_;
      groups_.push_back(g);
      out_ += "(?:";
      atom_start_ = npos;
      return;
    }
    if (c == '=' || c == '!' || (c == '<' && (peek_byte(1) == '=' || peek_byte(1) == '!'))) {
      pos_ = start_pos;
      refuse("look-around (look-ahead and look-behind) is not supported" + at());
    }
    if (c == 'P' && (peek_byte(1) == '=' || peek_byte(1) == '>')) {
      pos_ = start_pos;
      refuse("back-references are not supported" + at());
    }
    if (c == '<' || (c == 'P' && peek_byte(1) == '<')) {
      pos_ += c == 'P' ? 2 : 1;
      capture_name();
      groups_.push_back(g);
      out_ += '(';
      atom_start_ = npos;
      return;
    }
    if (c == '#') refuse("comment groups are not supported" + at());
    if (c == '>') refuse("atomic groups are not supported" + at());
    // Flags: (?flags) or (?flags:...)
    std::string on, off;
    bool negate = false;
    bool any = false;
    std::string seen;
    while (true) {
      if (at_end()) refuse("unclosed group" + at());
      const char f = p_[pos_];
      if (f == ')' || f == ':') break;
      ++pos_;
      if (f == '-') {
        if (negate) refuse("repeated flag negation" + at());
        negate = true;
        any = false;
        continue;
      }
      if (seen.find(f) != std::string::npos) refuse("duplicate flag" + at());
      seen += f;
      any = true;
      switch (f) {
        case 'i':
          flags_.i = !negate;
          (negate ? off : on) += f;
          break;
        case 'm':
        case 's':
        case 'U':
          (negate ? off : on) += f;
          break;
        case 'x':
          flags_.x = !negate;
          break;
        case 'u':
          flags_.u = !negate;
          break;
        default:
          --pos_;
          refuse("unrecognized flag" + at());
      }
    }
    if (negate && !any) refuse("dangling flag negation" + at());
    if (seen.empty()) refuse("empty flag group" + at());
    std::string re2_flags = on;
    if (!off.empty()) re2_flags += "-" + off;
    if (p_[pos_] == ')') {
      // Flags for the rest of the enclosing group.
      ++pos_;
      --depth_;
      if (!re2_flags.empty()) out_ += "(?" + re2_flags + ")";
      atom_start_ = npos;
      return;
    }
    ++pos_;  // ':'
    groups_.push_back(g);
    out_ += re2_flags.empty() ? "(?:" : "(?" + re2_flags + ":";
    atom_start_ = npos;
  }

  void capture_name() {
    const std::size_t start = pos_;
    while (!at_end() && p_[pos_] != '>') {
      const UChar32 c = next_cp();
      const bool first = pos_ - start <= static_cast<std::size_t>(U8_LENGTH(c));
      const bool ok = c == '_' || u_isalpha(c) ||
                      (!first && (u_isdigit(c) || c == '.' || c == '[' || c == ']'));
      if (!ok) refuse("invalid capture group name" + at());
    }
    if (at_end()) refuse("unclosed capture group name" + at());
    std::string name(p_.substr(start, pos_ - start));
    ++pos_;  // '>'
    if (name.empty()) refuse("empty capture group name" + at());
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      refuse("duplicate capture group name" + at());
    }
    names_.push_back(std::move(name));
  }

  void close_group() {
    if (groups_.empty()) refuse("unopened group" + at());
    ++pos_;
    const Group g = groups_.back();
    groups_.pop_back();
    --depth_;
    flags_ = g.saved;
    out_ += ')';
    begin_atom(g.out_start);
  }

  // ---- repetition

  void repetition(const std::string& op) {
    if (atom_start_ == npos) refuse("repetition operator missing expression" + at());
    // A repetition of a repetition: RE2 wants the inner one grouped.
    if (last_rep_) {
      out_.insert(atom_start_, "(?:");
      out_ += ')';
    }
    out_ += op;
    if (peek_byte() == '?') {
      ++pos_;
      out_ += '?';
    }
    if (peek_byte() == '+') refuse("possessive quantifiers are not supported" + at());
    last_rep_ = true;
  }

  void counted_repetition() {
    const std::size_t start = pos_;
    if (atom_start_ == npos) refuse("repetition operator missing expression" + at());
    ++pos_;  // '{'
    auto number = [&]() -> std::optional<unsigned> {
      skip_space();
      std::size_t digits = 0;
      unsigned long long v = 0;
      while (!at_end() && p_[pos_] >= '0' && p_[pos_] <= '9') {
        if (v <= 1000000) v = v * 10 + static_cast<unsigned>(p_[pos_] - '0');
        ++pos_;
        ++digits;
      }
      skip_space();
      if (digits == 0) return std::nullopt;
      if (v > kMaxRepeat) {
        pos_ = start;
        refuse("repetition counts above 1000 are not supported" + at());
      }
      return static_cast<unsigned>(v);
    };
    const auto lo = number();
    if (!lo) {
      pos_ = start;
      refuse("invalid counted repetition" + at());
    }
    std::string op = "{" + std::to_string(*lo);
    if (peek_byte() == ',') {
      ++pos_;
      op += ',';
      skip_space();
      if (peek_byte() != '}') {
        const auto hi = number();
        if (!hi) {
          pos_ = start;
          refuse("invalid counted repetition" + at());
        }
        if (*hi < *lo) {
          pos_ = start;
          refuse("invalid counted repetition range" + at());
        }
        op += std::to_string(*hi);
      }
    }
    if (peek_byte() != '}') {
      pos_ = start;
      refuse(at_end() ? "unclosed counted repetition" + at() : "invalid counted repetition" + at());
    }
    ++pos_;
    op += '}';
    repetition(op);
  }

  // ---- escapes

  UChar32 hex_escape(int fixed_digits) {
    const std::size_t start = pos_;
    std::uint32_t v = 0;
    std::size_t digits = 0;
    auto hex = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    if (peek_byte() == '{') {
      ++pos_;
      while (!at_end() && p_[pos_] != '}') {
        const int d = hex(p_[pos_]);
        if (d < 0 || digits >= 8) refuse("invalid hexadecimal escape" + at());
        v = v * 16 + static_cast<std::uint32_t>(d);
        ++digits;
        ++pos_;
      }
      if (at_end()) refuse("unclosed hexadecimal escape" + at());
      ++pos_;
      if (digits == 0) refuse("empty hexadecimal escape" + at());
    } else {
      for (int k = 0; k < fixed_digits; ++k) {
        const int d = at_end() ? -1 : hex(p_[pos_]);
        if (d < 0) refuse("invalid hexadecimal escape" + at());
        v = v * 16 + static_cast<std::uint32_t>(d);
        ++pos_;
      }
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      pos_ = start;
      refuse("escape is not a Unicode scalar value" + at());
    }
    return static_cast<UChar32>(v);
  }

  Set unicode_property(bool negated) {
    std::string spec;
    if (peek_byte() == '{') {
      ++pos_;
      const std::size_t start = pos_;
      while (!at_end() && p_[pos_] != '}') ++pos_;
      if (at_end()) refuse("unclosed Unicode class" + at());
      spec = std::string(p_.substr(start, pos_ - start));
      ++pos_;
    } else {
      if (at_end()) refuse("incomplete Unicode class" + at());
      const UChar32 c = next_cp();
      if (!is_ascii_alnum(c)) refuse("invalid Unicode class" + at());
      spec = std::string(1, static_cast<char>(c));
    }
    if (!spec.empty() && spec.front() == '^') {
      negated = !negated;
      spec.erase(0, 1);
    }
    std::string name = spec, value;
    if (const auto ne = spec.find("!="); ne != std::string::npos) {
      negated = !negated;
      name = spec.substr(0, ne);
      value = spec.substr(ne + 2);
    } else if (const auto eq = spec.find_first_of("=:"); eq != std::string::npos) {
      name = spec.substr(0, eq);
      value = spec.substr(eq + 1);
    }
    auto clean = [&](const std::string& s) {
      if (s.empty() && &s == &name) refuse("empty Unicode class name" + at());
      for (const char ch : s) {
        const bool ok = is_ascii_alnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' ||
                        ch == ' ' || ch == '.';
        if (!ok) refuse("invalid Unicode class name" + at());
      }
    };
    clean(name);
    if (spec.find_first_of("=:") != std::string::npos) {
      if (value.empty()) refuse("empty Unicode class value" + at());
      clean(value);
    }
    std::string icu_pattern = "[\\p{" + name + (value.empty() ? "" : "=" + value) + "}]";
    UErrorCode status = U_ZERO_ERROR;
    Set set(icu::UnicodeString::fromUTF8(icu_pattern), status);
    if (U_FAILURE(status)) refuse("unknown Unicode class" + at());
    set.removeAllStrings();
    if (flags_.i) set = case_closed(std::move(set));
    if (negated) set = complement(std::move(set));
    return set;
  }

  Escape escape(bool in_class) {
    const std::size_t start = pos_;
    ++pos_;  // '\'
    if (at_end()) refuse("incomplete escape sequence" + at());
    const UChar32 c = next_cp();
    Escape e;
    auto literal = [&](UChar32 cp) {
      e.kind = Escape::literal;
      e.cp = cp;
      return e;
    };
    auto table = [&](const ClassTable& t, bool negated) {
      e.kind = Escape::set;
      e.table = &t;
      e.negated = negated;
      e.chars = negated ? complement(t.set) : t.set;
      return e;
    };
    auto not_in_class = [&](const char* what) {
      if (in_class) {
        pos_ = start;
        refuse(std::string(what) + " is not allowed inside a character class" + at());
      }
    };
    const PerlClasses& perl = perl_classes();
    switch (c) {
      case 'a':
        return literal(0x07);
      case 'f':
        return literal(0x0C);
      case 't':
        return literal(0x09);
      case 'n':
        return literal(0x0A);
      case 'r':
        return literal(0x0D);
      case 'v':
        return literal(0x0B);
      case 'x':
        return literal(hex_escape(2));
      case 'u':
        return literal(hex_escape(4));
      case 'U':
        return literal(hex_escape(8));
      case 'd':
      case 'D':
        return table(flags_.u ? perl.digit : perl.ascii_digit, c == 'D');
      case 's':
      case 'S':
        return table(flags_.u ? perl.space : perl.ascii_space, c == 'S');
      case 'w':
      case 'W':
        return table(flags_.u ? perl.word : perl.ascii_word, c == 'W');
      case 'p':
      case 'P':
        e.kind = Escape::set;
        e.chars = unicode_property(c == 'P');
        return e;
      case 'b':
      case 'B':
        not_in_class("a word boundary");
        if (c == 'b' && peek_byte() == '{' && pos_ + 1 < p_.size() &&
            ((p_[pos_ + 1] >= 'a' && p_[pos_ + 1] <= 'z') ||
             (p_[pos_ + 1] >= 'A' && p_[pos_ + 1] <= 'Z'))) {
          pos_ = start;
          refuse("special word boundaries \\b{...} are not supported" + at());
        }
        e.kind = Escape::assertion;
        e.text = c == 'b' ? "\\b" : "\\B";
        return e;
      case 'A':
      case 'z':
        not_in_class("an anchor");
        e.kind = Escape::assertion;
        e.text = c == 'A' ? "\\A" : "\\z";
        return e;
      case '<':
      case '>':
        pos_ = start;
        refuse("start and end of word assertions are not supported" + at());
      case 'k':
      case 'g':
        pos_ = start;
        refuse("back-references are not supported" + at());
      case 'Q':
      case 'E':
        pos_ = start;
        refuse("\\Q...\\E quoting is not supported" + at());
      case 'C':
        pos_ = start;
        refuse("\\C (any single byte) is not supported" + at());
      default:
        break;
    }
    if (c >= '0' && c <= '9') {
      pos_ = start;
      refuse("back-references are not supported" + at());
    }
    if (c < 0x80 && !is_ascii_alnum(c) && c != '_') return literal(c);
    pos_ = start;
    refuse("unrecognized escape sequence" + at());
  }

  void standalone_escape() {
    const std::size_t start = out_.size();
    Escape e = escape(false);
    switch (e.kind) {
      case Escape::literal:
        append_literal(out_, e.cp);
        break;
      case Escape::assertion:
        out_ += e.text;
        break;
      case Escape::set:
        if (e.table != nullptr && !ascii_) {
          // \d, \s and \w are closed under case folding, so the flag i changes nothing.
          out_ += e.negated ? e.table->negated_text : e.table->text;
        } else {
          emit(e.chars);
        }
        break;
    }
    begin_atom(start);
  }

  // ---- character classes

  enum class Op { none, intersect, difference, symmetric };

  struct ClassLevel {
    bool negated = false;
    Set acc;  // result of the operations so far
    Set cur;  // the current union
    Op pending = Op::none;
  };

  Set fold(Set s) const { return flags_.i ? case_closed(std::move(s)) : s; }

  Set apply(Op op, Set lhs, Set rhs) const {
    lhs = fold(std::move(lhs));
    rhs = fold(std::move(rhs));
    switch (op) {
      case Op::intersect:
        lhs.retainAll(rhs);
        break;
      case Op::difference:
        lhs.removeAll(rhs);
        break;
      case Op::symmetric: {
        Set both = lhs;
        both.retainAll(rhs);
        lhs.addAll(rhs);
        lhs.removeAll(both);
        break;
      }
      case Op::none:
        break;
    }
    return lhs;
  }

  // The next character after the current one, blanks skipped in x mode ('\0' at the end).
  char peek_after_space() {
    const std::size_t save = pos_;
    if (!at_end()) next_cp();
    skip_space();
    const char c = peek_byte();
    pos_ = save;
    return c;
  }

  void open_class(std::vector<ClassLevel>& levels) {
    ++pos_;  // '['
    enter();
    levels.emplace_back();
    ClassLevel& level = levels.back();
    skip_space();
    if (peek_byte() == '^') {
      level.negated = true;
      ++pos_;
      skip_space();
    }
    while (peek_byte() == '-') {
      level.cur.add('-');
      ++pos_;
      skip_space();
    }
    if (level.cur.isEmpty() && peek_byte() == ']') {
      level.cur.add(']');
      ++pos_;
    }
  }

  struct ClassItem {
    bool is_literal = false;
    UChar32 cp = 0;
    Set chars;
  };

  ClassItem class_item() {
    ClassItem item;
    if (peek_byte() == '\\') {
      Escape e = escape(true);
      if (e.kind == Escape::literal) {
        item.is_literal = true;
        item.cp = e.cp;
      } else {
        item.chars = std::move(e.chars);
      }
      return item;
    }
    item.is_literal = true;
    item.cp = next_cp();
    return item;
  }

  // An ASCII class [:name:] or [:^name:] at pos_, or none (pos_ unchanged).
  std::optional<Set> try_ascii_class() {
    if (peek_byte(1) != ':') return std::nullopt;
    std::size_t i = pos_ + 2;
    bool negated = false;
    if (i < p_.size() && p_[i] == '^') {
      negated = true;
      ++i;
    }
    const std::size_t name_start = i;
    while (i < p_.size() && p_[i] >= 'a' && p_[i] <= 'z') ++i;
    if (i + 1 >= p_.size() || p_[i] != ':' || p_[i + 1] != ']') return std::nullopt;
    auto set = ascii_class(p_.substr(name_start, i - name_start));
    if (!set) return std::nullopt;
    pos_ = i + 2;
    Set s = fold(std::move(*set));
    return negated ? complement(std::move(s)) : s;
  }

  Set parse_class() {
    std::vector<ClassLevel> levels;
    open_class(levels);
    while (true) {
      skip_space();
      if (at_end()) refuse("unclosed character class" + at());
      ClassLevel& level = levels.back();
      const char c = p_[pos_];
      if (c == '[') {
        if (auto ascii = try_ascii_class()) {
          level.cur.addAll(*ascii);
        } else {
          open_class(levels);
        }
        continue;
      }
      if (c == ']') {
        ++pos_;
        --depth_;
        Set result = level.pending == Op::none
                         ? std::move(level.cur)
                         : apply(level.pending, std::move(level.acc), std::move(level.cur));
        result = fold(std::move(result));
        if (level.negated) result = complement(std::move(result));
        levels.pop_back();
        if (levels.empty()) return result;
        levels.back().cur.addAll(result);
        continue;
      }
      const char next = peek_byte(1);
      Op op = Op::none;
      if (c == '&' && next == '&') op = Op::intersect;
      if (c == '-' && next == '-') op = Op::difference;
      if (c == '~' && next == '~') op = Op::symmetric;
      if (op != Op::none) {
        pos_ += 2;
        level.acc = level.pending == Op::none
                        ? std::move(level.cur)
                        : apply(level.pending, std::move(level.acc), std::move(level.cur));
        level.cur.clear();
        level.pending = op;
        continue;
      }
      // A single item or a range.
      ClassItem first = class_item();
      skip_space();
      const bool range = peek_byte() == '-' && peek_after_space() != ']' &&
                         peek_after_space() != '-' && peek_after_space() != '\0';
      if (!range) {
        if (first.is_literal) {
          level.cur.add(first.cp);
        } else {
          level.cur.addAll(first.chars);
        }
        continue;
      }
      ++pos_;  // '-'
      skip_space();
      const std::size_t second_pos = pos_;
      ClassItem second = class_item();
      if (!first.is_literal || !second.is_literal) {
        pos_ = second_pos;
        refuse("invalid range boundary, it must be a single character" + at());
      }
      if (first.cp > second.cp) {
        pos_ = second_pos;
        refuse("invalid character class range" + at());
      }
      level.cur.add(first.cp, second.cp);
    }
  }

  std::string_view p_;
  const bool ascii_;  // sets keep only their ASCII members
  bool narrowed_ = false;
  std::size_t pos_ = 0;
  std::string out_;
  Flags flags_;
  std::vector<Group> groups_;
  std::vector<std::string> names_;
  int depth_ = 0;
  // Where the last repeatable item starts in out_, npos when there is none, and whether that
  // item is itself a repetition.
  std::size_t atom_start_ = npos;
  bool last_rep_ = false;
};

std::string engine_error_text(const re2::RE2& re) {
  switch (re.error_code()) {
    case re2::RE2::ErrorPatternTooLarge:
      return std::string(kRegexTooLargeMessage);
    case re2::RE2::ErrorRepeatSize:
      return "repetition counts above 1000 are not supported (nested counts multiply)";
    case re2::RE2::ErrorRepeatOp:
      return "invalid repetition operator";
    case re2::RE2::ErrorRepeatArgument:
      return "repetition operator missing expression";
    case re2::RE2::ErrorBadEscape:
      return "invalid escape sequence";
    case re2::RE2::ErrorBadCharClass:
      return "invalid character class";
    case re2::RE2::ErrorBadCharRange:
      return "invalid character class range";
    case re2::RE2::ErrorMissingBracket:
      return "unclosed character class";
    case re2::RE2::ErrorMissingParen:
      return "unbalanced parenthesis";
    case re2::RE2::ErrorTrailingBackslash:
      return "incomplete escape sequence";
    case re2::RE2::ErrorBadPerlOp:
      return "invalid group syntax";
    case re2::RE2::ErrorBadUTF8:
      return "invalid UTF-8";
    case re2::RE2::ErrorBadNamedCapture:
      return "invalid capture group name";
    default:
      return "the expression cannot be compiled";
  }
}

}  // namespace

std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 1;
  std::size_t i = pos;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, text.size(), c);
  return i - pos;
}

std::size_t compile_cost_hint(std::string_view pattern) {
  std::size_t cost = pattern.size();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') continue;
    // The larger count of {n}, {n,} or {n,m}; anything else is not a count.
    std::size_t counts[2] = {0, 0};
    std::size_t part = 0;
    std::size_t j = i + 1;
    for (; j < pattern.size(); ++j) {
      const char c = pattern[j];
      if (c == ',' && part == 0) {
        part = 1;
      } else if (c >= '0' && c <= '9') {
        if (counts[part] < kMaxRepeat)
          counts[part] = counts[part] * 10 + static_cast<std::size_t>(c - '0');
      } else {
        break;
      }
    }
    if (j < pattern.size() && pattern[j] == '}') cost += std::max(counts[0], counts[1]);
  }
  return cost;
}

namespace {

// translate_pattern; `narrowed`, when given, is set to whether the ASCII form differs from the
// full one (only for PatternForm::ascii).
Result<std::string, std::string> translate(std::string_view pattern, PatternForm form,
                                           bool* narrowed) {
  {
    std::size_t i = 0;
    while (i < pattern.size()) {
      UChar32 c = 0;
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(pattern.data()), i, pattern.size(), c);
      if (c < 0) return Err(std::string("the pattern is not valid UTF-8"));
    }
  }
  try {
    Translator t(pattern, form);
    std::string out = t.run();
    if (narrowed != nullptr) *narrowed = t.narrowed();
    return out;
  } catch (const Refusal& r) {
    return Err(r.message);
  } catch (const std::bad_alloc&) {
    return Err(std::string(kRegexTooLargeMessage));
  } catch (const std::exception&) {
    return Err(std::string("the expression cannot be compiled"));
  }
}

}  // namespace

Result<std::string, std::string> translate_pattern(std::string_view pattern, PatternForm form) {
  return translate(pattern, form, nullptr);
}

namespace {

// Why a compiled full-form program cannot serve, or none when it can.
std::optional<std::string> program_error(re2::RE2& re) {
  if (!re.ok()) return engine_error_text(re);
  // The reverse program (used to find where a match starts) has half the forward budget and
  // about the forward program's size. Where it might not fit, build it now so that an
  // expression that could not be searched is refused here; otherwise it is built on first use.
  if (re.ProgramSize() > kReverseCheckInstructions && re.ReverseProgramSize() < 0) {
    return std::string(kRegexTooLargeMessage);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The end of the escape at t[at] ("\\"), or npos when it is cut short.
std::size_t escape_end(std::string_view t, std::size_t at) {
  if (at + 1 >= t.size()) return std::string_view::npos;
  const char c = t[at + 1];
  if ((c == 'x' || c == 'p' || c == 'P') && at + 2 < t.size() && t[at + 2] == '{') {
    const std::size_t close = t.find('}', at + 2);
    return close == std::string_view::npos ? close : close + 1;
  }
  if (c == 'x') return std::min(at + 4, t.size());
  return at + 2;
}

// The end of the class at t[at] ("["), or npos when it is cut short or nests a class.
std::size_t class_end(std::string_view t, std::size_t at) {
  std::size_t j = at + 1;
  if (j < t.size() && t[j] == '^') ++j;
  if (j < t.size() && t[j] == ']') return std::string_view::npos;  // "]" as a member: not read
  while (j < t.size() && t[j] != ']') {
    if (t[j] == '[') return std::string_view::npos;
    j = t[j] == '\\' ? escape_end(t, j) : j + 1;
    if (j == std::string_view::npos) return j;
  }
  return j < t.size() ? j + 1 : std::string_view::npos;
}

// The end of the piece of an RE2 text at t[at]: an escape, a class, or one byte; npos when it
// is cut short.
std::size_t piece_end(std::string_view t, std::size_t at) {
  if (t[at] == '\\') return escape_end(t, at);
  if (t[at] == '[') return class_end(t, at);
  return at + 1;
}

// A group of flags, "(?flags)" or "(?flags:", as read.
struct FlagGroup {
  std::size_t close = 0;   // where its ")" or ":" stands
  bool alone = false;      // "(?flags)": its flags hold for the rest of the enclosing group
  bool multiline = false;  // it sets m
  bool ungreedy = false;   // it names U
};

// Reads the group of flags whose "(?" stands at t[at]; none for any other group (a named one).
std::optional<FlagGroup> flag_group(std::string_view t, std::size_t at) {
  FlagGroup g;
  bool clearing = false;
  std::size_t j = at + 2;
  for (; j < t.size() && t[j] != '\0' && std::strchr("imsU-", t[j]) != nullptr; ++j) {
    clearing = clearing || t[j] == '-';
    g.multiline = g.multiline || (t[j] == 'm' && !clearing);
    g.ungreedy = g.ungreedy || t[j] == 'U';
  }
  if (j >= t.size() || (t[j] != ':' && t[j] != ')')) return std::nullopt;
  g.close = j;
  g.alone = t[j] == ')';
  return g;
}

// A "{m,n}" as read: where it ends, m and n.
struct BoundedCount {
  std::size_t end = 0;
  std::size_t min = 0;
  std::size_t max = 0;
};

// Reads a "{m,n}" at t[at]; none for anything else.
std::optional<BoundedCount> bounded_count(std::string_view t, std::size_t at) {
  if (at >= t.size() || t[at] != '{') return std::nullopt;
  const std::size_t close = t.find('}', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view body = t.substr(at + 1, close - at - 1);
  const std::size_t comma = body.find(',');
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 6 &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (comma == std::string_view::npos || !digits(body.substr(0, comma)) ||
      !digits(body.substr(comma + 1))) {
    return std::nullopt;
  }
  return BoundedCount{close + 1, std::stoul(std::string(body.substr(0, comma))),
                      std::stoul(std::string(body.substr(comma + 1)))};
}

}  // namespace

std::string capturing_branches(std::string_view t) {
  // The top-level branches, each with whether it holds a capture group and its flag groups
  // (which reach past the end of their branch into the next ones).
  struct Branch {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool captures = false;
    std::string flags;
  };
  std::vector<Branch> branches(1);
  int depth = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    std::size_t next = piece_end(t, i);
    if (c == '(') {
      const bool plain = i + 1 >= t.size() || t[i + 1] != '?';
      const bool named = !plain && i + 2 < t.size() && (t[i + 2] == 'P' || t[i + 2] == '<');
      branches.back().captures = branches.back().captures || plain || named;
      const auto flags = plain || named ? std::nullopt : flag_group(t, i);
      if (flags && flags->alone) {
        if (depth == 0) branches.back().flags.append(t.substr(i, flags->close + 1 - i));
        next = flags->close + 1;
      } else {
        ++depth;
      }
    } else if (c == ')') {
      if (--depth < 0) return std::string(t);
    } else if (c == '|' && depth == 0) {
      branches.back().end = i;
      branches.push_back(Branch{i + 1, 0, false, {}});
    }
    if (next == std::string_view::npos) return std::string(t);
    i = next;
  }
  branches.back().end = t.size();
  const auto kept =
      std::count_if(branches.begin(), branches.end(), [](const Branch& b) { return b.captures; });
  if (depth != 0 || kept == 0 || kept == static_cast<std::ptrdiff_t>(branches.size())) {
    return std::string(t);
  }
  std::string out;
  bool first = true;
  for (const Branch& b : branches) {
    if (!b.captures) {
      out.append(b.flags);
      continue;
    }
    if (!first) out.push_back('|');
    out.append(t.substr(b.begin, b.end - b.begin));
    first = false;
  }
  return out;
}

std::string gate_form(std::string_view t) {
  // Written both without line anchors and with them: which one stands is known at the end.
  std::string without;
  std::string with;
  without.reserve(t.size());
  with.reserve(t.size());
  bool multiline = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    const std::size_t next = piece_end(t, i);
    if (c == '(' && i + 1 < t.size() && t[i + 1] == '?') {
      const auto flags = flag_group(t, i);
      multiline = multiline || (flags && flags->multiline);
    }
    if (next == std::string_view::npos) return std::string(t);  // cut short: left as it is
    const std::string_view piece = t.substr(i, next - i);
    if (piece != "\\b" && piece != "\\B") {
      with.append(piece);
      if (c != '^' && c != '$') without.append(piece);
    }
    i = next;
  }
  return multiline ? without : with;
}

std::optional<LeanForm> lean_form(std::string_view t) {
  LeanForm lean;
  std::string& out = lean.text;
  out.reserve(t.size());
  std::size_t groups = 0;     // capturing groups opened so far
  bool group_opened = false;  // the last thing copied opened a capturing group
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\\') {
      const std::size_t e = escape_end(t, i);
      if (e == std::string_view::npos) return std::nullopt;
      out.append(t.substr(i, e - i));
      i = e;
      group_opened = false;
      continue;
    }
    if (c == '(' && i + 1 < t.size() && t[i + 1] == '?') {
      // Only flag groups and groups without a number are read. With the U flag, greedy and
      // lazy swap, which the rewrite below does not allow for.
      const auto flags = flag_group(t, i);
      if (!flags || flags->ungreedy) return std::nullopt;
      out.append(t.substr(i, flags->close + 1 - i));
      i = flags->close + 1;
      group_opened = false;
      continue;
    }
    if (c == '[') {
      const std::size_t ce = class_end(t, i);
      if (ce == std::string_view::npos) return std::nullopt;
      const std::string_view cls = t.substr(i, ce - i);
      // C{m,n} then, after the group's ")" when it alone fills one, C* greedy.
      const auto rewritten = [&](bool grouped) -> std::optional<std::size_t> {
        const auto count = bounded_count(t, ce);
        if (!count) return std::nullopt;
        std::size_t r = count->end;
        if (grouped) {
          if (r >= t.size() || t[r] != ')') return std::nullopt;
          ++r;
        }
        if (t.substr(r, cls.size()) != cls || r + cls.size() >= t.size() ||
            t[r + cls.size()] != '*') {
          return std::nullopt;
        }
        const std::size_t after = r + cls.size() + 1;
        if (after < t.size() && std::strchr("?*+{", t[after]) != nullptr) return std::nullopt;
        out.append(cls);
        out.append("{" + std::to_string(count->min) + ",}");
        if (grouped) {
          out.push_back(')');
          // On a text without a byte above 0x7F the class takes one byte a time: the group
          // holds the first n bytes of the run the lean form's group holds.
          lean.cuts.emplace_back(groups, count->max);
        }
        return after;
      };
      std::optional<std::size_t> next;
      if (group_opened) next = rewritten(true);
      if (!next) next = rewritten(false);
      if (next) {
        i = *next;
      } else {
        out.append(cls);
        i = ce;
      }
      group_opened = false;
      continue;
    }
    out.push_back(c);
    group_opened = c == '(';
    if (group_opened) ++groups;
    ++i;
  }
  if (out.size() == t.size()) return std::nullopt;  // nothing rewritten
  return lean;
}

CompiledRegex::CompiledRegex(std::string pattern, std::string full_text,
                             std::unique_ptr<re2::RE2> full, std::unique_ptr<re2::RE2> ascii,
                             std::size_t groups)
    : pattern_(std::move(pattern)),
      ascii_re_(std::move(ascii)),
      groups_(groups),
      full_text_(std::move(full_text)),
      full_text_ready_(full != nullptr),
      full_re_(std::move(full)),
      full_(full_re_.get()) {
  // Without an ASCII program of its own, the full program (then built) serves ASCII texts.
  const re2::RE2* ascii_form = ascii_re_ ? ascii_re_.get() : full_re_.get();
  if (ascii_form == nullptr) return;
  ascii_starts_ = MatchStarts::of(match_prefix(ascii_form->pattern()));
  if (ascii_starts_) return;
  if (auto lean = lean_form(ascii_form->pattern())) {
    auto re = std::make_unique<re2::RE2>(lean->text, engine_options(kEngineMaxMem));
    // Kept where its program is much smaller (its states then fit the processor's caches).
    if (re->ok() && re->NumberOfCapturingGroups() == ascii_form->NumberOfCapturingGroups() &&
        re->ProgramSize() * 2 < ascii_form->ProgramSize()) {
      ascii_lean_re_ = std::move(re);
      ascii_lean_cuts_ = std::move(lean->cuts);
    }
  }
}

namespace {

// A compiled expression of the full form's translation and, where it differs (`ascii` neither
// null nor the same text), of the ASCII form's.
Result<std::shared_ptr<const CompiledRegex>, std::string> compile_translated(
    std::string_view pattern, std::string full_text, const std::string* ascii_text) {
  try {
    auto re = std::make_unique<re2::RE2>(full_text, engine_options(kEngineMaxMem));
    if (auto error = program_error(*re)) return Err(std::move(*error));
    // Most texts are plain ASCII, where a class such as \w needs one byte range instead of a
    // tree of UTF-8 sequences. Kept only where it differs and compiles; else the full program
    // serves ASCII texts too.
    std::unique_ptr<re2::RE2> ascii;
    if (ascii_text != nullptr && *ascii_text != full_text) {
      ascii = std::make_unique<re2::RE2>(*ascii_text, engine_options(kEngineMaxMem));
      if (!ascii->ok() || ascii->NumberOfCapturingGroups() != re->NumberOfCapturingGroups()) {
        ascii.reset();
      }
    }
    const auto groups = static_cast<std::size_t>(std::max(0, re->NumberOfCapturingGroups()));
    return std::shared_ptr<const CompiledRegex>(std::make_shared<CompiledRegex>(
        std::string(pattern), std::move(full_text), std::move(re), std::move(ascii), groups));
  } catch (const std::bad_alloc&) {
    return Err(std::string(kRegexTooLargeMessage));
  } catch (const std::exception&) {
    return Err(std::string("the expression cannot be compiled"));
  }
}

}  // namespace

Result<std::shared_ptr<const CompiledRegex>, std::string> CompiledRegex::compile(
    std::string_view pattern, FullProgram full) {
  if (full == FullProgram::on_first_use) {
    // The ASCII form's translation alone tells whether the full form differs: if not, it is
    // the full form's text; if so, the full form is translated and compiled on first use. Where
    // the ASCII form fails, everything is done as for FullProgram::at_once below.
    try {
      bool narrowed = false;
      auto narrow = translate(pattern, PatternForm::ascii, &narrowed);
      if (narrow && !narrowed)
        return compile_translated(pattern, std::move(narrow).value(), nullptr);
      if (narrow) {
        auto ascii = std::make_unique<re2::RE2>(narrow.value(), engine_options(kEngineMaxMem));
        if (ascii->ok()) {
          const auto groups =
              static_cast<std::size_t>(std::max(0, ascii->NumberOfCapturingGroups()));
          return std::shared_ptr<const CompiledRegex>(std::make_shared<CompiledRegex>(
              std::string(pattern), std::string(), nullptr, std::move(ascii), groups));
        }
      }
    } catch (const std::exception&) {
      // Tried again below, where a failure is reported.
    }
  }
  auto translated = translate_pattern(pattern);
  if (!translated) return Err(std::move(translated).error());
  const auto narrow = translate_pattern(pattern, PatternForm::ascii);
  return compile_translated(pattern, std::move(translated).value(),
                            narrow ? &narrow.value() : nullptr);
}

const std::string& CompiledRegex::translated(PatternForm form) const {
  if (form == PatternForm::ascii && ascii_re_) return ascii_re_->pattern();
  if (full_text_ready_.load(std::memory_order_acquire)) return full_text_;
  std::lock_guard lock(build_mu_);
  translate_full();
  return full_text_;
}

void CompiledRegex::translate_full() const {
  if (full_text_ready_.load(std::memory_order_relaxed)) return;
  // Only a pattern left for first use gets here, whose ASCII form exists; should the full
  // translation fail all the same, the ASCII form stands in (see FullProgram).
  auto text = translate_pattern(pattern_);
  full_text_ = text ? std::move(text).value() : ascii_re_->pattern();
  full_text_ready_.store(true, std::memory_order_release);
}

const re2::RE2& CompiledRegex::engine() const {
  if (const re2::RE2* re = full_.load(std::memory_order_acquire)) return *re;
  std::lock_guard lock(build_mu_);
  if (const re2::RE2* re = full_.load(std::memory_order_relaxed)) return *re;
  const re2::RE2* use = ascii_re_.get();
  try {
    translate_full();
    auto re = std::make_unique<re2::RE2>(full_text_, engine_options(kEngineMaxMem));
    if (!program_error(*re) && re->NumberOfCapturingGroups() == static_cast<int>(groups_)) {
      full_re_ = std::move(re);
      use = full_re_.get();
    }
  } catch (const std::exception&) {
    // Memory ran short: the ASCII form stands in (see FullProgram).
  }
  full_.store(use, std::memory_order_release);
  return *use;
}

std::optional<bool> CompiledRegex::find_ascii_aided(const re2::StringPiece& input, std::size_t from,
                                                    re2::StringPiece* sub, int n) const {
  const re2::RE2& re = ascii_engine();
  const std::size_t size = input.size();
  if (ascii_starts_) {
    // Every match starts where the prefix occurs: the leftmost is the first such place where
    // a match starts.
    const std::string_view text(input.data(), size);
    for (std::size_t at = ascii_starts_->next(text, from); at < size;
         at = ascii_starts_->next(text, at + 1)) {
      if (re.Match(input, at, size, re2::RE2::ANCHOR_START, sub, n)) return true;
    }
    return false;
  }
  if (ascii_lean_re_) {
    if (!ascii_lean_re_->Match(input, from, size, re2::RE2::UNANCHORED, sub, n)) return false;
    for (const auto& [group, most] : ascii_lean_cuts_) {
      if (group < static_cast<std::size_t>(n) && sub[group].size() > most) {
        sub[group] = re2::StringPiece(sub[group].data(), most);
      }
    }
    return true;
  }
  return std::nullopt;
}

bool CompiledRegex::find_at(std::string_view text, std::size_t from, std::vector<GroupSpan>& groups,
                            bool ascii_text) const {
  if (from > text.size()) return false;
  static constexpr char kEmpty[] = "";
  const char* base = text.data() != nullptr ? text.data() : kEmpty;
  const re2::StringPiece input(base, text.size());
  const std::size_t n = groups_ + 1;
  std::array<re2::StringPiece, 16> small;
  std::vector<re2::StringPiece> large;
  re2::StringPiece* sub = small.data();
  if (n > small.size()) {
    large.resize(n);
    sub = large.data();
  }
  bool found = false;
  if (const auto aided =
          ascii_text ? find_ascii_aided(input, from, sub, static_cast<int>(n)) : std::nullopt) {
    found = *aided;
  } else {
    const re2::RE2& re = ascii_text ? ascii_engine() : engine();
    found = re.Match(input, from, text.size(), re2::RE2::UNANCHORED, sub, static_cast<int>(n));
  }
  if (!found) return false;
  groups.assign(n, GroupSpan{});
  for (std::size_t i = 0; i < n; ++i) {
    if (sub[i].data() == nullptr) continue;
    const auto start = static_cast<std::size_t>(sub[i].data() - base);
    groups[i] = GroupSpan{start, start + sub[i].size(), true};
  }
  return true;
}

namespace {

// The set of the given members' translated texts, compiled; null when the engine cannot
// build it.
std::unique_ptr<re2::RE2::Set> compile_screen(const std::vector<std::string>& patterns,
                                              std::int64_t max_mem = 0) {
  try {
    // Each member's share of memory, up to a cap: a screen over many members keeps one cache of
    // states for all of them, which a long scan would otherwise let grow far beyond need.
    const auto members_budget =
        kEngineMaxMem * static_cast<std::int64_t>(std::max<std::size_t>(patterns.size(), 1));
    const std::int64_t budget = std::min(members_budget, max_mem > 0 ? max_mem : kScreenMaxMem);
    auto set = std::make_unique<re2::RE2::Set>(engine_options(budget), re2::RE2::UNANCHORED);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (set->Add(patterns[i], nullptr) != static_cast<int>(i)) return nullptr;
    }
    if (!set->Compile()) return nullptr;
    return set;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

RegexScreen::RegexScreen(std::unique_ptr<re2::RE2::Set> set, std::vector<std::string> patterns)
    : size_(patterns.size()), patterns_(std::move(patterns)), set_(std::move(set)), built_(true) {}

RegexScreen::RegexScreen(std::vector<std::string> patterns, std::int64_t max_mem)
    : size_(patterns.size()), patterns_(std::move(patterns)), max_mem_(max_mem) {}

std::unique_ptr<RegexScreen> RegexScreen::copy() const {
  return std::make_unique<RegexScreen>(patterns_, kScreenCopyMaxMem);
}

std::shared_ptr<const RegexScreen> RegexScreen::build(
    const std::vector<const CompiledRegex*>& members, PatternForm form) {
  try {
    std::vector<std::string> patterns;
    patterns.reserve(members.size());
    for (const CompiledRegex* m : members) patterns.push_back(m->translated(form));
    if (form == PatternForm::full) return std::make_shared<RegexScreen>(std::move(patterns));
    auto set = compile_screen(patterns);
    if (!set) return nullptr;
    return std::make_shared<RegexScreen>(std::move(set), std::move(patterns));
  } catch (const std::exception&) {
    return nullptr;
  }
}

const re2::RE2::Set* RegexScreen::set() const {
  if (built_.load(std::memory_order_acquire)) return set_.get();
  std::lock_guard lock(build_mu_);
  if (!built_.load(std::memory_order_relaxed)) {
    set_ = compile_screen(patterns_, max_mem_);
    built_.store(true, std::memory_order_release);
  }
  return set_.get();
}

void RegexScreen::screen_ids(std::string_view text, std::vector<std::uint32_t>& ids) const {
  ids.clear();
  const auto all = [&] {
    for (std::size_t i = 0; i < size_; ++i) ids.push_back(static_cast<std::uint32_t>(i));
  };
  const re2::RE2::Set* set = this->set();
  if (set == nullptr) return all();
  static constexpr char kEmpty[] = "";
  const re2::StringPiece input(text.data() != nullptr ? text.data() : kEmpty, text.size());
  std::vector<int> matched;
  re2::RE2::Set::ErrorInfo error{re2::RE2::Set::kNoError};
  if (!set->Match(input, &matched, &error) && error.kind != re2::RE2::Set::kNoError) {
    return all();
  }
  for (const int i : matched) {
    if (i >= 0 && static_cast<std::size_t>(i) < size_) ids.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(ids.begin(), ids.end());
}

void RegexScreen::screen_ids_in(std::string_view text, const std::vector<TextWindow>& windows,
                                std::vector<std::uint32_t>& ids, std::string& joined) const {
  ids.clear();
  if (windows.empty()) return;
  if (windows.size() == 1) {
    return screen_ids(text.substr(windows[0].begin, windows[0].end - windows[0].begin), ids);
  }
  joined.clear();
  for (const TextWindow& w : windows) joined.append(text.substr(w.begin, w.end - w.begin));
  screen_ids(joined, ids);
}

void RegexScreen::screen(std::string_view text, std::vector<bool>& hits) const {
  std::vector<std::uint32_t> ids;
  screen_ids(text, ids);
  hits.assign(size_, false);
  for (const std::uint32_t i : ids) hits[i] = true;
}

}  // namespace qvn
