// Remediation advice: for each remediation key of the rules, a title and a few concrete steps,
// in English and in Dutch.
#pragma once

#include <span>
#include <string_view>

namespace qvn {

// One row of the advice table. All texts are static and never change at run time.
struct RemediationAdvice {
  std::string_view key;       // lower case, '-' between words
  std::string_view title_en;  // imperative, no final full stop
  std::string_view title_nl;
  std::span<const std::string_view> steps_en;  // each ends in a full stop
  std::span<const std::string_view> steps_nl;  // as many as in English, same order
};

// The advice of `key`, compared byte for byte (case-sensitive, no trimming). Any key not in
// the table, the empty key included, gives the last row, "generic". Never fails; the result
// refers to static data. Any thread.
const RemediationAdvice& remediation_for_category(std::string_view key);

// Every row, in table order; the last is "generic".
std::span<const RemediationAdvice> remediation_table();

// The steps that hold for every finding, whatever its key, in English and in Dutch (same
// order): rotate first, then clean up the transcript, then keep secrets out of new sessions.
std::span<const std::string_view> remediation_always_steps_en();
std::span<const std::string_view> remediation_always_steps_nl();

}  // namespace qvn
