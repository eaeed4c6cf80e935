#include "qvn/mask.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"

namespace qvn {
namespace {

// Distinct characters so that a shown part can be told from a hidden one.
std::string letters(std::size_t n) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kAlphabet[i % kAlphabet.size()]);
  return out;
}

std::string stars(std::size_t n) { return std::string(n, '*'); }

TEST(MaskSecret, Edges) {
  const struct {
    const char* label;
    std::uint64_t reveal;
    const char* category;
    std::string value;
    std::string masked;
  } cases[] = {
      {"eight characters", 4, "api-keys", letters(8), "********"},
      {"eight characters, financial", 4, "financial", letters(8), "********"},
      {"nine characters", 4, "api-keys", letters(9), "AB" + stars(7)},
      {"sixteen characters", 4, "api-keys", letters(16), "ABCD" + stars(9) + "NOP"},
      {"fifteen characters: no tail yet", 4, "api-keys", letters(15), "ABC" + stars(12)},
      {"forty characters", 4, "api-keys", letters(40), "ABCD" + stars(16) + "klmn"},
      {"reveal 0", 0, "passwords", letters(40), stars(16)},
      {"reveal 0, financial", 0, "financial", letters(18), stars(14) + "OPQR"},
      {"financial, short", 4, "financial", letters(9), "AB" + stars(5) + "HI"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask_secret(MaskStyle::edges, c.reveal, Severity::high, c.category, c.value),
              c.masked)
        << c.label;
  }
  // Counts are characters: nine two-byte letters show two letters and seven stars.
  std::string umlauts;
  for (int i = 0; i < 9; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(mask_secret(MaskStyle::edges, 4, Severity::high, "passwords", umlauts),
            "\xC3\xA4\xC3\xA4" + stars(7));
  // A tail of multi-byte characters is never cut inside a character.
  std::string euros;
  for (int i = 0; i < 20; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(mask_secret(MaskStyle::edges, 4, Severity::high, "api-keys", euros),
            euros.substr(0, 12) + stars(12) + euros.substr(0, 12));
}

TEST(MaskSecret, Prefix) {
  const struct {
    const char* label;
    std::uint64_t reveal;
    Severity severity;
    std::string value;
    std::string masked;
  } cases[] = {
      {"info, shorter than reveal: shown whole", 20, Severity::info, letters(12), letters(12)},
      {"info, 30 characters", 20, Severity::info, letters(30), letters(20) + stars(8)},
      {"info, 23 characters", 20, Severity::info, letters(23), letters(20) + stars(3)},
      {"high, at most half", 6, Severity::high, letters(10), letters(5) + stars(8)},
      {"high, reveal below half", 3, Severity::high, letters(40), letters(3) + stars(8)},
      {"high, reveal 0", 0, Severity::critical, letters(10), stars(8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask_secret(MaskStyle::prefix, c.reveal, c.severity, "pii", c.value), c.masked)
        << c.label;
  }
}

TEST(MaskSecret, Label) {
  const std::string opening = "-----BEGIN OPENSSH PRIVATE KEY-----";
  const std::string body = "\nb3BlbnNzaC1rZXktdjEAAAAA" + letters(40) + "\n";
  const std::string block = opening + body + "-----END OPENSSH PRIVATE KEY-----";
  const std::string lower_label = "-----BEGIN openssh key-----" + body;
  const std::string long_label = "-----BEGIN " + std::string(49, 'K') + "-----" + body;
  const std::string label_48 = "-----BEGIN " + std::string(48, 'K') + "-----" + body;
  const std::string twelve_words =
      "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima";
  const std::string five_words = "alpha bravo\tcharlie\n delta  echo";
  const std::string empty_label = "-----BEGIN -----x";

  const struct {
    const char* label;
    std::string value;
    std::string masked;
  } cases[] = {
      {"key block", block, opening + " [redacted, " + std::to_string(block.size()) + " chars]"},
      {"lower-case label", lower_label,
       "[redacted, " + std::to_string(lower_label.size()) + " chars]"},
      {"label of 49 bytes", long_label,
       "[redacted, " + std::to_string(long_label.size()) + " chars]"},
      {"label of 48 bytes", label_48,
       "-----BEGIN " + std::string(48, 'K') + "----- [redacted, " +
           std::to_string(label_48.size()) + " chars]"},
      {"empty label", empty_label, "-----BEGIN ----- [redacted, 17 chars]"},
      {"twelve words", twelve_words, "[redacted, 12 words]"},
      {"five words", five_words, "[redacted, 32 chars]"},
      {"characters, not bytes", "\xC3\xA4\xC3\xB6\xC3\xBC", "[redacted, 3 chars]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask_secret(MaskStyle::label, 4, Severity::critical, "private-keys", c.value),
              c.masked)
        << c.label;
  }
}

TEST(MaskStyleNames, ParseAndName) {
  EXPECT_EQ(parse_mask_style(""), MaskStyle::edges);
  EXPECT_EQ(parse_mask_style("edges"), MaskStyle::edges);
  EXPECT_EQ(parse_mask_style("prefix"), MaskStyle::prefix);
  EXPECT_EQ(parse_mask_style("label"), MaskStyle::label);
  EXPECT_EQ(parse_mask_style("Prefix"), std::nullopt);
  EXPECT_EQ(parse_mask_style(" label"), std::nullopt);
  EXPECT_EQ(name(MaskStyle::prefix), "prefix");
  EXPECT_EQ(mask_all_stars(), "********");
}

TEST(IdentifySecret, MasksCountsAndFingerprintsTrimmed) {
  ParsedRules parsed = parse_rule_file(R"(
[[rule]]
id = "pw"
name = "Password"
category = "passwords"
severity = "high"
confidence = 80
regex = 'x'
remediation = "password"
description = "A password."
)",
                                       "pw.toml");
  ASSERT_TRUE(parsed.errors.empty());
  ASSERT_EQ(parsed.rules.size(), 1u);
  const CompiledRule& rule = parsed.rules[0];
  FingerprintKey key;
  key.bytes.fill(7);

  const std::string bare = "Zq9xW2mkLp7";
  const std::string padded = " \t" + bare + "\xC2\xA0";  // NBSP is white space too
  const SecretIdentity a = identify_secret(rule, key, bare);
  const SecretIdentity b = identify_secret(rule, key, padded);
  EXPECT_EQ(a.fingerprint, compute_fingerprint(key, bare));
  EXPECT_EQ(b.fingerprint, a.fingerprint);
  EXPECT_NE(identify_secret(rule, key, "zq9xW2mkLp7").fingerprint, a.fingerprint);
  EXPECT_EQ(a.secret_len, 11u);
  EXPECT_EQ(b.secret_len, 14u) << "the length counts the untrimmed characters";
  EXPECT_EQ(a.masked, "Zq" + std::string(9, '*'));
  EXPECT_EQ(b.masked, " \tZ" + std::string(11, '*')) << "masking sees the untrimmed value";
}

}  // namespace
}  // namespace qvn
