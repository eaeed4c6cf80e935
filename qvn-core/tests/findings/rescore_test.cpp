// Scoring a list again over the risks its findings already hold: the labels are written over
// the old ones in place, which must never leave anything of the old risk behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/risk.hpp"

namespace qvn {
namespace {

constexpr std::int64_t kJune = 1'749'369'600;             // 2025-06-08T08:00:00Z
constexpr std::int64_t kDecember = kJune + 200 * 86'400;  // every timestamp below is then old

// Findings that gather every kind of factor between them: two to eight factors each, under
// the statuses and times below.
std::vector<Finding> mixed_list() {
  std::vector<Finding> list;
  for (int i = 0; i < 40; ++i) {
    Finding f;
    f.id = std::to_string(i);
    f.rule_name = i % 2 == 0 ? "AWS access key id" : "A rule whose name makes a long label";
    f.severity = static_cast<Severity>(i % 5);
    f.confidence = static_cast<std::uint8_t>(60 + (i * 7) % 41);
    f.origin = static_cast<Origin>(i % 7);
    f.fingerprint = "fp" + std::to_string(i % 9);
    if (i % 4 != 0) f.session_id = "s" + std::to_string(i % 6);
    f.agent = i % 3 == 0 ? AgentKind::codex : AgentKind::claude_code;
    if (i % 5 != 0) f.timestamp = i % 2 == 0 ? "2025-06-05T00:00:00Z" : "2025-01-01T00:00:00Z";
    f.location.path = "p/" + std::to_string(i % 11) + ".jsonl";
    f.location.line = static_cast<std::uint64_t>(i);
    list.push_back(std::move(f));
  }
  return list;
}

std::vector<Finding> fresh_scores(std::vector<Finding> list, const StatusMap& statuses,
                                  std::int64_t now) {
  for (Finding& f : list) f.risk = Risk{};
  score_findings_at(list, statuses, now);
  return list;
}

TEST(ScoreFindingsAgain, OverAnyEarlierRiskGivesTheFreshResult) {
  const StatusMap closing{{"fp1", TriageStatus::false_positive},
                          {"fp2", TriageStatus::accepted_risk},
                          {"fp3", TriageStatus::confirmed}};
  const StatusMap other{{"fp1", TriageStatus::confirmed}, {"fp4", TriageStatus::rotated}};

  const struct {
    const char* what;
    StatusMap before_statuses;
    std::int64_t before_now;
    std::function<void(std::vector<Finding>&)> alter;  // after the first scoring
  } cases[] = {
      {"closing statuses, recent exposures", closing, kJune, nullptr},
      {"no status, old exposures", {}, kDecember, nullptr},
      {"other statuses", other, kJune, nullptr},
      {"read back from stored text", closing, kJune,
       [](std::vector<Finding>& list) {
         for (Finding& f : list) f = *deserialize_finding(serialize_finding(f));
       }},
      {"stale labels longer, shorter, empty, and too many",
       {},
       kJune,
       [](std::vector<Finding>& list) {
         for (Finding& f : list) {
           f.risk.score = 250;
           f.risk.level = Severity::critical;
           f.risk.factors.front().label.assign(300, 'x');
           f.risk.factors.back().label = "x";
           f.risk.factors.insert(f.risk.factors.begin() + 1, 9, RiskFactor{"", 77});
         }
       }},
  };
  // Each earlier state is rescored under the closing statuses in June and under no status in
  // December (the exposures then old): more factors and fewer than were there.
  const struct {
    const StatusMap* statuses;
    std::int64_t now;
  } afters[] = {{&closing, kJune}, {nullptr, kDecember}};
  const StatusMap none;

  for (const auto& c : cases) {
    for (const auto& after : afters) {
      const StatusMap& statuses = after.statuses ? *after.statuses : none;
      std::vector<Finding> list = mixed_list();
      score_findings_at(list, c.before_statuses, c.before_now);
      if (c.alter) c.alter(list);
      const std::vector<Finding> expected = fresh_scores(list, statuses, after.now);
      score_findings_at(list, statuses, after.now);
      EXPECT_EQ(list, expected) << c.what << ", rescored at " << after.now;
    }
  }
}

}  // namespace
}  // namespace qvn
