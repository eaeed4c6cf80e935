// What the rest of the core library (detection, masking, the rule-check commands' helpers and
// tests) needs of the rule engine beyond qvn/rules.hpp: the compiled expression and keyword
// automaton behind a rule set, and the steps of reading and validating a rule text.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform_fs.hpp"
#include "qvn/result.hpp"
#include "qvn/rules.hpp"
#include "rules/keywords.hpp"
#include "rules/regex.hpp"
#include "rules/rule_gate.hpp"

namespace qvn {

// The compiled expression of a rule built by parse_rule_file (never null there).
inline const CompiledRegex& rule_regex(const CompiledRule& rule) { return *rule.regex; }

// The keyword automaton of a set, or null when no rule has keywords. Pattern i belongs to
// set.pattern_rules[i].
inline const KeywordAutomaton* keyword_automaton(const RuleSet& set) { return set.automaton.get(); }

// Reads a rule text's shape and types into its `[[rule]]` tables, in file order. Failure: the
// reader's error text (without the "TOML: " prefix); then no table is used.
Result<std::vector<RuleDef>, std::string> read_rule_defs(std::string_view text);

// One rule text, the name its errors give as source, and when its rules' full-form programs
// are built (FullProgram::on_first_use only for the built-in packs).
struct RuleText {
  std::string_view text;
  std::string_view source;
  FullProgram full = FullProgram::at_once;
};

// parse_rule_file over several texts at once: the rules and errors of each text in turn, in
// the order of the texts. The rules are compiled on up to four threads.
ParsedRules parse_rule_texts(const std::vector<RuleText>& texts);

// The ten built-in packs read and compiled afresh, with the sources "builtin:<pack file>".
ParsedRules compile_builtin_packs();

// The compiled built-in packs, kept once a compile has given no error. A compile with errors
// (a failure of the moment, such as memory running short) is handed back but not kept, so the
// next load tries again instead of failing for the rest of the process. Thread-safe: a first
// compile runs once while other callers wait for it.
class BuiltinRuleCache {
 public:
  explicit BuiltinRuleCache(std::function<ParsedRules()> compile) : compile_(std::move(compile)) {}

  // A copy of the kept rules (the copies share the compiled expressions), else a new compile.
  ParsedRules get();

 private:
  const std::function<ParsedRules()> compile_;
  std::mutex mu_;
  std::optional<ParsedRules> kept_;  // guarded by mu_
};

// load_rules with the built-in packs taken from `builtin`.
Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules_with(
    const std::vector<std::filesystem::path>& user_files, BuiltinRuleCache& builtin);

// The pattern a gate takes for `rule`: its ASCII form, and for a rule with a secret group only
// the branches of it that hold a group, since only those can give a finding.
std::string gate_member_pattern(const CompiledRule& rule);

// The patterns a gate over `rules` is offered: first, in rule order, the ASCII form of every
// rule that is not deep-only (most scans never run those), up to the gate's limit; with
// `rule_of`, the rule index of each is appended to it. Then, once each, the keywords of those
// rules whose matches need not hold a keyword (as keyword_pattern gives them), so that one pass
// tells whether such a rule is to run at all. The built-in packs' gate is made from these at
// build time.
std::vector<std::string> gate_patterns(const std::vector<CompiledRule>& rules,
                                       std::vector<std::size_t>* rule_of = nullptr);

// Validates one table and compiles it, or gives the first failed check's error. `full` as for
// CompiledRegex::compile.
Result<CompiledRule, RuleError> compile_rule(const RuleDef& def, std::string_view source,
                                             FullProgram full = FullProgram::at_once);

// An error about one rule: the source, the message and the rule's id as written.
RuleError rule_error(std::string_view source, const RuleDef& def, std::string message);

// Copies with ASCII A-Z lower-cased; every other byte unchanged.
std::vector<std::string> lowercase_keywords(const std::vector<std::string>& keywords);

// The text of one user rule file: it must be a regular file (links followed) of at most
// 4 MiB, holding valid UTF-8; at most 4 MiB + 1 byte is ever read. Failure: the whole error
// message ("cannot read: ...", "rule file larger than 4 MiB"). Never blocks on a pipe or a
// device.
Result<std::string, std::string> read_user_rule_file(
    const std::filesystem::path& path, const platform::Platform& sys = platform::system_platform());

}  // namespace qvn
