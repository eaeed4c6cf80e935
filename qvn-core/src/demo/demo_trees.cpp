// The contents of the two demo homes: every record and file, built in memory.

#include <array>

#include "demo_internal.hpp"

namespace qvn::demo {
namespace {

// Shared by every transcript record through demo_transcript_record.
constexpr std::string_view kTimestamp = "2026-11-20T09:15:00.000Z";

// The thinking block's signature and the Codex reasoning item's encrypted content: opaque
// base64 texts of the shape the agents write (49 and 56 characters).
constexpr std::string_view kThinkingSignature = "EUXVvcnZhbmUgdGhpbmtpbmcgYmxvY2sgc2lnbmF0dXJlLg==";
constexpr std::string_view kEncryptedReasoning =
    "T3BhcXVlIHJlYXNvbmluZyBzdGF0ZSBrZXB0IGJ5IHRoZSBhZ2VudC4g";

// A one-pixel 8-bit RGBA PNG (70 bytes) in standard base64.
constexpr std::string_view kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg"
    "==";

// The host of the payments database; internal-looking, 20 characters.
constexpr std::string_view kDbHost = "pg-main.svc.internal";

// The start of the transcript's last line, cut off mid-record as a crashed write leaves it.
constexpr std::string_view kCutOffStart =
    R"({"type":"user","message":{"role":"user","content":"also use )";

// std::string has no operator+ that takes a string_view, so views are turned into strings before
// they are joined.
std::string str(std::string_view s) { return std::string(s); }

// ISO 13616 check digits: the BBAN, the country's letters and "00" as one number (letters as
// 10 to 35), 98 minus its remainder by 97.
std::string iban_with_check_digits(std::string_view country, std::string_view bban) {
  // Example: each letter becomes two digits, N as 23 and L as 21, so the country and "00" append
  // 232100. Letters in the BBAN are expanded the same way.
  std::string digits;
  for (char c : str(bban) + str(country) + "00") {
    digits += (c >= 'A' && c <= 'Z') ? std::to_string(c - 'A' + 10) : std::string(1, c);
  }
  unsigned remainder = 0;
  // The remainder is taken digit by digit, so it stays below 97 and the long number is never
  // built.
  for (char d : digits) remainder = (remainder * 10 + static_cast<unsigned>(d - '0')) % 97;
  // The check lies between 2 and 98 and is always written as two digits, with a leading zero when
  // needed.
  const unsigned check = 98 - remainder;
  return str(country) + static_cast<char>('0' + check / 10) + static_cast<char>('0' + check % 10) +
         str(bban);
}

// The eight digits followed by the ninth that passes the 11-test (weights 9 to 2, and -1 for
// the last digit). The digits are chosen so that the check digit is below 10.
std::string bsn_with_check_digit(std::string_view eight) {
  unsigned sum = 0;
  // Example: a 1 followed by seven 0s sums to 9, so the ninth digit is 9. A sum whose remainder is
  // 10 would give a character that is not a digit.
  for (std::size_t i = 0; i < 8; ++i) sum += static_cast<unsigned>(eight[i] - '0') * (9 - i);
  return str(eight) + static_cast<char>('0' + sum % 11);
}

// The builders below give the content shapes the transcripts use. Json objects are key-ordered, so
// the written key order does not follow the order given here.
Json message(std::string_view role, Json content) {
  return Json::object({{"role", role}, {"content", std::move(content)}});
}

Json text_block(std::string_view text) { return Json::object({{"type", "text"}, {"text", text}}); }

Json tool_use_block(std::string_view id, std::string_view name, Json input) {
  return Json::object(
      {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}});
}

Json tool_result_block(std::string_view tool_use_id, Json content) {
  return Json::object(
      {{"type", "tool_result"}, {"tool_use_id", tool_use_id}, {"content", std::move(content)}});
}

// Builds six whole records and then a last line cut off mid-record. The code_host_token parameter
// goes only into a shell command, and ai_api_key only into the cut-off line.
std::string session_transcript(const std::string& code_host_token, const std::string& ai_api_key) {
  const std::string cwd = str(kClaudeCwd);
  const std::string env_path = cwd + "\\.env";
  const std::string env = environment_text();
  const PersonalData pd = personal_data();
  std::vector<Json> records;

  Json u1 = demo_transcript_record(kClaudeCwd, kClaudeSession, "user", "u1");
  // The database password appears as plain prose in a user message.
  u1["message"] = message("user", "Connect to the db, password is " + str(kDbPassword));
  records.push_back(std::move(u1));

  Json a1 = demo_transcript_record(kClaudeCwd, kClaudeSession, "assistant", "a1");
  // The tool_use id "toolu_01" is the one that the tool result in u2 answers.
  a1["message"] = message(
      "assistant",
      Json::array({text_block("Let me read the .env file."),
                   tool_use_block("toolu_01", "Read", Json::object({{"file_path", env_path}}))}));
  records.push_back(std::move(a1));

  Json u2 = demo_transcript_record(kClaudeCwd, kClaudeSession, "user", "u2");
  // The environment text, with its secrets, is written twice: once as the tool result's content
  // and again under toolUseResult.file.
  u2["message"] = message("user", Json::array({tool_result_block("toolu_01", env)}));
  u2["toolUseResult"] = Json::object(
      {{"type", "text"}, {"file", Json::object({{"filePath", env_path}, {"content", env}})}});
  records.push_back(std::move(u2));

  Json a2 = demo_transcript_record(kClaudeCwd, kClaudeSession, "assistant", "a2");
  const std::string command =
      "curl -H 'Authorization: token " + code_host_token + "' https://api.github.com/user";
  // Besides the token in the command, this message holds opaque base64 values next to it: the
  // thinking signature and a PNG.
  a2["message"] =
      message("assistant",
              Json::array({Json::object({{"type", "thinking"},
                                         {"thinking", "The user wants a deploy key."},
                                         {"signature", kThinkingSignature}}),
                           tool_use_block("toolu_02", "Bash", Json::object({{"command", command}})),
                           Json::object({{"type", "image"},
                                         {"source", Json::object({{"type", "base64"},
                                                                  {"media_type", "image/png"},
                                                                  {"data", kPixelPng}})}})}));
  records.push_back(std::move(a2));

  Json u3 = demo_transcript_record(kClaudeCwd, kClaudeSession, "user", "u3");
  // All four personal-data samples sit in one Dutch sentence of a user message.
  u3["message"] = message("user", "Mail de offerte naar " + pd.email + " (tel " + pd.phone +
                                      "). Factuur op IBAN " + pd.iban + ", BSN " + pd.bsn +
                                      " staat in het dossier.");
  records.push_back(std::move(u3));

  Json s1 = demo_transcript_record(kClaudeCwd, kClaudeSession, "summary", "s1");
  s1["summary"] = "Configured deployment";
  records.push_back(std::move(s1));

  // write_jsonl_file ends with a line feed, so the cut-off start begins the last line. The key and
  // " for the" follow it with no closing brace and no final line feed.
  return write_jsonl_file(records) + str(kCutOffStart) + ai_api_key + " for the";
}

std::string subagent_transcript() {
  Json sa1 = demo_transcript_record(kClaudeCwd, kClaudeSession, "user", "sa1");
  // Overrides the false value set by demo_transcript_record.
  sa1["isSidechain"] = true;
  // The private key block is nested two levels deep: a text block inside the content array of a
  // tool result.
  sa1["message"] =
      message("user", Json::array({tool_result_block(
                          "toolu_09", Json::array({text_block(fake_private_key_block())}))}));
  return write_jsonl_file({sa1});
}

std::string claude_history(const std::string& ai_api_key) {
  // The first entry holds no secret. The second keeps the key only in pastedContents under "1",
  // while display shows a placeholder.
  const Json plain = Json::object({{"display", "fix the login bug"},
                                   {"pastedContents", Json::object()},
                                   {"timestamp", 1763630000000},
                                   {"project", kClaudeCwd}});
  const Json pasted = Json::object(
      {{"display", "[Pasted text #1]"},
       {"pastedContents",
        Json::object(
            {{"1", Json::object({{"id", 1},
                                 {"type", "text"},
                                 {"content", "export ANTHROPIC_API_KEY=" + ai_api_key}})}})},
       {"timestamp", 1763630100000},
       {"project", kClaudeCwd}});
  return write_jsonl_file({plain, pasted});
}

Json rollout_record(std::string_view timestamp, std::string_view type, Json payload) {
  return Json::object({{"timestamp", timestamp}, {"type", type}, {"payload", std::move(payload)}});
}

// A user message in the shape of a rollout response item: the text sits in an input_text item of a
// one-element content array.
Json user_message_payload(std::string text) {
  return Json::object(
      {{"type", "message"},
       {"role", "user"},
       {"content",
        Json::array({Json::object({{"type", "input_text"}, {"text", std::move(text)}})})}});
}

}  // namespace

PersonalData personal_data() {
  PersonalData pd;
  pd.email = "jan.jansen@example.com";
  pd.phone = "06-48213957";
  // The check digits are computed here, so the IBAN passes the mod-97 test.
  pd.iban = iban_with_check_digits("NL", "INGB0004829163");
  // Eight digits are given; the ninth comes from the 11-test.
  pd.bsn = bsn_with_check_digit("23456781");
  return pd;
}

std::string environment_text() {
  // Five lines, each ending in a line feed; the password is the same one used in the transcript
  // and the other files.
  return "APP_ENV=production\nDB_PASSWORD=" + str(kDbPassword) +
         "\nAWS_ACCESS_KEY_ID=" + fake_cloud_access_key_id() +
         "\nAWS_SECRET_ACCESS_KEY=" + fake_cloud_secret_access_key() +
         "\nGITHUB_TOKEN=" + fake_code_host_token() + "\n";
}

Json demo_transcript_record(std::string_view cwd, std::string_view session_id,
                            std::string_view type, std::string_view uuid) {
  // Callers overwrite fields after this, such as isSidechain and cwd, and add message or summary.
  return Json::object({{"parentUuid", nullptr},
                       {"isSidechain", false},
                       {"userType", "external"},
                       {"cwd", cwd},
                       {"sessionId", session_id},
                       {"version", "2.1.0"},
                       {"gitBranch", "main"},
                       {"type", type},
                       {"uuid", uuid},
                       {"timestamp", kTimestamp}});
}

std::string write_jsonl_file(const std::vector<Json>& values) {
  std::string out;
  for (const Json& value : values) {
    // dump() with no indent gives compact JSON on one line, because newlines inside strings are
    // escaped.
    out += value.dump();
    out += '\n';
  }
  return out;
}

std::vector<DemoFile> claude_files() {
  const std::string session = str(kClaudeSession);
  const std::string code_host_token = fake_code_host_token();
  // Generated once, so the cut-off transcript line and the pasted history entry carry the same
  // key.
  const std::string ai_api_key = fake_ai_api_key();
  const std::string password = str(kDbPassword);

  Json clean = demo_transcript_record(kClaudeCwd, kClaudeSession, "user", "c1");
  // A second project with its own cwd. Its message holds only placeholder-shaped values: a
  // ${API_KEY} reference and changeme.
  clean["cwd"] = "C:\\Work\\clean-project";
  clean["message"] =
      message("user", "Set API_KEY=${API_KEY} and PASSWORD=changeme in the template");

  const Json credentials =
      Json::object({{"claudeAiOauth", Json::object({{"accessToken", fake_chat_bot_token()}})}});

  // Paths are relative to the home. The project folder names are the cwd with ':' and '\\' each
  // replaced by '-'. The credentials file is dumped with no trailing line feed.
  return {
      {"projects/C--Work-demo-shop/" + session + ".jsonl",
       session_transcript(code_host_token, ai_api_key)},
      {"projects/C--Work-demo-shop/" + session + "/subagents/agent-a1b2c3.jsonl",
       subagent_transcript()},
      {"history.jsonl", claude_history(ai_api_key)},
      {"paste-cache/a1b2c3d4.txt", "mysql -uroot -p" + password + " shop_production\n"},
      {"file-history/" + session + "/3f2a9c@v1",
       "<?php\nreturn [\n    'password' => '" + password + "',\n];\n"},
      {"shell-snapshots/snapshot-bash-1.sh", "alias ll='ls -la'\nexport EDITOR=vim\n"},
      {".credentials.json", credentials.dump()},
      {"projects/C--Work-clean-project/11111111-2222-4333-8444-555555555555.jsonl",
       write_jsonl_file({clean})},
  };
}

std::vector<DemoFile> codex_session_files() {
  const std::string session = str(kCodexSession);
  const std::string cwd = "/home/dev/payments-api";
  const std::string project_key = fake_ai_project_key();
  const std::string payment_key = fake_payment_live_key();
  const std::string jwt = fake_jwt();
  const std::string password = str(kDbPassword);

  // Two lines of YAML under production: the payment key, and a database URL that embeds the
  // password and kDbHost.
  const std::string config = "production:\n  secret_key: " + payment_key +
                             "\n  db_url: postgres://payments:" + password + "@" + str(kDbHost) +
                             ":5432/payments\n";
  // arguments and output are dumped into strings before they go into the records, so their
  // contents are escaped twice in the written line.
  const Json arguments = Json::object(
      {{"command", Json::array({"bash", "-lc", "cat config/stripe.yml"})}, {"workdir", cwd}});
  const Json output =
      Json::object({{"metadata", Json::object({{"exit_code", 0}})}, {"output", config}});

  // Six records in time order, one second apart: session metadata, the user message with the
  // project key, a reasoning item, a shell call, its output with the config, and an agent message
  // carrying a JWT.
  const std::vector<Json> rollout = {
      rollout_record("2026-11-21T10:00:00.000Z", "session_meta",
                     Json::object({{"id", session},
                                   {"timestamp", "2026-11-21T10:00:00.000Z"},
                                   {"cwd", cwd},
                                   {"originator", "codex_cli_rs"},
                                   {"cli_version", "0.60.0"},
                                   {"instructions", nullptr}})),
      rollout_record(
          "2026-11-21T10:00:01.000Z", "response_item",
          user_message_payload("Use OPENAI_API_KEY=" + project_key + " to call the model")),
      rollout_record("2026-11-21T10:00:02.000Z", "response_item",
                     Json::object({{"type", "reasoning"},
                                   {"summary", Json::array()},
                                   {"encrypted_content", kEncryptedReasoning}})),
      rollout_record("2026-11-21T10:00:03.000Z", "response_item",
                     Json::object({{"type", "function_call"},
                                   {"name", "shell"},
                                   {"arguments", arguments.dump()},
                                   {"call_id", "call_01"}})),
      rollout_record("2026-11-21T10:00:04.000Z", "response_item",
                     Json::object({{"type", "function_call_output"},
                                   {"call_id", "call_01"},
                                   {"output", output.dump()}})),
      rollout_record("2026-11-21T10:00:05.000Z", "event_msg",
                     Json::object({{"type", "agent_message"},
                                   {"message", "Use the header Authorization: Bearer " + jwt}})),
  };
  const Json history = Json::object({{"session_id", session},
                                     {"ts", 1763719200},
                                     {"text", "deploy with --password=" + password}});
  // Built afresh, as the credential store is written by a separate login step.
  const Json auth = Json::object({{"OPENAI_API_KEY", fake_ai_project_key()}});

  // The rollout's folders and file name carry the session's start and its id. history.jsonl and
  // auth.json sit at the top of the home.
  return {
      {"sessions/2026/11/21/rollout-2026-11-21T10-00-00-" + session + ".jsonl",
       write_jsonl_file(rollout)},
      {"history.jsonl", write_jsonl_file({history})},
      {"auth.json", auth.dump()},
  };
}

DemoFile codex_archived_rollout_text() {
  const std::string session = str(kCodexArchivedSession);
  // Two records: metadata with a different cwd, and a user message with a code-host token.
  const std::vector<Json> records = {
      rollout_record("2026-11-01T08:00:00.000Z", "session_meta",
                     Json::object({{"id", session}, {"cwd", "/home/dev/infra"}})),
      rollout_record("2026-11-01T08:00:01.000Z", "response_item",
                     user_message_payload("push with GH_TOKEN=" + fake_code_host_token())),
  };
  // The name ends in .zst, but the bytes returned are the uncompressed JSON Lines text.
  return {"archived_sessions/rollout-2026-11-01T08-00-00-" + session + ".jsonl.zst",
          write_jsonl_file(records)};
}

}  // namespace qvn::demo
