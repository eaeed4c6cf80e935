// Masking: the display text that stands in for a secret wherever a finding is shown or stored.
// The secret itself is never kept; only this text, its length and its keyed fingerprint.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qvn/fingerprint.hpp"
#include "qvn/model.hpp"
#include "qvn/rules.hpp"

namespace qvn {

// The masked text of `value` (the secret as matched, untrimmed) under the rule's style,
// reveal count, severity and category. Counts are in characters, so the result never splits
// a character. Never fails.
std::string mask_secret(MaskStyle style, std::uint64_t reveal, Severity severity,
                        std::string_view category, std::string_view value);

// The fixed short mask "********".
std::string mask_all_stars();

// What a finding keeps of a matched secret instead of the secret itself.
struct SecretIdentity {
  std::string masked;            // under the rule's mask style, reveal count and severity
  std::uint64_t secret_len = 0;  // characters of the secret as matched
  std::string fingerprint;       // keyed, over the secret without surrounding White_Space
};

// The masked text, length and fingerprint of `secret` (the matched text between a match's
// start and end, untrimmed) found by `rule`. Values that differ only in surrounding white
// space share a fingerprint. Pure; safe from any thread.
SecretIdentity identify_secret(const CompiledRule& rule, const FingerprintKey& key,
                               std::string_view secret);

}  // namespace qvn
