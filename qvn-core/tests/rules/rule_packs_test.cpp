// The built-in rule packs: they load cleanly in their fixed order, every rule carries the
// attributes it is published with, and every rule finds its sample secret (exactly its span)
// while staying silent on near misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"
#include "rules/builtin_packs.hpp"
#include "rules/regex.hpp"
#include "rules/rules_internal.hpp"
#include "support/rule_cases.hpp"

namespace qvn {
namespace {

using V = ValidatorKind;
using M = MaskStyle;
using S = Severity;
constexpr bool T = true;
constexpr bool F = false;

struct Row {
  const char* id;
  const char* name;
  Severity severity;
  int confidence;
  int secret_group;
  double entropy_min;
  ValidatorKind validator;
  MaskStyle mask;
  int reveal;
  bool privacy;
  bool deep_only;
  bool token;
  const char* remediation;
  std::vector<std::string> keywords;
};

struct Pack {
  const char* file;
  const char* category;
  std::vector<Row> rows;
};

// The packs in load order, each rule in file order, as published. Columns: id, name, severity,
// confidence, secret group, entropy floor, validator, mask, reveal, privacy, deep only, token,
// remediation, keywords (lower-cased).
const std::vector<Pack>& expected_packs() {
  // clang-format off
  static const std::vector<Pack> packs = {
      {"passwords.toml", "passwords", {
          {"password-assignment", "Password assignment",
              S::high, 70, 1, 2.0, V::none, M::prefix, 2, F, F, F, "password",
              {"pass", "pwd", "wachtwoord"}},
          {"password-env-assignment", "Password in .env / shell",
              S::high, 70, 1, 2.0, V::none, M::prefix, 2, F, F, F, "password",
              {"pass", "pwd"}},
          {"password-yaml", "Password in YAML / INI",
              S::high, 65, 1, 2.0, V::none, M::prefix, 2, F, F, F, "password",
              {"pass", "pwd"}},
          {"password-natural-language", "Password in a sentence",
              S::high, 65, 1, 0.0, V::complex, M::prefix, 2, F, F, F, "password",
              {"pass", "pwd", "wachtwoord", "pw "}},
          {"password-cli-flag", "Password command-line flag",
              S::high, 80, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"-pass", "-pwd", "-password"}},
          {"password-piped-stdin", "Password piped to a command",
              S::high, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"sudo", "passwd", "chpasswd", "password-stdin", "stdin"}},
          {"sshpass", "sshpass password",
              S::high, 90, 1, 0.0, V::none, M::prefix, 2, F, F, F, "ssh",
              {"sshpass"}},
          {"curl-user-password", "curl -u user:password",
              S::high, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"curl"}},
          {"url-credentials", "Credentials in URL",
              S::high, 80, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"://"}},
          {"powershell-securestring", "PowerShell plaintext SecureString",
              S::high, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"converto-securestring", "convertto-securestring"}},
          {"net-user-password", "Windows net user password",
              S::high, 75, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"net user"}},
          {"php-define-password", "PHP define() password",
              S::high, 80, 1, 0.0, V::none, M::prefix, 2, F, F, F, "password",
              {"define("}},
      }},
      {"api-keys.toml", "api-keys", {
          {"anthropic-api-key", "Anthropic API key",
              S::critical, 95, 0, 0.0, V::none, M::edges, 10, F, F, T, "api-key",
              {"sk-ant-"}},
          {"openai-api-key", "OpenAI API key",
              S::critical, 90, 0, 3.5, V::none, M::edges, 8, F, F, T, "api-key",
              {"sk-"}},
          {"google-api-key", "Google API key (incl. Gemini / AI Studio)",
              S::high, 90, 1, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"aiza"}},
          {"huggingface-token", "Hugging Face token",
              S::high, 90, 0, 3.5, V::none, M::edges, 4, F, F, T, "api-key",
              {"hf_"}},
          {"nvidia-api-key", "NVIDIA API key",
              S::high, 90, 0, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"nvapi-"}},
          {"groq-api-key", "Groq API key",
              S::high, 90, 0, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"gsk_"}},
          {"replicate-api-token", "Replicate API token",
              S::high, 85, 0, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"r8_"}},
          {"perplexity-api-key", "Perplexity API key",
              S::high, 85, 0, 0.0, V::none, M::edges, 5, F, F, T, "api-key",
              {"pplx-"}},
          {"xai-api-key", "xAI API key",
              S::high, 85, 0, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"xai-"}},
          {"stripe-secret-key", "Stripe secret / restricted key",
              S::critical, 95, 0, 0.0, V::none, M::edges, 8, F, F, T, "api-key",
              {"sk_live_", "sk_test_", "rk_live_", "rk_test_"}},
          {"slack-token", "Slack token",
              S::high, 90, 0, 0.0, V::none, M::edges, 5, F, F, T, "api-key",
              {"xox"}},
          {"slack-webhook", "Slack incoming webhook",
              S::medium, 90, 0, 0.0, V::none, M::prefix, 24, F, F, T, "webhook",
              {"hooks.slack.com"}},
          {"discord-webhook", "Discord webhook",
              S::medium, 90, 0, 0.0, V::none, M::prefix, 34, F, F, T, "webhook",
              {"/api/webhooks/"}},
          {"telegram-bot-token", "Telegram bot token",
              S::high, 75, 1, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {":aa"}},
          {"sendgrid-api-key", "SendGrid API key",
              S::high, 95, 1, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"sg."}},
          {"twilio-api-key", "Twilio API key SID",
              S::medium, 60, 0, 3.3, V::none, M::edges, 4, F, F, T, "api-key",
              {"sk"}},
          {"mailgun-api-key", "Mailgun API key",
              S::high, 80, 0, 3.3, V::none, M::edges, 4, F, F, T, "api-key",
              {"key-"}},
          {"shopify-token", "Shopify access token",
              S::high, 95, 0, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"shpat_", "shpca_", "shppa_", "shpss_"}},
          {"postman-api-key", "Postman API key",
              S::medium, 90, 0, 0.0, V::none, M::edges, 5, F, F, T, "api-key",
              {"pmak-"}},
          {"mapbox-secret-token", "Mapbox secret token",
              S::medium, 85, 0, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"sk.eyj"}},
          {"atlassian-api-token", "Atlassian API token",
              S::high, 90, 0, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"atatt3"}},
          {"sentry-token", "Sentry auth token",
              S::medium, 90, 0, 0.0, V::none, M::edges, 7, F, F, T, "api-key",
              {"sntrys_", "sntryu_"}},
      }},
      {"cloud.toml", "cloud", {
          {"aws-access-key-id", "AWS access key ID",
              S::critical, 90, 1, 0.0, V::none, M::edges, 4, F, F, T, "aws",
              {"akia", "asia", "abia", "acca"}},
          {"aws-secret-access-key", "AWS secret access key",
              S::critical, 90, 1, 3.5, V::none, M::edges, 4, F, F, F, "aws",
              {"aws_secret", "awssecret", "secret_access_key", "secretaccesskey"}},
          {"aws-session-token", "AWS session token",
              S::high, 85, 1, 0.0, V::none, M::edges, 4, F, F, F, "aws",
              {"session_token", "sessiontoken"}},
          {"azure-storage-account-key", "Azure storage account key",
              S::critical, 90, 1, 0.0, V::none, M::edges, 4, F, F, F, "azure",
              {"accountkey="}},
          {"azure-sas-signature", "Azure SAS token signature",
              S::high, 75, 1, 0.0, V::none, M::edges, 4, F, F, F, "azure",
              {"sig="}},
          {"azure-client-secret", "Azure AD / Entra client secret",
              S::critical, 85, 1, 3.5, V::none, M::edges, 4, F, F, T, "azure",
              {"q~"}},
          {"gcp-oauth-client-secret", "Google OAuth client secret",
              S::high, 95, 1, 0.0, V::none, M::edges, 7, F, F, T, "gcp",
              {"gocspx-"}},
          {"gcp-service-account", "Google Cloud service account key file",
              S::critical, 90, 1, 0.0, V::none, M::edges, 4, F, F, F, "gcp",
              {"service_account"}},
          {"google-oauth-access-token", "Google OAuth access token",
              S::medium, 85, 0, 0.0, V::none, M::edges, 5, F, F, T, "oauth",
              {"ya29."}},
          {"digitalocean-token", "DigitalOcean token",
              S::critical, 95, 0, 0.0, V::none, M::edges, 7, F, F, T, "api-key",
              {"dop_v1_", "doo_v1_", "dor_v1_"}},
          {"cloudflare-api-token", "Cloudflare API token",
              S::high, 70, 1, 3.5, V::none, M::edges, 4, F, F, F, "api-key",
              {"cloudflare", "cf_", "cf-"}},
          {"cloudflare-global-api-key", "Cloudflare global API key",
              S::critical, 75, 1, 0.0, V::none, M::edges, 4, F, F, F, "api-key",
              {"cloudflare", "cf_", "cf-"}},
          {"hetzner-api-token", "Hetzner Cloud API token",
              S::high, 70, 1, 0.0, V::none, M::edges, 4, F, F, F, "api-key",
              {"hcloud", "hetzner"}},
          {"vercel-token", "Vercel token",
              S::high, 70, 1, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"vercel", "vcp_", "vci_", "vca_", "vcr_"}},
          {"netlify-token", "Netlify token",
              S::high, 75, 1, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"nfp_", "netlify"}},
          {"flyio-token", "Fly.io token",
              S::high, 85, 0, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"flyv1", "fo1_"}},
      }},
      {"databases.toml", "databases", {
          {"db-uri-password", "Database connection URI with password",
              S::critical, 90, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"://"}},
          {"jdbc-password", "JDBC URL password",
              S::critical, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"jdbc:"}},
          {"ado-connection-string-password", "Connection string Password=",
              S::critical, 80, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"password=", "pwd="}},
          {"db-password-env", "Database password environment variable",
              S::critical, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"password", "_pwd", "_pass", "rediscli_auth"}},
          {"mysql-cli-password", "MySQL -p password on the command line",
              S::high, 85, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"mysql", "mariadb"}},
          {"redis-auth-command", "Redis AUTH / -a password",
              S::high, 75, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"redis-cli", "auth "}},
          {"laravel-db-password", "Laravel / PHP DB password",
              S::critical, 80, 1, 0.0, V::none, M::prefix, 2, F, F, F, "database",
              {"=>"}},
      }},
      {"private-keys.toml", "private-keys", {
          {"pem-private-key", "Private key (PEM)",
              S::critical, 95, 0, 0.0, V::none, M::label, 4, F, F, T, "private-key",
              {"private key"}},
          {"putty-private-key", "PuTTY private key",
              S::critical, 95, 1, 0.0, V::none, M::label, 4, F, F, F, "private-key",
              {"putty-user-key-file"}},
          {"wireguard-private-key", "WireGuard private key",
              S::critical, 90, 1, 0.0, V::none, M::edges, 3, F, F, T, "private-key",
              {"privatekey"}},
          {"age-secret-key", "age secret key",
              S::critical, 95, 0, 0.0, V::none, M::edges, 16, F, F, T, "private-key",
              {"age-secret-key-1"}},
          {"kube-client-key-data", "Kubernetes client key / token",
              S::critical, 85, 1, 0.0, V::none, M::label, 4, F, F, F, "kubernetes",
              {"client-key-data"}},
          {"crypto-seed-phrase", "Possible cryptocurrency seed phrase",
              S::critical, 60, 1, 0.0, V::none, M::label, 4, F, F, F, "seed-phrase",
              {"seed", "mnemonic", "recovery"}},
          {"recovery-codes", "Possible 2FA recovery codes",
              S::high, 55, 1, 0.0, V::none, M::label, 4, F, F, F, "recovery-codes",
              {"recovery", "backup code", "backup_code"}},
      }},
      {"authentication.toml", "authentication", {
          {"github-token", "GitHub token",
              S::critical, 95, 0, 0.0, V::none, M::edges, 4, F, F, T, "github",
              {"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_"}},
          {"gitlab-token", "GitLab token",
              S::critical, 95, 0, 0.0, V::none, M::edges, 6, F, F, T, "api-key",
              {"glpat-", "glptt-", "gldt-", "glrt-", "glcbt-", "glimt-", "gloas-", "glft-",
               "glagent-"}},
          {"bitbucket-app-password", "Bitbucket / Atlassian app password",
              S::high, 85, 0, 0.0, V::none, M::edges, 4, F, F, T, "api-key",
              {"atbb"}},
          {"npm-token", "npm access token",
              S::high, 95, 0, 0.0, V::none, M::edges, 4, F, F, T, "package-registry",
              {"npm_"}},
          {"npmrc-auth", ".npmrc _authToken / _auth",
              S::high, 85, 1, 0.0, V::none, M::edges, 3, F, F, F, "package-registry",
              {"_auth"}},
          {"pypi-token", "PyPI upload token",
              S::high, 95, 0, 0.0, V::none, M::edges, 8, F, F, T, "package-registry",
              {"pypi-ageichlwas5vcmc"}},
          {"dockerhub-token", "Docker Hub personal access token",
              S::high, 95, 0, 0.0, V::none, M::edges, 9, F, F, T, "package-registry",
              {"dckr_"}},
          {"docker-config-auth", "Docker registry auth (config.json)",
              S::high, 80, 1, 0.0, V::basic_auth, M::edges, 2, F, F, F, "package-registry",
              {"\"auth\""}},
          {"nuget-api-key", "NuGet API key",
              S::high, 80, 0, 3.5, V::none, M::edges, 4, F, F, T, "package-registry",
              {"oy2"}},
          {"rubygems-api-key", "RubyGems API key",
              S::high, 95, 0, 0.0, V::none, M::edges, 10, F, F, T, "package-registry",
              {"rubygems_"}},
          {"jwt", "JSON Web Token",
              S::high, 85, 0, 0.0, V::jwt, M::edges, 10, F, F, T, "session-token",
              {"eyj"}},
          {"bearer-token", "Bearer token",
              S::high, 70, 1, 3.0, V::none, M::edges, 4, F, F, F, "session-token",
              {"bearer"}},
          {"basic-auth-header", "HTTP Basic credentials",
              S::high, 80, 1, 0.0, V::basic_auth, M::edges, 2, F, F, F, "password",
              {"basic"}},
          {"api-key-header", "API key HTTP header",
              S::high, 75, 1, 3.0, V::none, M::edges, 4, F, F, F, "api-key",
              {"api-key", "auth-token", "access-token", "private-token"}},
          {"laravel-app-key", "Laravel APP_KEY",
              S::critical, 90, 1, 0.0, V::none, M::edges, 9, F, F, F, "framework-secret",
              {"app_key"}},
          {"django-secret-key", "Django SECRET_KEY",
              S::critical, 85, 1, 3.5, V::none, M::edges, 4, F, F, F, "framework-secret",
              {"secret_key"}},
          {"framework-signing-secret", "Framework signing secret",
              S::high, 80, 1, 3.0, V::none, M::edges, 2, F, F, F, "framework-secret",
              {"secret", "encryption_key", "signing_key"}},
          {"oauth-client-secret", "OAuth client secret / refresh token",
              S::high, 75, 1, 3.2, V::none, M::edges, 3, F, F, F, "oauth",
              {"client_secret", "refresh_token", "access_token", "id_token"}},
          {"session-cookie", "Session cookie",
              S::medium, 60, 1, 3.0, V::none, M::edges, 3, F, F, F, "session-token",
              {"cookie"}},
      }},
      {"infrastructure.toml", "infrastructure", {
          {"generic-secret-assignment", "Secret-looking assignment",
              S::medium, 55, 1, 3.3, V::token_like, M::edges, 3, F, F, F, "generic",
              {"secret", "token", "key", "credential"}},
          {"high-entropy-string", "High-entropy string",
              S::low, 30, 1, 4.4, V::none, M::edges, 3, F, T, F, "generic",
              {}},
          {"private-ipv4", "Private IPv4 address",
              S::info, 90, 1, 0.0, V::none, M::prefix, 20, T, F, T, "infrastructure",
              {"10.", "172.", "192.168."}},
          {"internal-hostname", "Internal hostname",
              S::info, 70, 1, 0.0, V::none, M::prefix, 64, T, F, T, "infrastructure",
              {".internal", ".intranet", ".corp", ".lan", ".local", ".private", ".prod"}},
          {"openvpn-inline-key", "OpenVPN inline key / static key",
              S::critical, 90, 0, 0.0, V::none, M::label, 4, F, F, T, "private-key",
              {"openvpn static key"}},
          {"ssh-password-auth-hint", "SSH connection with password",
              S::medium, 50, 1, 0.0, V::none, M::prefix, 2, F, F, F, "ssh",
              {"ssh"}},
      }},
      {"financial.toml", "financial", {
          {"credit-card", "Payment card number",
              S::high, 70, 1, 0.0, V::luhn, M::edges, 0, T, F, F, "financial",
              {}},
          {"iban", "IBAN", S::medium, 80, 1, 0.0, V::iban, M::edges, 4, T, F, F, "personal-data",
              {}},
      }},
      {"personal-data.toml", "personal-data", {
          {"email-address", "E-mail address",
              S::low, 85, 1, 0.0, V::none, M::edges, 2, T, F, T, "personal-data",
              {"@"}},
          {"phone-nl", "Dutch phone number",
              S::low, 65, 1, 0.0, V::none, M::edges, 3, T, F, F, "personal-data",
              {}},
          {"phone-international", "International phone number",
              S::low, 50, 1, 0.0, V::none, M::edges, 3, T, F, F, "personal-data",
              {"+"}},
          {"bsn", "Burgerservicenummer (BSN)",
              S::high, 75, 1, 0.0, V::bsn, M::edges, 0, T, F, F, "personal-data",
              {"bsn", "burgerservicenummer", "sofi", "citizen service"}},
          {"passport-number-nl", "Possible passport / ID-card number",
              S::medium, 50, 1, 0.0, V::none, M::edges, 0, T, F, F, "personal-data",
              {"paspoort", "passport", "kaart", "documentnummer", "document number"}},
          {"salary-data", "Possible salary information",
              S::low, 40, 1, 0.0, V::none, M::label, 0, T, F, F, "personal-data",
              {"salaris", "salary", "loon"}},
          {"date-of-birth", "Possible date of birth",
              S::low, 45, 1, 0.0, V::none, M::label, 0, T, F, F, "personal-data",
              {"geboorte", "birth", "dob", "geboren"}},
      }},
      {"custom.toml", "", {
      }},
  };
  // clang-format on
  return packs;
}

std::shared_ptr<const RuleSet> builtin_set() {
  static const std::shared_ptr<const RuleSet> set = [] {
    auto loaded = load_rules({});
    return loaded.ok() ? loaded.value() : nullptr;
  }();
  return set;
}

std::map<std::string, std::size_t> index_by_id(const RuleSet& set) {
  std::map<std::string, std::size_t> out;
  for (std::size_t i = 0; i < set.rules.size(); ++i) out.emplace(set.rules[i].id, i);
  return out;
}

// Rule ids and spans only: a failure message never shows a sample secret.
std::string describe(const RuleSet& set, const std::vector<SecretMatch>& matches) {
  std::ostringstream out;
  out << "[";
  for (const auto& m : matches) {
    out << " " << set.rules[m.rule].id << "@" << m.start << ".." << m.end;
  }
  out << " ]";
  return out.str();
}

TEST(BuiltinRulePacks, LoadCleanlyInTheirFixedOrder) {
  const auto packs = builtin_rule_packs();
  const auto& expected = expected_packs();
  ASSERT_EQ(packs.size(), expected.size());

  std::size_t total = 0;
  for (std::size_t p = 0; p < packs.size(); ++p) {
    SCOPED_TRACE(expected[p].file);
    EXPECT_EQ(packs[p].file_name, expected[p].file);
    const std::string source = "builtin:" + std::string(packs[p].file_name);
    // Compiled as a user's file is, every program at once: what lets a load of the built-in
    // packs leave their Unicode programs for first use.
    const ParsedRules parsed = parse_rule_file(packs[p].text, source);
    for (const auto& e : parsed.errors) ADD_FAILURE() << format_rule_error(e);
    ASSERT_EQ(parsed.rules.size(), expected[p].rows.size());
    for (std::size_t r = 0; r < parsed.rules.size(); ++r) {
      EXPECT_EQ(parsed.rules[r].id, expected[p].rows[r].id);
      EXPECT_EQ(parsed.rules[r].category, expected[p].category) << parsed.rules[r].id;
      EXPECT_EQ(parsed.rules[r].source, source) << parsed.rules[r].id;
    }
    total += parsed.rules.size();
  }
  EXPECT_EQ(total, 98u);

  const auto loaded = load_rules({});
  if (!loaded.ok()) {
    for (const auto& e : loaded.error()) ADD_FAILURE() << format_rule_error(e);
    FAIL() << "the built-in packs do not load";
  }
  ASSERT_EQ(loaded.value()->rules.size(), 98u);
}

// A load leaves the Unicode form of the built-in rules for first use: what it then translates
// and builds is what translating and building at once gives, and only the rules whose two forms
// differ keep two programs.
TEST(BuiltinRulePacks, FormsLeftForFirstUseAreTheFormsOfTheirPatterns) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  for (const CompiledRule& rule : set->rules) {
    const CompiledRegex& re = rule_regex(rule);
    const auto full = translate_pattern(re.pattern());
    const auto ascii = translate_pattern(re.pattern(), PatternForm::ascii);
    ASSERT_TRUE(full.ok() && ascii.ok()) << rule.id;
    EXPECT_EQ(re.translated(PatternForm::ascii), ascii.value()) << rule.id;
    EXPECT_EQ(re.translated(PatternForm::full), full.value()) << rule.id;
    EXPECT_EQ(re.engine().pattern(), full.value()) << rule.id;
    EXPECT_EQ(&re.engine() != &re.ascii_engine(), full.value() != ascii.value()) << rule.id;
  }
}

TEST(BuiltinRulePacks, EveryRuleCarriesItsPublishedAttributes) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  std::size_t index = 0;
  for (const auto& pack : expected_packs()) {
    for (const auto& row : pack.rows) {
      ASSERT_LT(index, set->rules.size());
      const CompiledRule& rule = set->rules[index++];
      SCOPED_TRACE(row.id);
      const RuleInfo info = rule_info(rule);
      EXPECT_EQ(info.id, row.id);
      EXPECT_EQ(info.name, row.name);
      EXPECT_EQ(info.category, pack.category);
      EXPECT_EQ(info.severity, row.severity);
      EXPECT_EQ(info.confidence, row.confidence);
      EXPECT_EQ(info.keywords, row.keywords);
      EXPECT_EQ(info.validator, row.validator);
      EXPECT_EQ(info.privacy, row.privacy);
      EXPECT_EQ(info.deep_only, row.deep_only);
      EXPECT_EQ(info.remediation, row.remediation);
      EXPECT_EQ(info.origin, "builtin:" + std::string(pack.file));
      EXPECT_FALSE(info.description.empty());
      EXPECT_EQ(rule.secret_group, static_cast<std::uint64_t>(row.secret_group));
      EXPECT_EQ(rule.entropy_min, row.entropy_min);
      EXPECT_EQ(rule.mask, row.mask);
      EXPECT_EQ(rule.reveal, static_cast<std::uint64_t>(row.reveal));
      EXPECT_EQ(rule.token, row.token);
    }
  }
  EXPECT_EQ(index, set->rules.size());
}

TEST(BuiltinRulePacks, EveryRuleHasSamplesBothWays) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const auto ids = index_by_id(*set);
  std::set<std::string> with_hit;
  std::set<std::string> with_miss;
  for (const auto& hit : test::built_in_rule_hits()) {
    EXPECT_TRUE(ids.count(hit.rule_id)) << hit.rule_id;
    with_hit.insert(hit.rule_id);
  }
  for (const auto& miss : test::built_in_rule_misses()) {
    EXPECT_TRUE(ids.count(miss.rule_id)) << miss.rule_id;
    with_miss.insert(miss.rule_id);
  }
  for (const auto& rule : set->rules) {
    EXPECT_TRUE(with_hit.count(rule.id)) << "no sample found by " << rule.id;
    EXPECT_TRUE(with_miss.count(rule.id)) << "no near miss for " << rule.id;
  }
}

TEST(BuiltinRulePacks, EveryRuleReportsExactlyItsSampleSecret) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const auto ids = index_by_id(*set);
  RuleFilter deep_filter;
  deep_filter.deep = true;
  const RuleSelection quick = select_rules(set, RuleFilter{});
  const RuleSelection deep = select_rules(set, deep_filter);
  int n = 0;
  for (const auto& hit : test::built_in_rule_hits()) {
    ++n;
    const auto id = ids.find(hit.rule_id);
    if (id == ids.end()) continue;  // reported by EveryRuleHasSamplesBothWays
    const std::string text = hit.before + hit.secret + hit.after;
    const auto matches = detect(hit.deep ? deep : quick, text);
    const std::uint64_t start = hit.before.size();
    const std::uint64_t end = start + hit.secret.size();
    bool found = false;
    for (const auto& m : matches) {
      found = found || (m.rule == id->second && m.start == start && m.end == end);
    }
    EXPECT_TRUE(found) << hit.rule_id << " sample #" << n << " wants " << start << ".." << end
                       << ", got " << describe(*set, matches);
  }
}

TEST(BuiltinRulePacks, NearMissesAreNotReported) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const auto ids = index_by_id(*set);
  RuleFilter deep_filter;
  deep_filter.deep = true;
  const RuleSelection quick = select_rules(set, RuleFilter{});
  const RuleSelection deep = select_rules(set, deep_filter);
  for (const auto& miss : test::built_in_rule_misses()) {
    const auto id = ids.find(miss.rule_id);
    if (id == ids.end()) continue;
    const auto matches = detect(miss.deep ? deep : quick, miss.text);
    for (const auto& m : matches) {
      EXPECT_NE(m.rule, id->second) << miss.rule_id << " reported a near miss (" << miss.why
                                    << "): " << describe(*set, matches);
    }
  }
}

// Every sample and near miss, also after runs of bytes and prose that have tripped engines, and
// in runs of neighbouring samples where many rules wake and match side by side.
std::vector<std::string> varied_texts() {
  std::vector<std::string> texts;
  for (const auto& hit : test::built_in_rule_hits()) {
    texts.push_back(hit.before + hit.secret + hit.after);
  }
  for (const auto& miss : test::built_in_rule_misses()) texts.push_back(miss.text);
  // Each sample again after 80 spaces, and after 140 letters: the gate's engine has missed
  // matches there (in its UTF-8 mode, and with the phone-number rules as members).
  for (std::size_t i = 0, n = texts.size(); i < n; ++i) {
    texts.push_back(std::string(80, ' ') + texts[i]);
    texts.push_back(std::string(140, 'x') + " " + texts[i]);
  }
  // Matches without their rule's keyword ("pw" then a tab, "net" and "user" apart, "cf" then
  // no separator, ...): the rule must not run, gate or not.
  for (const char* text : {
           "pw\tis Tr0ub4dor&3x",
           "net  user alice S3cretPass /add",
           "cfApiKey = 'abcdefABCDEF0123456789abcdefABCDEF012345'",
           "cfKey: 0123456789abcdef0123456789abcdef01234",
           "AUTH\tCorrectHorseBattery",
           "my recoverycodes: abcd-efgh abcd-efgh abcd-efgh abcd-efgh",
       }) {
    texts.push_back(text);
  }
  // A line after one of 72 bytes with a space early on: the gate's engine (its AVX-512 scan)
  // has missed the start of that second line.
  texts.push_back("xxxx " + std::string(67, 'x') + "\nDB_PASSWD=Tr0ub4dor-x3");
  // Each text again after more prose than the gate takes before any keyword search.
  const std::string prose =
      "The build fails when running the tests; please fix the handler in src/server.rs. "
      "It reads the config and writes a log line for each request it serves.\n";
  for (std::size_t i = 0, n = texts.size(); i < n; ++i) texts.push_back(prose + texts[i]);
  // Runs of neighbouring samples, so that many rules wake and match side by side, once as
  // ASCII text and once with a non-ASCII character.
  const std::size_t singles = texts.size();
  // Each sample after an arrow, and with a letter above U+007F in its middle: such a text takes
  // the gate as its proxy from one rule woken.
  for (std::size_t i = 0; i < singles; ++i) {
    texts.push_back("\u2192 " + texts[i]);
    texts.push_back(texts[i].substr(0, texts[i].size() / 2) + "\u00e9" +
                    texts[i].substr(texts[i].size() / 2));
  }
  for (std::size_t i = 0; i + 6 <= singles; i += 3) {
    std::string joined;
    for (std::size_t k = i; k < i + 6; ++k) joined += texts[k] + "\n";
    texts.push_back(joined);
    texts.push_back(joined + "caf\xc3\xa9");
    // With characters above U+007F, which take the gate as proxies: letters and ideographs in
    // the middle of every line (where a class of a secret may take them), arrows before lines
    // and no-break spaces between words, the letters that fold to k and s, and digits of
    // another script.
    std::string mid, arrows, folds;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < joined.size(); ++k) {
      const char ch = joined[k];
      const std::size_t line_end = joined.find('\n', line_start);
      if (k == line_start) arrows += "\u2192 ";
      if (k == line_start + (line_end - line_start) / 2) mid += k % 2 ? "\u00e9" : "\u4e2d";
      mid += ch;
      arrows += ch == ' ' ? std::string("\u00a0") : std::string(1, ch);
      folds += ch == 'k'   ? std::string("\u212a")
               : ch == 's' ? std::string("\u017f")
               : ch == '7' ? std::string("\u0667")
                           : std::string(1, ch);
      if (ch == '\n') line_start = k + 1;
    }
    texts.push_back(mid);
    texts.push_back(arrows);
    texts.push_back(folds);
  }
  return texts;
}

// The gate only spares searches: with both its passes, with either alone, every sample, every
// near miss and texts that wake many rules at once give exactly the findings of searching each
// woken rule.
TEST(BuiltinRulePacks, GateNeverChangesFindings) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->gate, nullptr);
  ASSERT_NE(set->gate_rest, nullptr);
  auto ungated = std::make_shared<RuleSet>(*set);
  ungated->gate = nullptr;
  ungated->gate_rest = nullptr;
  auto first_pass_only = std::make_shared<RuleSet>(*set);
  first_pass_only->gate_rest = nullptr;
  auto rest_only = std::make_shared<RuleSet>(*set);
  rest_only->gate = nullptr;
  const std::vector<std::string> texts = varied_texts();
  RuleFilter deep_filter;
  deep_filter.deep = true;
  for (const RuleFilter& filter : {RuleFilter{}, deep_filter}) {
    const RuleSelection plain = select_rules(ungated, filter);
    // Deep scans run rules outside the gate: their texts always start with the keyword search.
    EXPECT_EQ(select_rules(set, filter).gate_settles, !filter.deep);
    const std::vector<std::pair<std::string, RuleSelection>> gated = {
        {"both passes", select_rules(set, filter)},
        {"first pass", select_rules(first_pass_only, filter)},
        {"rest", select_rules(rest_only, filter)},
    };
    DetectScratch scratch;
    for (const auto& text : texts) {
      const auto want = describe(*set, detect(plain, text));
      for (const auto& [name, selection] : gated) {
        EXPECT_EQ(describe(*set, detect(selection, text, scratch)), want)
            << name << ", deep " << filter.deep << ": " << text;
      }
    }
  }
}

// A rule's search of an ASCII text takes aids (where its matches may start, a leaner program):
// they must find what the plain search of its ASCII form finds, groups included.
TEST(BuiltinRulePacks, SearchAidsFindWhatThePlainSearchFinds) {
  const auto set = builtin_set();
  ASSERT_NE(set, nullptr);
  const std::vector<std::string> texts = varied_texts();
  std::vector<GroupSpan> groups;
  for (const auto& rule : set->rules) {
    if (!rule.regex) continue;
    const re2::RE2& plain = rule.regex->ascii_engine();
    const auto n = static_cast<std::size_t>(plain.NumberOfCapturingGroups()) + 1;
    std::vector<re2::StringPiece> sub(n);
    for (const auto& text : texts) {
      if (!is_ascii(text)) continue;
      const re2::StringPiece input(text);
      for (std::size_t from = 0; from <= text.size();) {
        const bool want = plain.Match(input, from, text.size(), re2::RE2::UNANCHORED, sub.data(),
                                      static_cast<int>(n));
        ASSERT_EQ(rule.regex->find_at(text, from, groups, true), want) << rule.id << ": " << text;
        if (!want) break;
        for (std::size_t g = 0; g < n; ++g) {
          const auto start = sub[g].data() == nullptr
                                 ? std::size_t{0}
                                 : static_cast<std::size_t>(sub[g].data() - text.data());
          EXPECT_EQ(groups[g].matched, sub[g].data() != nullptr) << rule.id << ": " << text;
          EXPECT_EQ(groups[g].start, start) << rule.id << " group " << g << ": " << text;
          EXPECT_EQ(groups[g].end, start + sub[g].size()) << rule.id << " group " << g;
        }
        from = std::max(groups[0].end, from + 1);
      }
    }
  }
}

// The commented examples of the custom.toml template must be valid rules once a user removes
// the comment marks.
TEST(BuiltinRulePacks, CustomTemplateExamplesAreValidWhenUncommented) {
  std::string_view text;
  for (const auto& pack : builtin_rule_packs()) {
    if (pack.file_name == "custom.toml") text = pack.text;
  }
  ASSERT_FALSE(text.empty());
  const ParsedRules as_shipped = parse_rule_file(text, "builtin:custom.toml");
  EXPECT_TRUE(as_shipped.rules.empty());
  EXPECT_TRUE(as_shipped.errors.empty());

  std::string uncommented;
  std::istringstream lines{std::string(text)};
  bool in_rule = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "# [[rule]]") in_rule = true;
    if (in_rule && line.rfind("# ", 0) == 0) uncommented += line.substr(2) + "\n";
  }
  const ParsedRules parsed = parse_rule_file(uncommented, "custom.toml");
  for (const auto& e : parsed.errors) ADD_FAILURE() << format_rule_error(e);
  ASSERT_EQ(parsed.rules.size(), 2u);
  for (const auto& rule : parsed.rules) {
    SCOPED_TRACE(rule.id);
    EXPECT_EQ(rule.category, "confidential");
    EXPECT_TRUE(rule.privacy);
    EXPECT_EQ(rule.mask, MaskStyle::prefix);
    EXPECT_EQ(rule.remediation, "confidential");
  }
}

}  // namespace
}  // namespace qvn
