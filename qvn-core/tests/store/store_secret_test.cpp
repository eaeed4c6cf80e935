// Only masked values and keyed fingerprints reach the database: findings built from planted
// secrets the way a scan builds them are saved and loaded, and neither the database file nor
// anything beside it holds a planted secret, nor a long piece of one.

#include <fstream>
#include <iterator>
#include <random>

#include "qvn/fingerprint.hpp"
#include "qvn/mask.hpp"
#include "store/store_fixture.hpp"

namespace qvn {
namespace {

std::string generated(std::mt19937& rng, std::string_view alphabet, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
  return out;
}

using SecretTest = test::StoreTest;

TEST_F(SecretTest, DatabaseHoldsNoPlantedSecret) {
  std::mt19937 rng(std::random_device{}());
  const std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string_view upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  struct Planted {
    const char* rule_id;
    const char* category;
    Severity severity;
    MaskStyle style;
    std::string prefix, random, suffix;  // the secret is the three joined
    std::string secret() const { return prefix + random + suffix; }
  };
  const Planted planted[] = {
      {"github-pat", "vcs", Severity::critical, MaskStyle::edges, "ghp_", generated(rng, alnum, 36),
       ""},
      {"aws-access-key-id", "cloud", Severity::high, MaskStyle::prefix, "AKIA",
       generated(rng, upper, 16), ""},
      {"stripe-secret-key", "payment", Severity::critical, MaskStyle::edges, "sk_live_",
       generated(rng, alnum, 32), ""},
      {"private-key", "private_key", Severity::critical, MaskStyle::label,
       "-----BEGIN OPENSSH PRIVATE KEY-----\n", generated(rng, alnum, 64),
       "\n-----END OPENSSH PRIVATE KEY-----"},
      {"iban", "financial", Severity::medium, MaskStyle::edges, "NL",
       generated(rng, "0123456789", 2) + "ABNA" + generated(rng, "0123456789", 10), ""},
  };

  std::array<std::uint8_t, 32> key_bytes{};
  for (auto& b : key_bytes) b = static_cast<std::uint8_t>(rng());
  const FingerprintKey key(key_bytes);
  const auto file = dir_.write("session.jsonl", "{}");
  std::vector<Finding> findings;
  std::uint64_t line = 0;
  for (const auto& p : planted) {
    Finding f = test::make_finding("", file.string(), compute_fingerprint(key, p.secret()),
                                   p.rule_id, ++line);
    f.category = p.category;
    f.severity = p.severity;
    f.masked = mask_secret(p.style, 4, p.severity, p.category, p.secret());
    f.secret_len = p.secret().size();
    f.id = compute_finding_id(
        key, {f.fingerprint, f.location.path, std::to_string(line), "5", f.rule_id});
    findings.push_back(std::move(f));
  }
  ASSERT_TRUE(save_scan_run(store(), test::make_report("2026-01-01T00:00:00Z",
                                                       {test::scanned(file)}, findings))
                  .ok());
  ASSERT_TRUE(upsert_status(store(), findings[0].fingerprint, TriageStatus::rotated, "").ok());
  ASSERT_TRUE(
      insert_exception(store(), "fingerprint", findings[1].fingerprint, "", std::nullopt).ok());
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->findings.size() + state->suppressed, findings.size());
  store_.reset();

  for (const auto& entry : std::filesystem::directory_iterator(db_file_.parent_path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const auto& p : planted) {
      // Any 10-character piece of the secret's generated part would be a leak.
      for (std::size_t at = 0; at + 10 <= p.random.size(); at += 5) {
        const std::string piece = p.random.substr(at, 10);
        EXPECT_EQ(bytes.find(piece), std::string::npos)
            << p.rule_id << " leaks a piece at offset " << at << " into "
            << entry.path().filename();
      }
    }
  }
}

}  // namespace
}  // namespace qvn
