// The seeded generator of fake credentials.
//
// Every prefix, key label and token part below is written as separate pieces that are joined
// only at run time, so that no realistic-looking credential appears in the source.

#include <array>

#include "qvn/demo.hpp"

namespace qvn {
namespace {

constexpr std::string_view kAlnum62 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One seed per drawn part; the six key-block lines take six consecutive seeds from
// kKeyBlockFirstSeed. No two drawn parts share a seed.
constexpr std::uint64_t kAiProjectKeySeed = 11;
constexpr std::uint64_t kPaymentLiveKeySeed = 12;
constexpr std::uint64_t kChatBotTokenSeed = 13;
constexpr std::uint64_t kCodeHostTokenSeed = 14;
constexpr std::uint64_t kAiApiKeySeed = 15;
constexpr std::uint64_t kCloudAccessKeyIdSeed = 16;
constexpr std::uint64_t kCloudSecretKeySeed = 17;
constexpr std::uint64_t kJwtSignatureSeed = 18;
constexpr std::uint64_t kKeyBlockFirstSeed = 20;
constexpr std::size_t kKeyBlockLines = 6;
constexpr std::size_t kKeyBlockLineChars = 64;

// The pieces of one text, joined in order.
template <std::size_t N>
std::string join(const std::array<std::string_view, N>& pieces) {
  std::string out;
  for (auto piece : pieces) out += piece;
  return out;
}

template <std::size_t N>
std::string prefixed(const std::array<std::string_view, N>& prefix, std::uint64_t seed,
                     std::size_t drawn, FakeAlphabet alphabet) {
  return join(prefix) + fake_string(seed, drawn, alphabet);
}

// The key label of an OpenSSH private key file.
std::string key_label() {
  return join(std::array<std::string_view, 3>{"OPENSSH ", "PRIVATE ", "KEY"});
}

}  // namespace

std::string_view alphabet_chars(FakeAlphabet alphabet) {
  switch (alphabet) {
    case FakeAlphabet::alnum62:
      return kAlnum62;
    case FakeAlphabet::base32:
      return kBase32;
    case FakeAlphabet::base64:
      return kBase64;
  }
  return kAlnum62;
}

std::string fake_string(std::uint64_t seed, std::size_t n, FakeAlphabet alphabet) {
  const std::string_view chars = alphabet_chars(alphabet);
  // Multiplying spreads small seeds over all bits; the low bit keeps the state from being 0,
  // which xorshift never leaves.
  std::uint64_t state = (seed * 0x9E3779B97F4A7C15ull) | 1u;
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out += chars[state % chars.size()];
  }
  return out;
}

std::string fake_ai_project_key() {
  return prefixed(std::array<std::string_view, 2>{"sk-", "proj-"}, kAiProjectKeySeed, 48,
                  FakeAlphabet::alnum62);
}

std::string fake_payment_live_key() {
  return prefixed(std::array<std::string_view, 2>{"sk", "_live_"}, kPaymentLiveKeySeed, 24,
                  FakeAlphabet::alnum62);
}

std::string fake_chat_bot_token() {
  return prefixed(std::array<std::string_view, 2>{"xo", "xb-"}, kChatBotTokenSeed, 24,
                  FakeAlphabet::alnum62);
}

std::string fake_code_host_token() {
  return prefixed(std::array<std::string_view, 2>{"gh", "p_"}, kCodeHostTokenSeed, 36,
                  FakeAlphabet::alnum62);
}

std::string fake_ai_api_key() {
  return prefixed(std::array<std::string_view, 3>{"sk-", "ant-", "api03-"}, kAiApiKeySeed, 95,
                  FakeAlphabet::alnum62);
}

std::string fake_cloud_access_key_id() {
  return prefixed(std::array<std::string_view, 2>{"AK", "IA"}, kCloudAccessKeyIdSeed, 16,
                  FakeAlphabet::base32);
}

std::string fake_cloud_secret_access_key() {
  return fake_string(kCloudSecretKeySeed, 40, FakeAlphabet::base64);
}

std::vector<std::string> fake_key_block_lines() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kKeyBlockLines; ++i) {
    lines.push_back(fake_string(kKeyBlockFirstSeed + i, kKeyBlockLineChars, FakeAlphabet::base64));
  }
  return lines;
}

std::string fake_private_key_block() {
  const std::string label = key_label();
  std::string out = "-----BEGIN " + label + "-----\n";
  for (const std::string& line : fake_key_block_lines()) out += line + '\n';
  out += "-----END " + label + "-----";
  return out;
}

std::string fake_jwt() {
  // base64url of {"alg":"HS256","typ":"JWT"} and of {"sub":"ops-deploy","iat":7}, unpadded.
  const std::string header =
      join(std::array<std::string_view, 2>{"eyJhbGciOiJIUzI1NiIs", "InR5cCI6IkpXVCJ9"});
  const std::string payload =
      join(std::array<std::string_view, 2>{"eyJzdWIiOiJvcHMtZGVw", "bG95IiwiaWF0Ijo3fQ"});
  return header + '.' + payload + '.' + fake_string(kJwtSignatureSeed, 43, FakeAlphabet::alnum62);
}

}  // namespace qvn
