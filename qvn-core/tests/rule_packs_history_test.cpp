// Agent history that holds no secret and no personal data: session records full of ids, tool
// results with source code in several languages, file listings, build and server logs. The
// built-in rules must report nothing on it, text by text and as transcript files. The ids are
// drawn mostly from digits, so that long digit runs (the shapes of phone, card, citizen service
// and account numbers) turn up inside UUIDs and hex ids.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"
#include "qvn/scanfile.hpp"
#include "support/fake_data.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

using test::fake_chars;
using Json = nlohmann::ordered_json;

// Hex digits with five digits to every letter.
constexpr std::string_view kDigitHeavyHex =
    "01234567890123456789012345678901234567890123456789abcdef";
constexpr std::string_view kDigitHeavyHexUpper =
    "01234567890123456789012345678901234567890123456789ABCDEF";

// Ids of the shapes agents and their tools print, from a running salt.
class Ids {
 public:
  std::string hex(std::size_t n) { return fake_chars(kDigitHeavyHex, n, ++salt_); }
  std::string hex_upper(std::size_t n) { return fake_chars(kDigitHeavyHexUpper, n, ++salt_); }
  std::string uuid() { return hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12); }
  std::string uuid_upper() {
    return hex_upper(8) + "-" + hex_upper(4) + "-" + hex_upper(4) + "-" + hex_upper(4) + "-" +
           hex_upper(12);
  }
  // Drawn evenly, as real ones are: sixteen digits and nothing else would be a card number by
  // its shape, which a span id made mostly of digits often is.
  std::string span_id() { return fake_chars(test::kHexLower, 16, ++salt_); }
  std::string base62(std::size_t n) { return fake_chars(test::kAlnum, n, ++salt_); }
  std::string digits(std::size_t n) { return fake_chars(test::kDigits, n, ++salt_); }

 private:
  std::uint64_t salt_ = 0x51ed;
};

std::string elixir_config() {
  return R"(import Config

config :shop, ShopWeb.Endpoint,
  http: [ip: {127, 0, 0, 1}, port: 4000],
  check_origin: false,
  code_reloader: true,
  secret_key_base: System.get_env("SECRET_KEY_BASE"),
  watchers: [esbuild: {Esbuild, :install_and_run, [:shop, ~w(--sourcemap=inline --watch)]}]

config :shop, Shop.Repo,
  database: "shop_dev",
  hostname: "localhost",
  pool_size: 10

if File.exists?(Path.expand("dev.local.exs", __DIR__)) do
  import_config("dev.local.exs")
end
)";
}

std::string elixir_tokens() {
  return R"(defmodule Shop.Accounts.UserToken do
  use Ecto.Schema
  @rand_size 32
  @session_validity_in_days 60

  def build_session_token(user) do
    token = Base.url_encode64(:crypto.strong_rand_bytes(@rand_size), padding: false)
    {token, %Shop.Accounts.UserToken{token: token, context: "session", user_id: user.id}}
  end

  def build_email_token(user, context) do
    token = :crypto.strong_rand_bytes(@rand_size)
    hashed_token = :crypto.hash(:sha256, token)
    {Base.url_encode64(token, padding: false), hashed_token}
  end
end
)";
}

std::string python_code() {
  return R"(import hashlib
import os
import secrets

SECRET_KEY = os.environ["DJANGO_SECRET_KEY"]
API_KEY = os.getenv("PAYMENTS_API_KEY", "")


def new_reset_token() -> str:
    token = secrets.token_urlsafe(32)
    return token


def digest(raw_token: str) -> str:
    session_token = hashlib.sha256(raw_token.encode()).hexdigest()
    return session_token[:16]
)";
}

std::string typescript_code() {
  return R"(import { randomUUID } from "node:crypto";

export const API_TOKEN = process.env.API_TOKEN ?? "";
const requestId = randomUUID();

export async function refresh(client: AuthClient) {
  const accessToken = await client.getAccessTokenSilently({ cacheMode: "off" });
  const csrfToken = document.querySelector<HTMLMetaElement>('meta[name="csrf-token"]')?.content;
  return { accessToken, csrfToken, requestId };
}
)";
}

std::string go_and_rust_code() {
  return R"(func verify(raw string) (*Claims, error) {
	apiKey := os.Getenv("SERVICE_API_KEY")
	token, err := jwt.ParseWithClaims(raw, &Claims{}, keyFunc(apiKey))
	if err != nil {
		return nil, fmt.Errorf("parse token: %w", err)
	}
	return token.Claims.(*Claims), nil
}

fn new_session() -> Session {
    let session_token = Uuid::new_v4().simple().to_string();
    Session { token: session_token, created: Utc::now() }
}
)";
}

std::string file_listing(Ids& ids) {
  std::string out = "$ ls -la config/ && find . -name '*.local*' -o -name '*.prod*'\n";
  out += "total 48\n";
  const char* const names[] = {"config.exs",  "dev.exs",  "dev.local.exs",          "prod.exs",
                               "runtime.exs", "test.exs", "prod.secret.exs.example"};
  int minute = 10;
  for (const char* name : names) {
    out += "-rw-r--r--  1 dev  staff  " + ids.digits(4) + " Jun 11 09:" + std::to_string(minute++) +
           " " + name + "\n";
  }
  out +=
      "./config/dev.local.exs\n./docker-compose.prod.yml\n./web/.env.local\n"
      "./web/.env.production.local\n./.claude/settings.local.json\n"
      "./src/app.internal.ts\n./deploy/values.prod.yaml\n";
  for (int i = 0; i < 6; ++i) {
    out += "./priv/repo/migrations/2024061" + ids.digits(7) + "_create_table_" + std::to_string(i) +
           ".exs\n";
    out += "./_build/dev/lib/shop/.mix/" + ids.hex(40) + ".cache\n";
    out += "./uploads/" + ids.uuid() + ".png\n";
  }
  return out;
}

std::string git_and_build_log(Ids& ids) {
  std::string out = "$ git log --oneline -n 8\n";
  for (int i = 0; i < 8; ++i) out += ids.hex(7) + " Fix session refresh (#" + ids.digits(4) + ")\n";
  out += "$ git rev-parse HEAD\n" + ids.hex(40) + "\n";
  out += "$ mix compile\nCompiling 42 files (.ex)\nGenerated shop app\n";
  out +=
      "$ cargo build --release\n   Compiling shop v0.1.0\n    Finished `release` profile "
      "[optimized] target(s) in 48.09s\n";
  for (int i = 0; i < 6; ++i) {
    out += "  integrity sha512-" + fake_chars(test::kBase64, 86, 900 + i) + "==\n";
  }
  return out;
}

std::string server_log(Ids& ids) {
  std::string out;
  for (int i = 0; i < 40; ++i) {
    const std::string ts = "2025-06-11T09:" + std::to_string(10 + i % 50) + ":0" +
                           std::to_string(i % 10) + "." + ids.digits(3) + "Z";
    out += ts + " [info] request_id=" + ids.base62(20) + " GET /api/orders/" + ids.uuid() +
           "/items?page=" + std::to_string(i) + "\n";
    out += ts + " [debug] traceparent=00-" + ids.hex(32) + "-" + ids.span_id() +
           "-01 span=" + ids.span_id() + " db=" + ids.digits(1) + "." + ids.digits(1) + "ms\n";
    out += ts + " [info] Sent 200 in " + ids.digits(3) + "ms etag=W/\"" + ids.hex(27) +
           "\" object=" + ids.hex_upper(24) + " guid={" + ids.uuid_upper() +
           "} key=" + ids.hex_upper(32) + "\n";
  }
  return out;
}

// A file of ids as agents keep them: session indexes, tool outputs that list objects.
std::string id_listing(Ids& ids) {
  Json rows = Json::array();
  for (int i = 0; i < 400; ++i) {
    rows.push_back(Json{{"promptId", ids.uuid()},
                        {"sourceToolAssistantUUID", ids.uuid()},
                        {"logicalParentUuid", ids.uuid()},
                        {"commit", ids.hex(40)},
                        {"objectId", ids.hex_upper(24)},
                        {"guid", ids.hex_upper(32)},
                        {"toolUseId", "toolu_01" + ids.base62(22)},
                        {"size", ids.digits(6)}});
  }
  return rows.dump(2);
}

struct HistoryText {
  const char* name;
  std::string text;
};

std::vector<HistoryText> history_texts() {
  Ids ids;
  return {
      {"Elixir config", elixir_config()},
      {"Elixir token module", elixir_tokens()},
      {"Python", python_code()},
      {"TypeScript", typescript_code()},
      {"Go and Rust", go_and_rust_code()},
      {"file listing", file_listing(ids)},
      {"git and build log", git_and_build_log(ids)},
      {"server log", server_log(ids)},
      {"id listing", id_listing(ids)},
  };
}

std::shared_ptr<const RuleSet> builtin_set() {
  static const std::shared_ptr<const RuleSet> set = [] {
    auto loaded = load_rules({});
    return loaded.ok() ? loaded.value() : nullptr;
  }();
  return set;
}

// The rule ids and matched texts of `matches` (the texts here hold no secret).
std::string describe(const RuleSet& set, std::string_view text,
                     const std::vector<SecretMatch>& matches) {
  std::string out;
  for (const auto& m : matches) {
    out += "\n  " + set.rules[m.rule].id + " [" +
           std::string(text.substr(m.start, m.end - m.start)) + "]";
  }
  return out;
}

TEST(BuiltinRulesOnAgentHistory, ReportNothingInTextsWithoutSecrets) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const RuleSelection selection = select_rules(set, RuleFilter{});
  for (const auto& t : history_texts()) {
    const auto matches = detect(selection, t.text);
    EXPECT_TRUE(matches.empty()) << t.name << ":" << describe(*set, t.text, matches);
  }
}

// The same texts as a Claude Code transcript (tool calls and their results) and a Codex
// rollout, scanned as their kind and as plain text.
TEST(BuiltinRulesOnAgentHistory, ReportNothingInTranscriptFiles) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const RuleSelection selection = select_rules(set, RuleFilter{});
  Ids ids;
  const std::string session = ids.uuid();
  std::string claude;
  std::string codex =
      Json{{"timestamp", "2025-06-11T09:00:00.000Z"},
           {"type", "session_meta"},
           {"payload", {{"id", session}, {"cwd", "/home/dev/shop"}, {"cli_version", "0.36.0"}}}}
          .dump() +
      "\n";
  std::string parent = ids.uuid();
  for (const auto& t : history_texts()) {
    const std::string call = "toolu_01" + ids.base62(22);
    const std::string use_uuid = ids.uuid();
    const std::string result_uuid = ids.uuid();
    Json tool_use = {{"parentUuid", parent},
                     {"isSidechain", false},
                     {"sessionId", session},
                     {"type", "assistant"},
                     {"uuid", use_uuid},
                     {"requestId", "req_011C" + ids.base62(20)},
                     {"message",
                      {{"id", "msg_01" + ids.base62(22)},
                       {"role", "assistant"},
                       {"content", Json::array({{{"type", "tool_use"},
                                                 {"id", call},
                                                 {"name", "Bash"},
                                                 {"input", {{"command", "cat notes.txt"}}}}})}}}};
    Json tool_result = {
        {"parentUuid", use_uuid},
        {"sessionId", session},
        {"type", "user"},
        {"uuid", result_uuid},
        {"message",
         {{"role", "user"},
          {"content",
           Json::array({{{"type", "tool_result"}, {"tool_use_id", call}, {"content", t.text}}})}}},
        {"toolUseResult", {{"stdout", t.text}, {"stderr", ""}, {"interrupted", false}}},
        {"sourceToolAssistantUUID", use_uuid}};
    claude += tool_use.dump() + "\n" + tool_result.dump() + "\n";
    parent = result_uuid;

    const std::string call_id = "call_" + ids.base62(24);
    codex += Json{{"timestamp", "2025-06-11T09:01:00.000Z"},
                  {"type", "response_item"},
                  {"payload",
                   {{"type", "function_call"},
                    {"name", "shell"},
                    {"arguments", R"({"command":["bash","-lc","cat notes.txt"]})"},
                    {"call_id", call_id}}}}
                 .dump() +
             "\n";
    codex += Json{{"timestamp", "2025-06-11T09:01:02.000Z"},
                  {"type", "response_item"},
                  {"payload",
                   {{"type", "function_call_output"},
                    {"call_id", call_id},
                    {"output", Json{{"output", t.text},
                                    {"metadata", {{"exit_code", 0}, {"duration_seconds", 0.4}}}}
                                   .dump()}}}}
                 .dump() +
             "\n";
  }

  test::TempDir dir;
  const auto claude_path =
      dir.write("claude/projects/-home-dev-shop/" + session + ".jsonl", claude);
  const auto codex_path =
      dir.write("codex/sessions/2025/06/11/rollout-" + session + ".jsonl", codex);
  const struct {
    std::filesystem::path path;
    FileKind kind;
  } files[] = {
      {claude_path, FileKind::claude_transcript},
      {claude_path, FileKind::text},
      {codex_path, FileKind::codex_rollout},
      {codex_path, FileKind::text},
  };
  FingerprintKey key;
  key.bytes.fill(7);
  const std::atomic<bool> cancel{false};
  for (const auto& f : files) {
    PlannedFile planned;
    planned.path = f.path;
    planned.kind = f.kind;
    planned.area = "custom";
    planned.size = std::filesystem::file_size(f.path);
    const FileScanResult r = scan_file(planned, selection, key, ScanLimits{}, cancel);
    EXPECT_TRUE(r.issues.empty()) << f.path << " as " << name(f.kind);
    EXPECT_GT(r.records, 0u) << f.path << " as " << name(f.kind);
    std::string found;
    for (const auto& finding : r.findings) found += "\n  " + finding.rule_id + " " + finding.masked;
    EXPECT_TRUE(r.findings.empty()) << f.path << " as " << name(f.kind) << ":" << found;
  }
}

}  // namespace
}  // namespace qvn
