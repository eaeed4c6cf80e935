// Rule expressions: patterns of the rules' dialect (see rules/pattern_translate.hpp) compiled
// once per load, searched from any number of threads, and screens that tell in one pass which
// of several expressions match.
#pragma once

#include <re2/re2.h>
#include <re2/set.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/utf8.hpp"  // is_ascii, for choosing a rule's ASCII program
#include "qvn/result.hpp"
#include "rules/anchor_scan.hpp"
#include "rules/pattern_translate.hpp"
#include "rules/regex_forms.hpp"

namespace qvn {

// Limits of one compiled expression: its program, and the first-match lazy DFA cache that a
// search may fill (each RE2 object keeps its own, shared by the threads that search it).
inline constexpr std::size_t kRegexProgramLimit = 2u * 1024 * 1024;
inline constexpr std::size_t kRegexDfaCacheLimit = 4u * 1024 * 1024;

// The message of an expression that is too large, as rule errors show it after "invalid regex: ".
inline constexpr std::string_view kRegexTooLargeMessage =
    "Compiled regex exceeds size limit of 2097152 bytes.";

// The byte range of one capture group in a match. `matched` is false for a group that took no
// part in the match (its offsets are then 0).
struct GroupSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool matched = false;
};

// When compile() builds the full form's program.
//   at_once:      right away, so that a pattern whose program would be too large is refused.
//   on_first_use: on the first search of a text with a byte above 0x7F (most texts have none,
//                 and the full form of a pattern with large Unicode classes costs far more to
//                 build than its ASCII form). Only for patterns known to compile within the
//                 limits: the built-in packs, whose tests compile every rule at once. Should
//                 the build fail all the same (memory exhausted), texts with such bytes are
//                 searched with the ASCII form, which finds no match the full form would not
//                 accept but may miss some.
enum class FullProgram { at_once, on_first_use };

// A compiled rule expression. Immutable once built (a program built on first use is built
// once, under a lock); search it from any number of threads.
class CompiledRegex {
 public:
  // Translates and compiles `pattern`. Failure: the reason, without the "invalid regex: "
  // prefix (kRegexTooLargeMessage when the program would exceed its limit). Never throws.
  // With FullProgram::on_first_use only the ASCII form is translated and compiled here, unless
  // the two forms are the same.
  static Result<std::shared_ptr<const CompiledRegex>, std::string> compile(
      std::string_view pattern, FullProgram full = FullProgram::at_once);

  // The pattern as written.
  const std::string& pattern() const { return pattern_; }
  // Number of capture groups, group 0 not counted.
  std::size_t group_count() const { return groups_; }
  // The translated text of the given form (what engine() or ascii_engine() is built from);
  // translated here if it was left for first use.
  const std::string& translated(PatternForm form) const;
  // The engine's compiled full form (its pattern is the translated text); built here if it
  // was left for first use.
  const re2::RE2& engine() const;
  // The form for texts without a byte above 0x7F: the pattern translated with ASCII-only
  // classes (see translate_pattern), or engine() itself when that changes nothing.
  const re2::RE2& ascii_engine() const { return ascii_re_ ? *ascii_re_ : engine(); }

  // The leftmost-first match starting at or after `from` (the text before `from` still counts
  // for ^, \b and friends). On success `groups` holds group_count() + 1 entries, group 0 being
  // the whole match. False when there is none or `from` is beyond the text. `ascii_text` tells
  // that no byte of the text is above 0x7F (then the smaller ASCII form is searched, with the
  // same result); a wrong true gives wrong results.
  bool find_at(std::string_view text, std::size_t from, std::vector<GroupSpan>& groups,
               bool ascii_text = false) const;

  // Calls fn(const std::vector<GroupSpan>&) for every match, left to right: each search starts
  // where the previous match ended, and an empty match right where the previous match ended is
  // passed over. Stops early when fn returns false (fn may also return void). `ascii_text` as
  // for find_at.
  template <class Fn>
  void for_each_match(std::string_view text, Fn&& fn, bool ascii_text = false) const;

  // `full_text` is the full form's translation and `full` its program, null to translate and
  // build it on first use (then `full_text` is unused and `ascii` must not be null). `ascii` is
  // null when the ASCII form is the full one. `groups` as group_count().
  CompiledRegex(std::string pattern, std::string full_text, std::unique_ptr<re2::RE2> full,
                std::unique_ptr<re2::RE2> ascii, std::size_t groups,
                std::optional<std::vector<WideClass>> wide_classes = std::nullopt);

  // The classes and literals of the ASCII form that hold characters above U+007F in the full
  // form (see rules/char_proxy.hpp); none when the ASCII form could not be translated.
  const std::optional<std::vector<WideClass>>& wide_classes() const { return wide_classes_; }

 private:
  // Sets full_text_ if it is not yet. Requires build_mu_.
  void translate_full() const;

  // Finds the leftmost-first match at or after `from` in the ASCII form, where one of the aids
  // below serves: true with `sub` filled, false when there is no match; none when neither
  // serves.
  std::optional<bool> find_ascii_aided(const re2::StringPiece& input, std::size_t from,
                                       re2::StringPiece* sub, int n) const;

  std::string pattern_;
  std::unique_ptr<re2::RE2> ascii_re_;
  // Aids to searching the ASCII form, set when built: where its matches may start, or its lean
  // form (see lean_form) with the cuts its groups need.
  std::optional<MatchStarts> ascii_starts_;
  std::unique_ptr<re2::RE2> ascii_lean_re_;
  std::vector<std::pair<std::size_t, std::size_t>> ascii_lean_cuts_;
  std::size_t groups_ = 0;
  std::optional<std::vector<WideClass>> wide_classes_;
  mutable std::mutex build_mu_;
  mutable std::string full_text_;  // guarded by build_mu_ until full_text_ready_ is set
  mutable std::atomic<bool> full_text_ready_{false};
  mutable std::unique_ptr<re2::RE2> full_re_;  // guarded by build_mu_ until full_ is set
  // The program searched for the full form once there is one: full_re_, or ascii_re_ when the
  // build on first use failed. Set once, under build_mu_.
  mutable std::atomic<const re2::RE2*> full_{nullptr};
};

// One pass over a text that tells which of several compiled expressions match anywhere in it:
// a text that none of them matches is read once instead of once per expression. Immutable
// once built (a screen of the full form is built once, under a lock, when first used); search
// it from any number of threads.
class RegexScreen {
 public:
  // A screen over `members` (member i is members[i]) in the given form; null when the engine
  // cannot build it, in which case every member is simply searched. A screen of the ASCII form
  // must only be given texts without a byte above 0x7F. A screen of the full form, which only
  // texts with such bytes need, is built on its first use instead; should that fail, it marks
  // every member. Never throws.
  static std::shared_ptr<const RegexScreen> build(const std::vector<const CompiledRegex*>& members,
                                                  PatternForm form = PatternForm::full);

  // Sets hits[i] for every member that matches somewhere in `text` (in the screen's form),
  // leaves the others false.
  // When the engine gives up on the text (its cache budget), every member is marked, so a
  // caller never skips a member that might match.
  void screen(std::string_view text, std::vector<bool>& hits) const;
  // The same as the ascending numbers of those members (in `ids`, cleared first).
  void screen_ids(std::string_view text, std::vector<std::uint32_t>& ids) const;
  // The same for the matches that lie within one of `windows` (ascending, disjoint) of
  // `text`, or more: they are searched as one text, `joined`, one after the other, so that a
  // match may also be found across where two meet.
  void screen_ids_in(std::string_view text, const std::vector<TextWindow>& windows,
                     std::vector<std::uint32_t>& ids, std::string& joined) const;

  // A screen of its own over the same members, compiled on its first use within a smaller
  // memory budget: a thread that keeps one builds its states without waiting on the others.
  std::unique_ptr<RegexScreen> copy() const;

  RegexScreen(std::unique_ptr<re2::RE2::Set> set, std::vector<std::string> patterns);
  // A screen whose set is compiled from `patterns` (translated texts) on first use, within
  // `max_mem` bytes (0: the usual budget of a screen over that many members).
  explicit RegexScreen(std::vector<std::string> patterns, std::int64_t max_mem = 0);

 private:
  // The set, built here if it was left for first use; null when it cannot be built.
  const re2::RE2::Set* set() const;

  std::size_t size_ = 0;
  std::vector<std::string> patterns_;  // the members' translated texts
  std::int64_t max_mem_ = 0;
  mutable std::mutex build_mu_;
  mutable std::unique_ptr<re2::RE2::Set> set_;  // guarded by build_mu_ until built_ is set
  mutable std::atomic<bool> built_{false};
};

// Byte length of the UTF-8 sequence starting at text[pos] (1 for an invalid byte).
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

template <class Fn>
void CompiledRegex::for_each_match(std::string_view text, Fn&& fn, bool ascii_text) const {
  std::vector<GroupSpan> groups;
  std::size_t next = 0;
  bool have_last = false;
  std::size_t last_end = 0;
  while (next <= text.size()) {
    if (!find_at(text, next, groups, ascii_text)) return;
    const std::size_t s = groups[0].start;
    const std::size_t e = groups[0].end;
    if (s == e) {
      next = e < text.size() ? e + utf8_char_length(text, e) : e + 1;
      if (have_last && last_end == e) continue;
    } else {
      next = e;
    }
    have_last = true;
    last_end = e;
    if constexpr (std::is_same_v<decltype(fn(groups)), bool>) {
      if (!fn(static_cast<const std::vector<GroupSpan>&>(groups))) return;
    } else {
      fn(static_cast<const std::vector<GroupSpan>&>(groups));
    }
  }
}

}  // namespace qvn
