#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "demo/demo_internal.hpp"
#include "qvn/demo.hpp"
#include "detect/validate.hpp"
#include "support/temp_dir.hpp"
#include "tree_files.hpp"

namespace qvn {
namespace {

using OrderedJson = nlohmann::ordered_json;
using demo::kClaudeSession;
using demo::kCodexSession;
using demo::kDbPassword;

const std::string kSession(kClaudeSession);
const std::string kTranscript = "projects/C--Work-demo-shop/" + kSession + ".jsonl";
const std::string kSubagent =
    "projects/C--Work-demo-shop/" + kSession + "/subagents/agent-a1b2c3.jsonl";
const std::string kCleanTranscript =
    "projects/C--Work-clean-project/11111111-2222-4333-8444-555555555555.jsonl";
const std::string kRollout =
    "sessions/2026/11/21/rollout-2026-11-21T10-00-00-" + std::string(kCodexSession) + ".jsonl";
const std::string kArchived =
    "archived_sessions/rollout-2026-11-01T08-00-00-019a0000-0000-7000-8000-000000000001.jsonl.zst";

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Whether every object in the value lists its keys in ascending byte order.
bool keys_ascending(const OrderedJson& value) {
  if (value.is_object()) {
    std::string previous;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first && !(previous < it.key())) return false;
      previous = it.key();
      first = false;
      if (!keys_ascending(it.value())) return false;
    }
  }
  if (value.is_array()) {
    return std::all_of(value.begin(), value.end(), [](const auto& v) { return keys_ascending(v); });
  }
  return true;
}

std::string environment() {
  return "APP_ENV=production\nDB_PASSWORD=" + std::string(kDbPassword) +
         "\nAWS_ACCESS_KEY_ID=" + fake_cloud_access_key_id() +
         "\nAWS_SECRET_ACCESS_KEY=" + fake_cloud_secret_access_key() +
         "\nGITHUB_TOKEN=" + fake_code_host_token() + "\n";
}

// The decompressed bytes of one Zstandard frame, or "<error>".
std::string zstd_decompress(const std::string& frame) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  std::string out;
  std::string buffer(ZSTD_DStreamOutSize(), '\0');
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  std::size_t left = 1;
  while (in.pos < in.size) {
    ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
    left = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(left)) return "<error>";
    out.append(buffer.data(), o.pos);
  }
  return left == 0 ? out : "<error>";
}

class ClaudeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "data/demo/home/claude";  // nothing of it exists yet
    const DemoResult written = write_demo_claude_tree(root_);
    ASSERT_TRUE(written.ok()) << demo_write_error_text(written.error());
    files_ = test::read_tree(root_);
  }

  OrderedJson record(const std::string& file, std::size_t line) {
    return OrderedJson::parse(split_lines(files_.at(file)).at(line));
  }

  test::TempDir dir_;
  std::filesystem::path root_;
  std::map<std::string, std::string> files_;
};

TEST_F(ClaudeTree, WritesExactlyTheEightFilesAndTheirFolders) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files_) names.insert(name);
  const std::set<std::string> expected = {
      kTranscript,
      kSubagent,
      "history.jsonl",
      "paste-cache/a1b2c3d4.txt",
      "file-history/" + kSession + "/3f2a9c@v1",
      "shell-snapshots/snapshot-bash-1.sh",
      ".credentials.json",
      kCleanTranscript,
  };
  EXPECT_EQ(names, expected);
  const std::set<std::string> folders = {
      "projects",
      "projects/C--Work-demo-shop",
      "projects/C--Work-demo-shop/" + kSession,
      "projects/C--Work-demo-shop/" + kSession + "/subagents",
      "projects/C--Work-clean-project",
      "paste-cache",
      "file-history",
      "file-history/" + kSession,
      "shell-snapshots",
  };
  EXPECT_EQ(test::read_folders(root_), folders);

  const std::string password(kDbPassword);
  EXPECT_EQ(files_["paste-cache/a1b2c3d4.txt"],
            "mysql -uroot -p" + password + " shop_production\n");
  EXPECT_EQ(files_["file-history/" + kSession + "/3f2a9c@v1"],
            "<?php\nreturn [\n    'password' => '" + password + "',\n];\n");
  EXPECT_EQ(files_["shell-snapshots/snapshot-bash-1.sh"], "alias ll='ls -la'\nexport EDITOR=vim\n");
  EXPECT_EQ(files_["shell-snapshots/snapshot-bash-1.sh"].size(), 36u);
  EXPECT_EQ(files_[".credentials.json"],
            R"({"claudeAiOauth":{"accessToken":")" + fake_chat_bot_token() + "\"}}");
  EXPECT_EQ(password.size(), 14u);
}

TEST_F(ClaudeTree, SessionTranscriptHoldsSixRecordsAndACutOffLine) {
  const std::string& text = files_[kTranscript];
  const std::vector<std::string> lines = split_lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(text.back(), '\n');
  const std::string cut_start = R"({"type":"user","message":{"role":"user","content":"also use )";
  EXPECT_EQ(cut_start.size(), 60u);
  EXPECT_EQ(lines[6], cut_start + fake_ai_api_key() + " for the");
  EXPECT_FALSE(OrderedJson::accept(lines[6]));

  const std::vector<std::pair<std::string, std::string>> uuid_type = {
      {"u1", "user"},      {"a1", "assistant"}, {"u2", "user"},
      {"a2", "assistant"}, {"u3", "user"},      {"s1", "summary"}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(lines[i]);
    const OrderedJson r = OrderedJson::parse(lines[i]);
    EXPECT_EQ(r["uuid"], uuid_type[i].first);
    EXPECT_EQ(r["type"], uuid_type[i].second);
    EXPECT_EQ(r["cwd"], "C:\\Work\\demo-shop");
    EXPECT_EQ(r["sessionId"], kSession);
    EXPECT_EQ(r["timestamp"], "2026-11-20T09:15:00.000Z");
    EXPECT_TRUE(r["parentUuid"].is_null());
    EXPECT_EQ(r["userType"], "external");
    EXPECT_EQ(r["version"], "2.1.0");
    EXPECT_EQ(r["gitBranch"], "main");
    EXPECT_EQ(r["isSidechain"], false);
    EXPECT_EQ(r.contains("message"), i != 5);
  }
  EXPECT_EQ(lines[5], R"({"cwd":"C:\\Work\\demo-shop","gitBranch":"main","isSidechain":false,)"
                      R"("parentUuid":null,"sessionId":"0d7c1a52-6f0e-4c1e-9d5b-1a2b3c4d5e6f",)"
                      R"("summary":"Configured deployment","timestamp":"2026-11-20T09:15:00.000Z",)"
                      R"("type":"summary","userType":"external","uuid":"s1","version":"2.1.0"})");
}

TEST_F(ClaudeTree, RecordsCarryThePlantedValuesInTheirPlaces) {
  EXPECT_EQ(record(kTranscript, 0)["message"],
            OrderedJson::parse(R"({"content":"Connect to the db, password is )" +
                               std::string(kDbPassword) + R"(","role":"user"})"));

  const OrderedJson a1 = record(kTranscript, 1)["message"]["content"];
  ASSERT_EQ(a1.size(), 2u);
  EXPECT_EQ(a1[0]["text"], "Let me read the .env file.");
  EXPECT_EQ(a1[1]["input"]["file_path"], "C:\\Work\\demo-shop\\.env");
  EXPECT_EQ(a1[1]["id"], "toolu_01");

  const OrderedJson u2 = record(kTranscript, 2);
  EXPECT_EQ(u2["message"]["content"][0]["content"], environment());
  EXPECT_EQ(u2["message"]["content"][0]["tool_use_id"], "toolu_01");
  EXPECT_EQ(u2["toolUseResult"]["file"]["content"], environment());
  EXPECT_EQ(u2["toolUseResult"]["file"]["filePath"], "C:\\Work\\demo-shop\\.env");
  EXPECT_EQ(u2["toolUseResult"]["type"], "text");

  const OrderedJson a2 = record(kTranscript, 3)["message"]["content"];
  ASSERT_EQ(a2.size(), 3u);
  EXPECT_EQ(a2[0]["type"], "thinking");
  const std::string signature = a2[0]["signature"];
  EXPECT_EQ(signature.size(), 49u);
  EXPECT_EQ(signature.substr(47), "==");
  EXPECT_EQ(a2[1]["type"], "tool_use");
  const std::string command = a2[1]["input"]["command"];
  EXPECT_EQ(
      command.rfind("curl -H 'Authorization: token " + fake_code_host_token() + "' https://", 0),
      0u);
  EXPECT_EQ(a2[2]["source"]["data"].get<std::string>().size(), 96u);
  EXPECT_EQ(a2[2]["source"]["media_type"], "image/png");

  // The personal-data samples: forms, lengths and checksums.
  const demo::PersonalData pd = demo::personal_data();
  const std::string sentence = record(kTranscript, 4)["message"]["content"];
  EXPECT_EQ(sentence, "Mail de offerte naar " + pd.email + " (tel " + pd.phone +
                          "). Factuur op IBAN " + pd.iban + ", BSN " + pd.bsn +
                          " staat in het dossier.");
  EXPECT_EQ(sentence.size(), 134u);
  EXPECT_EQ(pd.email.size(), 22u);
  EXPECT_NE(pd.email.find("@example."), std::string::npos);
  EXPECT_EQ(pd.phone.size(), 11u);
  EXPECT_EQ(pd.phone.substr(0, 3), "06-");
  EXPECT_EQ(pd.iban.size(), 18u);
  EXPECT_EQ(pd.iban.substr(0, 2), "NL");
  EXPECT_TRUE(check_iban(pd.iban)) << pd.iban;
  EXPECT_EQ(pd.bsn.size(), 9u);
  EXPECT_TRUE(check_bsn(pd.bsn)) << pd.bsn;

  const OrderedJson sa1 = record(kSubagent, 0);
  EXPECT_EQ(sa1["isSidechain"], true);
  EXPECT_EQ(sa1["uuid"], "sa1");
  EXPECT_EQ(sa1["message"]["content"][0]["tool_use_id"], "toolu_09");
  EXPECT_EQ(sa1["message"]["content"][0]["content"][0]["text"], fake_private_key_block());

  // The clean project's record keeps the demo shop's session id.
  const OrderedJson c1 = record(kCleanTranscript, 0);
  EXPECT_EQ(c1["cwd"], "C:\\Work\\clean-project");
  EXPECT_EQ(c1["sessionId"], kSession);
  EXPECT_EQ(c1["message"]["content"],
            "Set API_KEY=${API_KEY} and PASSWORD=changeme in the template");

  const std::vector<std::string> history = split_lines(files_["history.jsonl"]);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0],
            R"({"display":"fix the login bug","pastedContents":{},"project":"C:\\Work\\demo-shop",)"
            R"("timestamp":1763630000000})");
  EXPECT_EQ(
      history[1],
      R"({"display":"[Pasted text #1]","pastedContents":{"1":{"content":"export ANTHROPIC_API_KEY=)" +
          fake_ai_api_key() +
          R"(","id":1,"type":"text"}},"project":"C:\\Work\\demo-shop","timestamp":1763630100000})");
}

class CodexTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "home/codex";
    DemoResult written = write_demo_codex_sessions(root_);
    ASSERT_TRUE(written.ok()) << demo_write_error_text(written.error());
    written = write_demo_archived_rollouts(root_);
    ASSERT_TRUE(written.ok()) << demo_write_error_text(written.error());
    files_ = test::read_tree(root_);
  }

  test::TempDir dir_;
  std::filesystem::path root_;
  std::map<std::string, std::string> files_;
};

TEST_F(CodexTree, WritesExactlyTheFourFilesAndTheirFolders) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files_) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{kRollout, "history.jsonl", "auth.json", kArchived}));
  EXPECT_EQ(test::read_folders(root_),
            (std::set<std::string>{"sessions", "sessions/2026", "sessions/2026/11",
                                   "sessions/2026/11/21", "archived_sessions"}));
  EXPECT_EQ(std::filesystem::path(kArchived).filename().string().size(), 74u);
  EXPECT_EQ(files_["auth.json"], R"({"OPENAI_API_KEY":")" + fake_ai_project_key() + "\"}");
  EXPECT_EQ(
      files_["history.jsonl"],
      R"({"session_id":"019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b","text":"deploy with --password=)" +
          std::string(kDbPassword) + R"(","ts":1763719200})" + "\n");
}

TEST_F(CodexTree, RolloutRecordsInOrder) {
  const std::vector<std::string> lines = split_lines(files_[kRollout]);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(files_[kRollout].back(), '\n');
  EXPECT_EQ(lines[0], R"({"payload":{"cli_version":"0.60.0","cwd":"/home/dev/payments-api",)"
                      R"("id":"019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b","instructions":null,)"
                      R"("originator":"codex_cli_rs","timestamp":"2026-11-21T10:00:00.000Z"},)"
                      R"("timestamp":"2026-11-21T10:00:00.000Z","type":"session_meta"})");

  std::vector<OrderedJson> r;
  for (const std::string& line : lines) r.push_back(OrderedJson::parse(line));
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i]["timestamp"], "2026-11-21T10:00:0" + std::to_string(i) + ".000Z");
  }
  EXPECT_EQ(r[1]["payload"]["content"][0]["text"],
            "Use OPENAI_API_KEY=" + fake_ai_project_key() + " to call the model");
  EXPECT_EQ(r[2]["payload"]["encrypted_content"].get<std::string>().size(), 56u);
  EXPECT_EQ(r[2]["payload"]["summary"], OrderedJson::array());
  EXPECT_EQ(
      r[3]["payload"]["arguments"],
      R"({"command":["bash","-lc","cat config/stripe.yml"],"workdir":"/home/dev/payments-api"})");
  const std::string output = r[4]["payload"]["output"];
  const std::string config = OrderedJson::parse(output)["output"];
  EXPECT_EQ(output.rfind(R"({"metadata":{"exit_code":0},"output":)", 0), 0u);
  const std::string host_start = "  db_url: postgres://payments:" + std::string(kDbPassword) + "@";
  const std::vector<std::string> config_lines = split_lines(config);
  ASSERT_EQ(config_lines.size(), 3u);
  EXPECT_EQ(config_lines[0], "production:");
  EXPECT_EQ(config_lines[1], "  secret_key: " + fake_payment_live_key());
  ASSERT_EQ(config_lines[2].rfind(host_start, 0), 0u);
  const std::string host_tail = config_lines[2].substr(host_start.size());
  EXPECT_EQ(host_tail.size(), 20u + std::string(":5432/payments").size()) << host_tail;
  EXPECT_EQ(host_tail.substr(20), ":5432/payments");
  EXPECT_EQ(r[5]["type"], "event_msg");
  EXPECT_EQ(r[5]["payload"]["message"], "Use the header Authorization: Bearer " + fake_jwt());
}

TEST_F(CodexTree, ArchivedRolloutIsOneZstandardFrame) {
  const std::string& frame = files_[kArchived];
  // Magic number; descriptor 0x04: content checksum only (no size, not single-segment, no
  // dictionary); window descriptor 0x38: 2^(10 + 7) bytes = 128 KiB.
  ASSERT_GE(frame.size(), 6u);
  EXPECT_EQ(frame.substr(0, 6), std::string("\x28\xB5\x2F\xFD\x04\x38", 6));
  EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  EXPECT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size());

  const std::string text = zstd_decompress(frame);
  EXPECT_EQ(text,
            R"({"payload":{"cwd":"/home/dev/infra","id":"019a0000-0000-7000-8000-000000000001"},)"
            R"("timestamp":"2026-11-01T08:00:00.000Z","type":"session_meta"})"
            "\n"
            R"({"payload":{"content":[{"text":"push with GH_TOKEN=)" +
                fake_code_host_token() +
                R"(","type":"input_text"}],"role":"user","type":"message"},)"
                R"("timestamp":"2026-11-01T08:00:01.000Z","type":"response_item"})"
                "\n");
  // A damaged checksum is noticed: the frame really carries one.
  std::string damaged = frame;
  damaged.back() = static_cast<char>(damaged.back() ^ 1);
  EXPECT_EQ(zstd_decompress(damaged), "<error>");
}

TEST(DemoJson, EveryObjectIsCompactWithKeysInAscendingOrder) {
  test::TempDir dir;
  ASSERT_TRUE(write_demo_homes(dir / "home").ok());
  std::size_t checked = 0;
  for (const auto& [name, bytes] : test::read_tree(dir / "home")) {
    if (name.ends_with(".zst") || !(name.ends_with(".jsonl") || name.ends_with(".json"))) continue;
    for (const std::string& line : split_lines(bytes)) {
      if (!OrderedJson::accept(line)) continue;  // the transcript's cut-off line
      SCOPED_TRACE(name + ": " + line);
      const OrderedJson value = OrderedJson::parse(line);
      EXPECT_EQ(value.dump(), line);
      EXPECT_TRUE(keys_ascending(value));
      // Texts that hold JSON themselves follow the same form.
      if (value.contains("payload") && value["payload"].contains("arguments")) {
        EXPECT_TRUE(
            keys_ascending(OrderedJson::parse(value["payload"]["arguments"].get<std::string>())));
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6u + 1 + 2 + 1 + 1 + 6 + 1 + 1);
}

}  // namespace
}  // namespace qvn
