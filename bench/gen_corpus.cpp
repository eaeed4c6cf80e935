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
        if (static_cast<unsigned char>(c) < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
          o += u;
        } else {
          o += c;
        }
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

// Conversation in the languages users write in, mixed with the technical words they keep in
// English; typographic punctuation as assistants write it.
const char* const kGermanWords[] = {"der",    "die",     "und",      "Benutzer", "Schlüssel",
                                    "für",    "über",    "Größe",    "Änderung", "Fehler",
                                    "Datei",  "prüfen",  "Passwort", "Sitzung",  "Anfrage",
                                    "zurück", "während", "müssen",   "können",   "Konfiguration"};
const char* const kFrenchWords[] = {"le",      "la",       "et",        "utilisateur",  "clé",
                                    "déjà",    "à",        "être",      "mise à jour",  "échoue",
                                    "fichier", "requête",  "paramètre", "sécurité",     "où",
                                    "très",    "problème", "réponse",   "mot de passe", "créé"};
const char* const kSpanishWords[] = {"el",      "usuario", "contraseña", "configuración", "también",
                                     "función", "después", "está",       "sesión",        "código",
                                     "error",   "archivo", "petición",   "así",           "año"};
const char* const kRussianWords[] = {"пользователь", "ключ",   "токен",  "ошибка", "файл",
                                     "сервер",       "запрос", "пароль", "сессия", "настройка",
                                     "проверить",    "нужно",  "и",      "в",      "не",
                                     "что",          "это",    "код",    "тест",   "сборка"};
const char* const kChineseWords[] = {"用户", "密钥", "令牌", "错误", "文件", "服务器", "请求",
                                     "密码", "会话", "配置", "检查", "需要", "修复",   "测试",
                                     "构建", "代码", "函数", "返回", "缓存", "问题",   "的"};
const char* const kJapaneseWords[] = {"ユーザー", "キー",   "トークン", "エラー",  "ファイル",
                                      "サーバー", "設定",   "確認",     "修正",    "テスト",
                                      "ビルド",   "コード", "関数",     "を",      "が",
                                      "は",       "します", "して",     "ください"};
const char* const kTypography[] = {" — ", "’s", " → ", "…",   " “ok”", " ✅",
                                   " ❌",  " 🚀", " • ", " ≥ ", " °C",   " ±"};

// Words of one of the profile's languages; `spaced` false for the languages written without
// spaces. English four times in five.
std::string real_words(Rng& r, std::size_t words) {
  struct Language {
    const char* const* words;
    std::size_t count;
    bool spaced;
  };
  static const Language kLanguages[] = {
      {kGermanWords, std::size(kGermanWords), true},
      {kFrenchWords, std::size(kFrenchWords), true},
      {kSpanishWords, std::size(kSpanishWords), true},
      {kRussianWords, std::size(kRussianWords), true},
      {kChineseWords, std::size(kChineseWords), false},
      {kJapaneseWords, std::size(kJapaneseWords), false},
  };
  if (r.below(5) != 0) {
    std::string s = real_prose(r, words);
    // Assistants write typographic punctuation; a quarter of their texts hold some.
    if (r.below(4) == 0) {
      for (std::size_t k = 1 + r.below(4); k > 0; --k) {
        std::size_t at = s.find(' ', r.below(s.size() + 1));
        if (at == std::string::npos) at = s.size();
        s.insert(at, kTypography[r.below(std::size(kTypography))]);
      }
    }
    return s;
  }
  const Language& l = kLanguages[r.below(std::size(kLanguages))];
  std::string s;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) {
      if (r.below(14) == 0) {
        s += l.spaced ? ".\n" : "。\n";
      } else if (r.below(12) == 0) {
        s += l.spaced ? ", " : "，";
      } else if (l.spaced) {
        s += ' ';
      }
    }
    // Technical words stay in English (token, config, the paths and asides).
    if (r.below(6) == 0) {
      if (!l.spaced) s += ' ';
      s += kRealWords[r.below(std::size(kRealWords))];
      if (r.below(8) == 0) s += fill(r, kRealAsides[r.below(std::size(kRealAsides))]);
      if (!l.spaced) s += ' ';
    } else {
      s += l.words[r.below(l.count)];
    }
  }
  return s;
}

// A source file as it is read, edited and shown: the blocks of kRealBlocks, in some projects
// with comments and string literals in other languages.
std::string real_file(Rng& r, std::size_t lines) {
  static const char* const kComments[] = {
      "// Prüfe, ob der Schlüssel gültig ist\n",
      "# Vérifie que l'utilisateur a déjà un jeton\n",
      "// 检查用户令牌是否过期\n",
      "/* Проверяем ключ сессии */\n",
      "# ユーザーのトークンを更新する\n",
      "    msg = \"Größe überschritten — bitte erneut versuchen\"\n",
      "  log.info(\"✓ cache warmed in ${ms} ms\");\n",
      "// TODO: handle the “retry-after” header\n",
  };
  // One file in eight is of a project that writes comments and messages in other languages.
  const bool local = r.below(8) == 0;
  std::string s;
  std::size_t have = 0;
  while (have < lines) {
    std::string b = fill(r, kRealBlocks[r.below(std::size(kRealBlocks))]);
    if (local && r.below(4) == 0) b.insert(0, kComments[r.below(std::size(kComments))]);
    for (char ch : b) have += ch == '\n';
    s += b;
  }
  return s;
}

// `text` as Claude Code's Read tool shows it: each line after its number and an arrow.
std::string numbered(std::string_view text, std::size_t first = 1) {
  std::string o;
  o.reserve(text.size() + text.size() / 4);
  std::size_t n = first;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    char num[16];
    std::snprintf(num, sizeof num, "%6zu", n++);
    o += num;
    o += "→";
    o.append(text.substr(at, end - at));
    o += '\n';
    at = end + 1;
  }
  return o;
}

// One long line: a minified bundle, a JSON answer on one line, a lock file entry or a log line
// with a JSON payload. From a few hundred bytes to tens of kilobytes.
std::string long_line(Rng& r) {
  std::string s;
  const std::size_t target = 300 + r.below(r.below(4) == 0 ? 40'000 : 3'000);
  switch (r.below(4)) {
    case 0:
      while (s.size() < target) {
        s += fill(r,
                  "function $W(e,t){var n=e.$W||{};return n[t]?n[t]:(n[t]=Object.assign({},"
                  "e.config,{id:\"$U\",key:t,url:\"https://cdn.example.com/$W/$N.js\"}))}"
                  "var r$N=function(){return \"$W\"+$N};");
      }
      break;
    case 1:
      s = "{\"data\":[";
      while (s.size() < target) {
        s += fill(
            r,
            "{\"id\":\"$U\",\"user\":{\"name\":\"$W\",\"role\":\"member\"},\"created_at\":\"$T\","
            "\"tags\":[\"$W\",\"$W\"],\"score\":0.$N,\"title\":\"$W for $W\"},");
      }
      s += "{}],\"next\":null}";
      break;
    case 2:
      while (s.size() < target) {
        s += fill(
            r,
            "$W@^1.$N.0:\n  resolved \"https://registry.npmjs.org/$W/-/$W-1.$N.0.tgz#$H$H\"\n  "
            "integrity sha512-$H$H$H$H$H$H$H$H== ");
      }
      break;
    default:
      s = fill(r, "$T INFO [$W] response body=");
      while (s.size() < target) s += fill(r, "{\"key\":\"$W:$N\",\"value\":\"$H$H\",\"ttl\":$N}");
  }
  return s;
}

// Output of a command as a shell shows it: builds, installs, tests, listings and logs, with the
// progress bars, tree lines, check marks, quotes and colour codes real tools print.
std::string real_command_output(Rng& r, std::size_t lines) {
  // Plain ASCII first; then the tools that print check marks, bars, tree lines and quotes.
  static const char* const kBlocks[] = {
      // cargo
      "   Compiling $W v0.$N.1 (/home/dev/project/crates/$W)\n"
      "warning: unused variable: `key`\n  --> src/$W.rs:$N:9\n   |\n$N |     let key = "
      "cfg.get(\"token\");\n   |         ^^^ help: if this is intentional, prefix it with an "
      "underscore: `_key`\n   |\n"
      "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 4.$Ns\n",
      // pytest
      "tests/test_$W.py::test_login PASSED                                         [ 12%]\n"
      "tests/test_$W.py::test_token_refresh FAILED                                 [ 25%]\n"
      "E       AssertionError: assert 'expired' == 'valid'\nE         - valid\nE         + "
      "expired\n",
      // git
      "On branch main\nChanges not staged for commit:\n  (use \"git add <file>...\" to update what "
      "will be committed)\n\tmodified:   src/$W/$W.ts\n\tmodified:   src/auth/token.ts\n\n"
      " 3 files changed, $N insertions(+), $N deletions(-)\n",
      // docker
      "#$N [build 3/7] RUN npm ci --omit=dev\n#$N 4.$N added $N packages in 4s\n"
      "#$N DONE 5.$Ns\n => => naming to docker.io/acme/$W:latest\n",
      // gcc with its typographic quotes
      "src/$W.cpp:$N:17: error: ‘$W_token’ was not declared in this scope; did you mean "
      "‘$W_key’?\n  $N |     auto t = $W_token(user);\n      |              ^~~~~~~~\n"
      "ninja: build stopped: subcommand failed.\n",
      // npm
      "\u001b[32m✔\u001b[39m Installed $N packages in 3.$Ns\n"
      "├── express@4.19.2\n├─┬ jsonwebtoken@9.0.2\n│ └── jws@3.2.2\n└── @types/node@20.11.0\n"
      "found 0 vulnerabilities\n",
      // pip
      "Collecting $W==2.$N.0\n  Downloading $W-2.$N.0-py3-none-any.whl (1$N kB)\n"
      "     ━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━ 1$N.2/1$N.2 kB 3.1 MB/s eta 0:00:00\n"
      "Successfully installed $W-2.$N.0\n",
      // jest
      " \u001b[1m\u001b[32mPASS\u001b[39m\u001b[22m src/$W.test.ts\n  $W service\n"
      "    ✓ returns the user for a valid token ($N ms)\n    ✓ refreshes the session key (3 ms)\n"
      "    ✕ rejects an expired token ($N ms)\n\nTests:       1 failed, $N passed, $N total\n",
      // ls and tree
      "drwxr-xr-x  5 dev dev  4096 Jun  2 10:$N .\n-rw-r--r--  1 dev dev  $N Jun  2 10:$N "
      "$W.py\n-rw-r--r--  1 dev dev  $N Jun  2 10:$N config.yaml\n"
      ".\n├── src\n│   ├── $W.ts\n│   └── auth\n│       └── token.ts\n└── package.json\n",
  };
  constexpr std::size_t kAsciiBlocks = 4;
  const bool fancy = r.below(5) == 0;
  std::string s;
  std::size_t have = 0;
  while (have < lines) {
    std::string b;
    switch (r.below(6)) {
      case 0:
        b = fill(r, kRealBlocks[r.below(std::size(kRealBlocks))]);
        break;
      case 1:
        b = long_line(r) + "\n";
        break;
      default:
        // One output in five is of a tool that prints more than ASCII.
        b = fill(r, fancy ? kBlocks[r.below(std::size(kBlocks))] : kBlocks[r.below(kAsciiBlocks)]);
    }
    for (char ch : b) have += ch == '\n';
    s += b;
  }
  return s;
}

// A model's hidden reasoning as stored: a signature or encrypted content, one long base64 run.
std::string sealed(Rng& r, std::size_t min, std::size_t spread) {
  return r.chars(kBase64, min + r.below(spread));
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
  bool realistic() const { return realistic_; }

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

// A path under the project that a tool reads or edits.
std::string real_path(Rng& r) {
  static const char* const kExt[] = {".py", ".ts", ".go", ".rs", ".php", ".cpp", ".java", ".sh"};
  return fill(r, "/home/dev/project/src/$W/$W_$N") + kExt[r.below(std::size(kExt))];
}

// A Claude Code session as the real tool writes it: prompts in several languages, replies and
// thinking with its signature, tool calls and their results (files read with numbered lines,
// edits with the whole file before them and the patch, command output), each tool result also
// kept in `toolUseResult`.
std::string claude_session_real(Corpus& c, const std::string& session, const std::string& cwd,
                                std::size_t records) {
  Rng& r = c.rng();
  std::string out;
  std::string parent = "null";
  const auto record = [&](const std::string& body) {
    const std::string uuid = r.uuid();
    out += "{\"parentUuid\":" + parent + R"(,"isSidechain":false,"userType":"external","cwd":")" +
           esc(cwd) + R"(","sessionId":")" + session +
           R"(","version":"1.0.98","gitBranch":"main",)" + body + R"(,"uuid":")" + uuid +
           R"(","timestamp":")" + timestamp(r) + "\"}\n";
    parent = "\"" + uuid + "\"";
  };
  const auto assistant = [&](const std::string& content) {
    record(
        R"("message":{"id":"msg_)" + r.chars(kAlnum, 24) +
        R"(","type":"message","role":"assistant","model":"claude-sonnet-4-20250514","content":[)" +
        content + R"(],"stop_reason":null,"usage":{"input_tokens":)" +
        std::to_string(r.below(9000)) + R"(,"cache_read_input_tokens":)" +
        std::to_string(r.below(90000)) + R"(,"output_tokens":)" + std::to_string(r.below(900)) +
        R"(}},"requestId":"req_)" + r.chars(kAlnum, 24) + R"(","type":"assistant")");
  };
  const auto tool_result = [&](const std::string& id, const std::string& text,
                               const std::string& result) {
    record(R"("type":"user","message":{"role":"user","content":[{"tool_use_id":")" + id +
           R"(","type":"tool_result","content":")" + esc(text) + R"("}]},"toolUseResult":)" +
           result);
  };
  for (std::size_t i = 0; i < records; ++i) {
    const std::string id = "toolu_" + r.chars(kAlnum, 24);
    switch (r.below(10)) {
      case 0:
        record(R"("type":"user","message":{"role":"user","content":")" +
               esc(c.maybe_secret(real_words(r, 10 + r.below(120)))) + "\"}");
        break;
      case 1:
        assistant(R"({"type":"text","text":")" +
                  esc(c.maybe_secret(real_words(r, 30 + r.below(250)))) + "\"}");
        break;
      case 2:
        assistant(R"({"type":"thinking","thinking":")" + esc(real_words(r, 40 + r.below(300))) +
                  R"(","signature":")" + sealed(r, 400, 1600) + "\"}");
        break;
      case 3: {
        // Read: the file with numbered lines, and the plain file again.
        const std::string path = real_path(r);
        assistant(R"({"type":"tool_use","id":")" + id +
                  R"(","name":"Read","input":{"file_path":")" + path + "\"}}");
        const std::size_t lines = 10 + r.below(r.below(4) == 0 ? 900 : 150);
        const std::string file = c.maybe_secret(real_file(r, lines));
        std::size_t count = 0;
        for (char ch : file) count += ch == '\n';
        tool_result(id, numbered(file),
                    R"({"type":"text","file":{"filePath":")" + path + R"(","content":")" +
                        esc(file) + R"(","numLines":)" + std::to_string(count) +
                        R"(,"startLine":1,"totalLines":)" + std::to_string(count) + "}}");
        break;
      }
      case 4:
      case 5:
      case 6: {
        // Bash: the command, its output in the result and again as stdout.
        assistant(R"({"type":"tool_use","id":")" + id + R"(","name":"Bash","input":{"command":")" +
                  esc(c.maybe_secret(
                      fill(r, "cd /home/dev/project && npm test -- $W 2>&1 | tail -n $N"))) +
                  R"(","description":"Run the $W tests"}})");
        const std::string output =
            c.maybe_secret(real_command_output(r, 5 + r.below(r.below(5) == 0 ? 600 : 80)));
        tool_result(id, output,
                    R"({"stdout":")" + esc(output) +
                        R"(","stderr":"","interrupted":false,"isImage":false})");
        break;
      }
      case 7: {
        // Edit: the change, a numbered snippet, and the whole file as it was with the patch.
        const std::string path = real_path(r);
        const std::string before = fill(r, "    user = session.get(key)\n    return user\n");
        const std::string after = c.maybe_secret(real_words(r, 8)) +
                                  fill(r, "\n    user = session.get(key) or cache.get(key)\n");
        assistant(R"({"type":"tool_use","id":")" + id +
                  R"(","name":"Edit","input":{"file_path":")" + path + R"(","old_string":")" +
                  esc(before) + R"(","new_string":")" + esc(after) + "\"}}");
        const std::string file = real_file(r, 20 + r.below(r.below(4) == 0 ? 1200 : 200));
        tool_result(
            id,
            "The file " + path +
                " has been updated. Here's the result of running `cat -n` on a snippet of "
                "the edited file:\n" +
                numbered(after + file.substr(0, std::min<std::size_t>(file.size(), 600)), 40),
            R"({"filePath":")" + path + R"(","oldString":")" + esc(before) + R"(","newString":")" +
                esc(after) + R"(","originalFile":")" + esc(file) +
                R"(","structuredPatch":[{"oldStart":40,"oldLines":2,"newStart":40,"newLines":3,"lines":[")" +
                esc("-    user = session.get(key)") + R"(",")" +
                esc("+    user = session.get(key) or cache.get(key)") +
                R"(","     return user"]}],"userModified":false,"replaceAll":false})");
        break;
      }
      case 8: {
        assistant(R"({"type":"tool_use","id":")" + id +
                  R"(","name":"TodoWrite","input":{"todos":[{"content":")" + esc(real_words(r, 8)) +
                  R"(","status":"completed","activeForm":")" + esc(real_words(r, 6)) +
                  R"("},{"content":")" + esc(real_words(r, 10)) +
                  R"(","status":"in_progress","activeForm":"Fixing the token check"}]}})");
        tool_result(id,
                    "Todos have been modified successfully. Ensure that you continue to use the "
                    "todo list to track your progress.",
                    R"({"oldTodos":[],"newTodos":[]})");
        break;
      }
      default:
        if (r.below(3) == 0) {
          // Hooks and notices: short texts, many of them.
          for (std::size_t k = 1 + r.below(4); k > 0; --k) {
            record(R"("type":"system","subtype":"informational","content":")" +
                   fill(r, "PreToolUse:Bash [~/.claude/hooks/check-$W.sh] completed successfully") +
                   R"(","isMeta":false,"level":"info","toolUseID":"toolu_)" + r.chars(kAlnum, 24) +
                   "\"");
          }
        } else if (r.below(10) == 0) {
          record(
              R"("type":"user","message":{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":")" +
              r.chars(kBase64, 20'000 + r.below(60'000)) + R"("}}]})");
        } else {
          assistant(R"({"type":"tool_use","id":")" + id +
                    R"(","name":"Grep","input":{"pattern":"token|session_key","path":"src"}})");
          std::string found = "Found " + std::to_string(3 + r.below(30)) + " files\n";
          for (std::size_t k = 0; k < 3 + r.below(30); ++k) found += real_path(r) + "\n";
          tool_result(id, found, R"({"mode":"files_with_matches","numFiles":3})");
        }
    }
  }
  return out;
}

// A Codex rollout as the real tool writes it: the session's instructions, turn contexts,
// messages and their event copies, reasoning with its encrypted content, shell calls whose
// output is JSON in a string, patches, and token counts.
std::string codex_rollout_real(Corpus& c, const std::string& session, std::size_t records) {
  Rng& r = c.rng();
  const auto line = [&](const std::string& type, const std::string& payload) {
    return R"({"timestamp":")" + timestamp(r) + R"(","type":")" + type + R"(","payload":)" +
           payload + "}\n";
  };
  std::string out = line(
      "session_meta",
      R"({"id":")" + session +
          R"(","timestamp":"2025-06-01T08:00:00.000Z","cwd":"/home/dev/project","originator":"codex_cli_rs","cli_version":"0.36.0","instructions":")" +
          esc("# AGENTS.md\n\n" + real_prose(r, 150) + "\n\n## Testing\n" + real_prose(r, 60)) +
          R"(","git":{"commit_hash":")" + r.hex(40) +
          R"(","branch":"main","repository_url":"git@github.com:acme/project.git"}})");
  for (std::size_t i = 0; i < records; ++i) {
    switch (r.below(12)) {
      case 0: {
        const std::string text = c.maybe_secret(real_words(r, 10 + r.below(100)));
        out += line("response_item",
                    R"({"type":"message","role":"user","content":[{"type":"input_text","text":")" +
                        esc(text) + "\"}]}");
        out += line("event_msg",
                    R"({"type":"user_message","message":")" + esc(text) + R"(","images":[]})");
        out += line(
            "turn_context",
            R"({"cwd":"/home/dev/project","approval_policy":"on-request","sandbox_policy":{"mode":"workspace-write","network_access":false},"model":"gpt-5-codex","effort":"medium","summary":"auto"})");
        break;
      }
      case 1:
      case 2: {
        const std::string text = c.maybe_secret(real_words(r, 30 + r.below(200)));
        out += line(
            "response_item",
            R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
                esc(text) + "\"}]}");
        out += line("event_msg", R"({"type":"agent_message","message":")" + esc(text) + "\"}");
        break;
      }
      case 3:
      case 4: {
        const std::string summary =
            "**" + real_words(r, 4) + "**\n\n" + real_words(r, 20 + r.below(60));
        out += line("response_item",
                    R"({"type":"reasoning","summary":[{"type":"summary_text","text":")" +
                        esc(summary) + R"("}],"content":null,"encrypted_content":"gAAAAAB)" +
                        sealed(r, 1'000, 6'000) + "\"}");
        out += line("event_msg", R"({"type":"agent_reasoning","text":")" + esc(summary) + "\"}");
        break;
      }
      case 5:
      case 6:
      case 7:
      case 8: {
        const std::string call = "call_" + r.chars(kAlnum, 24);
        const bool read = r.below(2) == 0;
        const std::string cmd = read ? fill(r, "sed -n '1,$Np' src/$W/$W.py")
                                     : fill(r, "cargo test -p $W 2>&1 | tail -n 80");
        out += line("response_item",
                    R"({"type":"function_call","name":"shell","arguments":")" +
                        esc(R"({"command":["bash","-lc",")" + esc(c.maybe_secret(cmd)) +
                            R"("],"workdir":"/home/dev/project","timeout_ms":120000})") +
                        R"(","call_id":")" + call + "\"}");
        const std::string output =
            c.maybe_secret(read ? real_file(r, 10 + r.below(r.below(4) == 0 ? 700 : 150))
                                : real_command_output(r, 5 + r.below(r.below(5) == 0 ? 500 : 80)));
        out += line("response_item",
                    R"({"type":"function_call_output","call_id":")" + call + R"(","output":")" +
                        esc(R"({"output":")" + esc(output) +
                            R"(","metadata":{"exit_code":0,"duration_seconds":0.4}})") +
                        "\"}");
        break;
      }
      case 9: {
        const std::string call = "call_" + r.chars(kAlnum, 24);
        const std::string patch = "*** Begin Patch\n*** Update File: src/" + fill(r, "$W/$W.py") +
                                  "\n@@\n" + real_file(r, 4 + r.below(40)) +
                                  "-    user = session.get(key)\n+    user = session.get(key) or "
                                  "cache.get(key)\n*** End Patch";
        out += line("response_item",
                    R"({"type":"custom_tool_call","status":"completed","call_id":")" + call +
                        R"(","name":"apply_patch","input":")" + esc(c.maybe_secret(patch)) + "\"}");
        out += line("response_item",
                    R"({"type":"custom_tool_call_output","call_id":")" + call + R"(","output":")" +
                        esc(R"({"output":"Success. Updated the following files:\nM src/)" +
                            fill(r, "$W/$W.py") +
                            R"(\n","metadata":{"exit_code":0,"duration_seconds":0.0}})") +
                        "\"}");
        break;
      }
      default:
        out += line(
            "event_msg",
            R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
                std::to_string(r.below(900'000)) + R"(,"cached_input_tokens":)" +
                std::to_string(r.below(800'000)) + R"(,"output_tokens":)" +
                std::to_string(r.below(40'000)) +
                R"(,"reasoning_output_tokens":0,"total_tokens":)" +
                std::to_string(r.below(950'000)) +
                R"(},"model_context_window":272000},"rate_limits":{"primary":{"used_percent":)" +
                std::to_string(r.below(100)) + R"(.0,"window_minutes":300}}})");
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
                      c.realistic() ? claude_session_real(c, session, cwd, records)
                                    : claude_session(c, session, cwd, records),
                      false);
        break;
      }
      case 2:
        c.finish_file(codex / "sessions" / "2025" / "06" / std::to_string(10 + n % 18) /
                          ("rollout-2025-06-01T08-00-00-" + session + ".jsonl"),
                      c.realistic() ? codex_rollout_real(c, session, records)
                                    : codex_rollout(c, session, records),
                      false);
        break;
      case 3:
        c.finish_file(codex / "sessions" / "2025" / "05" / std::to_string(10 + n % 18) /
                          ("rollout-2025-05-01T08-00-00-" + session + ".jsonl.zst"),
                      c.realistic() ? codex_rollout_real(c, session, records)
                                    : codex_rollout(c, session, records),
                      true);
        break;
      default: {
        std::string text = c.realistic()
                               ? c.maybe_secret(real_file(r, 50 + r.below(800)))
                               : "# notes\n" + c.maybe_secret(c.prose(200)) + "\n" + c.code(200);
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
