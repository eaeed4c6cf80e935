// Sample texts for every built-in rule: texts in which the rule must report exactly the planted
// value, and near-miss texts in which it must report nothing. Built at run time from the fake
// data generators; no text holds a real credential.
#pragma once

#include <string>
#include <vector>

namespace qvn::test {

// A text `before + secret + after` in which rule `rule_id` reports the span of `secret`.
struct RuleHit {
  std::string rule_id;
  std::string before;
  std::string secret;
  std::string after;
  bool deep = false;  // run the detector as a deep scan
};

// A text in which rule `rule_id` reports nothing; `why` names the near miss.
struct RuleMiss {
  std::string rule_id;
  std::string text;
  const char* why = "";
  bool deep = false;
};

std::vector<RuleHit> built_in_rule_hits();
std::vector<RuleMiss> built_in_rule_misses();

}  // namespace qvn::test
