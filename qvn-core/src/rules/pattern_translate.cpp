/*
 * Translates a rule pattern into RE2 text, either in full or in an ASCII form whose classes keep
 * only code points up to U+007F. translate_pattern first checks that the pattern is valid UTF-8,
 * then runs a Translator that walks it once, left to right. Groups, alternation, anchors and
 * quantifiers are copied mostly as written. Every class, Perl escape and Unicode property is
 * resolved into an ICU UnicodeSet, with case folding and class set operators applied, and written
 * out as explicit ranges. Unsupported syntax throws a Refusal, which translate_pattern turns into
 * an Err message, so no partial output escapes.
 */
#include "rules/pattern_translate.hpp"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/regex.hpp"

namespace qvn {
namespace {

// Groups and brackets share one depth counter, and enter() refuses once it passes this value; the
// refusal text repeats the number.
constexpr int kNestLimit = 250;
// A counted repetition bound above this is refused. compile_cost_hint also stops growing a count
// once it reaches this value.
constexpr unsigned kMaxRepeat = 1000;
// A translated pattern beyond this size cannot compile within the program limit (each use of
// a large class costs hundreds of instructions); refusing it early saves parsing megabytes.
constexpr std::size_t kMaxTranslatedBytes = 16u * 1024 * 1024;

// Internal failure of the translator; caught in translate_pattern.
struct Refusal {
  // Becomes the Err text returned by translate_pattern.
  std::string message;
};

// Never returns: the throw unwinds the whole translation up to translate_pattern, so out_ is
// discarded.
[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

using Set = icu::UnicodeSet;

// Only these are written bare by the emitters; every other code point is escaped, hex-encoded or
// UTF-8-encoded.
bool is_ascii_alnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Digits are gathered least significant first and then written in reverse, in upper case with no
// leading zeros. For example 0x2028 fills buf with "8202" and gives "\x{2028}"; the do-while makes
// 0 give "\x{0}" rather than "\x{}".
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

// Encodes into at most 4 bytes. If U8_APPEND flags an error, such as for a code point it cannot
// encode, the hex form is written instead.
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
  // Order matters: alphanumerics go bare and metacharacters get a backslash. Other printable ASCII
  // from '!' to '~' goes bare. The space, control bytes, DEL and U+0080–U+009F become \x{..}, and
  // U+00A0 and above go in as raw UTF-8.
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

// Inside brackets only ASCII letters and digits stay bare. Every other point, including ']', '-',
// '^' and '\', is hex-encoded, so no class metacharacter needs its own escape.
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
  // clipped is filled only in ASCII mode; otherwise `set` refers straight to `whole` and no copy
  // is made.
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
    // A range that touches the surrogate block is split around it, and add() drops an empty half.
    // For example, 0xD000–0xE100 becomes D000–D7FF and E000–E100. A range lying wholly inside
    // D800–DFFF yields two empty halves and writes nothing.
    if (hi < 0xD800 || lo > 0xDFFF) {
      add(lo, hi);
    } else {
      add(lo, 0xD7FF);
      add(0xE000, hi);
    }
  }
  // When no range was written the brackets would be empty. Instead this returns a class that
  // excludes every code point, so it can never match.
  if (!any) return "[^\\x{0}-\\x{10FFFF}]";
  out += ']';
  return out;
}

// Reads ICU set syntax from an invariant-character string. A parse failure silently yields the
// empty set, and multi-character strings are dropped so that only single code points remain.
Set set_from_pattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  Set set(icu::UnicodeString(pattern, -1, US_INV), status);
  if (U_FAILURE(status)) return Set();
  set.removeAllStrings();
  return set;
}

Set range_set(UChar32 lo, UChar32 hi) { return Set(lo, hi); }

// Takes its argument by value, so the caller's set is left untouched.
Set complement(Set set) {
  set.complement();
  set.removeAllStrings();
  return set;
}

// Adds every code point that case-folds like one already in the set.
Set case_closed(Set set) {
  // The closure can add multi-character strings for folds to several characters; these are removed
  // because only single code points can be emitted.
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

// The function-local static is built on the first call; C++ makes that initialisation happen only
// once, even with concurrent callers.
const PerlClasses& perl_classes() {
  static const PerlClasses classes = [] {
    PerlClasses c;
    c.digit = make_table(set_from_pattern("[\\p{Nd}]"));
    c.space = make_table(set_from_pattern("[\\p{White_Space}]"));
    // The word class is letters, combining marks, decimal digits, connector punctuation and the
    // join controls.
    c.word = make_table(set_from_pattern("[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]"));
    c.ascii_digit = make_table(range_set('0', '9'));
    Set space;
    // The range '\t'..'\r' is 0x09 through 0x0D.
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

// Copied into each Group on open and restored when that group closes, so a flag change ends with
// its enclosing group.
struct Flags {
  bool i = false;  // case-insensitive
  bool x = false;  // blanks and # comments ignored
  bool u = true;   // Unicode classes
};

// What an escape sequence stands for.
struct Escape {
  // cp is meaningful only for literal, chars for set and text for assertion.
  enum Kind { literal, set, assertion } kind = literal;
  UChar32 cp = 0;
  Set chars;
  // For \d \s \w and their negations: the cached table and whether it is negated, so that a
  // standalone use can take the prebuilt text.
  const ClassTable* table = nullptr;
  bool negated = false;
  std::string text;  // assertion text for RE2
};

// Holds all parser state; run() is meant to be called once, after the optional note_wide_classes.
class Translator {
 public:
  Translator(std::string_view pattern, PatternForm form)
      : p_(pattern), ascii_(form == PatternForm::ascii) {}

  // Has every class and literal that matches a character above U+007F noted in `notes`.
  void note_wide_classes(std::vector<WideClass>* notes) { notes_ = notes; }

  // Whether the ASCII form left out a class member that the full form has, so that the two
  // texts differ (known once run() has returned).
  bool narrowed() const { return narrowed_; }

  // Each pass handles one construct. Before emitting anything it records where a repeatable item
  // begins in out_, so a following quantifier can wrap it. '|' and group openings clear that
  // position, so a quantifier right after them is refused.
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
          // start is taken before emitting so the quantifier target covers the whole bracket text.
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
        // These are copied verbatim but still count as atoms, so a quantifier after them is
        // accepted.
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
          emit_literal(c);
          break;
      }
      // Checked after every construct, so a pattern is cut off soon after its RE2 text passes 16
      // MiB.
      if (out_.size() > kMaxTranslatedBytes) refuse(std::string(kRegexTooLargeMessage));
    }
    // Any '(' still open at the end of the pattern is an error.
    if (!groups_.empty()) refuse("unclosed group");
    return std::move(out_);
  }

 private:
  static constexpr std::size_t npos = std::string::npos;

  // out_start lets a quantifier after ')' apply to the whole group, from its '(' onwards.
  struct Group {
    Flags saved;
    std::size_t out_start;
  };

  bool at_end() const { return pos_ >= p_.size(); }

  // In ASCII form, narrowed_ is set when the set has members above U+007F outside the surrogate
  // block; emit_set drops exactly those.
  void emit(const Set& set) {
    if (ascii_ && (!set.containsNone(0x80, 0xD7FF) || !set.containsNone(0xE000, 0x10FFFF))) {
      narrowed_ = true;
    }
    note(set);
    out_ += emit_set(set, ascii_);
  }

  // A literal, which the engine folds itself under the flag i.
  void emit_literal(UChar32 c) {
    // A literal above U+007F is always noted, case-closed under i. Under i an ASCII literal is
    // noted through its closure, which can reach outside ASCII (K gives the Kelvin sign). note()
    // itself ignores sets with nothing above U+007F.
    if (notes_ != nullptr && c >= 0x80) {
      note(flags_.i ? case_closed(Set(c, c)) : Set(c, c));
    } else if (notes_ != nullptr && flags_.i) {
      note(ascii_case_closures()[static_cast<std::size_t>(c)]);
    }
    append_literal(out_, c);
  }

  // The case closure of each ASCII character (K and S also hold the Kelvin sign and the long
  // s), built once.
  static const std::array<Set, 128>& ascii_case_closures() {
    // Computed once on first use: ICU case closure for each of the 128 ASCII code points.
    static const std::array<Set, 128> closures = [] {
      std::array<Set, 128> all;
      for (UChar32 c = 0; c < 0x80; ++c) all[static_cast<std::size_t>(c)] = case_closed(Set(c, c));
      return all;
    }();
    return closures;
  }

  // Only sets with members at or above U+0080 are recorded. Ranges are clipped to start at 0x80
  // and go in `wide`, while ASCII members go in the `narrow` bitset. For example, the range
  // 0x41–0x200 gives wide (0x80, 0x200) and narrow bits 0x41–0x7F. An entry equal to an earlier
  // one is not added again.
  void note(const Set& set) {
    if (notes_ == nullptr || set.containsNone(0x80, 0x10FFFF)) return;
    WideClass n;
    for (int32_t r = 0; r < set.getRangeCount(); ++r) {
      const UChar32 lo = std::max<UChar32>(set.getRangeStart(r), 0x80);
      const UChar32 hi = set.getRangeEnd(r);
      if (lo <= hi) n.wide.emplace_back(static_cast<char32_t>(lo), static_cast<char32_t>(hi));
    }
    for (UChar32 c = 0; c < 0x80; ++c) {
      if (set.contains(c)) n.narrow.set(static_cast<std::size_t>(c));
    }
    if (std::find(notes_->begin(), notes_->end(), n) == notes_->end())
      notes_->push_back(std::move(n));
  }

  // A new atom is never itself a repetition, so the wrapping flag is cleared here.
  void begin_atom(std::size_t out_start) {
    atom_start_ = out_start;
    last_rep_ = false;
  }

  // The code point at pos_ (the pattern was checked to be valid UTF-8).
  UChar32 peek_cp() const {
    // Works on a copy of pos_, so nothing is consumed.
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
  // Reads past the end as '\0', so callers comparing against a character simply see no match.
  char peek_byte(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  // Active only under x. Any Unicode White_Space code point is skipped, and '#' skips up to the
  // newline, which the next pass consumes as white space.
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

  // Called for every group and bracket opened; the matching decrement happens in close_group, at
  // ']' in parse_class, and for a flag-only group.
  void enter() {
    if (++depth_ > kNestLimit) refuse("nesting deeper than 250 levels" + at());
  }

  // ---- groups and flags

  void open_group() {
    // Kept so that refusals for look-around and back-references point at the '(' itself.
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
    // Both (?<name> and (?P<name> open a plain '(' in the output. The name is only validated and
    // checked for uniqueness.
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
        // Cleared so that a '-' with no flags after it, as in "(?i-)", is caught below as
        // dangling.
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
    // The (?flags) form changes flags_ until the enclosing group closes and pushes no group, so
    // the depth is given back. With only x or u nothing is emitted, and a quantifier right after
    // it is refused.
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
    // A scoped group with only x or u becomes a plain non-capturing group.
    out_ += re2_flags.empty() ? "(?:" : "(?" + re2_flags + ":";
    atom_start_ = npos;
  }

  // The first code point must be '_' or a letter, and later ones may also be digits, '.', '[' or
  // ']'. `first` holds while the bytes consumed so far fit in one code point. For "a1", at '1' two
  // bytes are consumed against a length of 1, so it is not first.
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
    // Checked after the '>' is consumed, so the reported byte lies just past it.
    if (name.empty()) refuse("empty capture group name" + at());
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      refuse("duplicate capture group name" + at());
    }
    names_.push_back(std::move(name));
  }

  // Restores the flags saved at '(' and makes the whole group the quantifier target, so "(ab)+"
  // repeats "(ab)".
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
    // A stacked quantifier wraps the earlier one. For "a**", the first '*' gives "a*". The second
    // inserts "(?:" at the atom start, giving "(?:a*)*". atom_start_ stays put, so a third
    // quantifier wraps again.
    if (atom_start_ == npos) refuse("repetition operator missing expression" + at());
    // A repetition of a repetition: RE2 wants the inner one grouped.
    if (last_rep_) {
      out_.insert(atom_start_, "(?:");
      out_ += ')';
    }
    out_ += op;
    // A trailing '?' makes the quantifier lazy and is copied; a trailing '+' is refused.
    if (peek_byte() == '?') {
      ++pos_;
      out_ += '?';
    }
    if (peek_byte() == '+') refuse("possessive quantifiers are not supported" + at());
    last_rep_ = true;
  }

  // A '{' that does not begin a valid count is refused rather than read as a literal. For example,
  // "{2,5}" becomes "{2,5}", "{3,}" stays open-ended, and "{,5}" is refused because the lower
  // bound is missing.
  void counted_repetition() {
    const std::size_t start = pos_;
    if (atom_start_ == npos) refuse("repetition operator missing expression" + at());
    ++pos_;  // '{'
    auto number = [&]() -> std::optional<unsigned> {
      skip_space();
      std::size_t digits = 0;
      unsigned long long v = 0;
      while (!at_end() && p_[pos_] >= '0' && p_[pos_] <= '9') {
        // Digits are still consumed past about a million, but v stops growing there, so it cannot
        // overflow and still ends above 1000.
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

  // Accepts \pL or \p{spec}. A leading '^' and the "!=" form each flip `negated`, so "\P{^Greek}"
  // ends up positive. "name=value" and "name:value" are split and sent to ICU as
  // "[\p{name=value}]".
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
      // The address test tells the name from the value, so only an empty name gets this message;
      // an empty value is caught separately below.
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
    // Case closure comes before the complement, so a negated property under i also excludes the
    // case partners of its members.
    if (flags_.i) set = case_closed(std::move(set));
    if (negated) set = complement(std::move(set));
    return set;
  }

  // start is kept so each refusal points at the backslash. In a class (in_class) assertions are
  // refused. \d, \s and \w pick the Unicode or ASCII table by the u flag.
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
        // "\b{" followed by a letter is refused; with any other character after '{', \b stays a
        // plain boundary.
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
        // refuse never returns, so none of these cases falls through.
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
    // Any other ASCII character that is not a letter, digit or '_' stands for itself, including
    // the space and control bytes. Other letters, '_' and non-ASCII code points are refused.
    if (c < 0x80 && !is_ascii_alnum(c) && c != '_') return literal(c);
    pos_ = start;
    refuse("unrecognized escape sequence" + at());
  }

  // The cached table text is used only in the full form. The ASCII form and \p sets go through
  // emit() so they are clipped and noted. The atom starts where this escape's text begins.
  void standalone_escape() {
    const std::size_t start = out_.size();
    Escape e = escape(false);
    switch (e.kind) {
      case Escape::literal:
        emit_literal(e.cp);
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

  // One level per open bracket. acc holds the result of the operators to the left, cur the union
  // being gathered, and pending the operator joining them. For "[a-z--[aeiou]]", "--" moves a–z
  // into acc and the vowels fill cur. At ']' the difference leaves the consonants.
  struct ClassLevel {
    bool negated = false;
    Set acc;  // result of the operations so far
    Set cur;  // the current union
    Op pending = Op::none;
  };

  Set fold(Set s) const { return flags_.i ? case_closed(std::move(s)) : s; }

  // Both sides are folded before the operation, so under i "[a-z--[A]]" removes both 'a' and 'A'.
  // The symmetric difference is computed as the union minus the intersection.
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

  // A leading '^' negates the class. Leading '-' characters are literal, and a ']' that comes
  // before any of them is literal too, so "[]a]" holds ']' and 'a'.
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

  // '[' never reaches here: parse_class handles it first. An unescaped code point is always a
  // literal.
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

  // Nested brackets are parsed with an explicit stack of levels, not by recursion.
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
        // Each level is finished as follows: the pending operator is applied, the result is
        // folded, then complemented if negated. Because complement follows folding, "[^a]" under i
        // excludes both 'a' and 'A'.
        Set result = level.pending == Op::none
                         ? std::move(level.cur)
                         : apply(level.pending, std::move(level.acc), std::move(level.cur));
        result = fold(std::move(result));
        if (level.negated) result = complement(std::move(result));
        levels.pop_back();
        if (levels.empty()) return result;
        // A nested class joins its parent's current union like any other member.
        levels.back().cur.addAll(result);
        continue;
      }
      // Operators need doubled characters; a single '&' or '~' is an ordinary literal.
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
      // A '-' followed, after blanks, by ']', another '-' or the end is left as a literal. So
      // "[a-]" holds 'a' and '-', and in "[a--b]" the 'a' is kept alone before the "--" operator.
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
      // Both ends must be single code points, so "\d-z" is refused, as is a range whose ends are
      // reversed.
      if (!first.is_literal || !second.is_literal) {
        pos_ = second_pos;
        refuse("invalid range boundary, it must be a single character" + at());
      }
      if (first.cp > second.cp) {
        pos_ = second_pos;
        refuse("invalid character class range" + at());
      }
      // Ranges are not folded here; the whole level is folded when its ']' is reached.
      level.cur.add(first.cp, second.cp);
    }
  }

  // A view only: the pattern text must outlive the Translator.
  std::string_view p_;
  const bool ascii_;  // sets keep only their ASCII members
  bool narrowed_ = false;
  std::vector<WideClass>* notes_ = nullptr;
  std::size_t pos_ = 0;
  std::string out_;
  Flags flags_;
  std::vector<Group> groups_;
  std::vector<std::string> names_;
  // Shared by groups and brackets against kNestLimit.
  int depth_ = 0;
  // Where the last repeatable item starts in out_, npos when there is none, and whether that
  // item is itself a repetition.
  std::size_t atom_start_ = npos;
  bool last_rep_ = false;
};

}  // namespace

// The estimate is the pattern length plus, for each "{n}", "{n,}" or "{n,m}" closed by '}', the
// larger count. For "a{2,50}" that is 7 + 50 = 57. Digits stop being added once a count reaches
// 1000, so a long count adds at most about ten times that.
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

// U8_NEXT gives a negative code point on ill-formed input. The Translator's readers depend on this
// check having passed, which is why it comes first.
Result<std::string, std::string> translate_pattern(std::string_view pattern, PatternForm form,
                                                   bool* narrowed,
                                                   std::vector<WideClass>* wide_classes) {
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
    // Wide classes are recorded only for the ASCII form; *narrowed is written only when
    // translation succeeds.
    if (form == PatternForm::ascii) t.note_wide_classes(wide_classes);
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

// Translates without reporting narrowing.
Result<std::string, std::string> translate_pattern(std::string_view pattern, PatternForm form) {
  return translate_pattern(pattern, form, nullptr);
}

}  // namespace qvn
