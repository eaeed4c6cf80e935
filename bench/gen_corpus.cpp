// Writes a deterministic synthetic agent history (Claude Code and Codex layouts) of about a
// given size, with fake secrets planted in about 1% of the records, and a manifest of where
// each planted secret starts.
//
//   qvn-gen-corpus OUT_DIR SIZE_MB [SEED [synthetic|realistic]]
//
// The synthetic profile (the default) fills records with a small vocabulary and one line shape
// of code. The realistic profile fills them like real sessions: source in several languages,
// diffs, package manifests, test output and logs, with URLs, UUIDs, e-mail addresses and the
// words the rules key on everywhere; only the planted secrets are secrets.
//
// OUT_DIR/claude and OUT_DIR/codex are the two agent homes. OUT_DIR/planted.tsv lists one
// planted secret per line: path relative to OUT_DIR, byte offset of its first byte in the
// file's (decompressed) content, secret kind, and "deep" for secrets only a deep scan reads.
// Every secret is made up at run time from a published prefix plus random characters.
#include <sqlite3.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "rng.hpp"

namespace fs = std::filesystem;

namespace {

using qvn::bench::Rng;

constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kUpperDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Secret {
  std::string kind;
  std::string text;   // how it appears in the record (before JSON escaping)
  std::string value;  // the secret itself, found verbatim in the file bytes
};

// One fake secret of a published format, in a sentence the way a user or a tool shows it.
Secret make_secret(Rng& rng) {
  switch (rng.below(6)) {
    case 0: {
      std::string v = "ghp_" + rng.chars(kAlnum, 36);
      return {"github-pat", "use this token " + v + " for the push", v};
    }
    case 1: {
      std::string v = "AKIA" + rng.chars(kUpperDigits, 16);
      return {"aws-access-key", "aws_access_key_id = " + v, v};
    }
    case 2: {
      std::string v = "sk_live_" + rng.chars(kAlnum, 24);
      return {"stripe", "STRIPE_SECRET_KEY=" + v, v};
    }
    case 3: {
      std::string v = "glpat-" + rng.chars(kAlnum, 20);
      return {"gitlab-pat", "export GITLAB_TOKEN=" + v, v};
    }
    case 4: {
      std::string v = "xoxb-" + rng.chars("0123456789", 12) + "-" + rng.chars("0123456789", 13) +
                      "-" + rng.chars(kAlnum, 24);
      return {"slack-bot", "slack bot token: " + v, v};
    }
    default: {
      std::string v = "sk-ant-api03-" + rng.chars(kAlnum, 93) + "AA";
      return {"anthropic", "ANTHROPIC_API_KEY=" + v, v};
    }
  }
}

// JSON string body escaping (without the quotes).
std::string esc(std::string_view s) {
  std::string o;
  o.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '"':
        o += "\\\"";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\t':
        o += "\\t";
        break;
      default:
        o += c;
    }
  }
  return o;
}

const char* const kWords[] = {"the",    "build", "fails",  "when",     "running", "tests",
                              "please", "fix",   "module", "function", "returns", "error",
                              "config", "path",  "update", "handler",  "request", "user",
                              "value",  "check", "file",   "import",   "class",   "refactor",
                              "cache",  "query", "index",  "parse"};

std::string prose(Rng& rng, std::size_t words) {
  std::string s;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) s += (rng.below(12) == 0) ? ".\n" : " ";
    s += kWords[rng.below(std::size(kWords))];
  }
  return s;
}

std::string code(Rng& rng, std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "    let " + std::string(kWords[rng.below(std::size(kWords))]) + "_" +
         std::to_string(rng.below(100)) + " = compute(" + std::to_string(rng.below(1000)) + ", \"" +
         kWords[rng.below(std::size(kWords))] + "\");\n";
  }
  return s;
}

std::string timestamp(Rng& rng) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2025-%02zu-%02zuT%02zu:%02zu:%02zu.%03zuZ", 1 + rng.below(12),
                1 + rng.below(28), rng.below(24), rng.below(60), rng.below(60), rng.below(1000));
  return buf;
}

// --- The realistic profile: text like real agent sessions, full of the words the rules key on
// (user, token, key, service, code, "@", "+", "=>", "://") but holding no secret.

const char* const kRealWords[] = {
    "the",     "user",    "token",   "key",      "service", "code",     "task",   "ask",
    "session", "request", "handler", "returns",  "error",   "config",   "test",   "build",
    "auth",    "login",   "account", "password", "reset",   "cache",    "query",  "index",
    "fix",     "we",      "should",  "update",   "and",     "then",     "run",    "check",
    "file",    "module",  "API",     "client",   "server",  "response", "field",  "value",
    "secret",  "manager", "desk",    "risk",     "mask",    "disk",     "import", "function"};

// Expands $W (word), $N (number), $U (UUID), $H (8 hex), $E (e-mail address), $T (timestamp).
std::string fill(Rng& r, std::string_view tpl) {
  static const char* const kNames[] = {"alice", "bob.jansen", "dev", "m.devries", "ci-bot", "sam"};
  static const char* const kDomains[] = {"example.com", "acme.io", "users.noreply.github.com",
                                         "corp.example.org"};
  std::string o;
  o.reserve(tpl.size() + 32);
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] != '$' || i + 1 == tpl.size()) {
      o += tpl[i];
      continue;
    }
    switch (tpl[++i]) {
      case 'W':
        o += kWords[r.below(std::size(kWords))];
        break;
      case 'N':
        o += std::to_string(r.below(100'000));
        break;
      case 'U':
        o += r.uuid();
        break;
      case 'H':
        o += r.hex(8);
        break;
      case 'E':
        o += std::string(kNames[r.below(std::size(kNames))]) + "@" +
             kDomains[r.below(std::size(kDomains))];
        break;
      case 'T':
        o += timestamp(r);
        break;
      default:
        o += '$';
        o += tpl[i];
    }
  }
  return o;
}

const char* const kRealAsides[] = {
    " (see https://docs.example.com/$W/$N)",
    " as in src/$W/$W_$N.ts",
    " for request $U",
    " in commit $H",
    " ping the team about it",
    " C++ and a + b",
    " +$N -$N lines",
    " => ok",
    " the service account token refresh",
    " user_id=$N",
};

std::string real_prose(Rng& r, std::size_t words) {
  std::string s;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) s += (r.below(12) == 0) ? ".\n" : " ";
    s += kRealWords[r.below(std::size(kRealWords))];
    if (r.below(10) == 0) s += fill(r, kRealAsides[r.below(std::size(kRealAsides))]);
    if (r.below(2000) == 0) s += fill(r, " (cc $E)");
  }
  return s;
}

// Blocks of tool output: source in several languages, a diff, manifests and logs.
const char* const kRealBlocks[] = {
    // Python
    "import os\nfrom typing import Optional\n\n\nclass $WService:\n"
    "    def __init__(self, client, user_id: int = $N) -> None:\n"
    "        self.client = client\n        self.user_id = user_id\n"
    "        self.token_url = \"https://auth.example.com/oauth/token\"\n\n"
    "    def refresh(self, key: Optional[str] = None) -> dict:\n"
    "        resp = self.client.post(self.token_url, json={\"user\": self.user_id})\n"
    "        if resp.status_code != 200:\n"
    "            raise RuntimeError(f\"token refresh failed: {resp.status_code}\")\n"
    "        return resp.json()\n",
    // TypeScript
    "export async function $WHandler(req: Request, res: Response): Promise<void> {\n"
    "  const user = await db.users.findOne({ id: req.params.id });\n"
    "  if (!user) return res.status(404).json({ error: 'user not found' });\n"
    "  const token = req.headers.authorization?.split(' ')[1] ?? '';\n"
    "  const items = user.orders.map((o) => o.total + o.tax);\n"
    "  logger.info(`user ${user.email} fetched ${items.length} items`, { requestId: '$U' });\n"
    "  res.json({ items, next: `https://api.example.com/v2/$W?page=${$N + 1}` });\n}\n",
    // Go
    "func (s *$WService) Get(ctx context.Context, key string) (*Item, error) {\n"
    "\tif v, ok := s.cache.Get(key); ok {\n\t\treturn v.(*Item), nil\n\t}\n"
    "\titem, err := s.store.Load(ctx, key)\n\tif err != nil {\n"
    "\t\treturn nil, fmt.Errorf(\"load %s: %w\", key, err)\n\t}\n"
    "\ts.cache.Set(key, item, $N*time.Millisecond)\n\treturn item, nil\n}\n",
    // Rust
    "pub fn parse_$W(input: &str) -> Result<Token, ParseError> {\n"
    "    let mut chars = input.char_indices().peekable();\n"
    "    match chars.next() {\n"
    "        Some((_, '+')) => Ok(Token::Plus),\n"
    "        Some((i, c)) if c.is_ascii_digit() => Ok(Token::Number(i)),\n"
    "        Some((i, _)) => Err(ParseError::Unexpected(i)),\n"
    "        None => Err(ParseError::Eof),\n    }\n}\n",
    // PHP
    "return [\n    'name' => env('APP_NAME', '$W'),\n    'env' => env('APP_ENV', 'production'),\n"
    "    'url' => env('APP_URL', 'http://localhost'),\n    'timezone' => 'UTC',\n"
    "    'providers' => [App\\Providers\\$WServiceProvider::class],\n];\n",
    // C++
    "std::optional<User> UserStore::find(std::string_view key) const {\n"
    "  auto it = index_.find(std::string(key));\n  if (it == index_.end()) return std::nullopt;\n"
    "  return users_[it->second + $N % users_.size()];\n}\n",
    // Java
    "@Service\npublic class $WService {\n    private final UserRepository users;\n\n"
    "    public Optional<User> byEmail(String email) {\n"
    "        return users.findByEmail(email.toLowerCase(Locale.ROOT));\n    }\n}\n",
    // Shell
    "#!/usr/bin/env bash\nset -euo pipefail\nfor f in src/*.py; do\n"
    "  python -m py_compile \"$f\" && echo \"ok $f\"\ndone\n"
    "curl -sS https://registry.example.com/v2/$W/tags/list | jq '.tags[]'\n",
    // diff
    "diff --git a/src/$W.py b/src/$W.py\nindex $H..$H 100644\n--- a/src/$W.py\n+++ b/src/$W.py\n"
    "@@ -$N,7 +$N,9 @@ def load_user(session, key):\n"
    "-    user = session.get(key)\n+    user = session.get(key) or cache.get(key)\n"
    "+    if user is None:\n+        return None\n     return user\n",
    // package.json
    "{\n  \"name\": \"@acme/$W\",\n  \"version\": \"1.$N.0\",\n  \"author\": \"Dev Team\",\n"
    "  \"repository\": \"git+https://github.com/acme/$W.git\",\n"
    "  \"dependencies\": {\n    \"express\": \"^4.19.2\",\n    \"jsonwebtoken\": \"^9.0.2\",\n"
    "    \"@types/node\": \"^20.11.0\"\n  },\n  \"scripts\": { \"test\": \"jest --coverage\" "
    "}\n}\n",
    // Cargo.toml and requirements
    "[package]\nname = \"$W\"\nversion = \"0.$N.1\"\nedition = \"2021\"\n"
    "authors = [\"Sam\"]\n\n[dependencies]\nserde = { version = \"1\", features = "
    "[\"derive\"] }\n"
    "tokio = { version = \"1.37\", features = [\"full\"] }\n",
    "requests==2.32.3\nfastapi>=0.110\npydantic==2.7.1\nSQLAlchemy==2.0.30\npytest==8.2.0\n",
    // logs
    "$T INFO  [$W] request_id=$U user_id=$N path=/api/v1/$W status=200 duration_ms=$N\n"
    "$T WARN  [$W] retrying task $U (attempt 2), key=cache:$W:$N\n"
    "$T INFO  [auth] token issued for user $N session=$U expires_in=3600\n"
    "$T ERROR [$W] upstream https://$W.internal.example.com:8443 returned 503 after $Nms\n",
    // test output
    "============================= test session starts ==============================\n"
    "collected $N items\n\ntests/test_$W.py ....F.....                                  [ 40%]\n"
    "tests/test_user_service.py ..........                          [100%]\n"
    "FAILED tests/test_$W.py::test_token_expiry - AssertionError: assert $N == 3600\n",
    // git log
    ("commit $H$H$H$H$H\nAuthor: Alice Smith\nDate:   Mon Jun 2 10:$N 2025 +0200\n\n"
     "    Fix the session key rotation in the $W service\n"),
};

std::string real_output(Rng& r, std::size_t lines) {
  std::string s;
  std::size_t have = 0;
  while (have < lines) {
    std::string b = fill(r, kRealBlocks[r.below(std::size(kRealBlocks))]);
    for (char ch : b) have += ch == '\n';
    s += b;
  }
  return s;
}

struct Planted {
  std::string rel_path;
  std::uint64_t offset;
  std::string kind;
  bool deep_only;
};

class Corpus {
 public:
  Corpus(fs::path out, std::uint64_t target, std::uint64_t seed, bool realistic)
      : out_(std::move(out)), target_(target), rng_(seed), realistic_(realistic) {}

  // Conversation text and tool output of the chosen profile.
  std::string prose(std::size_t words) {
    return realistic_ ? real_prose(rng_, words) : ::prose(rng_, words);
  }
  std::string code(std::size_t lines) {
    return realistic_ ? real_output(rng_, lines) : ::code(rng_, lines);
  }

  // A record's text, maybe with a secret planted; `pending_` collects the secrets of the file
  // being built so their offsets can be found once the bytes are final.
  std::string maybe_secret(std::string text) {
    if (!rng_.chance(100)) return text;  // 1% of records
    Secret s = make_secret(rng_);
    pending_.push_back(s);
    return text + "\n" + s.text + "\n";
  }

  void finish_file(const fs::path& path, const std::string& content, bool compress,
                   bool deep_only = false) {
    fs::create_directories(path.parent_path());
    const std::string rel = fs::relative(path, out_).string();
    std::size_t from = 0;
    for (const auto& s : pending_) {
      std::size_t at = content.find(s.value, from);
      if (at == std::string::npos) {
        std::cerr << "planted secret lost in " << rel << "\n";
        std::exit(1);
      }
      planted_.push_back({rel, at, s.kind, deep_only});
      from = at + s.value.size();
    }
    pending_.clear();
    std::ofstream f(path, std::ios::binary);
    if (compress) {
      std::string z(ZSTD_compressBound(content.size()), '\0');
      std::size_t n = ZSTD_compress(z.data(), z.size(), content.data(), content.size(), 3);
      f.write(z.data(), static_cast<std::streamsize>(n));
    } else {
      f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    written_ += content.size();
  }

  bool full() const { return written_ >= target_; }
  Rng& rng() { return rng_; }
  const fs::path& out() const { return out_; }
  std::vector<Secret>& pending() { return pending_; }

  void write_manifest() const {
    std::ofstream m(out_ / "planted.tsv");
    for (const auto& p : planted_) {
      m << p.rel_path << '\t' << p.offset << '\t' << p.kind << '\t' << (p.deep_only ? "deep" : "")
        << '\n';
    }
  }
  std::size_t planted_count() const { return planted_.size(); }

 private:
  fs::path out_;
  std::uint64_t target_;
  Rng rng_;
  std::uint64_t written_ = 0;
  bool realistic_;
  std::vector<Secret> pending_;
  std::vector<Planted> planted_;
};

// A Claude Code session transcript: user prompts, assistant replies with tool calls, tool
// results (some holding JSON as text), and now and then a large base64 image.
std::string claude_session(Corpus& c, const std::string& session, const std::string& cwd,
                           std::size_t records) {
  Rng& r = c.rng();
  std::string out;
  std::string parent = "null";
  for (std::size_t i = 0; i < records; ++i) {
    const std::string uuid = r.uuid();
    const std::string head =
        R"("parentUuid":)" + parent + R"(,"isSidechain":false,"userType":"external","cwd":")" +
        esc(cwd) + R"(","sessionId":")" + session + R"(","version":"1.0.51","gitBranch":"main",)";
    const std::string tail = R"(,"uuid":")" + uuid + R"(","timestamp":")" + timestamp(r) + "\"}";
    switch (r.below(5)) {
      case 0:
        out += "{" + head + R"("type":"user","message":{"role":"user","content":")" +
               esc(c.maybe_secret(c.prose(20 + r.below(60)))) + "\"}" + tail + "\n";
        break;
      case 1:
        out +=
            "{" + head + R"("type":"assistant","message":{"id":"msg_)" + r.chars(kAlnum, 24) +
            R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":")" +
            esc(c.maybe_secret(c.prose(40 + r.below(120)))) +
            R"("}],"stop_reason":null,"usage":{"input_tokens":)" + std::to_string(r.below(9000)) +
            R"(,"output_tokens":)" + std::to_string(r.below(900)) + "}}" + tail + "\n";
        break;
      case 2: {
        const std::string tool_id = "toolu_" + r.chars(kAlnum, 24);
        out +=
            "{" + head +
            R"("type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":")" +
            tool_id + R"(","name":"Bash","input":{"command":")" +
            esc(c.maybe_secret("grep -rn " + std::string(kWords[r.below(28)]) + " src/")) +
            R"(","description":"Search"}}]})" + tail + "\n";
        break;
      }
      case 3: {
        // A tool result whose text is itself JSON (escaped inside the string).
        std::string inner = R"({"status":"ok","items":[{"name":")" +
                            std::string(kWords[r.below(28)]) + R"(","note":")" +
                            esc(c.maybe_secret(c.prose(10))) + R"("}],"count":3})";
        out += "{" + head +
               R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_)" +
               r.chars(kAlnum, 24) + R"(","type":"tool_result","content":")" + esc(inner) +
               R"("}]},"toolUseResult":{"stdout":")" + esc(c.code(5 + r.below(30))) +
               R"(","stderr":"","interrupted":false})" + tail + "\n";
        break;
      }
      default:
        if (r.below(8) == 0) {
          out +=
              "{" + head +
              R"("type":"user","message":{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":")" +
              r.chars(kBase64, 20'000 + r.below(60'000)) + R"("}}]})" + tail + "\n";
        } else {
          out +=
              "{" + head +
              R"("type":"user","message":{"role":"user","content":[{"type":"tool_result","content":")" +
              esc(c.maybe_secret(c.code(10 + r.below(80)))) + R"("}]})" + tail + "\n";
        }
    }
    parent = "\"" + uuid + "\"";
  }
  return out;
}

// A Codex rollout: session meta, messages, function calls with JSON arguments in a string,
// and their outputs.
std::string codex_rollout(Corpus& c, const std::string& session, std::size_t records) {
  Rng& r = c.rng();
  std::string out =
      R"({"timestamp":")" + timestamp(r) + R"(","type":"session_meta","payload":{"id":")" +
      session +
      R"(","cwd":"/home/dev/project","originator":"codex_cli_rs","cli_version":"0.20.0"}})"
      "\n";
  for (std::size_t i = 0; i < records; ++i) {
    const std::string ts = R"({"timestamp":")" + timestamp(r) + R"(",)";
    switch (r.below(4)) {
      case 0:
        out +=
            ts +
            R"("type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
            esc(c.maybe_secret(c.prose(20 + r.below(80)))) +
            R"("}]}})"
            "\n";
        break;
      case 1:
        out +=
            ts +
            R"("type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
            esc(c.maybe_secret(c.prose(40 + r.below(150)))) +
            R"("}]}})"
            "\n";
        break;
      case 2: {
        std::string args = R"({"command":["bash","-lc",")" +
                           esc(c.maybe_secret("cat src/main.rs")) +
                           R"("],"workdir":"/home/dev/project"})";
        out +=
            ts +
            R"("type":"response_item","payload":{"type":"function_call","name":"shell","arguments":")" +
            esc(args) + R"(","call_id":"call_)" + r.chars(kAlnum, 24) +
            R"("}})"
            "\n";
        break;
      }
      default: {
        std::string output = R"({"output":")" + esc(c.maybe_secret(c.code(5 + r.below(60)))) +
                             R"(","metadata":{"exit_code":0,"duration_seconds":0.4}})";
        out +=
            ts +
            R"("type":"response_item","payload":{"type":"function_call_output","call_id":"call_)" +
            r.chars(kAlnum, 24) + R"(","output":")" + esc(output) +
            R"("}})"
            "\n";
      }
    }
  }
  return out;
}

void write_sqlite(Corpus& c, const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
  sqlite3_exec(db, "CREATE TABLE logs(id INTEGER PRIMARY KEY, ts INTEGER, level TEXT, msg TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO logs(ts, level, msg) VALUES (?1, 'info', ?2)", -1, &st,
                     nullptr);
  std::vector<std::string> values;
  for (int i = 0; i < 2000; ++i) {
    std::string msg = c.prose(12);
    if (i % 200 == 7) {
      Secret s = make_secret(c.rng());
      msg += " " + s.text;
      values.push_back(s.value);
      c.pending().push_back(s);
    }
    sqlite3_bind_int64(st, 1, 1'700'000'000 + i);
    sqlite3_bind_text(st, 2, msg.c_str(), static_cast<int>(msg.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  c.finish_file(path, bytes, false, /*deep_only=*/true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc > 4 && std::string_view(argv[4]) != "synthetic" &&
                   std::string_view(argv[4]) != "realistic")) {
    std::cerr << "usage: qvn-gen-corpus OUT_DIR SIZE_MB [SEED [synthetic|realistic]]\n";
    return 2;
  }
  const fs::path out = argv[1];
  const std::uint64_t target = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  fs::remove_all(out);
  const bool realistic = argc > 4 && std::string_view(argv[4]) == "realistic";
  Corpus c(out, target, seed, realistic);
  Rng& r = c.rng();
  const fs::path claude = out / "claude";
  const fs::path codex = out / "codex";

  // Small files first, so that every kind exists even in a tiny corpus.
  {
    std::string h;
    for (int i = 0; i < 400; ++i) {
      h += R"({"display":")" + esc(c.maybe_secret(c.prose(8 + r.below(30)))) +
           R"(","pastedContents":{},"timestamp":)" + std::to_string(1'750'000'000'000 + i) +
           R"(,"project":"/home/dev/project"})"
           "\n";
    }
    c.finish_file(claude / "history.jsonl", h, false);
    std::string ch;
    for (int i = 0; i < 400; ++i) {
      ch += R"({"session_id":")" + r.uuid() + R"(","ts":)" + std::to_string(1'750'000'000 + i) +
            R"(,"text":")" + esc(c.maybe_secret(c.prose(8 + r.below(30)))) + "\"}\n";
    }
    c.finish_file(codex / "history.jsonl", ch, false);
    std::string log;
    for (int i = 0; i < 3000; ++i)
      log += "2025-06-01T08:00:00Z INFO " + c.maybe_secret(c.prose(12)) + "\n";
    c.finish_file(codex / "log" / "codex-tui.log", log, false);
    write_sqlite(c, codex / "state_5.sqlite");
  }

  std::size_t n = 0;
  while (!c.full()) {
    const std::string session = r.uuid();
    const std::size_t records = 50 + r.below(400);
    switch (n % 5) {
      case 0:
      case 1: {
        const std::string cwd = "/home/dev/project" + std::to_string(n % 7);
        c.finish_file(claude / "projects" / ("-home-dev-project" + std::to_string(n % 7)) /
                          (session + ".jsonl"),
                      claude_session(c, session, cwd, records), false);
        break;
      }
      case 2:
        c.finish_file(codex / "sessions" / "2025" / "06" / std::to_string(10 + n % 18) /
                          ("rollout-2025-06-01T08-00-00-" + session + ".jsonl"),
                      codex_rollout(c, session, records), false);
        break;
      case 3:
        c.finish_file(codex / "sessions" / "2025" / "05" / std::to_string(10 + n % 18) /
                          ("rollout-2025-05-01T08-00-00-" + session + ".jsonl.zst"),
                      codex_rollout(c, session, records), true);
        break;
      default: {
        std::string text = "# notes\n" + c.maybe_secret(c.prose(200)) + "\n" + c.code(200);
        c.finish_file(claude / "file-history" / session / (r.hex(16) + "@v1"), text, false);
      }
    }
    ++n;
  }
  c.write_manifest();
  std::cout << "wrote " << n << " session files, " << c.planted_count() << " planted secrets to "
            << out.string() << "\n";
  return 0;
}
