// Triage statuses: reading a status from text, and which statuses close or confirm a secret.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qvn/model.hpp"

namespace qvn {

// The user's triage of each secret: fingerprint text to its status. A fingerprint that is not
// a key has no status. Built by the findings store, read by risk scoring and the summary.
using StatusMap = std::unordered_map<std::string, TriageStatus>;

// The status named by `text`, read leniently: ASCII letters in any case, '-' read as '_'
// ("False-Positive" gives false_positive). No trimming: any other difference, a surrounding
// space included, gives none. Pure; any thread.
std::optional<TriageStatus> parse_finding_status(std::string_view text);

// True for the statuses that close a secret: false_positive, accepted_risk, rotated, revoked,
// resolved. Closed secrets weigh a fifth in risk and nothing in the posture score.
bool is_closing_status(TriageStatus status);

// True for the statuses that confirm a secret as real: confirmed, rotation_required.
bool is_confirming_status(TriageStatus status);

}  // namespace qvn
