// The parts of the state read without loading it: each must give what load_state gives.

#include <algorithm>
#include <iterator>

#include "qvn/risk.hpp"
#include "store/store_fixture.hpp"

namespace qvn {
namespace {

using test::make_finding;
using test::make_report;
using test::scanned;
using test::test_fp;
using test::test_id;

class LookupTest : public test::StoreTest {
 protected:
  // Four secrets over two files: fingerprint 1 with an occurrence under a hidden path,
  // fingerprint 2 hidden by its rule, fingerprint 3 with a status, three sessions (one under the
  // hidden path) and a rule whose exception expired, fingerprint 4 hidden by itself.
  void SetUp() override {
    test::StoreTest::SetUp();
    const auto a = dir_.write("a.jsonl", "a");
    const auto hidden = dir_.write("Hidden/b.jsonl", "b");
    findings_ = {
        make_finding(test_id(1), a.string(), test_fp(1), "aws-access-key-id", 4),
        make_finding(test_id(2), hidden.string(), test_fp(1), "aws-access-key-id", 2),
        make_finding(test_id(3), a.string(), test_fp(1), "aws-access-key-id", 1),
        make_finding(test_id(4), a.string(), test_fp(2), "slack-token", 3),
        make_finding(test_id(5), a.string(), test_fp(3), "github-pat", 7),
        make_finding(test_id(6), hidden.string(), test_fp(3), "github-pat", 8),
        make_finding(test_id(7), a.string(), test_fp(3), "stripe-key", 9),
        make_finding(test_id(8), a.string(), test_fp(4), "github-pat", 5),  // fingerprint hidden
    };
    for (int i = 4; i < 7; ++i) findings_[i].session_id = "session-" + std::to_string(i);
    ASSERT_TRUE(save_scan_run(store(), make_report("2026-01-01T00:00:00Z",
                                                   {scanned(a), scanned(hidden)}, findings_))
                    .ok());
    ASSERT_TRUE(upsert_status(store(), test_fp(3), TriageStatus::confirmed, "").ok());
    ASSERT_TRUE(insert_exception(store(), "path", "/hidden/", "", std::nullopt).ok());
    ASSERT_TRUE(insert_exception(store(), "rule", "slack-token", "", std::nullopt).ok());
    ASSERT_TRUE(insert_exception(store(), "fingerprint", test_fp(4), "", std::nullopt).ok());
    ASSERT_TRUE(insert_exception(store(), "rule", "stripe-key", "", "2000-01-01T00:00:00Z").ok());
  }

  std::vector<Finding> findings_;
};

TEST_F(LookupTest, VisibleFingerprintsAreThoseOfTheLoadedState) {
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  auto visible = visible_fingerprints(store());
  ASSERT_TRUE(visible.ok()) << store_error_text(visible.error());
  std::vector<std::string> expected;
  for (const Finding& f : state->findings) expected.push_back(f.fingerprint);
  std::sort(expected.begin(), expected.end());
  std::sort(visible->begin(), visible->end());
  EXPECT_EQ(*visible, expected);
  EXPECT_EQ(visible->size(), 4u);  // two of fingerprint 1, two of fingerprint 3
}

// Every id and every fingerprint the store holds, visible or hidden, and names it does not.
TEST_F(LookupTest, SecretFindingsAreThoseOfTheLoadedStateInItsOrder) {
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  std::vector<std::string> keys = {test_id(99), test_fp(99), ""};
  for (const Finding& f : findings_) {
    keys.push_back(f.id);
    keys.push_back(f.fingerprint);
  }
  for (const std::string& key : keys) {
    const auto named =
        std::find_if(state->findings.begin(), state->findings.end(),
                     [&](const Finding& f) { return f.id == key || f.fingerprint == key; });
    std::vector<Finding> expected;
    if (named != state->findings.end()) {
      std::copy_if(state->findings.begin(), state->findings.end(), std::back_inserter(expected),
                   [&](const Finding& f) { return f.fingerprint == named->fingerprint; });
    }
    auto secret = load_secret_findings(store(), key);
    ASSERT_TRUE(secret.ok()) << key << ": " << store_error_text(secret.error());
    EXPECT_EQ(*secret, expected) << key;
  }
  // The hidden occurrence counts for nothing; the rest in the order of their locations.
  auto three = load_secret_findings(store(), test_fp(3));
  ASSERT_EQ(three->size(), 2u);
  EXPECT_EQ(three->front().id, test_id(5));
}

TEST_F(LookupTest, UnreadableRowsAreSkippedLikeTheLoadedStates) {
  raw().exec("UPDATE findings SET data = '{}' WHERE id = '" + test_id(3) + "'");
  auto secret = load_secret_findings(store(), test_fp(1));
  ASSERT_TRUE(secret.ok());
  ASSERT_EQ(secret->size(), 1u);
  EXPECT_EQ(secret->front().id, test_id(1));
  EXPECT_TRUE(load_secret_findings(store(), test_id(3))->empty());

  raw().exec("UPDATE findings SET data = X'7B7D' WHERE id = '" + test_id(1) + "'");
  auto failed = load_secret_findings(store(), test_fp(1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(store_error_text(failed.error()).rfind("database: ", 0), 0u);
}

}  // namespace
}  // namespace qvn
