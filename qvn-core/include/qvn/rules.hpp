// Detection rules: reading rule files, validating and compiling each rule, and building the one
// shared rule set with its keyword prefilter.
//
// A rule file is TOML with `[[rule]]` tables. Reading a text is all or nothing; validation then
// drops each bad rule on its own; loading a set fails as a whole when anything is wrong and
// returns every problem found. A compiled `RuleSet` never changes and is shared read-only by
// every thread of a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/result.hpp"

namespace qvn {

// How a rule's secrets are masked.
//   edges:  a few characters at the start and, for long values or financial data, at the end.
//   prefix: the start of the value (identifiers that are safe to show in part).
//   label:  nothing of the value, only what it was (key block, word or character count).
enum class MaskStyle : std::uint8_t { edges, prefix, label };

// "edges", "prefix" or "label".
std::string_view name(MaskStyle style);

// The style a rule file names: "" and "edges" give edges, "prefix" and "label" the others,
// compared exactly; anything else is none.
std::optional<MaskStyle> parse_mask_style(std::string_view text);

// Compiled forms kept behind the public records; their definitions are internal to the core
// library (see src/rules/rules_internal.hpp).
class CompiledRegex;
class KeywordAutomaton;
class AnchorScan;
struct CharProxies;
class RegexScreen;
class RuleGate;

// One `[[rule]]` table as written, before validation. Defaults are those of a left-out key.
struct RuleDef {
  std::string id;
  std::string name;
  std::string category;
  std::string severity;
  std::uint8_t confidence = 70;
  std::string regex;
  std::uint64_t secret_group = 0;
  std::vector<std::string> keywords;
  double entropy_min = 0.0;
  std::string validator;
  std::string mask;
  std::uint64_t reveal = 4;
  bool privacy = false;
  bool deep_only = false;
  std::optional<bool> token;  // absent: a token rule exactly when secret_group is 0
  std::string remediation;
  std::string description;

  friend bool operator==(const RuleDef&, const RuleDef&) = default;
};

// One problem with a rule text, a rule, or a whole set.
struct RuleError {
  std::string source;   // the text's source name, or "ruleset" for problems of the whole set
  std::string message;  // a fixed English text
  std::optional<std::string> rule_id;  // the rule's id as written; absent for a whole text

  friend bool operator==(const RuleError&, const RuleError&) = default;
};

// A rule that passed validation. Owns its texts; `regex` is shared by copies and never changes,
// so a rule can be read by any number of threads at once.
struct CompiledRule {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> keywords;  // ASCII letters lower-cased; order and repeats kept
  std::string remediation;            // "generic" when the file left it empty
  std::string description;
  std::string source;  // "builtin:<pack file>", a user file's displayed path, or "custom.toml"
  std::shared_ptr<const CompiledRegex> regex;  // holds the pattern text as written
  std::uint64_t secret_group = 0;              // 0: the whole match; at most the number of groups
  double entropy_min = 0.0;                    // 0 to 8; 0 means no floor
  std::uint64_t reveal = 4;                    // 0 to 128
  bool privacy = false;
  bool deep_only = false;
  // Every match of the rule's ASCII form holds one of its keywords (shown by the pattern's
  // literals; false when that cannot be shown, and for deep-only rules).
  bool keyword_in_match = false;
  bool token = true;
  MaskStyle mask = MaskStyle::edges;
  Severity severity = Severity::info;
  ValidatorKind validator = ValidatorKind::none;
  std::uint8_t confidence = 70;  // 0 to 100
};

// How the gate's second pass reads a text without a byte above 0x7F. Its members whose
// matches lie near short anchors are searched by `near` only in the windows around the anchors'
// occurrences, which `anchors` finds; the others by `far` over the whole text, except those
// whose rules all run only where their keywords occur, which the first pass reports: they are
// taken as matching (`unscreened`). Member k of `near` is member near_members[k] of the pass,
// and so for `far`. A screen is null when it has no member.
struct GateRestSplit {
  std::shared_ptr<const RegexScreen> near;
  std::vector<std::uint32_t> near_members;
  std::shared_ptr<const AnchorScan> anchors;
  std::shared_ptr<const RegexScreen> far;
  std::vector<std::uint32_t> far_members;
  std::vector<std::uint32_t> unscreened;
};

// The compiled rules of one load with the keyword prefilter. Built once, never changed; hold
// it through `std::shared_ptr<const RuleSet>` and share it across threads without a lock.
struct RuleSet {
  // Position in this list is the rule index used everywhere else.
  std::vector<CompiledRule> rules;
  // One entry per distinct keyword (in order of first appearance): the ascending indices of
  // the rules holding it, repeated when a rule lists it more than once. Entry i belongs to
  // pattern i of `automaton`.
  std::vector<std::vector<std::size_t>> pattern_rules;
  // Ascending indices of the rules without keywords; they run on every text.
  std::vector<std::size_t> always_run;
  // ASCII case-insensitive matcher over the distinct keywords; null when no rule has one.
  std::shared_ptr<const KeywordAutomaton> automaton;
  // One pass telling which of the always-run rules match a text at all (member i is rule
  // always_run[i]); null when fewer than two rules always run or it could not be built.
  // `ascii_screen` is the same over the rules' ASCII forms, for texts without a byte above
  // 0x7F.
  std::shared_ptr<const RegexScreen> screen;
  std::shared_ptr<const RegexScreen> ascii_screen;
  // The gate: two passes telling which rules can match a text without a byte above 0x7F at all,
  // over the ASCII forms of the rules that are not deep-only. Where several rules' keywords
  // occur, the members it rules out are not searched one by one. `gate` takes the rules whose
  // every match holds a literal of a few bytes (most of them; it is fast and scales with
  // threads); `gate_rest` the others, such as those keyed on "@" or "+" or without keywords.
  // Rule i is member gate_member[i] of `gate`, or gate_rest_member[i] of `gate_rest`, or -1 of
  // either; a rule of neither is searched as without a gate. Each is null when no rule takes
  // part in it or it could not be built.
  std::shared_ptr<const RuleGate> gate;
  std::shared_ptr<const RegexScreen> gate_rest;
  // How a text goes through `gate_rest`; null when it is read whole.
  std::shared_ptr<const GateRestSplit> gate_rest_split;
  std::vector<std::int32_t> gate_rest_member;
  std::vector<std::int32_t> gate_member;
  // For rule i when its matches need not hold its keywords (see keyword_in_match) but its
  // keywords must occur for it to run: the members of `gate` that report them, -1 for one the
  // gate does not hold. Empty for every other rule.
  std::vector<std::vector<std::int32_t>> gate_keyword_member;
  // The rules of each member of `gate` (none for one that reports a keyword; several when
  // rules share a pattern) and of `gate_rest`.
  std::vector<std::vector<std::uint32_t>> gate_member_rules;
  std::vector<std::vector<std::uint32_t>> gate_rest_member_rules;
  // How a text with a byte above 0x7F goes through the gate: as its proxies (see CharProxy), one
  // per table that serves rule i (proxy->table_of[i]), with `gate` as it is and
  // `gate_rest_proxy`, the second pass's members without their word boundaries (which a proxy
  // byte may move). Null when the set has no gate.
  std::shared_ptr<const CharProxies> proxy;
  std::shared_ptr<const RegexScreen> gate_rest_proxy;
  std::shared_ptr<const GateRestSplit> gate_rest_proxy_split;  // as gate_rest_split
};

using RuleErrors = std::vector<RuleError>;

// What parsing one rule text gives: the valid rules in file order and one error per bad rule
// (or a single error without rule id when the text itself cannot be read).
struct ParsedRules {
  std::vector<CompiledRule> rules;
  RuleErrors errors;
};

// The most rules one set may hold, and the largest user rule file that is read.
inline constexpr std::size_t kMaxRules = 2000;
inline constexpr std::uint64_t kMaxRuleFileBytes = 4u * 1024 * 1024;

// "info"/"informational", "low", "medium", "high", "critical", after lower-casing ASCII A-Z;
// nothing else (no trimming). Thread-safe.
std::optional<Severity> parse_severity(std::string_view text);

// Reads, validates and compiles every rule of one TOML text. `source` names the text in rules
// and errors. Never fails as a whole; bad input of any size or shape gives errors, never a
// crash. Thread-safe; shares nothing between calls.
ParsedRules parse_rule_file(std::string_view text, std::string_view source);

// Checks a list of valid rules as one set (at most kMaxRules, unique ids) and builds the
// keyword prefilter. Success: the immutable set. Failure: every set-level problem (source
// "ruleset" or the duplicate rule's own source). Thread-safe.
Result<std::shared_ptr<const RuleSet>, RuleErrors> compile_rules(std::vector<CompiledRule> rules);

// Loads the ten built-in packs, then each user rule file in the order given (each must be a
// regular file of at most 4 MiB holding UTF-8 text), and compiles them all. Any problem
// anywhere fails the load, which then returns every problem: the packs' first, then the files'
// in order, or the set-level problems. An empty list loads the built-in packs alone.
// Thread-safe.
Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules(
    const std::vector<std::filesystem::path>& user_files);

// The first rule whose id equals `id` byte for byte, or null. The pointer lives as long as
// the list.
const CompiledRule* find_rule(const std::vector<CompiledRule>& rules, std::string_view id);

// The pattern text of a rule exactly as written in its file ("" for a rule without regex).
const std::string& regex_pattern(const CompiledRule& rule);

// The public view of a rule.
RuleInfo rule_info(const CompiledRule& rule);

// One step over a folder listing: the full path of the next entry whose name has the
// extension toml in any ASCII case, or none at the end. Entries the listing cannot read are
// skipped; the entry's kind is not looked at; nothing is opened.
std::optional<std::filesystem::path> next_toml_entry(std::filesystem::directory_iterator& listing);

// Whether a file name has the extension toml in any ASCII case (".toml" itself has none).
bool has_toml_extension(std::string_view file_name);

// The user's rule files: the full paths of the entries of rules_dir() (the data folder's "rules")
// whose name has the extension toml in any ASCII case, sorted by name bytes. The entries' kinds are
// not looked at (a folder named x.toml is listed; loading then reports it). A missing or unreadable
// folder gives an empty list. Never fails.
std::vector<std::filesystem::path> list_user_rule_files();
std::vector<std::filesystem::path> list_rule_files_in(const std::filesystem::path& folder);

// "{source} [{rule id}]: {message}" or "{source}: {message}".
std::string format_rule_error(const RuleError& error);

}  // namespace qvn
