#include "support/rule_cases.hpp"

#include <cstdint>
#include <string_view>

#include "support/fake_data.hpp"

namespace qvn::test {
namespace {

std::string tok(std::string_view prefix, std::string_view alphabet, std::size_t n,
                std::uint64_t salt = 0) {
  return fake_token(prefix, alphabet, n, salt);
}

std::string gen(std::string_view alphabet, std::size_t n, std::uint64_t salt) {
  return fake_chars(alphabet, n, salt);
}

// A password-like value with every character class present.
std::string password(std::uint64_t salt) { return "Kq7" + gen(kAlnum, 9, salt) + "-x"; }

std::string words(int count, std::uint64_t salt) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += gen("abcdefghijklmnopqrstuvwxyz", 3 + (salt + i) % 6, salt * 31 + i);
  }
  return out;
}

std::string codes(int count, std::uint64_t salt) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += '\n';
    out += gen(kLowerDigits, 5, salt + 2 * i) + "-" + gen(kLowerDigits, 5, salt + 2 * i + 1);
  }
  return out;
}

std::string hex_lines(int lines, std::uint64_t salt, std::string_view newline) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += gen(kHexLower, 32, salt + i);
    out += newline;
  }
  return out;
}

std::string pem(std::string_view label, std::string_view newline, std::uint64_t salt) {
  std::string out = "-----BEGIN " + std::string(label) + "-----" + std::string(newline);
  for (int i = 0; i < 3; ++i) {
    out += gen(kBase64, 64, salt + i);
    out += newline;
  }
  out += "-----END " + std::string(label) + "-----";
  return out;
}

std::string jwt(std::string_view header_json, std::uint64_t salt) {
  return base64url(header_json) + "." + base64url(R"({"sub":"u-42","iat":1700000000})") + "." +
         gen(kAlnumDashUnderscore, 43, salt);
}

std::string openvpn_key(std::string_view body) {
  return "-----BEGIN OpenVPN Static key V1-----\n" + std::string(body) +
         "-----END OpenVPN Static key V1-----";
}

}  // namespace

std::vector<RuleHit> built_in_rule_hits() {
  const std::string visa = with_luhn_digit("4" + gen(kDigits, 14, 901));
  const std::string iban = make_iban("NL", "ABNA" + gen(kDigits, 10, 902));
  const std::string bsn = make_bsn(903);
  return {
      // passwords
      {"password-assignment", "smtp_password = \"", password(1), "\""},
      {"password-assignment", "{\"smtpPassword\": \"", password(2), "\"}"},
      {"password-env-assignment", "export SMTP_PASSWORD=", password(3), "\n"},
      {"password-env-assignment", "$env:ADMIN_PWD = ", password(4), ""},
      {"password-yaml", "spring:\n  datasource:\n    password: ", password(5), "\n    url: x"},
      {"password-natural-language", "the password is ", password(6), " for the staging box"},
      {"password-natural-language", "mijn wachtwoord is nu ", password(7), "."},
      {"password-cli-flag", "./deploy.sh --db-password ", password(8), " --yes"},
      {"password-cli-flag", "tool -password=", password(9), ""},
      {"password-piped-stdin", "echo ", password(10), " | sudo -S apt-get update"},
      {"password-piped-stdin", "echo '", password(11), "' | docker login -u ci --password-stdin"},
      {"sshpass", "sshpass -p '", password(12), "' ssh deploy@bastion"},
      {"curl-user-password", "curl -s -u admin:", password(13), " https://httpbin.org/get"},
      {"url-credentials", "git remote add origin https://deploy:", password(14),
       "@git.acme.dev/team/repo.git"},
      {"powershell-securestring", "$pw = ConvertTo-SecureString \"", password(15),
       "\" -AsPlainText -Force"},
      {"net-user-password", "net user svc_backup ", password(16), " /add"},
      {"php-define-password", "define('DB_PASSWORD', '", password(17), "');"},
      // api-keys
      {"anthropic-api-key", "use ", tok("sk-ant-api03-", kAlnumDashUnderscore, 93), " for claude"},
      {"openai-api-key", "key ", tok("sk-proj-", kAlnumDashUnderscore, 64), " set"},
      {"openai-api-key", "key ", tok("sk-", kAlnum, 20) + "T3BlbkFJ" + gen(kAlnum, 20, 20), " set"},
      {"openai-api-key", "key ", tok("sk-", kAlnum, 48), " set"},
      {"google-api-key", "{\"key\":\"", tok("AIza", kAlnumDashUnderscore, 35), "\"}"},
      {"huggingface-token", "token ", tok("hf_", kAlnum, 34), " ok"},
      {"nvidia-api-key", "NVIDIA ", tok("nvapi-", kAlnumDashUnderscore, 64), " ok"},
      {"groq-api-key", "groq ", tok("gsk_", kAlnum, 52), " ok"},
      {"replicate-api-token", "replicate ", tok("r8_", kAlnum, 37), " ok"},
      {"perplexity-api-key", "pplx ", tok("pplx-", kAlnum, 48), " ok"},
      {"xai-api-key", "grok ", tok("xai-", kAlnum, 80), " ok"},
      {"stripe-secret-key", "stripe ", tok("sk_live_", kAlnum, 24), " ok"},
      {"stripe-secret-key", "stripe ", tok("rk_test_", kAlnum, 99), " ok"},
      {"slack-token", "slack ",
       "xoxb-" + gen(kDigits, 12, 30) + "-" + gen(kDigits, 13, 31) + "-" + gen(kAlnum, 24, 32),
       " ok"},
      {"slack-webhook", "post to ",
       "https://hooks.slack.com/services/T" + gen(kUpperDigits, 10, 33) + "/B" +
           gen(kUpperDigits, 10, 34) + "/" + gen(kAlnum, 24, 35),
       " now"},
      {"discord-webhook", "hook ",
       "https://discord.com/api/webhooks/" + gen(kDigits, 18, 36) + "/" +
           gen(kAlnumDashUnderscore, 68, 37),
       " now"},
      {"discord-webhook", "hook ",
       "https://canary.discordapp.com/api/webhooks/" + gen(kDigits, 19, 38) + "/" +
           gen(kAlnumDashUnderscore, 64, 39),
       " now"},
      {"telegram-bot-token", "bot ",
       "7" + gen(kDigits, 9, 40) + ":AA" + gen(kAlnumDashUnderscore, 33, 41), " ok"},
      {"sendgrid-api-key", "sendgrid ",
       "SG." + gen(kAlnumDashUnderscore, 22, 42) + "." + gen(kAlnumDashUnderscore, 43, 43), " ok"},
      {"twilio-api-key", "twilio ", tok("SK", kHexLower, 32), " ok"},
      {"mailgun-api-key", "mailgun ", tok("key-", kHexLower, 32), " ok"},
      {"shopify-token", "shopify ", tok("shpat_", kHexLower, 32), " ok"},
      {"postman-api-key", "postman ",
       "PMAK-" + gen(kHexLower, 24, 44) + "-" + gen(kHexLower, 34, 45), " ok"},
      {"mapbox-secret-token", "mapbox ",
       "sk.eyJ" + gen(kAlnumDashUnderscore, 60, 46) + "." + gen(kAlnumDashUnderscore, 22, 47),
       " ok"},
      {"atlassian-api-token", "jira ", tok("ATATT3", kAlnumDashUnderscore, 180), " ok"},
      {"sentry-token", "sentry ", tok("sntrys_", kBase64, 80), " ok"},
      {"sentry-token", "sentry ", tok("sntryu_", kHexLower, 64), " ok"},
      // cloud
      {"aws-access-key-id", "key id ", tok("AKIA", kUpperDigits, 16), " rotated"},
      {"aws-access-key-id", "temporary ", tok("ASIA", kUpperDigits, 16), " rotated"},
      {"aws-secret-access-key", "aws_secret_access_key = ", gen(kBase64, 40, 50), "\n"},
      {"aws-session-token", "aws_session_token = ", gen(kBase64, 200, 51), "\n"},
      {"azure-storage-account-key", "DefaultEndpointsProtocol=https;AccountName=acme;AccountKey=",
       gen(kBase64, 86, 52) + "==", ";EndpointSuffix=core.windows.net"},
      {"azure-sas-signature",
       "https://acme.blob.core.windows.net/c/f.txt?sv=2022-11-02&ss=b&sp=r&se=2026-01-01&sig=",
       gen(kAlnum, 43, 53) + "%3D", " ok"},
      {"azure-client-secret", "\"clientSecret\": \"",
       gen(kAlnum, 3, 54) + "8Q~" + gen(kAlnumDashUnderscore, 34, 55), "\""},
      {"gcp-oauth-client-secret", "\"client_secret\":\"", tok("GOCSPX-", kAlnumDashUnderscore, 28),
       "\""},
      {"gcp-service-account",
       "{\n  \"type\": \"service_account\",\n  \"project_id\": \"acme-prod\",\n  "
       "\"private_key_id\": \"",
       gen(kHexLower, 40, 56), "\",\n}"},
      {"google-oauth-access-token", "token ", tok("ya29.", kAlnumDashUnderscore, 120), " ok"},
      {"digitalocean-token", "doctl ", tok("dop_v1_", kHexLower, 64), " ok"},
      {"cloudflare-api-token", "CLOUDFLARE_API_TOKEN=", gen(kAlnumDashUnderscore, 40, 57), "\n"},
      {"cloudflare-global-api-key", "CF_API_KEY=", gen(kHexLower, 37, 58), "\n"},
      {"hetzner-api-token", "HCLOUD_TOKEN=", gen(kAlnum, 64, 59), "\n"},
      {"vercel-token", "VERCEL_TOKEN=", gen(kAlnum, 24, 60), "\n"},
      {"vercel-token", "vercel ", tok("vcp_", kAlnum, 50), " ok"},
      {"netlify-token", "netlify ", tok("nfp_", kAlnum, 40), " ok"},
      {"netlify-token", "NETLIFY_AUTH_TOKEN=", gen(kAlnumDashUnderscore, 43, 61), "\n"},
      {"flyio-token", "Authorization: ", "FlyV1 fm2_" + gen(kBase64, 120, 62), " ok"},
      {"flyio-token", "fly ", tok("fo1_", kAlnumDashUnderscore, 43), " ok"},
      // databases
      {"db-uri-password", "DATABASE_URL=postgres://app:", password(20), "@db.acme.dev:5432/app"},
      {"db-uri-password", "mongodb+srv://svc:", password(21), "@cluster0.acme.dev/db"},
      {"jdbc-password", "jdbc:mysql://db.acme.dev:3306/app?user=app&password=", password(22),
       "&ssl=true"},
      {"ado-connection-string-password",
       "Server=tcp:sql.acme.dev,1433;Database=app;User ID=app;Password=", password(23),
       ";Encrypt=true"},
      {"db-password-env", "environment:\n  - POSTGRES_PASSWORD=", password(24), "\n"},
      {"db-password-env", "PGPASSWORD='", password(25), "' psql -h db"},
      {"mysql-cli-password", "mysql -u root -p", password(26), " app_db"},
      {"redis-auth-command", "redis-cli -h cache.acme.dev -a ", password(27), " ping"},
      {"redis-auth-command", "127.0.0.1:6379> AUTH default ", password(28), ""},
      {"redis-auth-command", "AUTH ", password(31), "\n"},
      {"redis-auth-command", "cache.acme.dev:6380> auth default '", password(32), "'"},
      {"laravel-db-password", "'password' => env('DB_PASSWORD', '", password(29), "'),"},
      {"laravel-db-password", "'password' => '", password(30), "',"},
      // private-keys
      {"pem-private-key", "key:\n", pem("RSA PRIVATE KEY", "\n", 70), "\n"},
      {"pem-private-key", "{\"content\":\"", pem("OPENSSH PRIVATE KEY", "\\n", 71), "\"}"},
      {"putty-private-key",
       "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key\n"
       "Public-Lines: 2\n" +
           gen(kBase64, 64, 72) + "\n" + gen(kBase64, 20, 73) + "\nPrivate-Lines: 1\n",
       gen(kBase64, 44, 74), "\nPrivate-MAC: " + gen(kHexLower, 64, 75)},
      {"wireguard-private-key",
       "[Interface]\nPrivateKey = ", gen(kBase64, 42, 76) + "c=", "\nAddress = 10.8.0.2/24"},
      {"age-secret-key", "# created\n",
       "AGE-SECRET-KEY-1" + gen("QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L", 58, 77), "\n"},
      {"kube-client-key-data",
       "users:\n- name: admin\n  user:\n    client-key-data: ", gen(kBase64, 120, 78), "\n"},
      {"crypto-seed-phrase", "my seed phrase: ", words(12, 79), "."},
      {"crypto-seed-phrase", "mnemonic = \"", words(24, 80), "\""},
      {"recovery-codes", "GitHub recovery codes:\n", codes(4, 81), "\n"},
      // authentication
      {"github-token", "token ", tok("ghp_", kAlnum, 36), " ok"},
      {"github-token", "token ",
       tok("github_pat_", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef0123456789_", 82), " ok"},
      {"gitlab-token", "gitlab ", tok("glpat-", kAlnumDashUnderscore, 20), " ok"},
      {"gitlab-token", "runner ", tok("glrt-", kAlnumDashUnderscore, 30), " ok"},
      {"bitbucket-app-password", "bitbucket ", tok("ATBB", kAlnum, 32), " ok"},
      {"npm-token", "npm ", tok("npm_", kAlnum, 36), " ok"},
      {"npmrc-auth", "//registry.npmjs.org/:_authToken=", gen(kAlnum, 40, 90), "\n"},
      {"pypi-token", "password = ", tok("pypi-AgEIcHlwaS5vcmc", kAlnumDashUnderscore, 120), "\n"},
      {"dockerhub-token", "docker ", tok("dckr_pat_", kAlnumDashUnderscore, 27), " ok"},
      {"docker-config-auth", "{\"auths\":{\"registry.acme.dev\":{\"auth\":\"",
       base64("ci-bot:" + gen(kAlnum, 16, 91)), "\"}}}"},
      {"nuget-api-key", "nuget ", tok("oy2", kLowerDigits, 43), " ok"},
      {"rubygems-api-key", "gem ", tok("rubygems_", kHexLower, 48), " ok"},
      {"jwt", "token ", jwt(R"({"alg":"HS256","typ":"JWT"})", 92), " ok"},
      {"bearer-token", "Authorization: Bearer ", gen(kAlnumDashUnderscore, 40, 93), "\n"},
      {"basic-auth-header", "Authorization: Basic ", base64("deploy:" + gen(kAlnum, 14, 94)), "\n"},
      {"api-key-header", "curl -H \"x-api-key: ", gen(kAlnum, 40, 95), "\" https://api"},
      {"laravel-app-key", "APP_KEY=", "base64:" + gen(kBase64, 43, 96) + "=", "\n"},
      {"django-secret-key", "SECRET_KEY = '",
       "django-insecure-" + gen("abcdefghijklmnopqrstuvwxyz0123456789!@#%^&*-_=+", 50, 97), "'"},
      {"django-secret-key", "DJANGO_SECRET_KEY=\"", gen(kAlnum, 50, 98), "\""},
      {"framework-signing-secret", "NEXTAUTH_SECRET=", gen(kBase64, 44, 99), "\n"},
      {"oauth-client-secret", "{\"refresh_token\": \"", "1//" + gen(kAlnumDashUnderscore, 60, 100),
       "\"}"},
      {"session-cookie", "Cookie: theme=dark; sessionid=", gen(kAlnum, 32, 101), "\n"},
      // infrastructure
      {"generic-secret-assignment", "MY_SERVICE_TOKEN=", gen(kAlnum, 32, 110), "\n"},
      {"generic-secret-assignment", "client(api_key=", gen(kAlnum, 32, 114), ")"},
      {"high-entropy-string", "blob ", "Zq9" + gen(kAlnum, 40, 111), " end", true},
      {"private-ipv4", "ssh into ", "10.20.30.40", " now"},
      {"private-ipv4", "gateway ", "172.16.254.1", ","},
      {"private-ipv4", "router ", "192.168.1.20", ""},
      {"internal-hostname", "connect to ", "api.payments.internal", " now"},
      {"internal-hostname", "svc ", "redis.cache.svc.cluster.local", ":6379"},
      {"internal-hostname", "ping ", "db.eu-west.prod", "."},
      {"internal-hostname", "git clone https://", "git.corp", "/team/repo.git"},
      {"internal-hostname", "export VAULT_ADDR=https://", "vault.internal", ":8200"},
      {"internal-hostname", "vault at ", "vault.internal", ":8200"},
      {"internal-hostname", "ssh -p 22 ", "db01.corp", ""},
      {"internal-hostname", "psql -h ", "db.private", ":5432"},
      {"internal-hostname", "see ", "vault.eu.private", " now"},
      {"openvpn-inline-key", "<tls-auth>\n", openvpn_key(hex_lines(16, 112, "\n")),
       "\n</tls-auth>"},
      {"ssh-password-auth-hint", "ssh admin@bastion.acme.dev password: ", password(113),
       " afterwards"},
      // financial
      {"credit-card", "card ", visa, " exp 12/29"},
      {"credit-card", "card ",
       visa.substr(0, 4) + " " + visa.substr(4, 4) + " " + visa.substr(8, 4) + " " +
           visa.substr(12, 4),
       "."},
      {"credit-card", "card ",
       visa.substr(0, 4) + "-" + visa.substr(4, 4) + "-" + visa.substr(8, 4) + "-" +
           visa.substr(12, 4),
       ","},
      {"iban", "IBAN: ", iban, " t.n.v. J. Jansen"},
      {"iban", "Konto ", make_iban("DE", gen(kDigits, 18, 904)), ""},
      {"iban", "IBAN ",
       iban.substr(0, 4) + " " + iban.substr(4, 4) + " " + iban.substr(8, 4) + " " +
           iban.substr(12, 4) + " " + iban.substr(16),
       ""},
      // personal-data
      {"email-address", "contact ", "jan.jansen@acme-corp.nl", " for access"},
      {"phone-nl", "bel me op ", "06-" + gen(kDigits, 8, 120), " vandaag"},
      {"phone-nl", "kantoor ", "+31 20 " + gen("123456789", 7, 121), "."},
      {"phone-nl", "(tel. ", "0031 6 " + gen(kDigits, 8, 125), ")"},
      {"phone-nl", "tel.", "06-" + gen(kDigits, 8, 126), ""},
      {"phone-international", "call ",
       "+44 20 " + gen("123456789", 4, 122) + " " + gen("123456789", 4, 123), " today"},
      {"bsn", "BSN: ", bsn, " (klant)"},
      {"bsn", "burgerservicenummer ",
       bsn.substr(0, 3) + "." + bsn.substr(3, 2) + "." + bsn.substr(5, 2) + "." + bsn.substr(7, 2),
       ""},
      {"passport-number-nl", "paspoortnummer: ",
       "NX" + gen("ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789", 6, 124) + "7", " geldig"},
      {"salary-data", "mijn bruto maandloon is ", "\xe2\x82\xac 4.250,00", " per maand"},
      {"salary-data", "salary: ", "85,000 EUR", " gross"},
      {"date-of-birth", "geboortedatum: ", "14-03-1987", ""},
      {"date-of-birth", "DOB ", "1990-07-21", " (patient)"},
  };
}

std::vector<RuleMiss> built_in_rule_misses() {
  const std::string visa = with_luhn_digit("4" + gen(kDigits, 14, 901));
  const std::string iban = make_iban("NL", "ABNA" + gen(kDigits, 10, 902));
  const std::string bsn = make_bsn(903);
  return {
      // passwords
      {"password-assignment", "password = \"${DB_PASSWORD}\"", "reference"},
      {"password-assignment", "db_password = \"your_password_here\"", "placeholder"},
      {"password-env-assignment", "export SMTP_PASSWORD=$SECRET_FROM_VAULT", "variable"},
      {"password-yaml", "    password: *default_pw\n", "YAML alias"},
      {"password-natural-language", "the password is sunshine today", "too simple"},
      {"password-cli-flag", "./deploy.sh --password $DB_PASS", "variable"},
      {"password-piped-stdin", "echo $PASSWORD | sudo -S true", "variable"},
      {"password-piped-stdin", "echo hello-world | grep hello", "no password sink"},
      {"sshpass", "sshpass -p $SSHPASS ssh deploy@bastion", "variable"},
      {"curl-user-password", "curl -u admin:$API_PASS https://httpbin.org/get", "variable"},
      {"url-credentials", "https://deploy:${GIT_TOKEN}@github.com/team/repo.git", "reference"},
      {"powershell-securestring", "ConvertTo-SecureString $plain -AsPlainText -Force",
       "unquoted variable"},
      {"net-user-password", "net user svc_backup * /add", "prompted password"},
      {"php-define-password", "define('DB_PASSWORD', getenv('DB_PASSWORD'));", "read from env"},
      // api-keys
      {"anthropic-api-key", "sk-ant-api03-" + gen(kAlnum, 12, 200), "too short"},
      {"anthropic-api-key", "sk-ant-api03-your-anthropic-key-goes-here", "placeholder"},
      {"openai-api-key", "key " + tok("sk-", kAlnum, 30) + " set", "plain key too short"},
      {"openai-api-key", "key sk-proj-" + std::string(24, 'a') + "bb set", "low entropy"},
      {"google-api-key", "key " + tok("AIza", kAlnum, 36) + " set", "one character too many"},
      {"huggingface-token", "token hf_a" + std::string(33, 'b'), "low entropy"},
      {"nvidia-api-key", "key " + tok("nvapi-", kAlnum, 59) + " ok", "too short"},
      {"groq-api-key", "key " + tok("gsk_", kAlnum, 40) + " ok", "too short"},
      {"replicate-api-token", "key " + tok("r8_", kAlnum, 38) + " ok", "too long"},
      {"perplexity-api-key", "key " + tok("pplx-", kAlnum, 47) + " ok", "too short"},
      {"xai-api-key", "key " + tok("xai-", kAlnum, 60) + " ok", "too short"},
      {"stripe-secret-key", "stripe " + tok("pk_live_", kAlnum, 24) + " ok", "publishable key"},
      {"slack-token", "slack " + tok("xoxq-", kAlnum, 30) + " ok", "unknown token type"},
      {"slack-webhook", "see https://hooks.slack.com/services/ for details", "no path"},
      {"discord-webhook",
       "https://discord.com/api/webhooks/" + gen(kDigits, 18, 201) + "/" + gen(kAlnum, 20, 202),
       "token too short"},
      {"telegram-bot-token", "bot 7" + gen(kDigits, 9, 203) + ":AA" + gen(kAlnum, 34, 204) + " ok",
       "too long"},
      {"sendgrid-api-key", "SG." + gen(kAlnum, 22, 205) + "." + gen(kAlnum, 40, 206) + " ok",
       "too short"},
      {"twilio-api-key", "twilio SK" + std::string(32, '0') + " ok", "low entropy"},
      {"mailgun-api-key", "mailgun " + tok("key-", kHexLower, 31) + " ok", "too short"},
      {"shopify-token", "shopify " + tok("shpat_", kHexLower, 30) + " ok", "too short"},
      {"postman-api-key", "PMAK-" + gen(kHexLower, 24, 207) + "-" + gen(kHexLower, 30, 208) + " ok",
       "too short"},
      {"mapbox-secret-token", "pk.eyJ" + gen(kAlnum, 60, 209) + "." + gen(kAlnum, 22, 210) + " ok",
       "public token"},
      {"atlassian-api-token", "jira " + tok("ATATT3", kAlnum, 100) + " ok", "too short"},
      {"sentry-token", "sentry " + tok("sntryx_", kAlnum, 60) + " ok", "unknown token type"},
      // cloud
      {"aws-access-key-id", "key " + tok("AKIA", kUpperDigits, 15) + " ok", "too short"},
      {"aws-access-key-id", "key " + tok("AKIA", kLowerDigits, 16) + " ok", "lower case"},
      {"aws-secret-access-key", "aws_secret_access_key = " + gen(kBase64, 41, 211) + "\n",
       "41 characters"},
      {"aws-session-token", "aws_session_token = " + gen(kBase64, 80, 212) + "\n", "too short"},
      {"azure-storage-account-key", "AccountKey=" + gen(kBase64, 85, 213) + "==;", "too short"},
      {"azure-sas-signature", "https://acme.blob.core.windows.net/c?sig=" + gen(kAlnum, 44, 214),
       "no service version"},
      {"azure-client-secret", "\"clientSecret\": \"abc8Q~" + gen(kAlnum, 20, 215) + "\"",
       "too short"},
      {"gcp-oauth-client-secret", "\"GOCSPX-" + gen(kAlnum, 27, 216) + "\"", "too short"},
      {"gcp-service-account",
       "{\"type\": \"authorized_user\", \"private_key_id\": \"" + gen(kHexLower, 40, 217) + "\"}",
       "not a service account"},
      {"google-oauth-access-token", "token ya29." + gen(kAlnum, 20, 218) + " ok", "too short"},
      {"digitalocean-token", "doctl " + tok("dop_v1_", kHexLower, 63) + " ok", "too short"},
      {"cloudflare-api-token", "CLOUDFLARE_API_TOKEN=" + gen(kAlnum, 41, 219) + "\n",
       "41 characters"},
      {"cloudflare-global-api-key", "CF_API_KEY=" + gen(kHexLower, 32, 220) + "\n", "too short"},
      {"hetzner-api-token", "HCLOUD_TOKEN=" + gen(kAlnum, 63, 221) + "\n", "too short"},
      {"vercel-token", "VERCEL_TOKEN=" + gen(kAlnum, 20, 222) + "\n", "too short"},
      {"netlify-token", "netlify " + tok("nfp_", kAlnum, 20) + " ok", "too short"},
      {"flyio-token", "FlyV1 fm3_" + gen(kAlnum, 60, 223) + " ok", "unknown token type"},
      // databases
      {"db-uri-password", "postgres://app:${PGPASS}@db.acme.dev/app", "reference"},
      {"db-uri-password", "postgres://app@db.acme.dev:5432/app", "no password"},
      {"jdbc-password", "jdbc:postgresql://db:5432/app?user=app&password=${DB_PASS}", "reference"},
      {"ado-connection-string-password", "Server=sql.acme.dev;Password={env:SQL_PASS}",
       "reference"},
      {"db-password-env", "POSTGRES_PASSWORD=${POSTGRES_PASSWORD}", "reference"},
      {"mysql-cli-password", "mysql -u root -p app_db", "prompted password"},
      {"redis-auth-command", "redis-cli -a $REDIS_PASS ping", "variable"},
      {"redis-auth-command", "user the auth user_id=28195", "prose, not a command"},
      {"redis-auth-command", "Next we refactor the Auth middleware", "prose, not a command"},
      {"laravel-db-password", "'password' => env('DB_PASSWORD'),", "no default"},
      // private-keys
      {"pem-private-key", pem("PUBLIC KEY", "\n", 230), "public key"},
      {"pem-private-key", "-----BEGIN RSA PRIVATE KEY-----\n...\n-----END RSA PRIVATE KEY-----",
       "elided body"},
      {"putty-private-key", "PuTTY-User-Key-File-2: ssh-rsa\nEncryption: none\n",
       "no private lines"},
      {"wireguard-private-key",
       "PrivateKey = " + gen(kBase64, 42, 231) + "B=", "not a curve25519 key"},
      {"age-secret-key",
       "AGE-SECRET-KEY-1" + gen("QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L", 57, 232) + " ok", "too short"},
      {"kube-client-key-data", "client-key-data: " + gen(kBase64, 20, 233), "too short"},
      {"crypto-seed-phrase", "my seed phrase: " + words(6, 234) + ".", "six words"},
      {"recovery-codes", "recovery codes:\n" + codes(2, 235) + "\n", "two codes"},
      // authentication
      {"github-token", "token " + tok("ghp_", kAlnum, 30) + " ok", "too short"},
      {"gitlab-token", "gitlab " + tok("glpat-", kAlnum, 12) + " ok", "too short"},
      {"bitbucket-app-password", "bitbucket " + tok("ATBB", kAlnum, 20) + " ok", "too short"},
      {"npm-token", "npm " + tok("npm_", kAlnum, 35) + " ok", "too short"},
      {"npmrc-auth", "//registry.npmjs.org/:_authToken=${NPM_TOKEN}\n", "variable"},
      {"pypi-token", "pypi " + tok("pypi-AgEIcHlwaS5vcmc", kAlnum, 30) + " ok", "too short"},
      {"dockerhub-token", "docker " + tok("dckr_xyz_", kAlnum, 30) + " ok", "unknown type"},
      {"docker-config-auth", "{\"auth\":\"" + base64("ci-bot-" + gen(kAlnum, 16, 236)) + "\"}",
       "no colon"},
      {"nuget-api-key", "nuget " + tok("oy2", kLowerDigits, 42) + " ok", "too short"},
      {"rubygems-api-key", "gem " + tok("rubygems_", kHexLower, 47) + " ok", "too short"},
      {"jwt", "token " + jwt(R"({"kid":"k1"})", 237) + " ok", "header without alg or typ"},
      {"bearer-token", "Authorization: Bearer " + std::string(12, 'a') + std::string(12, 'b'),
       "low entropy"},
      {"basic-auth-header", "Authorization: Basic " + base64("deploy-" + gen(kAlnum, 14, 238)),
       "no colon"},
      {"api-key-header", "curl -H \"x-api-key: $API_KEY\" https://api", "variable"},
      {"laravel-app-key", "APP_KEY=" + gen(kAlnum, 44, 239) + "\n", "no base64 prefix"},
      {"django-secret-key", "SECRET_KEY = os.environ[\"DJANGO_SECRET_KEY\"]", "read from env"},
      {"framework-signing-secret", "JWT_SECRET=process.env.JWT_SECRET_VALUE", "reference"},
      {"oauth-client-secret", "client_secret = settings.OAUTH_CLIENT_SECRET", "reference"},
      {"session-cookie", "Cookie: theme=dark; lang=en-GB-extended-value", "no session key"},
      // infrastructure
      {"generic-secret-assignment",
       "SERVICE_TOKEN=" + gen("abcdefghijklmnopqrstuvwxyz", 24, 241) + "\n", "no digit, one case"},
      {"generic-secret-assignment", "token = Base.url_encode64(:crypto.strong_rand_bytes(24))",
       "call expression"},
      {"generic-secret-assignment", "@token = SecureRandom.urlsafe_base64(48)", "call expression"},
      {"high-entropy-string", "blob Zq9" + gen(kAlnum, 40, 111) + " end", "not a deep scan"},
      {"high-entropy-string", "blob " + gen(kHexLower, 48, 240) + " end", "hex only", true},
      {"private-ipv4", "dns 8.8.8.8 and 172.32.0.1", "public addresses"},
      {"internal-hostname", "see api.payments.com now", "public domain"},
      {"internal-hostname", "import_config(\"dev.local.exs\")", "file name"},
      {"internal-hostname", "docker compose -f docker-compose.prod.yml up -d", "file name"},
      {"internal-hostname", "see api.payments.internal.example.com", "longer public name"},
      {"internal-hostname", "cp .env.example .env.local && vi web/.env.production.local",
       "dot files"},
      {"internal-hostname", "Map.put(conn.private, :user, user)", "field access"},
      {"internal-hostname", "if (req.private) return next();", "field access"},
      {"internal-hostname", "const p = req.private;", "field access"},
      {"openvpn-inline-key", openvpn_key("...\n"), "elided body"},
      {"ssh-password-auth-hint", "ssh admin@bastion.acme.dev -i key.pem", "no password"},
      // financial
      {"credit-card", "card " + bump_last_digit(visa) + " exp", "bad check digit"},
      {"credit-card", "order 9" + visa.substr(1) + " ok", "unknown issuer"},
      {"credit-card", "\"sessionId\":\"7c0f3a2e-91bd-4526-8374-3632408730db\"",
       "digits across UUID groups"},
      {"credit-card",
       "id " + visa.substr(0, 8) + "-" + visa.substr(8, 4) + "-" + visa.substr(12, 4) +
           "-9f3e-0c1d2b3a4e5f",
       "head of a UUID"},
      {"credit-card", "id 3f2a9c1e-7b4d-4e1a-" + visa.substr(0, 4) + "-" + visa.substr(4, 12),
       "tail of a UUID"},
      {"credit-card", "sha ab" + visa + "cd", "inside a hex run"},
      {"iban", "IBAN: " + bump_last_digit(iban), "bad checksum"},
      {"iban", "fileRef = " + make_iban("AD", "F" + gen(kHexUpper, 19, 905)) + ";",
       "upper-case hex id"},
      {"iban", "GUID " + make_iban("CB", "0" + gen(kHexUpper, 27, 906)), "UUID without dashes"},
      // personal-data
      {"email-address", "write to your.name@example.com", "placeholder"},
      {"email-address", "ping me @jan on chat", "no domain"},
      {"phone-nl", "ticket 061234 closed", "too short"},
      {"phone-nl", "\"uuid\":\"019c5299-6fc3-7eb5-a476-5c067119539e\"", "digits inside a UUID"},
      {"phone-nl", "\"uuid\":\"9c0e4b1a-7f3d-4e2a-b5c6-003120123456\"", "last group of a UUID"},
      {"phone-nl", "commit 3fa9c0671195391e2", "inside a hex run"},
      {"phone-nl", "\"id\":\"toolu_0612345678\"", "glued to an identifier"},
      {"phone-nl", "\"timestamp\":\"2026-02-10T22:45:50.026673334+01:00\"", "fractional seconds"},
      {"phone-nl", "took 1707601550.0612345678 s", "decimals of a number"},
      {"phone-international", "score +5 points", "too short"},
      {"phone-international", "blob QkZ+442079460958Zx", "inside base64"},
      {"bsn", "BSN: " + bump_last_digit(bsn), "bad check digit"},
      {"bsn", "BSN ref: deadbeef" + bsn, "glued to a hex id"},
      {"passport-number-nl", "paspoortnummer: NO1234567", "letter O"},
      {"salary-data", "salary discussion next week", "no amount"},
      {"date-of-birth", "geboren in 1987", "no full date"},
  };
}

}  // namespace qvn::test
