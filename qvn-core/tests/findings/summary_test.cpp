#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvn/risk.hpp"

namespace qvn {
namespace {

TEST(PostureScore, FollowsTheWeightCurve) {
  const struct {
    double weight;
    int score;
  } cases[] = {
      {0, 100}, {1, 98},   {4, 94},  {10, 85}, {25, 66}, {50, 43},
      {60, 37}, {100, 19}, {300, 1}, {600, 0}, {1e9, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posture_score_for_weight(c.weight), c.score) << c.weight;
  }
  const struct {
    Severity level;
    double weight;
  } weights[] = {{Severity::info, 0},
                 {Severity::low, 1},
                 {Severity::medium, 4},
                 {Severity::high, 10},
                 {Severity::critical, 25}};
  for (const auto& w : weights) EXPECT_EQ(posture_weight(w.level), w.weight) << name(w.level);
}

// A scored finding; only the fields the summary reads.
Finding finding(const char* fingerprint, Severity level, const char* path = "/p/a.jsonl") {
  Finding f;
  f.fingerprint = fingerprint;
  f.severity = Severity::high;
  f.risk.level = level;
  f.category = "api-key";
  f.agent = AgentKind::claude_code;
  f.origin = Origin::user_input;
  f.location.path = path;
  return f;
}

TEST(SummarizeFindings, PostureCountsEachOpenSecretOnceAtItsHighestLevel) {
  const struct {
    const char* what;
    std::vector<Finding> findings;
    StatusMap statuses;
    int posture;
  } cases[] = {
      {"empty list", {}, {}, 100},
      {"one critical", {finding("a", Severity::critical)}, {}, 66},
      {"two critical",
       {finding("a", Severity::critical), finding("b", Severity::critical)},
       {},
       43},
      {"high and low of one secret weigh 10, not 11",
       {finding("a", Severity::low), finding("a", Severity::high), finding("a", Severity::low)},
       {},
       85},
      {"all info", {finding("a", Severity::info), finding("b", Severity::info)}, {}, 100},
      {"closed secret left out",
       {finding("a", Severity::critical), finding("b", Severity::high)},
       {{"a", TriageStatus::false_positive}},
       85},
      {"every secret closed",
       {finding("a", Severity::critical), finding("b", Severity::high)},
       {{"a", TriageStatus::resolved}, {"b", TriageStatus::accepted_risk}},
       100},
      {"neutral and confirming statuses stay in",
       {finding("a", Severity::high), finding("b", Severity::high), finding("c", Severity::high),
        finding("d", Severity::high)},
       {{"a", TriageStatus::new_},
        {"b", TriageStatus::investigating},
        {"c", TriageStatus::confirmed},
        {"d", TriageStatus::rotation_required}},
       51},
  };
  for (const auto& c : cases) {
    const Summary s = summarize_findings(c.findings, c.statuses);
    EXPECT_EQ(s.posture_score, c.posture) << c.what;
  }
}

TEST(SummarizeFindings, CountsEveryFindingWhateverItsStatus) {
  std::vector<Finding> list;
  {
    Finding f = finding("fp1", Severity::info, "/x/one.jsonl");
    f.severity = Severity::critical;  // a closed critical secret still counts as critical
    f.category = "cloud";
    f.session_id = "s1";
    f.project = "/work/app";
    list.push_back(f);
  }
  {
    Finding f = finding("fp1", Severity::info, "/x/one.jsonl");
    f.severity = Severity::critical;
    f.category = "cloud";
    f.session_id = "s1";
    f.agent = AgentKind::codex;
    f.origin = Origin::tool_result;
    list.push_back(f);
  }
  {
    Finding f = finding("fp2", Severity::medium, "/x/two.txt");
    f.severity = Severity::low;
    f.category = "personal-data";
    f.privacy = true;
    f.project = "";  // an empty project is a key of its own
    f.agent = AgentKind::custom;
    f.origin = Origin::unknown;
    list.push_back(f);
  }
  {
    Finding f = finding("fp3", Severity::high, "/x/three.json");
    f.session_id = "s2";
    f.project = "/work/app";
    list.push_back(f);
  }
  const StatusMap statuses{{"fp1", TriageStatus::false_positive}};
  const Summary s = summarize_findings(list, statuses);

  Summary want;
  want.total = 4;
  want.unique_fingerprints = 3;
  want.by_severity = {{"critical", 2}, {"high", 1}, {"low", 1}};
  want.by_category = {{"api-key", 1}, {"cloud", 2}, {"personal-data", 1}};
  want.by_agent = {{"claude_code", 2}, {"codex", 1}, {"custom", 1}};
  want.by_origin = {{"tool_result", 1}, {"unknown", 1}, {"user_input", 2}};
  want.by_project = {{"", 1}, {"/work/app", 2}};
  want.files_with_findings = 3;
  want.sessions_with_findings = 2;
  want.privacy_findings = 1;
  want.posture_score = posture_score_for_weight(4 + 10);
  EXPECT_EQ(s, want);

  // The same list in any order gives the same summary.
  auto before = [](const Finding& a, const Finding& b) {
    auto key = [](const Finding& f) {
      return f.location.path + f.fingerprint + std::string(name(f.agent));
    };
    return key(a) < key(b);
  };
  std::sort(list.begin(), list.end(), before);
  int orders = 0;
  do {
    EXPECT_EQ(summarize_findings(list, statuses), want);
    ++orders;
  } while (std::next_permutation(list.begin(), list.end(), before));
  EXPECT_EQ(orders, 24);
}

TEST(SummarizeFindings, EmptyListIsAllZeroWithFullPosture) {
  Summary want;
  want.posture_score = 100;
  EXPECT_EQ(summarize_findings({}, {{"a", TriageStatus::confirmed}}), want);
}

}  // namespace
}  // namespace qvn
