#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "qvn/demo.hpp"

namespace qvn {
namespace {

using OrderedJson = nlohmann::ordered_json;

bool all_in(std::string_view text, std::string_view alphabet) {
  return text.find_first_not_of(alphabet) == std::string_view::npos;
}

// RFC 4648 base64url without padding, decoded; empty on a character outside the alphabet.
std::string base64url_decode(std::string_view text) {
  constexpr std::string_view kUrl =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto v = kUrl.find(c);
    if (v == std::string_view::npos) return {};
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

TEST(FakeString, KnownAnswersPinTheGenerator) {
  // Worked out apart from the program; a change here changes every demo secret.
  EXPECT_EQ(fake_string(0, 16, FakeAlphabet::alnum62), "3NTbtfPbVE2hebi3");  // state starts at 1
  EXPECT_EQ(fake_string(1, 16, FakeAlphabet::base32), "NWWUMZPKLOVD5677");
  EXPECT_EQ(fake_string(0, 16, FakeAlphabet::alnum62), fake_string(0, 16, FakeAlphabet::alnum62));
  // A longer draw extends a shorter one: the seed fixes one sequence.
  EXPECT_EQ(fake_string(7, 40, FakeAlphabet::base64).substr(0, 20),
            fake_string(7, 20, FakeAlphabet::base64));
}

TEST(FakeString, DrawsOnlyFromItsAlphabet) {
  struct Case {
    FakeAlphabet alphabet;
    std::size_t size;
  };
  for (const Case& c : {Case{FakeAlphabet::alnum62, 62}, Case{FakeAlphabet::base32, 32},
                        Case{FakeAlphabet::base64, 64}}) {
    const std::string_view chars = alphabet_chars(c.alphabet);
    EXPECT_EQ(chars.size(), c.size);
    EXPECT_EQ(std::set<char>(chars.begin(), chars.end()).size(), c.size);
    const std::string drawn = fake_string(3, 4000, c.alphabet);
    ASSERT_EQ(drawn.size(), 4000u);
    EXPECT_TRUE(all_in(drawn, chars));
    // A long draw reaches every character: the remainder is not stuck on part of the alphabet.
    EXPECT_EQ(std::set<char>(drawn.begin(), drawn.end()).size(), c.size);
  }
}

TEST(FakeCredentials, PrefixLengthAndAlphabetOfEachBuilder) {
  struct Case {
    const char* name;
    std::function<std::string()> build;
    std::string prefix;
    std::size_t length;
    FakeAlphabet alphabet;
  };
  const std::vector<Case> cases = {
      {"ai project key", fake_ai_project_key, "sk-proj-", 56, FakeAlphabet::alnum62},
      {"payment live key", fake_payment_live_key, "sk_live_", 32, FakeAlphabet::alnum62},
      {"chat bot token", fake_chat_bot_token, "xoxb-", 29, FakeAlphabet::alnum62},
      {"code host token", fake_code_host_token, "ghp_", 40, FakeAlphabet::alnum62},
      {"ai api key", fake_ai_api_key, "sk-ant-api03-", 108, FakeAlphabet::alnum62},
      {"cloud access key id", fake_cloud_access_key_id, "AKIA", 20, FakeAlphabet::base32},
      {"cloud secret key", fake_cloud_secret_access_key, "", 40, FakeAlphabet::base64},
  };
  std::set<std::string> drawn_parts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = c.build();
    EXPECT_EQ(value, c.build());
    ASSERT_EQ(value.size(), c.length);
    EXPECT_EQ(value.substr(0, c.prefix.size()), c.prefix);
    const std::string drawn = value.substr(c.prefix.size());
    EXPECT_TRUE(all_in(drawn, alphabet_chars(c.alphabet))) << drawn;
    drawn_parts.insert(drawn.substr(0, 16));
  }
  for (const std::string& line : fake_key_block_lines()) drawn_parts.insert(line.substr(0, 16));
  const std::string jwt = fake_jwt();
  drawn_parts.insert(jwt.substr(jwt.rfind('.') + 1, 16));
  // Every drawn part has a seed of its own, so no two start alike.
  EXPECT_EQ(drawn_parts.size(), cases.size() + 6 + 1);
}

TEST(FakeCredentials, PrivateKeyBlockIsAnOpenSshKeyFile) {
  const std::vector<std::string> lines = fake_key_block_lines();
  ASSERT_EQ(lines.size(), 6u);
  std::string body;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 64u);
    EXPECT_TRUE(all_in(line, alphabet_chars(FakeAlphabet::base64)));
    body += (body.empty() ? "" : "\n") + line;
  }
  const std::string label = std::string("OPENSSH PRIVATE") + " KEY";
  const std::string block = fake_private_key_block();
  EXPECT_EQ(block, "-----BEGIN " + label + "-----\n" + body + "\n-----END " + label + "-----");
  EXPECT_EQ(block.size(), 459u);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 7);
  EXPECT_EQ(block, fake_private_key_block());
}

TEST(FakeCredentials, JwtHasFixedHeaderAndPayloadAndDrawnSignature) {
  const std::string jwt = fake_jwt();
  ASSERT_EQ(jwt.size(), 119u);
  EXPECT_EQ(jwt, fake_jwt());
  const auto dot1 = jwt.find('.');
  const auto dot2 = jwt.find('.', dot1 + 1);
  ASSERT_NE(dot2, std::string::npos);
  const std::string header = jwt.substr(0, dot1);
  const std::string payload = jwt.substr(dot1 + 1, dot2 - dot1 - 1);
  const std::string signature = jwt.substr(dot2 + 1);
  EXPECT_EQ(header.size(), 36u);
  EXPECT_EQ(payload.size(), 38u);
  EXPECT_EQ(signature.size(), 43u);
  EXPECT_TRUE(all_in(signature, alphabet_chars(FakeAlphabet::alnum62)));

  // The parts are fixed texts, so their key order is the one written, not the JSON writer's.
  EXPECT_EQ(base64url_decode(header), R"({"alg":"HS256","typ":"JWT"})");
  const auto claims = OrderedJson::parse(base64url_decode(payload));
  ASSERT_TRUE(claims.is_object());
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_EQ(claims.begin().key(), "sub");
  EXPECT_EQ(claims["sub"].get<std::string>().size(), 10u);
  EXPECT_TRUE(claims["iat"].is_number());
  EXPECT_EQ(claims.dump(), base64url_decode(payload));  // compact
}

}  // namespace
}  // namespace qvn
