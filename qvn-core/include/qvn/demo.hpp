// Demo data: the synthetic agent history that demo mode scans.
//
// Demo mode points the scan at two made-up agent homes, a Claude Code one and a Codex one, that
// hold credentials and personal data which look real but are invented. Every fake credential is
// a public prefix of the form it imitates followed by characters drawn by a seeded generator,
// so the texts are fixed: no clock and no random source is read, and every machine and every
// run writes the same bytes and a demo scan finds the same secrets each time.
//
// Every function here is a plain function without state, safe on any thread. The writers use
// blocking file operations and delete nothing; `write_demo_homes`, the entry point for demo
// mode, builds both homes out of sight and moves them into place, so that an interrupted run
// never leaves a Claude Code home that looks finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qvn/result.hpp"

namespace qvn {

// ---------------------------------------------------------------------------------------------
// Fake values.

// The three alphabets of drawn characters: A-Z a-z 0-9 (62); A-Z 2-7 (RFC 4648 base32, 32);
// A-Z a-z 0-9 + / (RFC 4648 base64, 64).
enum class FakeAlphabet : std::uint8_t { alnum62, base32, base64 };

// The characters of an alphabet, in drawing order.
std::string_view alphabet_chars(FakeAlphabet alphabet);

// `n` characters of `alphabet` drawn by an xorshift generator started from `seed`. The same
// arguments give the same text on every call, machine and run.
std::string fake_string(std::uint64_t seed, std::size_t n, FakeAlphabet alphabet);

// Fake credentials, each the public prefix of the form named and drawn characters. Repeated
// calls return equal texts.
std::string fake_ai_project_key();           // project-scoped AI model key, 56 characters
std::string fake_payment_live_key();         // live payment secret key, 32 characters
std::string fake_chat_bot_token();           // team chat bot token, 29 characters
std::string fake_code_host_token();          // code host personal access token, 40 characters
std::string fake_ai_api_key();               // second AI provider's API key, 108 characters
std::string fake_cloud_access_key_id();      // cloud access key id, 20 characters
std::string fake_cloud_secret_access_key();  // its secret access key, 40 base64 characters

// The six 64-character base64 body lines of a private key file, first line first.
std::vector<std::string> fake_key_block_lines();
// An OpenSSH private key file: begin marker line, the six body lines, end marker line, joined
// by line feeds with none after the end marker; 459 characters.
std::string fake_private_key_block();
// An HS256 JSON Web Token: fixed header and payload, drawn signature; 119 characters.
std::string fake_jwt();

// ---------------------------------------------------------------------------------------------
// Writing the demo homes.

// A failed file-system operation of a writer: the path it was working on and the system error.
struct DemoWriteError {
  std::filesystem::path path;
  std::error_code error;

  friend bool operator==(const DemoWriteError&, const DemoWriteError&) = default;
};

// "cannot write demo data {path}: {system message} (os error N)".
std::string demo_write_error_text(const DemoWriteError& error);

using DemoResult = Result<Ok, DemoWriteError>;

// Creates every missing folder of the path's parent, then creates the file (or truncates it
// when it exists; a link in the last component is refused) and writes the bytes, flushed to
// storage. Fails with the first error; nothing made before it is removed.
DemoResult write_demo_file(const std::filesystem::path& path, std::string_view bytes);

// Writes the demo Claude Code home under `root` (which need not exist): a project with a
// session transcript and a subagent transcript, the prompt history, a paste-cache file, a
// file-history snapshot, a shell snapshot, a credentials file and a second project without
// findings, eight files in all. Existing files of the same names are rewritten. Fails with the
// first error; files written before it stay.
DemoResult write_demo_claude_tree(const std::filesystem::path& root);

// Writes the current session rollout, the prompt history and the credential store of the demo
// Codex home under `root`. Fails with the first error; files written before it stay.
DemoResult write_demo_codex_sessions(const std::filesystem::path& root);

// Writes the archived, Zstandard-compressed rollout of the demo Codex home under `root`.
DemoResult write_demo_archived_rollouts(const std::filesystem::path& root);

// The names of the two homes inside the demo `home` folder.
inline constexpr std::string_view kDemoClaudeHome = "claude";
inline constexpr std::string_view kDemoCodexHome = "codex";

// Writes both demo homes, `home`/claude and `home`/codex, without ever leaving a partial one in
// place: the three writers fill a private staging folder inside `home` (created with its
// parents), the Codex home is moved into place first and the Claude Code home last, so the
// Claude Code home exists only once everything is written. A Codex home already at its place
// is replaced. When the Claude Code home appears meanwhile (another caller finished first),
// that one is kept and the call succeeds. On failure the staging folder is removed and the
// first error returned; the Claude Code home is then absent. Removing the staging folder after
// success is best effort.
DemoResult write_demo_homes(const std::filesystem::path& home);

}  // namespace qvn
