/*
 * Turns typed status text into a TriageStatus by folding ASCII capitals to lower case and hyphens
 * to underscores before the name lookup. It also sorts statuses into closing ones and confirming
 * ones.
 */
#include "qvn/status.hpp"

namespace qvn {

std::optional<TriageStatus> parse_finding_status(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '-') {
      c = '_';
    }
  }
  return from_name<TriageStatus>(folded);
}

bool is_closing_status(TriageStatus status) {
  switch (status) {
    case TriageStatus::false_positive:
    case TriageStatus::accepted_risk:
    case TriageStatus::rotated:
    case TriageStatus::revoked:
    case TriageStatus::resolved:
      return true;
    case TriageStatus::new_:
    case TriageStatus::investigating:
    case TriageStatus::confirmed:
    case TriageStatus::rotation_required:
      return false;
  }
  // Reached only for a value outside the listed enumerators, which counts as not closing.
  return false;
}

bool is_confirming_status(TriageStatus status) {
  return status == TriageStatus::confirmed || status == TriageStatus::rotation_required;
}

}  // namespace qvn
