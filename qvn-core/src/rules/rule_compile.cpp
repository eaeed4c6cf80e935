/*
 * Checks a rule definition field by field and turns it into a compiled rule. compile_rule runs its
 * checks in a fixed order and returns the first one that fails as a RuleError carrying the source
 * and the rule's id. The regex is compiled before secret_group is checked, because the group count
 * comes from the compiled expression. For rules that take the gate and have keywords, whether
 * every match holds a keyword is first looked up among the built-in claims and worked out only
 * when it is not found there. Severity and mask style names are parsed here too.
 */
#include "rules/rules_internal.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/unicode.hpp"
#include "rules/builtin_packs.hpp"

namespace qvn {
namespace {

constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxNameBytes = 120;
constexpr std::size_t kMaxRegexBytes = 4096;
constexpr std::size_t kMaxKeywords = 64;
constexpr std::size_t kMaxKeywordBytes = 64;
constexpr std::uint64_t kMaxReveal = 128;

// ---------------------------------------------------------------------------------------------
// Validation helpers.

bool is_kebab(std::string_view s) {
  // The limit is in bytes, and only lower-case ASCII letters, digits and '-' pass, with no leading
  // '-': "aws-key" passes, while "-aws" and "AWS" fail.
  if (s.empty() || s.size() > kMaxIdBytes || s.front() == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Whether the text holds a character other than Unicode White_Space.
bool has_non_blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c = 0;
    // U8_NEXT moves i past one code point and sets c negative for an ill-formed sequence, which is
    // counted as non-blank.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, s.size(), c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
  }
  return false;
}

std::optional<ValidatorKind> parse_validator(std::string_view text) {
  // An empty validator means none; any other text must name a ValidatorKind exactly.
  if (text.empty()) return ValidatorKind::none;
  return from_name<ValidatorKind>(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<Severity> parse_severity(std::string_view text) {
  // Only ASCII letters are folded, so "INFO" and "Informational" both give info.
  const std::string lower = unicode::ascii_lower(text);
  if (lower == "info" || lower == "informational") return Severity::info;
  if (lower == "low") return Severity::low;
  if (lower == "medium") return Severity::medium;
  if (lower == "high") return Severity::high;
  if (lower == "critical") return Severity::critical;
  return std::nullopt;
}

RuleError rule_error(std::string_view source, const RuleDef& def, std::string message) {
  return RuleError{std::string(source), std::move(message), def.id};
}

std::vector<std::string> lowercase_keywords(const std::vector<std::string>& keywords) {
  std::vector<std::string> out;
  out.reserve(keywords.size());
  for (const auto& k : keywords) {
    out.push_back(unicode::ascii_lower(k));
  }
  return out;
}

Result<CompiledRule, RuleError> compile_rule(const RuleDef& def, std::string_view source,
                                             FullProgram full) {
  auto fail = [&](std::string message) { return Err(rule_error(source, def, std::move(message))); };
  if (!is_kebab(def.id)) return fail("id must be 1-64 chars of a-z, 0-9 and '-'");
  // A name made only of whitespace fails, as does one longer than 120 bytes.
  if (!has_non_blank(def.name) || def.name.size() > kMaxNameBytes) {
    return fail("name must be 1-120 characters");
  }
  if (!is_kebab(def.category)) return fail("category must be kebab-case");
  const auto severity = parse_severity(def.severity);
  if (!severity) return fail("unknown severity '" + def.severity + "'");
  if (def.confidence > 100) return fail("confidence must be 0-100");
  if (def.regex.empty() || def.regex.size() > kMaxRegexBytes) {
    return fail("regex must be 1-4096 characters");
  }
  auto regex = CompiledRegex::compile(def.regex, full);
  if (!regex) return fail("invalid regex: " + regex.error());
  // secret_group 0 always passes; with 2 groups in the regex, 1 and 2 pass and 3 fails.
  const std::size_t groups = regex.value()->group_count();
  if (def.secret_group > groups) {
    return fail("secret_group " + std::to_string(def.secret_group) + " but the regex has only " +
                std::to_string(groups) + " group(s)");
  }
  // Written as a negated range so that a NaN entropy_min fails as well.
  if (!(def.entropy_min >= 0.0 && def.entropy_min <= 8.0)) {
    return fail("entropy_min must be between 0 and 8");
  }
  if (def.keywords.size() > kMaxKeywords) return fail("at most 64 keywords");
  for (const auto& k : def.keywords) {
    if (k.empty() || k.size() > kMaxKeywordBytes) return fail("keywords must be 1-64 characters");
  }
  const auto validator = parse_validator(def.validator);
  if (!validator) return fail("unknown validator '" + def.validator + "'");
  const auto mask = parse_mask_style(def.mask);
  if (!mask) return fail("unknown mask style '" + def.mask + "'");
  if (def.reveal > kMaxReveal) return fail("reveal must be <= 128");

  CompiledRule rule;
  rule.id = def.id;
  rule.name = def.name;
  rule.category = def.category;
  // Keywords are stored in ASCII lower case; the claim lookup and keyword analysis below use these
  // lowered forms.
  rule.keywords = lowercase_keywords(def.keywords);
  rule.remediation = def.remediation.empty() ? "generic" : def.remediation;
  rule.description = def.description;
  rule.source = std::string(source);
  rule.regex = std::move(regex).value();
  // Deep-only rules never take the gate, which is where this is asked. The built-in rules'
  // answers were worked out when the library was built.
  if (!def.deep_only && !rule.keywords.empty()) {
    const std::string& ascii = rule.regex->ascii_engine().pattern();
    const auto known = keyword_claim_in(builtin_keyword_claims(), ascii, rule.keywords);
    // A stored claim is found only when the ASCII pattern and the keyword list match a built-in
    // entry byte for byte; otherwise the pattern is analysed here, which costs a regex analysis
    // per rule.
    rule.keyword_in_match = known ? *known : match_holds_keyword(ascii, rule.keywords);
  }
  rule.secret_group = def.secret_group;
  rule.entropy_min = def.entropy_min;
  rule.reveal = def.reveal;
  rule.privacy = def.privacy;
  rule.deep_only = def.deep_only;
  // When the definition leaves token unset, a rule without a secret group is a token and one with
  // a secret group is not.
  rule.token = def.token.value_or(def.secret_group == 0);
  rule.mask = *mask;
  rule.severity = *severity;
  rule.validator = *validator;
  rule.confidence = def.confidence;
  return rule;
}

std::string_view name(MaskStyle style) {
  switch (style) {
    case MaskStyle::edges:
      return "edges";
    case MaskStyle::prefix:
      return "prefix";
    case MaskStyle::label:
      return "label";
  }
  // Reached only for a value outside the enum's named cases, which falls back to "edges".
  return "edges";
}

std::optional<MaskStyle> parse_mask_style(std::string_view text) {
  // An empty mask text gives the default style, edges.
  if (text.empty() || text == "edges") return MaskStyle::edges;
  if (text == "prefix") return MaskStyle::prefix;
  if (text == "label") return MaskStyle::label;
  return std::nullopt;
}

}  // namespace qvn
