#include "qvn/risk.hpp"

#include <array>
#include <cmath>
#include <string>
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

namespace {

// Counts by an enumeration's values, named only once the list has been read.
template <class Enum, std::size_t N>
class EnumCounts {
 public:
  void add(Enum value, CountMap& map) {
    const auto index = static_cast<std::size_t>(value);
    if (index < N) {
      ++counts_[index];
    } else {
      ++map[std::string(name(value))];  // not a value this build knows
    }
  }
  void put_into(CountMap& map) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (counts_[i] > 0) map[std::string(name(static_cast<Enum>(i)))] += counts_[i];
    }
  }

 private:
  std::array<std::uint64_t, N> counts_{};
};

// Counts by text, copied into the summary's map once the list has been read.
void put_into(const std::unordered_map<std::string_view, std::uint64_t>& counts, CountMap& map) {
  for (const auto& [key, count] : counts) map[std::string(key)] += count;
}

}  // namespace

Summary summarize_findings(const std::vector<Finding>& findings, const StatusMap& statuses) {
  Summary summary;
  summary.total = findings.size();

  EnumCounts<Severity, static_cast<std::size_t>(Severity::critical) + 1> severities;
  EnumCounts<AgentKind, static_cast<std::size_t>(AgentKind::custom) + 1> agents;
  EnumCounts<Origin, static_cast<std::size_t>(Origin::unknown) + 1> origins;
  std::unordered_map<std::string_view, std::uint64_t> categories;
  std::unordered_map<std::string_view, std::uint64_t> projects;
  std::unordered_set<std::string_view> paths;
  std::unordered_set<std::string_view> sessions;
  std::unordered_map<std::string_view, Severity> highest;  // fingerprint to highest risk level
  for (const Finding& f : findings) {
    severities.add(f.severity, summary.by_severity);
    agents.add(f.agent, summary.by_agent);
    origins.add(f.origin, summary.by_origin);
    ++categories[f.category];
    if (f.project) ++projects[*f.project];
    if (f.privacy) ++summary.privacy_findings;
    paths.insert(f.location.path);
    if (f.session_id) sessions.insert(*f.session_id);
    const auto [it, inserted] = highest.try_emplace(f.fingerprint, f.risk.level);
    if (!inserted && f.risk.level > it->second) it->second = f.risk.level;
  }
  severities.put_into(summary.by_severity);
  agents.put_into(summary.by_agent);
  origins.put_into(summary.by_origin);
  put_into(categories, summary.by_category);
  put_into(projects, summary.by_project);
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
