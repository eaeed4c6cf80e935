// Scans that report less than a full scan, through the real dispatcher as the front end calls
// them: a privacy scan, a scan of chosen categories and the quick scans between them keep every
// credential a full scan found, with its status and first sighting.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>

#include "core/app/dispatcher.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// A fake AWS access key id: "AKIA" and 16 upper-case letters and digits.
std::string fake_aws_key(std::uint64_t salt) {
  std::string body = test::fake_token("", 16, salt);
  std::transform(body.begin(), body.end(), body.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "AKIA" + body;
}

class NarrowedScanTest : public test::AppTest {
 protected:
  Json call_json(std::string_view name, const Json& args = Json::object()) {
    return test::dispatch_json(dispatcher_, name, args);
  }

  // Starts a scan as the front end does and waits for its end; the finished event's payload.
  Json scan(const Json& options) { return test::scan_and_wait(dispatcher_, port_, options); }

  // Finding id to "fingerprint|first seen|status" of every finding of the snapshot, credentials
  // (not privacy findings) only when asked.
  static std::map<std::string, std::string> finding_states(const Json& snapshot,
                                                           bool credentials_only) {
    std::map<std::string, std::string> statuses;
    for (const Json& s : snapshot["statuses"]) statuses[s["fingerprint"]] = s["status"];
    std::map<std::string, std::string> out;
    for (const Json& f : snapshot["findings"]) {
      if (credentials_only && f["privacy"] == true) continue;
      const std::string fingerprint = f["fingerprint"];
      out[f["id"]] = fingerprint + "|" + snapshot["seen"][fingerprint][0].get<std::string>() + "|" +
                     statuses[fingerprint];
    }
    return out;
  }

  Dispatcher dispatcher_{state_, 2};
};

TEST_F(NarrowedScanTest, PrivacyAndCategoryScansKeepTheCredentialsOfAFullScan) {
  const std::string github = test::fake_token("ghp_", 36, 11);
  const std::string gitlab = test::fake_token("glpat-", 20, 12);
  const std::string aws = fake_aws_key(13);
  const auto alpha = dir_.write(
      "claude/projects/alpha/s1.jsonl",
      test::user_record("/work/alpha", "token " + github) +
          test::user_record("/work/alpha", "mail marieke.jansen@voorbeeldbedrijf.nl please"));
  dir_.write("claude/projects/beta/s2.jsonl",
             test::user_record("/work/beta", "gitlab " + gitlab) +
                 test::user_record("/work/beta", "aws key " + aws) +
                 test::user_record("/work/beta", "write to pieter.bakker@voorbeeldbedrijf.nl"));

  ASSERT_EQ(scan({{"mode", "full"}})["cancelled"], false);
  Json snap = call_json("snapshot");
  const std::size_t privacy_findings = snap["findings"].size() - 3;
  ASSERT_EQ(privacy_findings, 2u) << snap["findings"].dump();
  std::vector<std::string> fingerprints;
  for (const Json& f : snap["findings"]) {
    if (f["privacy"] == false) fingerprints.push_back(f["fingerprint"]);
  }
  ASSERT_EQ(fingerprints.size(), 3u);
  ASSERT_EQ(call_json("set_status",
                      {{"fingerprints", {fingerprints[0]}}, {"status", "rotated"}, {"note", ""}}),
            1);
  ASSERT_EQ(
      call_json("set_status",
                {{"fingerprints", {fingerprints[1]}}, {"status", "accepted_risk"}, {"note", ""}}),
      1);
  const std::map<std::string, std::string> credentials =
      finding_states(call_json("snapshot"), true);
  ASSERT_EQ(credentials.size(), 3u);

  // Alpha's transcript gains a record: the privacy scan reads it, but for personal data only.
  const std::string github2 = test::fake_token("ghp_", 36, 14);
  dir_.write("claude/projects/alpha/s1.jsonl",
             test::read_file(alpha) + test::user_record("/work/alpha", "new " + github2));
  const Json privacy = scan({{"mode", "privacy"}});
  EXPECT_EQ(privacy["filesScanned"], 2);
  EXPECT_EQ(privacy["findings"], 5);
  snap = call_json("snapshot");
  EXPECT_EQ(finding_states(snap, true), credentials);
  EXPECT_EQ(snap["summary"]["total"], 5);

  // The quick scan still takes alpha for changed, and finds its new token.
  const Json quick = scan({{"mode", "quick"}});
  EXPECT_EQ(quick["filesScanned"], 1);
  EXPECT_EQ(quick["filesUnchanged"], 1);
  EXPECT_EQ(quick["findings"], 6);
  std::map<std::string, std::string> after_quick = finding_states(call_json("snapshot"), true);
  for (const auto& [id, state] : credentials) EXPECT_EQ(after_quick[id], state) << id;
  EXPECT_EQ(after_quick.size(), 4u);

  // A scan of the cloud category, then a quick scan with nothing changed.
  const Json cloud = scan({{"mode", "full"}, {"categories", {"cloud"}}});
  EXPECT_EQ(cloud["filesScanned"], 2);
  EXPECT_EQ(cloud["findings"], 6);
  EXPECT_EQ(finding_states(call_json("snapshot"), true), after_quick);
  const Json last = scan({{"mode", "quick"}});
  EXPECT_EQ(last["filesScanned"], 0);
  EXPECT_EQ(last["findings"], 6);
  const std::map<std::string, std::string> kept = finding_states(call_json("snapshot"), false);
  EXPECT_EQ(finding_states(call_json("snapshot"), true), after_quick);

  // What is stored is what a full scan finds.
  EXPECT_EQ(scan({{"mode", "full"}})["findings"], 6);
  EXPECT_EQ(finding_states(call_json("snapshot"), false), kept);
}

}  // namespace
}  // namespace qvn::app
