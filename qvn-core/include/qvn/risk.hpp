// Risk of findings and the security posture of a list of findings.
//
// A finding's risk depends on the other findings of the same secret in the list, on the
// current time and on the user's triage of that secret, so it is always computed for a whole
// list at once. Risk is not a stored fact: every load scores the findings again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/status.hpp"

namespace qvn {

// What scoring one finding needs besides the finding itself.
struct RiskContext {
  std::string recent_cutoff;      // timestamps at or after this are recent (last 7 days)
  std::string old_cutoff;         // timestamps before this are old (over 90 days)
  std::uint64_t occurrences = 1;  // findings of the list with this fingerprint
  std::uint64_t sessions = 0;     // distinct session ids among them
  std::uint64_t agents = 1;       // distinct agents among them
  std::optional<TriageStatus> status;
};

// The risk of one finding: score 0..100, level and the factors that explain it, in a fixed
// order; the factors' deltas add up to the unclamped total. Reads only the finding's severity,
// rule name, confidence, origin and timestamp. Pure; any thread.
Risk score_risk(const Finding& finding, const RiskContext& context);

// The context of scoring at `now_unix_seconds` (0 stands for any time before 1970): the cutoffs
// set, the rest as for a secret found once with no status.
RiskContext risk_context_at(std::int64_t now_unix_seconds);
// The current time in Unix seconds as score_findings reads it (0 before 1970).
std::int64_t risk_clock_now();

// Sorts `findings` stably by location path (bytes), line and column, and replaces every
// finding's risk, scored against the current wall clock and `statuses`. Nothing else of a
// finding changes. Cannot fail. Works on the caller's list only; no shared state.
void score_findings(std::vector<Finding>& findings, const StatusMap& statuses);

// As score_findings, with the current time given as Unix seconds (0 stands for any time
// before 1970).
void score_findings_at(std::vector<Finding>& findings, const StatusMap& statuses,
                       std::int64_t now_unix_seconds);

// Counts by severity, category, agent, origin and project, distinct secrets, files and
// sessions, privacy findings, and the posture score. Expects findings already scored (the
// posture reads risk levels). The result does not depend on the list's order. Pure.
Summary summarize_findings(const std::vector<Finding>& findings, const StatusMap& statuses);

// summarize_findings of findings handed over one at a time, in any order, each already scored:
// keeps one copy of every distinct category, project, path, session and fingerprint, never the
// findings. Not safe to share between threads.
class SummaryBuilder {
 public:
  SummaryBuilder();
  ~SummaryBuilder();
  SummaryBuilder(SummaryBuilder&&) noexcept;
  SummaryBuilder& operator=(SummaryBuilder&&) noexcept;

  void add(const Finding& finding);
  // Counts `level` as a risk level of the secret `fingerprint`, as an added finding's would
  // be: a finding may be added with the lowest level (info) before its risk is known, and
  // its level given here once it is.
  void raise(std::string_view fingerprint, Severity level);
  // The summary of the findings added so far.
  Summary finish(const StatusMap& statuses) const;

 private:
  struct Counts;
  std::unique_ptr<Counts> counts_;
};

// The posture score of a total weight W of unresolved secrets: round(100 * exp(-W / 60)),
// halves away from zero. 0 gives 100.
std::uint8_t posture_score_for_weight(double weight);

// The posture weight of a secret's highest risk level: info 0, low 1, medium 4, high 10,
// critical 25.
double posture_weight(Severity level);

}  // namespace qvn
