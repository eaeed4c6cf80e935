// Masking: the display text that stands in for a secret wherever a finding is shown or stored.
// The secret itself is never kept; only this text, its length and its keyed fingerprint.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qvn/model.hpp"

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

// The masked text of `value` (the secret as matched, untrimmed) under the rule's style,
// reveal count, severity and category. Counts are in characters, so the result never splits
// a character. Never fails.
std::string mask_secret(MaskStyle style, std::uint64_t reveal, Severity severity,
                        std::string_view category, std::string_view value);

// The fixed short mask "********".
std::string mask_all_stars();

}  // namespace qvn
