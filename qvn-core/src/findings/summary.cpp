#include "qvn/risk.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qvn {

double posture_weight(Severity level) {
  switch (level) {
    case Severity::info:
      return 0.0;
    case Severity::low:
      return 1.0;
    case Severity::medium:
      return 4.0;
    case Severity::high:
      return 10.0;
    case Severity::critical:
      return 25.0;
  }
  return 0.0;
}

std::uint8_t posture_score_for_weight(double weight) {
  const double score = std::round(100.0 * std::exp(-weight / 60.0));
  if (!(score >= 0.0)) return 0;  // also NaN
  if (score >= 255.0) return 255;
  return static_cast<std::uint8_t>(score);
}

Summary summarize_findings(const std::vector<Finding>& findings, const StatusMap& statuses) {
  Summary summary;
  summary.total = findings.size();

  std::unordered_set<std::string_view> paths;
  std::unordered_set<std::string_view> sessions;
  std::unordered_map<std::string_view, Severity> highest;  // fingerprint to highest risk level
  for (const Finding& f : findings) {
    ++summary.by_severity[std::string(name(f.severity))];
    ++summary.by_category[f.category];
    ++summary.by_agent[std::string(name(f.agent))];
    ++summary.by_origin[std::string(name(f.origin))];
    if (f.project) ++summary.by_project[*f.project];
    if (f.privacy) ++summary.privacy_findings;
    paths.insert(f.location.path);
    if (f.session_id) sessions.insert(*f.session_id);
    const auto [it, inserted] = highest.try_emplace(f.fingerprint, f.risk.level);
    if (!inserted && f.risk.level > it->second) it->second = f.risk.level;
  }
  summary.unique_fingerprints = highest.size();
  summary.files_with_findings = paths.size();
  summary.sessions_with_findings = sessions.size();

  // Secrets the user closed do not weigh on the posture.
  double weight = 0.0;
  bool any_open = false;
  for (const auto& [fingerprint, level] : highest) {
    const auto st = statuses.find(std::string(fingerprint));
    if (st != statuses.end() && is_closing_status(st->second)) continue;
    any_open = true;
    weight += posture_weight(level);
  }
  summary.posture_score = any_open ? posture_score_for_weight(weight) : 100;
  return summary;
}

}  // namespace qvn
