/*
 * Tests per-file scanning: each case writes a file into a temporary folder, plans it with a
 * FileKind and an area, and runs ScanFixture::scan, or drives read_source on a FileScanContext
 * when a test needs its own reader, gate or cancel flag. The checks cover findings, their spans,
 * issues and the records and bytes counters. Tokens come from fake_token and are matched by the
 * fixture's rule, which check_finding expects to be "test-token" in category "api-keys". Each
 * expected position is recomputed from the written content with test::line_column. Columns are
 * 1-based and count characters, not bytes, as the UTF-16 cases show.
 */
#include "qvn/scanfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qvn/discovery.hpp"
#include "qvn/timestamp.hpp"
#include "read/byte_reader.hpp"
#include "read/readers.hpp"
#include "read/zstd_reader.hpp"
#include "scan/collect.hpp"
#include "support/memory_reader.hpp"
#include "support/scan_fixture.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

using test::fake_token;
using test::planned;
using test::ScanFixture;

// A UUID in lower case, used as the stem of transcript and rollout file names;
// FileNameSessionId.Shapes shows that file_name_session_id accepts this shape.
constexpr std::string_view kUuid = "0a1b2c3d-1111-4222-8333-444455556666";
// check_finding requires this note to be the last note of a finding exactly when the file was
// compressed, and absent otherwise.
constexpr std::string_view kCompressedNote =
    "file is zstd-compressed: line/column refer to the decompressed content";

// Expected fields of one finding. The token is located by its first occurrence in the content.
// Each optional field is compared exactly, so std::nullopt means the finding must not carry that
// field.
struct Expect {
  std::string token;
  Origin origin = Origin::unknown;
  std::optional<std::string> json_path;
  std::optional<std::string> session;
  std::optional<std::string> project;
  std::optional<std::string> timestamp;
};

// Checks a finding and its span against where the token stands in `content`.
void check_finding(const Finding& f, const SecretSpan& span, const std::string& content,
                   const std::string& display, const Expect& e, bool compressed,
                   const std::string& label) {
  // Only the first occurrence is found, so each test must write a token once, or in the order the
  // findings come.
  const std::size_t at = content.find(e.token);
  ASSERT_NE(at, std::string::npos) << label;
  // Line and column come from the raw content. For a compressed file this is the decompressed
  // text, which is what the compressed note tells a reader.
  const auto lc = test::line_column(content, at);
  EXPECT_EQ(f.rule_id, "test-token") << label;
  EXPECT_EQ(f.location.path, display) << label;
  EXPECT_EQ(f.location.line, lc.line) << label;
  EXPECT_EQ(f.location.column, lc.column) << label;
  EXPECT_EQ(f.location.byte_offset, at) << label;
  EXPECT_EQ(f.location.json_path, e.json_path) << label;
  EXPECT_EQ(f.location.compressed, compressed) << label;
  EXPECT_EQ(f.origin, e.origin) << label;
  EXPECT_EQ(f.exposure, exposure_for_origin(e.origin)) << label;
  EXPECT_EQ(f.session_id, e.session) << label;
  EXPECT_EQ(f.project, e.project) << label;
  EXPECT_EQ(f.timestamp, e.timestamp) << label;
  // secret_len is the token's length in UTF-8 bytes. Only the UTF-16 test expects it to differ
  // from the span's width.
  EXPECT_EQ(f.secret_len, e.token.size()) << label;
  // The masked form must not contain the whole token anywhere.
  EXPECT_EQ(f.masked.find(e.token), std::string::npos) << label;
  EXPECT_EQ(!f.notes.empty() && f.notes.back() == kCompressedNote, compressed) << label;
  EXPECT_EQ(span.start, at) << label;
  // The span's bounds are byte offsets into the content, so they start at the same place as
  // location.byte_offset.
  EXPECT_EQ(span.end, at + e.token.size()) << label;
  EXPECT_EQ(span.category, "api-keys") << label;
}

// Each kind of file gets one realistic file; its findings must carry origin, JSON path, session,
// project and timestamp as the kind's reader derives them.
TEST(ScanFile, OneFixturePerKindOfFile) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t0 = fake_token(1), t1 = fake_token(2), t2 = fake_token(3);
  const std::string uuid(kUuid);
  // records counts every line read, blank lines included: the generic JSON Lines case
  // "\n{...}\r\n" expects 2. A JSON document counts as 1.
  const struct {
    const char* name;
    FileKind kind;
    std::string area;
    std::string file_name;
    std::string content;
    bool compress;
    std::vector<Expect> expect;
    // In the transcript case, the later records have no sessionId or cwd of their own and still
    // inherit "sess-1" and "/home/u/proj". Their timestamp is not inherited and stays nullopt. The
    // history case's 1748767800000 is in milliseconds and is expected as
    // format_utc_timestamp(1748767800).
    std::uint64_t records;
  } cases[] = {
      {"claude transcript",
       FileKind::claude_transcript,
       "claude.projects",
       uuid + ".jsonl",
       "{\"type\":\"summary\",\"summary\":\"chat\"}\n"
       "{\"type\":\"user\",\"sessionId\":\"sess-1\",\"cwd\":\"/home/u/proj\","
       "\"timestamp\":\"2025-06-01T08:30:00Z\",\"message\":{\"role\":\"user\",\"content\":"
       "[{\"type\":\"text\",\"text\":\"my key " +
           t0 +
           " ok\"}]}}\n"
           "{\"type\":\"assistant\",\"message\":{\"role\":\"assistant\",\"content\":[{\"type\":"
           "\"tool_use\",\"name\":\"Bash\",\"input\":{\"command\":\"export K=" +
           t1 +
           "\"}}]}}\n"
           "{\"type\":\"user\",\"toolUseResult\":{\"stdout\":\"" +
           t2 + "\\n\"}}\n",
       false,
       {{t0, Origin::user_input, "message.content[0].text", "sess-1", "/home/u/proj",
         "2025-06-01T08:30:00Z"},
        {t1, Origin::tool_call, "message.content[0].input.command", "sess-1", "/home/u/proj",
         std::nullopt},
        {t2, Origin::tool_result, "toolUseResult.stdout", "sess-1", "/home/u/proj", std::nullopt}},
       4},
      {"claude prompt history",
       FileKind::claude_history,
       "claude.history",
       "history.jsonl",
       "{\"display\":\"use " + t0 + " now\",\"timestamp\":1748767800000,\"project\":\"/p\"}\n",
       false,
       {{t0, Origin::user_input, "display", std::nullopt, "/p", format_utc_timestamp(1748767800)}},
       1},
      {"compressed codex rollout",
       FileKind::codex_rollout,
       "codex.sessions",
       "rollout-2025-06-01T08-30-00-" + uuid + ".jsonl.zst",
       "{\"type\":\"session_meta\",\"payload\":{\"id\":\"5e55-meta\",\"cwd\":\"/work\"}}\n"
       "{\"timestamp\":\"2025-06-01T09:00:00.000Z\",\"type\":\"response_item\",\"payload\":{"
       "\"type\":\"function_call_output\",\"call_id\":\"c1\",\"output\":\"" +
           t0 + "\"}}\n",
       true,
       {{t0, Origin::tool_result, "payload.output", "5e55-meta", "/work",
         "2025-06-01T09:00:00.000Z"}},
       2},
      {"codex prompt history",
       FileKind::codex_history,
       "codex.history",
       "history.jsonl",
       "{\"session_id\":\"abc-session\",\"ts\":1718000000,\"text\":\"" + t0 + "\"}\n",
       false,
       {{t0, Origin::user_input, "text", "abc-session", std::nullopt,
         format_utc_timestamp(1718000000)}},
       1},
      {"generic json lines",
       FileKind::jsonl,
       "custom",
       "notes.jsonl",
       "\n{\"text\":\"" + t0 + "\"}\r\n",
       false,
       {{t0, Origin::user_input, "text", std::nullopt, std::nullopt, std::nullopt}},
       2},
      {"json document",
       FileKind::json,
       "claude.settings",
       "settings.json",
       "{\n  \"env\": {\n    \"API_KEY\": \"" + t0 + "\"\n  }\n}\n",
       false,
       {{t0, Origin::system, "env.API_KEY", std::nullopt, std::nullopt, std::nullopt}},
       1},
      {"text",
       FileKind::text,
       "claude.shell",
       "snapshot-zsh-1.sh",
       "export A=1\nexport KEY=" + t0 + "\n# caf\xC3\xA9 " + t1 + "\n",
       false,
       {{t0, Origin::system, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {t1, Origin::system, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
       3},
  };
  // Only the codex rollout case is compressed. Its session "5e55-meta" comes from the session_meta
  // payload, although the file name also holds a UUID.
  for (const auto& c : cases) {
    // The compressed file's bytes differ from c.content, while every position below is still
    // checked against c.content.
    const auto path =
        dir.write(c.file_name, c.compress ? test::zstd_compress(c.content) : c.content);
    // The area is passed through to each finding and decides part of the origin: the settings and
    // shell cases get Origin::system.
    const FileScanResult r = fx.scan(planned(path, c.kind, c.area));
    EXPECT_TRUE(r.issues.empty()) << c.name << ": "
                                  << (r.issues.empty() ? "" : r.issues[0].message);
    ASSERT_EQ(r.findings.size(), c.expect.size()) << c.name;
    ASSERT_EQ(r.spans.size(), c.expect.size()) << c.name;
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
      // The label names the case and the finding's index, so a failing check points at one
      // expected token.
      check_finding(r.findings[i], r.spans[i], c.content, path.string(), c.expect[i], c.compress,
                    std::string(c.name) + " #" + std::to_string(i));
      EXPECT_EQ(r.findings[i].area, c.area);
    }
    EXPECT_EQ(r.records, c.records) << c.name;
    // For the compressed case, bytes counts the decompressed content, not the size of the file on
    // disk.
    EXPECT_EQ(r.bytes, c.content.size()) << c.name;
    // No case comes near a cap on findings, so the flag must stay false.
    EXPECT_FALSE(r.findings_capped) << c.name;
  }
}

// Deep mode reads a SQLite file directly. Each finding's offset points into the raw database file,
// and line, column and records stay 0.
TEST(ScanFile, DatabaseTextCellsInDeepMode) {
  // The database is built with the sqlite3 command-line tool, so the test is skipped when that
  // tool is missing.
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 CLI";
  test::TempDir dir;
  ScanFixture fx;
  std::string sql =
      "BEGIN;\nCREATE TABLE threads(id INTEGER PRIMARY KEY, created INTEGER, title TEXT, "
      "tokens INTEGER, rollout TEXT);\n";
  std::vector<std::string> tokens;
  for (int i = 0; i < 120; ++i) {
    // Token lengths run from 24 to 53: 24 + i % 30 gives lengths 24 to 53 in turn, so matches of
    // many widths are stored in the cells.
    tokens.push_back(fake_token(100 + i, 24 + i % 30));
    sql += "INSERT INTO threads(created, title, tokens, rollout) VALUES(" +
           std::to_string(1718000000 + i) + ", 'deploy with " + tokens.back() + " now', " +
           std::to_string(i * 37) + ", '/r/" + std::to_string(i) + "');\n";
  }
  sql += "COMMIT;\n";
  dir.write("make.sql", sql);
  const auto db = dir / "state_5.sqlite";
  // The SQL script is fed to sqlite3 through the shell; the paths are quoted for the shell.
  ASSERT_EQ(std::system(
                ("sqlite3 '" + db.string() + "' < '" + (dir / "make.sql").string() + "'").c_str()),
            0);
  std::string raw;
  {
    // The whole database is read into raw, so that the bytes each finding points at can be
    // compared with the tokens.
    auto f = open_regular_file(db);
    ASSERT_TRUE(f.ok());
    raw.resize(f->size());
    std::size_t at = 0;
    while (at < raw.size()) at += *f->read(std::span<char>(raw.data() + at, raw.size() - at));
  }

  const FileScanResult r = fx.scan(planned(db, FileKind::sqlite, "codex.sqlite"));
  EXPECT_TRUE(r.issues.empty());
  EXPECT_EQ(r.records, 0u);
  EXPECT_EQ(r.bytes, raw.size());
  // One finding per row is expected: the count must equal the number of tokens, with no duplicates
  // from pages or overlaps.
  ASSERT_EQ(r.findings.size(), tokens.size());
  std::vector<bool> seen(tokens.size());
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const Location& loc = r.findings[i].location;
    EXPECT_EQ(loc.line, 0u);
    EXPECT_EQ(loc.column, 0u);
    EXPECT_EQ(r.findings[i].origin, Origin::unknown);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      // A finding counts for token k when the raw bytes at its offset spell that token and its
      // length matches. The length check keeps a shorter token that is a prefix of a longer one
      // from being credited.
      if (raw.compare(loc.byte_offset, tokens[k].size(), tokens[k]) == 0 &&
          r.findings[i].secret_len == tokens[k].size()) {
        seen[k] = true;
        EXPECT_EQ(r.spans[i].end - r.spans[i].start, tokens[k].size());
      }
    }
  }
  // Together with the equal counts above, every token having been seen means each finding maps to
  // a different token.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(tokens.size()));
}

// ---------------------------------------------------------------------------------------------
// Seams: chunks of a text, pieces of an over-long line, characters cut by a boundary.

TEST(ScanFile, SecretAcrossAChunkSeamIsFoundOnceWhole) {
  test::TempDir dir;
  ScanFixture fx;
  // With 64-byte chunks and a 48-byte overlap, the 40-byte token cannot fit inside the first chunk
  // of its line.
  fx.limits.chunk_bytes = 64;
  fx.limits.chunk_overlap_bytes = 48;
  // The second line is longer than a chunk: its first piece ends inside the token (44
  // bytes), which the variable-length rule would also match in part.
  const std::string token = fake_token(9, 40);
  // "intro\n" is 6 bytes, so the second line starts at byte 6 and its first 64-byte chunk ends at
  // byte 70. The token starts at 6 + 41 = 47 and ends at 87.
  std::string content =
      "intro\n" + std::string(40, '.') + " " + token + " " + std::string(60, '.') + "\n";
  for (int i = 0; i < 6; ++i) content += "tail " + std::string(14, 'z') + "\n";
  // These two asserts pin the token across byte 70, the end of that first chunk.
  ASSERT_LT(content.find(token), 70u);
  ASSERT_GT(content.find(token) + token.size(), 70u);
  const auto path = dir.write("notes.txt", content);
  const FileScanResult r = fx.scan(planned(path, FileKind::text));
  ASSERT_EQ(r.findings.size(), 1u);
  check_finding(r.findings[0], r.spans[0], content, path.string(),
                {token, Origin::unknown, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                false, "chunk seam");
  // 1 intro line, the long line, and 6 tail lines make 8 records.
  EXPECT_EQ(r.records, 8u);
  EXPECT_EQ(r.bytes, content.size());
}

// A rule without a fixed prefix also matches the tail of a secret that a cut divides: the
// text after the cut must not report that tail again.
TEST(ScanFile, SecretWithoutPrefixAcrossACutIsFoundOnceWhole) {
  test::TempDir dir;
  // A custom rule set with a single bare pattern: 12 to 40 capitals or digits between word
  // boundaries, with no fixed prefix to anchor a match.
  ScanFixture fx(R"toml(
[[rule]]
id = "bare-token"
name = "Bare token"
category = "api-keys"
severity = "high"
regex = '''\b[A-Z0-9]{12,40}\b'''
)toml");
  // A 64-byte line limit makes both cases over-long, so the JSON Lines record is scanned as text
  // chunks too.
  fx.limits.max_line_bytes = 64;
  fx.limits.chunk_bytes = 64;
  fx.limits.chunk_overlap_bytes = 32;
  // The secret spans bytes 20 to 48. The 16 bytes after the cut at 32 are themselves a valid match
  // of 12 to 40 characters, which the scan must not report again.
  const std::string secret = "Q7ZK2M9XW4RT8VB3NC6YH1LP5DJ0";  // 28 bytes, across the cut at 32
  ASSERT_EQ(secret.size(), 28u);
  const struct {
    const char* name;
    FileKind kind;
    std::string content;
  } cases[] = {
      {"notes.txt", FileKind::text,
       std::string(20, '.') + secret + " " + std::string(120, '.') + "\n"},
      {"long.jsonl", FileKind::jsonl,
       "{\"log\":\"" + std::string(12, '.') + secret + " " + std::string(120, '.') + "\"}\n"},
  };
  for (const auto& c : cases) {
    // In the JSON Lines case, the 8 bytes of {"log":" plus 12 dots also put the secret at byte 20.
    ASSERT_EQ(c.content.find(secret), 20u);
    const auto path = dir.write(c.name, c.content);
    const FileScanResult r = fx.scan(planned(path, c.kind));
    ASSERT_EQ(r.findings.size(), 1u) << c.name;
    EXPECT_EQ(r.findings[0].location.byte_offset, 20u) << c.name;
    EXPECT_EQ(r.findings[0].secret_len, 28u) << c.name;
  }
}

TEST(ScanFile, SecretAcrossAPieceOfAnOverLongLineIsFoundOnceWhole) {
  test::TempDir dir;
  ScanFixture fx;
  // A 100-byte line limit with 40-byte chunks and a 50-byte overlap; the overlap is wider than a
  // chunk.
  fx.limits.max_line_bytes = 100;
  fx.limits.chunk_bytes = 40;
  fx.limits.chunk_overlap_bytes = 50;
  const std::string before_token = fake_token(20, 30);  // inside the first piece
  const std::string across = fake_token(21, 40);        // across the 100-byte boundary
  const std::string later = fake_token(22, 28);         // in a later piece
  // The over-long line starts at byte 8, after the 8-byte first record. The first token lies
  // within its first 100 bytes.
  std::string line = "{\"log\":\"" + before_token + " ";
  // Padding to 80 bytes puts the 40-byte token at bytes 81 to 121 of the line, across the 100-byte
  // line limit.
  line += std::string(80 - line.size(), '.') + " " + across + " ";
  line += std::string(150, '-') + " " + later + " \"}";
  const std::string next = "{\"text\":\"" + fake_token(23) + "\"}\n";
  // The line is about 300 bytes and ends in CRLF. The record after it must still have its own line
  // number and offset.
  const std::string content = "{\"a\":1}\n" + line + "\r\n" + next;
  const auto path = dir.write("big.jsonl", content);
  const FileScanResult r = fx.scan(planned(path, FileKind::jsonl));
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].kind, IssueKind::oversized);
  EXPECT_EQ(r.issues[0].line, 2u);
  EXPECT_EQ(r.issues[0].message, "record larger than 100 bytes; scanned as text chunks");
  ASSERT_EQ(r.findings.size(), 4u);
  // Findings from an over-long record are scanned as text: they carry no JSON path and an unknown
  // origin.
  const Expect plain{"", Origin::unknown, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const std::string tokens[] = {before_token, across, later};
  for (int i = 0; i < 3; ++i) {
    Expect e = plain;
    e.token = tokens[i];
    check_finding(r.findings[i], r.spans[i], content, path.string(), e, false,
                  "piece " + std::to_string(i));
  }
  // The record after the over-long one has its own line and offset.
  EXPECT_EQ(r.findings[3].location.line, 3u);
  EXPECT_EQ(r.findings[3].location.byte_offset, content.find(fake_token(23)));
  EXPECT_EQ(r.records, 2u);  // the over-long record is not counted
  EXPECT_EQ(r.bytes, content.size());
}

// `text` as UTF-16 bytes in the given order, after a byte-order mark when `mark`.
std::string utf16_bytes(std::u16string_view text, bool little_endian, bool mark = true) {
  // Each UTF-16 code unit is split into a low and a high byte and written in the chosen order.
  // Surrogates, paired or lone, are written exactly as the u16string holds them.
  std::string out;
  const auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
  };
  // U+FEFF comes out as FF FE in little endian and FE FF in big endian; the test later tells the
  // order from these two bytes.
  if (mark) put(0xFEFF);
  for (const char16_t u : text) put(u);
  return out;
}

// Each char becomes one code unit of the same value, so only ASCII input keeps its characters.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(ScanFile, Utf16TextIsDecodedAndPositionedInItsOwnBytes) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string token = fake_token(50, 30);
  const std::u16string t = widen(token);
  // 6,000 characters of one, two, three and four UTF-8 bytes (a surrogate pair) before the
  // token: its offset is mapped across many steps of the decoded text.
  std::u16string mixed;
  // Each group is 4 characters: a, é, € and 😀, which take 1, 2, 3 and 4 UTF-8 bytes. 1500 groups
  // make 6,000 characters.
  for (int i = 0; i < 1500; ++i) mixed += u"a\u00e9\u20ac\U0001F600";
  const struct {
    const char* name;
    std::string content;
    std::uint64_t line, column;
  } cases[] = {
      {"little endian",
       utf16_bytes(u"first line \u00e9\r\nsecond \U0001F600 " + t + u" end\n", true), 2, 10},
      {"big endian", utf16_bytes(u"first line \u00e9\r\nsecond \U0001F600 " + t + u" end\n", false),
       2, 10},
      {"long mixed line", utf16_bytes(u"x\n" + mixed + u" " + t, true), 2, 6002},
      // A lone surrogate of either half is one U+FFFD; the text after it keeps its offsets.
      {"lone surrogates", utf16_bytes(u"\xD800 x \xDC00\n\xD83D " + t + u" \xD800", true), 2, 3},
      // An odd last byte is one U+FFFD too.
      {"odd byte count", utf16_bytes(u"key " + t + u" ", false) + "\x01", 1, 5},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("log.txt", c.content);
    const FileScanResult r = fx.scan(planned(path, FileKind::text));
    EXPECT_TRUE(r.issues.empty()) << c.name;
    ASSERT_EQ(r.findings.size(), 1u) << c.name;
    // Every case here writes a mark, so its first two bytes tell the byte order.
    const bool le = c.content.starts_with("\xFF\xFE");
    // The token is encoded again without a mark, so that its own bytes can be found in the file.
    // The finding must point at those raw UTF-16 bytes.
    const std::string raw_token = utf16_bytes(t, le, false);
    const std::size_t at = c.content.find(raw_token);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(r.findings[0].location.byte_offset, at) << c.name;
    EXPECT_EQ(r.findings[0].location.line, c.line) << c.name;
    EXPECT_EQ(r.findings[0].location.column, c.column) << c.name;
    // secret_len counts the decoded token's bytes, while the span below covers the twice-as-long
    // UTF-16 bytes.
    EXPECT_EQ(r.findings[0].secret_len, token.size()) << c.name;
    EXPECT_EQ(r.spans[0].start, at) << c.name;
    EXPECT_EQ(r.spans[0].end, at + raw_token.size()) << c.name;
    EXPECT_EQ(r.bytes, c.content.size()) << c.name;
    // Lone surrogates and an odd last byte are replaced, not raised as issues, and the file still
    // counts as read whole.
    EXPECT_TRUE(r.read_whole) << c.name;
  }

  // UTF-8 with a byte-order mark is read as it stands: the mark is three bytes of the file.
  const std::string utf8 =
      "\xEF\xBB\xBF"
      "a " +
      token + "\n";
  const auto path = dir.write("utf8.txt", utf8);
  const FileScanResult r = fx.scan(planned(path, FileKind::text));
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].location.byte_offset, utf8.find(token));
  // The mark counts as one character, then "a" and a space, so the token starts at column 4. Its
  // byte offset includes the mark's three bytes.
  EXPECT_EQ(r.findings[0].location.column, 4u);  // the mark is the line's first character
}

TEST(ScanFile, CharacterCutByAPieceBoundaryCausesNoDrift) {
  test::TempDir dir;
  ScanFixture fx;
  // A 64-byte line limit and 16-byte chunks make the line over-long and split into many small
  // pieces.
  fx.limits.max_line_bytes = 64;
  fx.limits.chunk_bytes = 16;
  fx.limits.chunk_overlap_bytes = 40;
  const std::string token = fake_token(30, 24);
  // "€" (3 bytes) stands across byte 64, the end of the first piece, and "é" across later
  // piece ends; the token after them must keep its column and offset.
  std::string line = std::string(62, 'x') + "\xE2\x82\xAC";
  // Each group is 14 y's and a 2-byte é, 16 bytes in all. The é's therefore recur every 16 bytes,
  // the chunk size.
  for (int i = 0; i < 5; ++i) line += std::string(14, 'y') + "\xC3\xA9";
  line += " " + token + " end";
  const std::string content = line + "\n";
  const auto path = dir.write("one.txt", content);
  // The same file is scanned as JSON Lines, where the line is over-long and not JSON, and as text;
  // both must place the token alike.
  for (const FileKind kind : {FileKind::jsonl, FileKind::text}) {
    const FileScanResult r = fx.scan(planned(path, kind));
    ASSERT_EQ(r.findings.size(), 1u) << name(kind);
    check_finding(r.findings[0], r.spans[0], content, path.string(),
                  {token, Origin::unknown, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                  false, std::string(name(kind)));
  }
}

// ---------------------------------------------------------------------------------------------
// Problems with one file: each gives one issue, the scan of the file ends, what was found
// before stays.

TEST(ScanFile, FilesThatCannotBeReadGiveOneIssue) {
  test::TempDir dir;
  ScanFixture fx;
  // A 64-byte limit on file size. The exact file below is 64 bytes and must still be scanned, so
  // the limit is inclusive.
  fx.limits.max_file_bytes = 64;
  const std::string token = fake_token(40);
  // The token, padded with line feeds to 64 bytes in total.
  dir.write("exact.txt", token + std::string(64 - token.size(), '\n'));
  dir.write("over.txt", std::string(65, 'a'));
  dir.mkdir("folder.txt");
  dir.fifo("pipe.jsonl");
  // The symbolic link points at the readable exact.txt, yet opening it must fail with the system's
  // "too many levels of symbolic links" error, so links are not followed at open.
  dir.symlink("exact.txt", "link.txt");
  // Plain text under a .zst name, used after the table.
  dir.write("plain.jsonl.zst", "{\"text\":\"hello\"}\n");
  const struct {
    const char* rel;
    FileKind kind;
    std::optional<IssueKind> kind_of_issue;
    std::string message;
  } cases[] = {
      {"exact.txt", FileKind::text, std::nullopt, ""},
      {"over.txt", FileKind::text, IssueKind::skipped, "file larger than limit (65 bytes)"},
      // The system's own text follows the kind; it names the failure, never the content.
      {"missing.jsonl", FileKind::jsonl, IssueKind::unreadable,
       "cannot open: entity not found: No such file or directory (os error 2)"},
      {"folder.txt", FileKind::text, IssueKind::unreadable,
       "cannot open: is a directory: Is a directory (os error 21)"},
      {"pipe.jsonl", FileKind::jsonl, IssueKind::unreadable, "cannot open: not a regular file"},
      {"link.txt", FileKind::text, IssueKind::unreadable,
       "cannot open: not a regular file: Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    PlannedFile file = planned(dir / c.rel, c.kind);
    // A folder's own size can exceed the 64-byte limit. A planned size of 10 keeps these two cases
    // under it, so that the open is what fails.
    if (std::string_view(c.rel) == "folder.txt" || std::string_view(c.rel) == "link.txt")
      file.size = 10;
    const FileScanResult r = fx.scan(file);
    // read_whole is true only for the case without an issue.
    EXPECT_EQ(r.read_whole, !c.kind_of_issue) << c.rel;
    if (!c.kind_of_issue) {
      EXPECT_TRUE(r.issues.empty()) << c.rel;
      EXPECT_EQ(r.findings.size(), 1u) << c.rel;
      continue;
    }
    ASSERT_EQ(r.issues.size(), 1u) << c.rel;
    EXPECT_EQ(r.issues[0].kind, *c.kind_of_issue) << c.rel;
    EXPECT_EQ(r.issues[0].message, c.message) << c.rel;
    // These issues concern the whole file, so they carry no line.
    EXPECT_EQ(r.issues[0].line, std::nullopt) << c.rel;
    EXPECT_EQ(r.issues[0].path, (dir / c.rel).string()) << c.rel;
    EXPECT_TRUE(r.findings.empty()) << c.rel;
    // The three counters are unsigned, so a sum of 0 means each is 0: nothing was read or counted.
    EXPECT_EQ(r.records + r.bytes + r.skipped_blobs, 0u) << c.rel;
  }

  // With no size limit, nothing is skipped for its size.
  fx.limits.max_file_bytes = 0;
  EXPECT_TRUE(fx.scan(planned(dir / "over.txt", FileKind::text)).issues.empty());

  // A ".zst" name over plain text: the frame header is refused, nothing is read.
  const FileScanResult plain = fx.scan(planned(dir / "plain.jsonl.zst", FileKind::jsonl));
  ASSERT_EQ(plain.issues.size(), 1u);
  EXPECT_EQ(plain.issues[0].kind, IssueKind::decompression);
  EXPECT_TRUE(plain.issues[0].message.starts_with("zstd: ")) << plain.issues[0].message;
  // More than the 6 bytes of "zstd: " shows that the decoder's own text follows the prefix.
  EXPECT_GT(plain.issues[0].message.size(), 6u);
  EXPECT_EQ(plain.records, 0u);
}

TEST(ScanFile, FolderSwappedForALinkAfterPlanningIsNotFollowed) {
  const std::string inside = fake_token(50), outside = fake_token(51);
  // The issue says the planned folder's links are not followed below it; this exact text is
  // expected for every swapped case.
  const std::string link_issue =
      "cannot open: not a directory: a folder on the path is a symbolic link; links below the "
      "scanned folder are not followed";
  const struct {
    const char* name;
    // The path below the configured home that is replaced by a link after planning.
    const char* swapped;  // below the home; replaced by a link to a folder outside it
    bool home_is_link;    // the configured home is itself a link, which is followed
  } cases[] = {
      {"folder below the area", "projects/p1", false},
      {"the area folder", "projects", false},
      {"folder below the area of a home reached through a link", "projects/p1", true},
      {"nothing swapped, home reached through a link", nullptr, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    ScanFixture fx;
    const std::string record = "{\"text\":\"" + inside + "\"}\n";
    dir.write("home/.claude/projects/p1/s.jsonl", record);
    dir.write("outside/projects/p1/s.jsonl", "{\"text\":\"" + outside + "\"}\n");
    // claude-link points at home/.claude and, in two cases, stands in as the configured home.
    dir.symlink(dir / "home/.claude", "claude-link");
    const std::filesystem::path home = dir / (c.home_is_link ? "claude-link" : "home/.claude");
    ScanConfig config;
    // One Claude Code root; plan_scan must find exactly the one transcript below it.
    config.agent_roots = std::vector<AgentRoot>{{home, "default", AgentKind::claude_code}};
    const PlanResult plan = plan_scan(config);
    ASSERT_EQ(plan.files.size(), 1u) << c.name;
    const PlannedFile& file = plan.files[0];
    // The planned root is the configured home as given, even when it is a link, not the folder it
    // resolves to.
    EXPECT_EQ(file.root, home) << c.name;
    if (c.swapped != nullptr) {
      // The real folder is moved aside and a link to the outside copy takes its path, so the
      // planned path now leads outside.
      std::filesystem::rename(dir / "home/.claude" / c.swapped, dir / "moved");
      dir.symlink(dir / "outside" / c.swapped, std::filesystem::path("home/.claude") / c.swapped);
    }
    const FileScanResult r = fx.scan(file);
    if (c.swapped == nullptr) {
      ASSERT_EQ(r.findings.size(), 1u) << c.name;
      // The finding keeps the path as planned under the linked home.
      EXPECT_EQ(r.findings[0].location.path, (home / "projects/p1/s.jsonl").string()) << c.name;
      continue;
    }
    EXPECT_TRUE(r.findings.empty()) << c.name;
    EXPECT_FALSE(r.read_whole) << c.name;
    ASSERT_EQ(r.issues.size(), 1u) << c.name;
    EXPECT_EQ(r.issues[0].kind, IssueKind::unreadable) << c.name;
    EXPECT_EQ(r.issues[0].message, link_issue) << c.name;
    // Without its folder the planned path would lead outside.
    PlannedFile unguarded = file;
    // With the root cleared, nothing guards the path: the scan follows the swapped link and finds
    // the outside token.
    unguarded.root.clear();
    ASSERT_EQ(fx.scan(unguarded).findings.size(), 1u) << c.name;
  }
}

TEST(ScanFile, CompressedFilesThatFailPartWayKeepEarlierFindings) {
  test::TempDir dir;
  ScanFixture fx;
  // Records with a token each: about 700 KB, so that the frame holds several blocks.
  std::string content;
  std::vector<std::string> tokens;
  // Each record holds one token, so with an intact start, finding i must be on line i + 1.
  for (int i = 0; i < 12000; ++i) {
    tokens.push_back(fake_token(1000 + i));
    content += "{\"text\":\"" + tokens.back() + "\",\"n\":" + std::to_string(i) + "}\n";
  }
  const std::string frame = test::zstd_compress(content);
  std::string corrupt = frame;
  // 64 bytes starting at three quarters of the frame are flipped, so the blocks before that point
  // still decode.
  for (std::size_t i = frame.size() * 3 / 4; i < frame.size() * 3 / 4 + 64; ++i) corrupt[i] ^= 0x55;

  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t max_decompressed;
    std::string message;
    bool content_intact;  // what was delivered is the start of the content
  } cases[] = {
      {"truncated frame", frame.substr(0, frame.size() * 2 / 3), 8ull << 30,
       "read error: unexpected end of file: incomplete Zstandard frame", true},
      // The decoder's own text follows.
      {"corrupt frame", corrupt, 8ull << 30, "read error: invalid data: ", false},
      // A bomb: far more output than the budget allows.
      {"over the budget", frame, content.size() / 2,
       "read error: invalid data: " + std::string(kDecompressionBombMessage), true},
  };
  for (const auto& c : cases) {
    // The fixture is shared across cases, so the budget is set again for each.
    fx.limits.max_decompressed_bytes = c.max_decompressed;
    const auto path = dir.write("rollout.jsonl.zst", c.bytes);
    const FileScanResult r = fx.scan(planned(path, FileKind::codex_rollout, "codex.sessions"));
    ASSERT_FALSE(r.issues.empty()) << c.name;
    EXPECT_EQ(r.issues.back().kind, IssueKind::decompression) << c.name;
    EXPECT_TRUE(r.issues.back().message.starts_with(c.message)) << r.issues.back().message;
    EXPECT_GT(r.issues.back().message.size(), std::string_view("read error: invalid data: ").size())
        << c.name;
    EXPECT_EQ(r.issues.back().line, std::nullopt) << c.name;
    EXPECT_FALSE(r.read_whole) << c.name;
    // More than 100 findings shows that records decoded before the failure are kept.
    EXPECT_GT(r.findings.size(), 100u) << c.name;
    EXPECT_LE(r.findings.size(), tokens.size()) << c.name;
    // A corrupt frame may decode garbled bytes before its error, so only the truncated and
    // over-budget cases check that the findings come line by line from the start.
    if (c.content_intact) {
      // Fewer findings than tokens shows that the scan stopped before the end.
      EXPECT_LT(r.findings.size(), tokens.size()) << c.name;
      for (std::size_t i = 0; i < r.findings.size(); ++i) {
        EXPECT_EQ(r.findings[i].location.line, i + 1) << c.name;
      }
    }
    // The bytes counted never exceed the decompression budget.
    EXPECT_LE(r.bytes, c.max_decompressed) << c.name;
  }
}

TEST(ScanFile, ReadErrorsAndShrinkingFilesKeepEarlierFindings) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t0 = fake_token(50), t1 = fake_token(51);
  const std::string content = "{\"text\":\"" + t0 + "\"}\n{\"text\":\"" + t1 + "\"}\n";

  // A reader that fails after the first record.
  {
    const auto path = dir.write("a.jsonl", content);
    const PlannedFile file = planned(path, FileKind::jsonl);
    // read_source is driven directly, so a MemoryReader can stand in for the file.
    FileScanContext ctx(file, fx.selection(), fx.key(), fx.limits);
    ctx.display_path = path.string();
    test::MemoryReader source(content);
    // The reader fails right after the first record's line feed, so exactly one record is read and
    // scanned.
    source.fail_at(content.find('\n') + 1, IoError{IoErrorKind::other, "device gone"});
    std::atomic<bool> cancel{false};
    read_source(ctx, source, cancel);
    ASSERT_EQ(ctx.findings.size(), 1u);
    ASSERT_EQ(ctx.issues.size(), 1u);
    EXPECT_EQ(ctx.issues[0].kind, IssueKind::unreadable);
    // The issue joins "read error: ", a text for the error kind and the reader's own message.
    EXPECT_EQ(ctx.issues[0].message, "read error: other error: device gone");
    EXPECT_EQ(ctx.records, 1u);
  }
  // A file cut short after it was opened: the end comes before the size it had.
  {
    const auto path = dir.write("b.jsonl", content);
    const PlannedFile file = planned(path, FileKind::jsonl);
    // The file is opened first and then truncated to its first record, so the open size is larger
    // than what can be read.
    auto opened = open_regular_file(path);
    ASSERT_TRUE(opened.ok());
    // Shrinking the file after the open makes the read end early; the first record's finding
    // stays.
    std::filesystem::resize_file(path, content.find('\n') + 1);
    FileScanContext ctx(file, fx.selection(), fx.key(), fx.limits);
    std::atomic<bool> cancel{false};
    read_source(ctx, *opened, cancel);
    ASSERT_EQ(ctx.findings.size(), 1u);
    ASSERT_EQ(ctx.issues.size(), 1u);
    EXPECT_EQ(ctx.issues[0].message,
              "read error: unexpected end of file: file became shorter while it was read");
  }
}

// Lines and documents beyond what a reader may hold on its own are read under a gate that one
// reader passes at a time: the findings are the same as without one, the gate is left after
// each, and a reader waiting at a held gate stops quietly on cancel.
TEST(ScanFile, LargeBuffersPassTheGateAndGiveItBack) {
  test::TempDir dir;
  ScanFixture fx;
  // Lines up to 200 bytes are read whole and longer ones are split into chunks. The gate below is
  // for buffers over 80 bytes, so the three lines fall in three different bands.
  fx.limits.max_line_bytes = 200;
  fx.limits.chunk_bytes = 64;
  fx.limits.chunk_overlap_bytes = 40;
  const std::string t0 = fake_token(70), t1 = fake_token(71), t2 = fake_token(72),
                    t3 = fake_token(73);
  const std::string small = "{\"a\":\"" + t0 + "\"}\n";                               // < 80
  const std::string large = "{\"b\":\"" + std::string(60, '.') + " " + t1 + "\"}\n";  // 80..200
  const std::string over = "{\"c\":\"" + std::string(180, '.') + " " + t2 + "\"}\n";  // > 200
  const std::string after = "{\"d\":\"" + t3 + "\"}\n";
  const struct {
    const char* name;
    FileKind kind;
    std::string content;
  } cases[] = {
      {"lines.jsonl", FileKind::jsonl, small + large + over + after},
      {"doc.json", FileKind::json,
       "{\"x\":\"" + t0 + "\",\"pad\":\"" + std::string(100, '.') + "\",\"y\":\"" + t1 + "\"}"},
      {"wide.txt", FileKind::text,
       utf16_bytes(widen("key " + t0 + " " + std::string(100, '.') + " " + t1), true)},
  };
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.content);
    const PlannedFile file = planned(path, c.kind);
    // A scan without a gate gives the expected result for each file.
    const FileScanResult want = fx.scan(file);
    ASSERT_FALSE(want.findings.empty()) << c.name;

    // A gate for buffers larger than 80 bytes. The JSON document and the UTF-16 text are each one
    // buffer over 80 bytes.
    LargeBufferGate gate(80);
    std::atomic<bool> cancel{false};
    {
      FileScanContext ctx(file, fx.selection(), fx.key(), fx.limits);
      ctx.display_path = path.string();
      ctx.buffer_gate = &gate;
      test::MemoryReader source(c.content);
      read_source(ctx, source, cancel);
      ASSERT_EQ(ctx.findings.size(), want.findings.size()) << c.name;
      for (std::size_t i = 0; i < want.findings.size(); ++i) {
        // Locations must match one for one, so the gate changes neither the order nor the position
        // of findings.
        EXPECT_EQ(ctx.findings[i].location, want.findings[i].location) << c.name << i;
      }
      EXPECT_EQ(ctx.issues.size(), want.issues.size()) << c.name;
      EXPECT_EQ(ctx.bytes, want.bytes) << c.name;
    }
    std::atomic<bool> cancelled{true};
    // other stays alive through the next block, so the gate is held while the second scan runs.
    LargeBufferPass other(gate);
    // With the flag already set, acquiring can succeed only if nothing holds the gate, so true
    // shows the reader gave it back.
    ASSERT_TRUE(other.acquire(cancelled)) << c.name;  // the reader left it
    {
      // Held by another reader: a scan waits at its first large buffer and ends quietly when
      // cancelled, with at most what came before.
      FileScanContext ctx(file, fx.selection(), fx.key(), fx.limits);
      ctx.buffer_gate = &gate;
      test::MemoryReader source(c.content);
      std::thread reading([&] { read_source(ctx, source, cancel); });
      // cancel is set with no wait after the thread starts, so the reader may already have scanned
      // the small first line of the JSON Lines file.
      cancel = true;
      reading.join();
      EXPECT_TRUE(ctx.issues.empty()) << c.name;
      // The JSON Lines file may yield the small line's token before its first large line; the
      // other two files are a single large buffer and yield nothing.
      EXPECT_LE(ctx.findings.size(), c.kind == FileKind::jsonl ? 1u : 0u) << c.name;
    }
  }
}

// A JSON document too large to parse is read on as text while its reader holds the gate; when
// that text is UTF-16 the same reader wants the gate again, and must not wait for itself.
TEST(ScanFile, ReaderHoldingTheGatePassesItAgain) {
  ScanFixture fx;
  PlannedFile file;
  file.path = "/virtual/settings.json";
  file.area = "custom";
  file.kind = FileKind::json;
  // A UTF-16 little-endian mark, then kMaxJsonDocumentBytes / 2 + 16 units of "a", which is 2 +
  // kMaxJsonDocumentBytes + 32 bytes. This is too large to parse as a document, so it is read on
  // as text.
  std::string content = "\xFF\xFE";
  for (std::uint64_t i = 0; i < kMaxJsonDocumentBytes / 2 + 16; ++i)
    content += std::string("a\0", 2);
  LargeBufferGate gate(80);
  std::atomic<bool> cancel{false};
  FileScanContext ctx(file, fx.selection(), fx.key(), fx.limits);
  ctx.buffer_gate = &gate;
  test::MemoryReader source(content);
  // read_source must return rather than wait for the gate its own reader holds.
  read_source(ctx, source, cancel);
  ASSERT_EQ(ctx.issues.size(), 1u);
  EXPECT_NE(ctx.issues[0].message.find("UTF-16 text larger than"), std::string::npos)
      << ctx.issues[0].message;
  std::atomic<bool> cancelled{true};
  LargeBufferPass other(gate);
  // After the reader's nested pass, the gate is free again.
  EXPECT_TRUE(other.acquire(cancelled));  // and it was left whole
}

TEST(ScanFile, BinaryFileIsScannedWithFileOffsets) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string token = fake_token(60);
  // 16 bytes that look like a binary header, with invalid UTF-8. The explicit length keeps the
  // embedded NUL bytes.
  std::string content(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0\xFF\xFE\xC3\x28 ",
      16);
  content += token;
  // NULs, bytes that cannot start a UTF-8 character, and a cut 3-byte sequence; 8 bytes counted
  // explicitly for the same reason.
  content += std::string("\0\0\x80\x81\n\xE2\x82 ", 8);
  // Only the first 10 characters of the token, which must not be reported.
  content += token.substr(0, 10);
  const auto path = dir.write("tool.bin", content);
  const FileScanResult r = fx.scan(planned(path, FileKind::text));
  EXPECT_TRUE(r.issues.empty());
  ASSERT_EQ(r.findings.size(), 1u);
  // The offset is the file's own byte 16, with no shift from the invalid bytes before it.
  EXPECT_EQ(r.findings[0].location.byte_offset, 16u);
  EXPECT_EQ(r.spans[0].start, 16u);
  EXPECT_EQ(r.spans[0].end, 16u + token.size());
  EXPECT_EQ(r.bytes, content.size());
}

TEST(ScanFile, CancelledBeforeReadingGivesNothing) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string token = fake_token(70);
  // sqlite is included so that the deep reader, too, reads nothing when cancelled.
  for (const FileKind kind : {FileKind::jsonl, FileKind::text, FileKind::sqlite}) {
    const auto path = dir.write("c.dat", "{\"text\":\"" + token + "\"}\n");
    // With cancel set before the call, there is no partial output and no issue.
    const FileScanResult r = fx.scan(planned(path, kind), /*cancelled=*/true);
    EXPECT_TRUE(r.findings.empty()) << name(kind);
    EXPECT_TRUE(r.issues.empty()) << name(kind);
    EXPECT_EQ(r.bytes, 0u) << name(kind);
  }
}

// ---------------------------------------------------------------------------------------------
// JSON Lines records.

TEST(ScanFile, JsonLinesRecordsIssuesAndCounters) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t0 = fake_token(80), t1 = fake_token(81), t2 = fake_token(82);
  const std::string t3 = fake_token(83), t4 = fake_token(84);
  // Each line tests one path: blank, not JSON, values skipped by key or shape, an image blob, and
  // a last record with no end.
  const std::string content =
      "   \n"  // 1 blank
      "not json " +
      t0 +
      "\n"  // 2 malformed
      "{\"uuid\":\"" +
      t1 + "\",\"img\":\"data:image/png;base64," + t2 +
      "\",\"short\":\"abcde\"}\n"  // 3 skipped
      "{\"content\":[{\"type\":\"image\",\"source\":{\"media_type\":\"image/png\",\"data\":\"" +
      t3 +
      "\"}}]}\n"  // 4 skipped blob
      "{\"text\":\"" +
      t4;  // 5 partial
  const auto path = dir.write("mixed.jsonl", content);
  const FileScanResult r = fx.scan(planned(path, FileKind::jsonl));
  // Only the malformed line and the partial last line give issues; skipped values give none.
  ASSERT_EQ(r.issues.size(), 2u);
  EXPECT_EQ(r.issues[0].kind, IssueKind::malformed_record);
  EXPECT_EQ(r.issues[0].line, 2u);
  EXPECT_EQ(r.issues[0].message, "record is not valid JSON; scanned as plain text");
  EXPECT_EQ(r.issues[1].kind, IssueKind::partial_record);
  EXPECT_EQ(r.issues[1].line, 5u);
  EXPECT_EQ(r.issues[1].message,
            "last record is incomplete (file may still be written); scanned as plain text");
  // Only the two lines scanned as plain text yield findings; the tokens inside skipped values are
  // not reported.
  ASSERT_EQ(r.findings.size(), 2u);
  const Expect plain{t0, Origin::unknown, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  check_finding(r.findings[0], r.spans[0], content, path.string(), plain, false, "malformed");
  Expect partial = plain;
  partial.token = t4;
  check_finding(r.findings[1], r.spans[1], content, path.string(), partial, false, "partial");
  // All 5 lines count as records, the blank, malformed and partial ones included.
  EXPECT_EQ(r.records, 5u);
  EXPECT_EQ(r.bytes, content.size());
  // "uuid", the image data URL, "media_type" and the "data" of an image item; values under 6
  // bytes ("abcde", "image") are not counted.
  EXPECT_EQ(r.skipped_blobs, 4u);
}

TEST(ScanFile, LastJsonLineWithoutALineFeed) {
  const std::string t1 = fake_token(90), t2 = fake_token(91);
  const std::string r1 = "{\"text\":\"" + t1 + "\"}", r2 = "{\"text\":\"" + t2 + "\"}";
  const std::string partial =
      "last record is incomplete (file may still be written); scanned as plain text";
  // This message is given when carriage returns, not line feeds, end the records.
  const std::string cr_only =
      "records end in carriage returns only, not line feeds; scanned as plain text";
  const struct {
    const char* name;
    std::string content;
    std::uint64_t records;
    std::size_t findings;
    std::optional<IssueKind> kind;
    std::string message;
  } cases[] = {
      {"line feeds", r1 + "\n" + r2 + "\n", 2, 2, std::nullopt, ""},
      {"carriage returns and line feeds", r1 + "\r\n" + r2 + "\r\n", 2, 2, std::nullopt, ""},
      {"complete last record without a line end", r1 + "\n" + r2, 2, 2, std::nullopt, ""},
      {"last record ended by a carriage return", r1 + "\n" + r2 + "\r", 2, 2, std::nullopt, ""},
      {"last record cut short", r1 + "\n" + r2.substr(0, r2.size() - 2), 2, 2,
       IssueKind::partial_record, partial},
      {"carriage returns only", r1 + "\r" + r2 + "\r", 1, 2, IssueKind::malformed_record, cr_only},
      {"carriage returns after line feeds", r1 + "\n" + r1 + "\r" + r2, 2, 3,
       IssueKind::malformed_record, cr_only},
  };
  for (const auto& c : cases) {
    // A fresh folder and fixture for each case, so that files and limits do not carry over.
    test::TempDir dir;
    ScanFixture fx;
    const FileScanResult r = fx.scan(planned(dir.write("s.jsonl", c.content), FileKind::jsonl));
    EXPECT_EQ(r.records, c.records) << c.name;
    // Every token is scanned whatever the line ends.
    EXPECT_EQ(r.findings.size(), c.findings) << c.name;
    if (!c.kind) {
      EXPECT_TRUE(r.issues.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(r.issues.size(), 1u) << c.name;
    EXPECT_EQ(r.issues[0].kind, *c.kind) << c.name;
    EXPECT_EQ(r.issues[0].message, c.message) << c.name;
    EXPECT_EQ(r.issues[0].line, c.records) << c.name;
  }
}

TEST(ScanFile, SessionAndProjectFollowTheRecords) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t[] = {fake_token(90), fake_token(91), fake_token(92), fake_token(93)};
  const std::string content =
      "{\"type\":\"user\",\"message\":{\"content\":\"" + t[0] +
      "\"}}\n"
      "{\"type\":\"user\",\"sessionId\":\"s-2\",\"cwd\":\"/a\",\"message\":{\"content\":\"" +
      t[1] +
      "\"}}\n"
      "{\"type\":\"user\",\"cwd\":\"" +
      std::string(1024, 'p') + "\",\"message\":{\"content\":\"" + t[2] +
      "\"}}\n"
      "{\"type\":\"user\",\"cwd\":\"\",\"project\":\"/b\",\"message\":{\"content\":\"" +
      t[3] + "\"}}\n";
  // An upper-case UUID as the file name; the session taken from it keeps the capitals.
  const std::string uuid = "0A1B2C3D-1111-4222-8333-444455556666";
  const auto path = dir.write(uuid + ".jsonl", content);
  PlannedFile file = planned(path, FileKind::claude_transcript, "claude.projects");
  // The first record has no timestamp, so the finding takes the file's time. One unit before
  // kFileTimeUnixEpoch still formats as second 0 of 1970.
  file.mtime = kFileTimeUnixEpoch - 1;  // still second 0 of 1970
  const FileScanResult r = fx.scan(file);
  ASSERT_EQ(r.findings.size(), 4u);
  EXPECT_EQ(r.findings[0].session_id, uuid);  // from the file name, capitals kept
  EXPECT_EQ(r.findings[0].project, std::nullopt);
  // The first record has no sessionId or cwd: the session comes from the file name and there is no
  // project.
  EXPECT_EQ(r.findings[0].timestamp, "1970-01-01T00:00:00Z");
  EXPECT_EQ(r.findings[0].origin, Origin::user_input);
  // A record's sessionId and cwd replace the file-derived session and carry over to the records
  // after it.
  EXPECT_EQ(r.findings[1].session_id, "s-2");
  EXPECT_EQ(r.findings[1].project, "/a");
  // A 1,024-byte cwd is not taken, so "/a" from the record before stays.
  EXPECT_EQ(r.findings[2].project, "/a");  // 1,024 bytes: ignored
  // An empty cwd also keeps "/a", and the "project" key in the same record is not looked at.
  EXPECT_EQ(r.findings[3].project, "/a");  // an empty "cwd" stops the search
  EXPECT_EQ(r.findings[3].session_id, "s-2");
}

// A long value written twice in a record (a tool's output in the message and in its result)
// is decoded once, and found at both places; the next record's copy is its own.
TEST(ScanFile, ValueRepeatedInARecordIsFoundAtEachPlace) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t[] = {fake_token(120), fake_token(121)};
  // Escaped, so that its value is decoded; and plain, so that its value is the record's text.
  // The escaped key between the two copies is decoded in between.
  const std::string escaped = "\\n" + t[0] + "\\\" " + std::string(300, 'e') + "\\\" tail";
  const std::string plain = std::string(300, 'p') + " " + t[1] + " tail";
  const auto record = [](const std::string& v) {
    return "{\"type\":\"user\",\"message\":{\"content\":\"" + v +
           "\"},\"toolUseResult\":{\"std\\u006fut\":\"" + v + "\"}}\n";
  };
  // The third record holds the escaped value once more, behind an "x"; its finding must have its
  // own offset.
  const std::string content = record(escaped) + record(plain) +
                              "{\"type\":\"user\",\"message\":{\"content\":\"x" + escaped +
                              "\"}}\n";
  const auto path = dir.write(std::string(kUuid) + ".jsonl", content);
  const FileScanResult r = fx.scan(planned(path, FileKind::claude_transcript, "claude.projects"));
  ASSERT_EQ(r.findings.size(), 5u);
  std::vector<std::size_t> want;
  for (const std::string& token : {t[0], t[0], t[1], t[1], t[0]}) {
    // Each search starts one byte after the previous match, so the five expected offsets follow
    // one another through the file.
    const std::size_t from = want.empty() ? 0 : want.back() + 1;
    want.push_back(content.find(token, from));
  }
  const std::optional<std::string> paths[] = {"message.content", "toolUseResult.stdout",
                                              "message.content", "toolUseResult.stdout",
                                              "message.content"};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(r.findings[k].location.byte_offset, want[k]) << k;
    EXPECT_EQ(r.findings[k].location.json_path, paths[k]) << k;
    // fake_token's default length is the same for both tokens, so t[0].size() serves for all five.
    EXPECT_EQ(r.findings[k].secret_len, t[0].size()) << k;
  }
}

TEST(ScanFile, JsonDocumentKeysAndUnparsedText) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string t[] = {fake_token(110), fake_token(111), fake_token(112), fake_token(113)};
  const std::string doc = "{\"id\":\"" + t[0] + "\",\"uuid\":\"" + t[1] + "\",\"sessionId\":\"" +
                          t[2] + "\",\"nested\":[{\"v\":\"a\\tb " + t[3] + "\"}]}";
  const auto path = dir.write("state.json", doc);
  const FileScanResult r = fx.scan(planned(path, FileKind::json));
  // Only "id" and "nested[0].v" yield findings; the values of "uuid" and "sessionId" are not
  // reported.
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[0].location.json_path, "id");
  EXPECT_EQ(r.findings[1].location.json_path, "nested[0].v");
  // The escape counts as written: the column is that of the raw text.
  EXPECT_EQ(r.findings[1].location.byte_offset, doc.find(t[3]));
  // The document is one line, so the column is the offset plus 1, counted on raw text where the
  // "\t" escape is two bytes.
  EXPECT_EQ(r.findings[1].location.column, doc.find(t[3]) + 1);
  // Here the values skipped for "uuid" and "sessionId" do not count as skipped blobs.
  EXPECT_EQ(r.skipped_blobs, 0u);

  // The unquoted token after "b" makes the document invalid JSON.
  const std::string broken = "{\"a\": \"" + t[0] + "\",\n \"b\": " + t[1] + "}";
  const auto broken_path = dir.write("broken.json", broken);
  const FileScanResult b = fx.scan(planned(broken_path, FileKind::json));
  // An unparseable document gives no issue; it is scanned as text.
  EXPECT_TRUE(b.issues.empty());
  ASSERT_EQ(b.findings.size(), 2u);
  EXPECT_EQ(b.findings[0].location.json_path, std::nullopt);
  EXPECT_EQ(b.findings[1].location.line, 2u);
  EXPECT_EQ(b.findings[1].location.column, 7u);
  // The broken document still counts as one record, unlike the over-limit document read line by
  // line.
  EXPECT_EQ(b.records, 1u);
}

TEST(ScanFile, SecretsInKeysAreFoundAndNeverReachAPath) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string key = fake_token(120), value = fake_token(121);
  // A key of 1 MiB, far longer than any JSON path may hold.
  const std::string long_key(1 << 20, 'k');
  const struct {
    const char* name;
    FileKind kind;
    std::string content;
    // For the over-long key, the two findings are the value found at two places.
    std::size_t findings;  // the key's and the value's, where the key holds a token
  } cases[] = {
      {"key of a record", FileKind::claude_transcript,
       "{\"type\":\"user\",\"toolUseResult\":{\"env\":{\"" + key + "\":\"key " + value + "\"}}}\n",
       2},
      {"key inside JSON held in a value", FileKind::claude_transcript,
       "{\"type\":\"user\",\"toolUseResult\":{\"stdout\":\"{\\\"" + key + "\\\":\\\"" + value +
           "\\\"}\"}}\n",
       2},
      {"key of a JSON document", FileKind::json, "{\"env\":{\"" + key + "\":\"" + value + "\"}}",
       2},
      {"over-long key", FileKind::jsonl,
       "{\"" + long_key + "\":[\"" + value + "\",{\"" + long_key + "\":\"" + value + "\"}]}\n", 2},
  };
  for (const auto& c : cases) {
    const auto path = dir.write(c.kind == FileKind::json ? "doc.json" : "rec.jsonl", c.content);
    const FileScanResult r = fx.scan(planned(path, c.kind, "claude.projects"));
    ASSERT_EQ(r.findings.size(), c.findings) << c.name;
    for (const Finding& f : r.findings) {
      ASSERT_TRUE(f.location.json_path) << c.name;
      const std::string& p = *f.location.json_path;
      EXPECT_EQ(p.find(key), std::string::npos) << c.name << ": " << p;
      EXPECT_EQ(p.find(value), std::string::npos) << c.name << ": " << p;
      // Each path stays bounded whatever the keys are: at most twice kMaxJsonPathBytes + 3 bytes.
      EXPECT_LE(p.size(), 2 * (kMaxJsonPathBytes + 3)) << c.name;
      // The 1 MiB key is cut: no run of more than kMaxJsonPathKeyChars k's reaches a path.
      EXPECT_EQ(p.find(std::string(kMaxJsonPathKeyChars + 1, 'k')), std::string::npos) << c.name;
    }
    // The key token must not appear in any issue's message either.
    for (const ScanIssue& i : r.issues) EXPECT_EQ(i.message.find(key), std::string::npos);
    // The over-long key case has no token key, so find returns npos and the offset checks are
    // skipped.
    if (c.findings == 2 && c.content.find(key) != std::string::npos) {
      // The key is reported where it stands in the file.
      EXPECT_EQ(r.findings[0].location.byte_offset, c.content.find(key)) << c.name;
      EXPECT_EQ(r.findings[1].location.byte_offset, c.content.find(value)) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers.

TEST(FileNameSessionId, Shapes) {
  const struct {
    const char* name;
    std::optional<std::string> id;
  } cases[] = {
      {"0A1B2C3D-1111-4222-8333-44445555ABCD.jsonl", "0A1B2C3D-1111-4222-8333-44445555ABCD"},
      {"rollout-2025-06-01T08-30-00-0a1b2c3d-1111-4222-8333-444455556666.jsonl.zst",
       "0a1b2c3d-1111-4222-8333-444455556666"},
      {"0a1b2c3d-1111-4222-8333-444455556666", "0a1b2c3d-1111-4222-8333-444455556666"},
      {"history.jsonl", std::nullopt},
      {"0a1b2c3d-1111-4222-8333-4444-5556666.jsonl", std::nullopt},  // five "-"
      {"0a1b2c3d-1111-4222-8333-444455556666.json", std::nullopt},   // tail ends in "json"
      {"0a1b2c3d-1111-4222-8333-44445555666g.jsonl", std::nullopt},
      {"\xC3\xA9"
       "0a1b2c3d-1111-4222-8333-444455556666.jsonl",
       "0a1b2c3d-1111-4222-8333-444455556666"},
      {"\xC3\xA9"
       "a1b2c3d-1111-4222-8333-444455556666.jsonl",
       std::nullopt},  // starts mid-character
      {"\xE2\x82\xAC"
       "1b2c3d-1111-4222-8333-444455556666.jsonl",
       std::nullopt},  // starts mid-character
      {"\xFF"
       "0a1b2c3d-1111-4222-8333-444455556666.jsonl",
       std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    // Each name is joined under "/x", and the ID expected is taken from the file name.
    EXPECT_EQ(file_name_session_id(std::filesystem::path("/x") / c.name), c.id) << c.name;
  }
}

TEST(RecordTimestamp, TextNumbersAndLimits) {
  const struct {
    const char* record;
    std::optional<std::string> ts;
  } cases[] = {
      {R"({"timestamp":"2025-06-01T08:30:00.123Z"})", "2025-06-01T08:30:00.123Z"},
      {R"({"timestamp":1718000000})", format_utc_timestamp(1718000000)},
      {R"({"timestamp":1718000000123})", format_utc_timestamp(1718000000)},
      {R"({"timestamp":"1718000000.9"})", format_utc_timestamp(1718000000)},
      {R"({"timestamp":4102444801})", std::nullopt},          // after 2100
      {R"({"timestamp":-5,"ts":1718000000})", std::nullopt},  // a number: "ts" not consulted
      {R"({"timestamp":"soon","ts":1718000000})", format_utc_timestamp(1718000000)},
      {R"({"ts":"2025-06-01T08:30:00Z"})", std::nullopt},  // "ts" must be a number
      {R"({"timestamp":"+1e9"})", format_utc_timestamp(1'000'000'000)},
      {R"({"timestamp":"inf","ts":5})", std::nullopt},
      {R"({"timestamp":" 1718000000"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    JsonLeafList leaves;
    // Each record must parse to leaves, from which RecordFields are built; record_timestamp then
    // reads only those fields.
    ASSERT_TRUE(parse_json_leaves(c.record, leaves)) << c.record;
    RecordFields fields;
    fields.build(c.record, leaves);
    EXPECT_EQ(record_timestamp(fields), c.ts) << c.record;
  }
}

}  // namespace
}  // namespace qvn
