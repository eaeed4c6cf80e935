// The rules' pattern dialect, translated for RE2.
//
// The dialect is Perl-style without back-references or look-around, matched leftmost-first in
// linear time, Unicode-aware: \d is \p{Nd}, \s is White_Space (vertical tab included), \w is
// Alphabetic + marks + Nd + Pc + Join_Control, also negated and inside classes. Named groups
// become plain groups (numbers never change), the x flag and \u escapes are handled here, and
// classes with nesting or set operations (&&, --, ~~) are flattened to plain ranges.
//
// Two known differences from a fully Unicode engine: \b and \B look at ASCII word characters
// only, and repetition counts above 1000 are refused (also when nested counts multiply past
// 1000).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/result.hpp"
#include "rules/char_proxy.hpp"

namespace qvn {

// The forms a pattern is translated to.
//   full:  the dialect as written, Unicode-aware.
//   ascii: every character class and class escape keeps only its ASCII members; on a text
//          without bytes above 0x7F it matches exactly the same spans as the full form (no
//          path through a non-ASCII character can be taken there) with a far smaller program.
enum class PatternForm { full, ascii };

// The RE2 pattern for a dialect pattern in the given form, or the reason it is refused (no
// prefix). Exposed for tests and diagnostics.
Result<std::string, std::string> translate_pattern(std::string_view pattern,
                                                   PatternForm form = PatternForm::full);
// The same; for PatternForm::ascii, `narrowed`, when given, is set to whether the ASCII form
// differs from the full one, and `wide_classes`, when given, gets the classes and literals that
// hold characters above U+007F in the full form (see rules/char_proxy.hpp).
Result<std::string, std::string> translate_pattern(std::string_view pattern, PatternForm form,
                                                   bool* narrowed,
                                                   std::vector<WideClass>* wide_classes = nullptr);

// A rough relative cost of compiling `pattern`, to start the costliest of many compiles first:
// its length plus the counts of its counted repetitions (every repeated copy is compiled).
std::size_t compile_cost_hint(std::string_view pattern);

}  // namespace qvn
