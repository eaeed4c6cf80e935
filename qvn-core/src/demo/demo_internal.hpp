// The pieces of the demo homes before they reach the disk: the fixed texts, the JSON records and
// the files of each writer as (relative path, bytes). Internal to the demo library; the tests
// read the planted values from here.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/demo.hpp"
#include "qvn/result.hpp"

namespace qvn::demo {

// Generic JSON values: objects are maps ordered by key, so every object is written with its
// keys in ascending byte order whatever order they were set in.
using Json = nlohmann::json;

// The password of the demo shop's database, used in both homes.
inline constexpr std::string_view kDbPassword = "Harbor7Tulip42";

// The Claude Code project and session.
inline constexpr std::string_view kClaudeCwd = "C:\\Work\\demo-shop";
inline constexpr std::string_view kClaudeSession = "0d7c1a52-6f0e-4c1e-9d5b-1a2b3c4d5e6f";

// The Codex sessions.
inline constexpr std::string_view kCodexSession = "019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";
inline constexpr std::string_view kCodexArchivedSession = "019a0000-0000-7000-8000-000000000001";

// The personal-data samples of the Claude Code transcript.
struct PersonalData {
  std::string email;  // 22 characters, a reserved example domain
  std::string phone;  // Dutch mobile number, 11 characters
  std::string iban;   // Dutch IBAN, 18 characters, valid check digits
  std::string bsn;    // Dutch citizen service number, nine digits passing the 11-test
};
PersonalData personal_data();

// The five-line environment file that the transcript's tool reads.
std::string environment_text();

// One file of a demo home, relative to the home.
struct DemoFile {
  std::filesystem::path path;
  std::string bytes;
};

// A Claude Code transcript record with the fixed values of the demo: parentUuid null,
// isSidechain false, userType "external", version, gitBranch and timestamp fixed.
Json demo_transcript_record(std::string_view cwd, std::string_view session_id,
                            std::string_view type, std::string_view uuid);

// The JSON Lines text of the values: each one's compact JSON followed by one line feed, the
// last one too. Writes nothing to disk.
std::string write_jsonl_file(const std::vector<Json>& values);

// The eight files of the Claude Code home, in writing order.
std::vector<DemoFile> claude_files();
// The rollout, history and credential store of the Codex home, in writing order.
std::vector<DemoFile> codex_session_files();
// The archived rollout's path and its uncompressed JSON Lines text.
DemoFile codex_archived_rollout_text();

// One Zstandard frame of `text`: the content checksum, no content size, a 128 KiB window.
// Fails only when the encoder cannot get memory.
Result<std::string, std::error_code> zstd_frame(std::string_view text);

}  // namespace qvn::demo
