#include "qvn/status.hpp"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(ParseFindingStatus, LenientCaseAndDashOnly) {
  const struct {
    const char* text;
    std::optional<TriageStatus> want;
  } cases[] = {
      {"new", TriageStatus::new_},
      {"investigating", TriageStatus::investigating},
      {"confirmed", TriageStatus::confirmed},
      {"false_positive", TriageStatus::false_positive},
      {"accepted_risk", TriageStatus::accepted_risk},
      {"rotation_required", TriageStatus::rotation_required},
      {"rotated", TriageStatus::rotated},
      {"revoked", TriageStatus::revoked},
      {"resolved", TriageStatus::resolved},
      {"Resolved", TriageStatus::resolved},
      {"RESOLVED", TriageStatus::resolved},
      {"False-Positive", TriageStatus::false_positive},
      {"ACCEPTED_RISK", TriageStatus::accepted_risk},
      {"rotation-required", TriageStatus::rotation_required},
      {"Rotation_Required", TriageStatus::rotation_required},
      {"NEW", TriageStatus::new_},
      // Refused: no trimming, no other separators, no prefixes, no enum spellings.
      {"", std::nullopt},
      {"resolve", std::nullopt},
      {"resolved.", std::nullopt},
      {" resolved", std::nullopt},
      {"resolved ", std::nullopt},
      {"false positive", std::nullopt},
      {"new_", std::nullopt},
      {"fal\xC5\xBF"
       "e_positive",
       std::nullopt},  // long s: only A-Z are folded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_finding_status(c.text), c.want) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_finding_status(std::string_view("resolved\0", 9)), std::nullopt);
}

TEST(TriageStatusClass, EveryStatusHasExactlyOneClass) {
  const struct {
    TriageStatus status;
    bool closing;
    bool confirming;
  } cases[] = {
      {TriageStatus::new_, false, false},         {TriageStatus::investigating, false, false},
      {TriageStatus::confirmed, false, true},     {TriageStatus::false_positive, true, false},
      {TriageStatus::accepted_risk, true, false}, {TriageStatus::rotation_required, false, true},
      {TriageStatus::rotated, true, false},       {TriageStatus::revoked, true, false},
      {TriageStatus::resolved, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_closing_status(c.status), c.closing) << name(c.status);
    EXPECT_EQ(is_confirming_status(c.status), c.confirming) << name(c.status);
    // Writing a status and reading it back gives the same status.
    EXPECT_EQ(parse_finding_status(name(c.status)), c.status);
  }
}

}  // namespace
}  // namespace qvn
