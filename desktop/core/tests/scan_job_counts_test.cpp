// The scan job's counts of findings and of new high-risk secrets against the state a load gives,
// with exceptions hiding some of them: the job counts from what it holds and the store's
// columns, never from a second load.

#include <algorithm>

#include "core/app/mode.hpp"
#include "core/jobs/scan_job.hpp"
#include "qvn/store.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

class ScanJobCountsTest : public test::AppTest {
 protected:
  ScanOutcome scan() {
    ScanOptions options;
    options.mode = "full";
    auto result = run_scan_job(state_, options, false);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? *result : ScanOutcome{};
  }

  LoadedState loaded() {
    auto store = open_app_store(state_);
    EXPECT_TRUE(store.ok());
    auto state = load_state(*store);
    EXPECT_TRUE(state.ok());
    return state.ok() ? *state : LoadedState{};
  }

  void except(const char* kind, const std::string& value) {
    auto store = open_app_store(state_);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(insert_exception(*store, kind, value, "", std::nullopt).ok());
  }
};

TEST_F(ScanJobCountsTest, HiddenSecretsAreNeitherCountedNorKnown) {
  const std::string shown = test::fake_token("ghp_", 36, 11);
  const std::string first_hidden = test::fake_token("ghp_", 36, 12);
  const std::string always_hidden = test::fake_token("glpat-", 20, 13);
  dir_.write("claude/projects/alpha/s1.jsonl", test::user_record("/work/alpha", "t " + shown));
  dir_.write("claude/projects/vendor/s2.jsonl",
             test::user_record("/work/vendor", "a " + first_hidden) +
                 test::user_record("/work/vendor", "b " + always_hidden));
  except("path", "/VENDOR/");

  const ScanOutcome first = scan();
  EXPECT_EQ(first.findings, 1u);
  EXPECT_EQ(first.findings, loaded().findings.size());
  EXPECT_EQ(first.new_high_risk, 1u);

  // The secret seen only under the hidden path shows up elsewhere: new to the user. The
  // secret hidden by its own fingerprint stays out of both counts wherever it is.
  dir_.write("claude/projects/beta/s3.jsonl", test::user_record("/work/beta", "c " + first_hidden) +
                                                  test::user_record("/work/beta", "d " + shown));
  const ScanOutcome second = scan();
  EXPECT_EQ(second.findings, 3u);
  EXPECT_EQ(second.findings, loaded().findings.size());
  EXPECT_EQ(second.new_high_risk, 1u);

  // The one stored secret that is not shown: the one only under the hidden path.
  std::string hidden_fingerprint;
  {
    const LoadedState shown_now = loaded();
    auto store = open_app_store(state_);
    ASSERT_TRUE(store.ok());
    auto seen = fingerprint_seen_range(*store);
    ASSERT_TRUE(seen.ok());
    for (const auto& entry : *seen) {
      const std::string& fingerprint = entry.first;
      const bool visible =
          std::any_of(shown_now.findings.begin(), shown_now.findings.end(),
                      [&](const Finding& f) { return f.fingerprint == fingerprint; });
      if (!visible) hidden_fingerprint = fingerprint;
    }
  }
  ASSERT_FALSE(hidden_fingerprint.empty());
  except("fingerprint", hidden_fingerprint);
  dir_.write("claude/projects/gamma/s4.jsonl",
             test::user_record("/work/gamma", "e " + always_hidden));
  const ScanOutcome third = scan();
  EXPECT_EQ(third.findings, 3u);
  EXPECT_EQ(third.findings, loaded().findings.size());
  EXPECT_EQ(third.new_high_risk, 0u);
}

}  // namespace
}  // namespace qvn::app
