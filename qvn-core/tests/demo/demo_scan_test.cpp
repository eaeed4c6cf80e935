// Scanning the demo homes with the real pipeline and the built-in rules finds every planted value
// where it was planted, and nothing else.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "demo/demo_internal.hpp"
#include "qvn/demo.hpp"
#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/mask.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// One finding as the table names it: the file relative to the demo `home` folder, the line,
// the rule, the area, the origin and the fingerprint of the planted value.
using Seen = std::tuple<std::string, std::uint64_t, std::string, std::string, Origin, std::string>;

TEST(DemoScan, FindsEveryPlantedValueWithItsRuleAreaAndOrigin) {
  test::TempDir dir;
  const fs::path home = dir / "demo/home";
  const DemoResult written = write_demo_homes(home);
  ASSERT_TRUE(written.ok()) << demo_write_error_text(written.error());

  auto rules = load_rules({});
  ASSERT_TRUE(rules.ok());
  FingerprintKey key;
  key.bytes.fill(0x5A);
  ScanConfig config;
  config.agent_roots = std::vector<AgentRoot>{
      {home / kDemoClaudeHome, "demo", AgentKind::claude_code},
      {home / kDemoCodexHome, "demo", AgentKind::codex},
  };
  config.threads = 2;
  std::atomic<bool> cancel{false};
  const ScanReport report = run_scan(config, *rules, key, {}, {}, cancel);

  const auto fp = [&](std::string_view rule_id, const std::string& value) {
    const CompiledRule* rule = find_rule((*rules)->rules, rule_id);
    return rule ? identify_secret(*rule, key, value).fingerprint
                : "<no rule " + std::string(rule_id) + ">";
  };
  const std::string password(demo::kDbPassword);
  const demo::PersonalData pd = demo::personal_data();
  const std::string transcript =
      "claude/projects/C--Work-demo-shop/" + std::string(demo::kClaudeSession) + ".jsonl";
  const std::string rollout = "codex/sessions/2026/11/21/rollout-2026-11-21T10-00-00-" +
                              std::string(demo::kCodexSession) + ".jsonl";
  const std::string archived = "codex/archived_sessions/rollout-2026-11-01T08-00-00-" +
                               std::string(demo::kCodexArchivedSession) + ".jsonl.zst";
  using O = Origin;

  std::vector<Seen> expected = {
      {transcript, 1, "password-natural-language", "claude.projects", O::user_input,
       fp("password-natural-language", password)},
      {transcript, 4, "github-token", "claude.projects", O::tool_call,
       fp("github-token", fake_code_host_token())},
      {transcript, 5, "email-address", "claude.projects", O::user_input,
       fp("email-address", pd.email)},
      {transcript, 5, "phone-nl", "claude.projects", O::user_input, fp("phone-nl", pd.phone)},
      {transcript, 5, "iban", "claude.projects", O::user_input, fp("iban", pd.iban)},
      {transcript, 5, "bsn", "claude.projects", O::user_input, fp("bsn", pd.bsn)},
      // The cut-off last line is read as plain text, so its origin is not known.
      {transcript, 7, "anthropic-api-key", "claude.projects", O::unknown,
       fp("anthropic-api-key", fake_ai_api_key())},
      {"claude/projects/C--Work-demo-shop/" + std::string(demo::kClaudeSession) +
           "/subagents/agent-a1b2c3.jsonl",
       1, "pem-private-key", "claude.projects", O::tool_result,
       fp("pem-private-key", fake_private_key_block())},
      {"claude/history.jsonl", 2, "anthropic-api-key", "claude.history", O::user_input,
       fp("anthropic-api-key", fake_ai_api_key())},
      {"claude/paste-cache/a1b2c3d4.txt", 1, "mysql-cli-password", "claude.paste-cache",
       O::user_input, fp("mysql-cli-password", password)},
      {"claude/file-history/" + std::string(demo::kClaudeSession) + "/3f2a9c@v1", 3,
       "laravel-db-password", "claude.file-history", O::file_snapshot,
       fp("laravel-db-password", password)},
      {rollout, 2, "openai-api-key", "codex.sessions", O::user_input,
       fp("openai-api-key", fake_ai_project_key())},
      {rollout, 5, "stripe-secret-key", "codex.sessions", O::tool_result,
       fp("stripe-secret-key", fake_payment_live_key())},
      {rollout, 5, "db-uri-password", "codex.sessions", O::tool_result,
       fp("db-uri-password", password)},
      {rollout, 5, "internal-hostname", "codex.sessions", O::tool_result,
       fp("internal-hostname", "pg-main.svc.internal")},
      {rollout, 6, "jwt", "codex.sessions", O::assistant_output, fp("jwt", fake_jwt())},
      {"codex/history.jsonl", 1, "password-cli-flag", "codex.history", O::user_input,
       fp("password-cli-flag", password)},
      {archived, 2, "github-token", "codex.archived", O::user_input,
       fp("github-token", fake_code_host_token())},
  };
  // The environment file read by the tool stands twice in its record: in the tool result and
  // in the record's copy of the file.
  for (int copy = 0; copy < 2; ++copy) {
    expected.push_back({transcript, 3, "db-password-env", "claude.projects", O::tool_result,
                        fp("db-password-env", password)});
    expected.push_back({transcript, 3, "aws-access-key-id", "claude.projects", O::tool_result,
                        fp("aws-access-key-id", fake_cloud_access_key_id())});
    expected.push_back({transcript, 3, "aws-secret-access-key", "claude.projects", O::tool_result,
                        fp("aws-secret-access-key", fake_cloud_secret_access_key())});
    expected.push_back({transcript, 3, "github-token", "claude.projects", O::tool_result,
                        fp("github-token", fake_code_host_token())});
  }

  std::vector<Seen> seen;
  for (const Finding& f : report.findings) {
    seen.emplace_back(fs::path(f.location.path).lexically_relative(home).string(), f.location.line,
                      f.rule_id, f.area, f.origin, f.fingerprint);
    EXPECT_EQ(f.agent, f.area.starts_with("claude.") ? AgentKind::claude_code : AgentKind::codex);
    EXPECT_EQ(f.location.compressed, f.area == "codex.archived");
  }
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);

  // The two credential stores are never read; the shell snapshot and the clean project are
  // read and hold nothing.
  std::set<std::string> read;
  for (const ScannedFile& file : report.scanned_files) {
    read.insert(fs::path(file.path).lexically_relative(home).string());
  }
  EXPECT_EQ(read.size(), 10u);
  EXPECT_FALSE(read.contains("claude/.credentials.json"));
  EXPECT_FALSE(read.contains("codex/auth.json"));
  EXPECT_TRUE(read.contains("claude/shell-snapshots/snapshot-bash-1.sh"));
  // The only issue is the transcript's cut-off line.
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(fs::path(report.issues[0].path).lexically_relative(home).string(), transcript);
}

}  // namespace
}  // namespace qvn
