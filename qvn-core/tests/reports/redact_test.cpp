/*
 * Tests write_redacted_copy and the pieces it reports with: merging overlapping secret spans, the
 * token for each category, error texts and the count of valid JSON Lines records. The copy tests
 * write sources of several kinds into a TempDir, redact them with a ScanFixture's rule selection,
 * key and limits, and compare the copy byte for byte with the source after the expected
 * replacements. Further cases check the refusals, the decompression budget and a source that grows
 * during the call, each leaving no output or temporary file behind.
 */
#include "qvn/redact.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvn/rules.hpp"
#include "read/zstd_reader.hpp"
#include "support/fake_data.hpp"
#include "support/scan_fixture.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using test::fake_token;
using test::ScanFixture;

// The fixture's rules file every fake_token under api-keys, so this is the token expected in place
// of each one.
constexpr std::string_view kApiKeyToken = "[REDACTED_API_KEY]";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, to show that a call left nothing behind.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// `text` with every occurrence of each `secrets` entry replaced by `token`.
std::string replaced(std::string text, const std::vector<std::string>& secrets,
                     std::string_view token) {
  // Secrets are replaced one after another, in the order given.
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + token.size())) {
      text.replace(at, secret.size(), token);
    }
  }
  return text;
}

// UTF-8 text of the Basic Multilingual Plane as UTF-16 with its byte-order mark.
std::string utf16_with_mark(std::string_view utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    int length = 1;
    // Decodes sequences of one, two or three bytes; "é" (C3 A9) gives (0x03 << 6) | 0x29 = 0xE9,
    // written E9 00 in little endian and 00 E9 in big endian.
    if (b >= 0xE0) {
      cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      length = 3;
    } else if (b >= 0xC0) {
      cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    }
    const char hi = static_cast<char>(cp >> 8);
    const char lo = static_cast<char>(cp & 0xFF);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Redacts with the fixture's rule selection, fingerprint key and limits.
Result<RedactionResult, RedactError> redact(const ScanFixture& fx, const fs::path& source,
                                            const fs::path& output) {
  return write_redacted_copy(source, output, fx.selection(), fx.key(), fx.limits);
}

// ---------------------------------------------------------------------------------------------
// Merging spans and naming them.

TEST(MergeRedactionSpans, OrderOverlapAndCategory) {
  using Spans = std::vector<SecretSpan>;
  // Spans are sorted by start, the longer first on equal starts and otherwise in input order; a
  // span starting before the current one ends folds into it, keeping the first category and the
  // larger end. In the last case {0,8,a} swallows {2,4}, {40,50,c} takes in {45,60} and then
  // {59,61} to give {40,61,c}, and {61,62,f} only touches it and stays apart.
  const struct {
    const char* name;
    Spans in;
    Spans out;
  } cases[] = {
      {"none", {}, {}},
      {"overlap keeps the first category and the furthest end",
       {{10, 20, "passwords"}, {15, 30, "api-keys"}},
       {{10, 30, "passwords"}}},
      {"touching spans stay apart", {{10, 20, "a"}, {20, 25, "b"}}, {{10, 20, "a"}, {20, 25, "b"}}},
      {"the longer of equal starts comes first",
       {{10, 20, "short"}, {10, 30, "long"}},
       {{10, 30, "long"}}},
      {"equal spans keep the scan's order", {{5, 9, "first"}, {5, 9, "second"}}, {{5, 9, "first"}}},
      {"unsorted input, a span inside another, a chain of overlaps",
       {{40, 50, "c"}, {0, 8, "a"}, {2, 4, "inner"}, {45, 60, "d"}, {59, 61, "e"}, {61, 62, "f"}},
       {{0, 8, "a"}, {40, 61, "c"}, {61, 62, "f"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_redaction_spans(c.in), c.out) << c.name;
  }
}

// Only exact category names get their own token; another case or an empty name falls back to
// [REDACTED_SECRET].
TEST(RedactionToken, ClassPerCategory) {
  const struct {
    std::string_view category;
    std::string_view token;
  } cases[] = {
      {"api-keys", "[REDACTED_API_KEY]"},
      {"passwords", "[REDACTED_PASSWORD]"},
      {"authentication", "[REDACTED_TOKEN]"},
      {"private-keys", "[REDACTED_PRIVATE_KEY]"},
      {"cloud", "[REDACTED_CLOUD_CREDENTIAL]"},
      {"databases", "[REDACTED_DATABASE_CREDENTIAL]"},
      {"financial", "[REDACTED_FINANCIAL]"},
      {"personal-data", "[REDACTED_PERSONAL_DATA]"},
      {"infrastructure", "[REDACTED_INFRASTRUCTURE]"},
      {"confidential", "[REDACTED_SECRET]"},
      {"Passwords", "[REDACTED_SECRET]"},  // compared exactly
      {"", "[REDACTED_SECRET]"},
  };
  for (const auto& c : cases) EXPECT_EQ(redaction_token(c.category), c.token) << c.category;
}

// Kinds that carry a detail put it after a fixed prefix, while same_file has none; the unsupported
// details are the shared constants the copy itself reports.
TEST(RedactErrorText, EveryKind) {
  using K = RedactError::Kind;
  const struct {
    RedactError error;
    std::string_view text;
  } cases[] = {
      {{K::same_file, ""}, "output path must differ from the source file"},
      {{K::output_exists, "/tmp/out.txt"},
       "output file already exists: /tmp/out.txt (choose another path)"},
      {{K::read_source, "No such file or directory (os error 2)"},
       "cannot read source: No such file or directory (os error 2)"},
      {{K::write_output, "No space left on device (os error 28)"},
       "cannot write output: No space left on device (os error 28)"},
      {{K::unsupported, std::string(kNotRegularFile)}, "unsupported file: not a regular file"},
      {{K::unsupported, std::string(kBinaryOrCredentialStore)},
       "unsupported file: binary or credential store"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_error_text(c.error), c.text);
  EXPECT_EQ(kRedactionWarning.size(), 97u);
}

// ---------------------------------------------------------------------------------------------
// Counting the JSON lines of a copy.

TEST(CountValidJsonlRecords, LinesAndValues) {
  test::TempDir dir;
  // The pair is (valid records, non-blank lines): a line of spaces, tabs or CR alone is not
  // counted, and each other line is valid only if it holds exactly one JSON value. In the first
  // case {"a":1}, [1,2] and "x" are valid, the token line is the fourth, and two lines are blank,
  // so 3 of 4. A form feed alone makes a blank line, but "1\f" counts and is invalid.
  const struct {
    const char* name;
    std::string content;
    std::uint64_t valid;
    std::uint64_t total;
  } cases[] = {
      {"three good, one broken by a token, two blank",
       "{\"a\":1}\n[REDACTED_API_KEY]\"}\n\n[1,2]\n   \t\n\"x\"\n", 3, 4},
      {"last line without LF, CR kept as white space", "{}\r\n{\"k\":[true,false,null]}", 2, 2},
      {"a form feed alone is blank, beside a value it is not", "\f\n1\f\n", 0, 1},
      {"empty file", "", 0, 0},
      {"numbers", "0\n-0\n1.5e+10\n-2E-3\n123\n", 5, 5},
      {"bad numbers", "01\n1.\n-\n.5\n1e\n+1\n", 0, 6},
      {"literals", "true\nfalse\nnull\ntru\nnul\nTrue\n", 3, 6},
      {"two values or trailing text", "1 2\n{} x\n{}}\n[1,]\n{\"a\":1,}\n", 0, 5},
      {"structure", "{\"a\":{\"b\":[{}, [], \"c\"]}}\n{\"a\" 1}\n{1:2}\n[\n", 1, 4},
      {"escapes",
       R"("\" \\ \/ \b \f \n \r \t \u00e9")"
       "\n"
       R"("\x")"
       "\n",
       1, 2},
      {"surrogate escapes",
       R"("\ud83d\ude00")"
       "\n"
       R"("\ud83d")"
       "\n"
       R"("\ude00")"
       "\n"
       R"("\ud83d\n")"
       "\n",
       1, 4},
      {"UTF-8 in strings",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n\"\xC3\"\n\"\xED\xA0\x80\"\n"
       "\"\xC0\xAF\"\n\xEF\xBB\xBF{}\n",
       1, 5},
      {"a control character in a string", "\"a\tb\"\n", 0, 1},
  };
  // In the UTF-8 case only the first line is valid: the next three hold ill-formed UTF-8, and the
  // byte-order mark before {} makes that line invalid too.
  for (const auto& c : cases) {
    const auto path = dir.write("case.jsonl", c.content);
    auto counted = count_valid_jsonl_records(path);
    ASSERT_TRUE(counted.ok()) << c.name;
    EXPECT_EQ(counted->first, c.valid) << c.name;
    EXPECT_EQ(counted->second, c.total) << c.name;
  }
}

// The thirty padded lines are all valid, the 200,000 balanced brackets are valid and the line one
// bracket short is not, so 31 of 32; a missing file is an error of kind not_found, not zero
// counts.
TEST(CountValidJsonlRecords, LongLinesAcrossReadBuffers) {
  test::TempDir dir;
  // A value, an escape and a multi-byte character at every offset around a buffer edge.
  std::string content;
  for (std::size_t pad = 8170; pad < 8200; ++pad) {
    content += "{\"k\":\"" + std::string(pad, 'x') + "\\u00e9\xC3\xA9\",\"n\":-12.5e3}\n";
  }
  // Deep nesting is held as bits, not as a copy of the line.
  const std::size_t depth = 200'000;
  content += std::string(depth, '[') + std::string(depth, ']') + "\n";
  content += std::string(depth, '[') + std::string(depth - 1, ']') + "\n";
  auto counted = count_valid_jsonl_records(dir.write("long.jsonl", content));
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(counted->first, 31u);
  EXPECT_EQ(counted->second, 32u);

  auto missing = count_valid_jsonl_records(dir / "missing.jsonl");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, IoErrorKind::not_found);
}

// ---------------------------------------------------------------------------------------------
// Writing copies.

TEST(WriteRedactedCopy, EverySecretReplacedAndEveryOtherByteKept) {
  test::TempDir dir;
  ScanFixture fx;
  std::vector<std::string> t;
  for (std::uint64_t i = 0; i < 9; ++i) t.push_back(fake_token(100 + i));
  // A token with one letter written as a JSON escape: its whole raw form is replaced.
  std::string escaped = t[2];
  const char letter = escaped[4];
  escaped.replace(4, 1,
                  "\\u00" + std::string{"0123456789abcdef"[letter >> 4]} +
                      std::string{"0123456789abcdef"[letter & 15]});

  const std::string jsonl =
      "{\"type\":\"user\",\"message\":{\"content\":\"my key is " + t[0] + " ok\"}}\n" +
      "{\"type\":\"user\",\"message\":{\"content\":\"line one\\n" + t[1] + "\\tend\"}}\n" +
      "{\"type\":\"tool\",\"output\":\"" + escaped + "\"}\n" + "\n" +
      "{\"type\":\"user\",\"message\":{\"content\":\"caf\xC3\xA9 " + t[3] + "\"}}\n";
  const std::string text = t[4] + " at the start\r\nna\xC3\xAFve " + t[5] +
                           "\r\nnot a token: qvt_short\nand at the end " + t[6];
  const std::string compressed_jsonl =
      "{\"type\":\"response_item\",\"payload\":{\"text\":\"use " + t[7] + "\"}}\n" +
      "{\"type\":\"response_item\",\"payload\":{\"text\":\"and " + t[8] + "\"}}\n";

  // jsonl_records is (valid, non-blank lines) for the JSON Lines sources and empty for text; the
  // blank line in jsonl is not counted, which gives 4 of 4.
  const struct {
    const char* name;
    fs::path source;
    std::string expected;
    std::uint64_t redactions;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> jsonl_records;
  } cases[] = {
      {"JSON Lines", dir.write("session.jsonl", jsonl),
       replaced(replaced(jsonl, {t[0], t[1], t[3]}, kApiKeyToken), {escaped}, kApiKeyToken), 4,
       std::pair<std::uint64_t, std::uint64_t>{4, 4}},
      {"text", dir.write("notes.txt", text), replaced(text, {t[4], t[5], t[6]}, kApiKeyToken), 3,
       std::nullopt},
      {"compressed JSON Lines",
       dir.write("rollout.jsonl.zst", test::zstd_compress(compressed_jsonl)),
       replaced(compressed_jsonl, {t[7], t[8]}, kApiKeyToken), 2,
       std::pair<std::uint64_t, std::uint64_t>{2, 2}},

      // The tokens are written in the source's own encoding, so the copy stays UTF-16.
      {"UTF-16 text, little endian", dir.write("utf16le.log", utf16_with_mark(text, true)),
       utf16_with_mark(replaced(text, {t[4], t[5], t[6]}, kApiKeyToken), true), 3, std::nullopt},
      {"UTF-16 text, big endian", dir.write("utf16be.log", utf16_with_mark(text, false)),
       utf16_with_mark(replaced(text, {t[4], t[5], t[6]}, kApiKeyToken), false), 3, std::nullopt},
  };
  for (const auto& c : cases) {
    // The copy's name ends in .redacted, and for the .zst source the expected copy is the
    // decompressed text with its tokens replaced.
    const fs::path output = dir / "out" / (c.source.filename().string() + ".redacted");
    dir.mkdir("out");
    const std::string original = read_file(c.source);
    auto r = redact(fx, c.source, output);
    ASSERT_TRUE(r.ok()) << c.name << ": " << redact_error_text(r.error());
    EXPECT_EQ(read_file(output), c.expected) << c.name;
    // The source is left as it was.
    EXPECT_EQ(read_file(c.source), original) << c.name;
    EXPECT_EQ(r->source, c.source.string()) << c.name;
    EXPECT_EQ(r->output, output.string()) << c.name;
    EXPECT_EQ(r->redactions, c.redactions) << c.name;
    EXPECT_EQ(r->by_category, (std::map<std::string, std::uint64_t>{{"api-keys", c.redactions}}))
        << c.name;
    EXPECT_EQ(r->remaining_findings, 0u) << c.name;
    EXPECT_EQ(r->valid_jsonl_records, c.jsonl_records) << c.name;
    EXPECT_EQ(r->warning, kRedactionWarning) << c.name;
    // The copy may be read and written by its owner only.
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << c.name;
    // Only the copy, no temporary file.
    EXPECT_EQ(listing(dir / "out"), std::set<std::string>{output.filename()}) << c.name;
    // Removed so the next case's listing sees only its own copy.
    fs::remove(output);
  }
}

// Uses the built-in rules with the default filter and a fixed key: each planted value must be gone
// from the copy and each category's token must appear in it. A failure prints the length of a
// leftover secret, not the secret.
TEST(WriteRedactedCopy, BuiltInRulesLeaveNoPlantedSecret) {
  test::TempDir dir;
  auto rules = load_rules({});
  ASSERT_TRUE(rules.ok());
  RuleFilter filter;
  const RuleSelection selection = select_rules(std::move(rules).value(), filter);
  FingerprintKey key;
  key.bytes.fill(3);

  const std::string github = test::fake_token("ghp_", test::kAlnum, 36, 1);
  const std::string aws = test::fake_token("AKIA", test::kUpperDigits, 16, 2);
  const std::string card = test::with_luhn_digit("411111" + test::fake_chars(test::kDigits, 9, 3));
  const std::string password = "Xq7" + test::fake_chars(test::kAlnum, 14, 4) + "!9";
  const std::vector<std::string> planted = {github, aws, card, password};
  const std::string content =
      "{\"type\":\"user\",\"message\":{\"content\":\"token " + github + "\"}}\n" +
      "{\"type\":\"user\",\"message\":{\"content\":\"aws_access_key_id = " + aws + "\"}}\n" +
      "{\"type\":\"user\",\"message\":{\"content\":\"card " + card + " exp 12/29\"}}\n" +
      "{\"type\":\"user\",\"message\":{\"content\":\"password=" + password + "\"}}\n";
  const fs::path source = dir.write("session.jsonl", content);
  const fs::path output = dir / "clean.jsonl";

  auto r = write_redacted_copy(source, output, selection, key, ScanLimits{});
  ASSERT_TRUE(r.ok()) << redact_error_text(r.error());
  const std::string copy = read_file(output);
  for (const std::string& secret : planted) {
    EXPECT_EQ(copy.find(secret), std::string::npos) << "left in the copy: " << secret.size();
  }
  for (const char* token : {"[REDACTED_TOKEN]", "[REDACTED_CLOUD_CREDENTIAL]",
                            "[REDACTED_FINANCIAL]", "[REDACTED_PASSWORD]"}) {
    EXPECT_NE(copy.find(token), std::string::npos) << token << "\n" << copy;
  }
  EXPECT_GE(r->redactions, 4u) << copy;
  EXPECT_EQ(r->remaining_findings, 0u);
  EXPECT_EQ(r->valid_jsonl_records, (std::pair<std::uint64_t, std::uint64_t>{4, 4}));
}

// Content without findings is copied byte for byte, including 200,000 bytes that cover all 256
// values (7919 is odd) and an empty file; none of them gets a record count, the .json source
// included.
TEST(WriteRedactedCopy, SourceWithoutFindingsIsCopiedExactly) {
  test::TempDir dir;
  ScanFixture fx;
  // Longer than the copy's buffers, with bytes that are not text.
  std::string content;
  for (int i = 0; i < 200'000; ++i) content += static_cast<char>((i * 7919) % 256);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"notes.txt", content}, {"settings.json", "{\"theme\":\"dark\"}"}, {"empty.txt", ""}};
  for (const auto& c : cases) {
    const fs::path output = dir / (std::string("copy-") + c.name);
    auto r = redact(fx, dir.write(c.name, c.content), output);
    ASSERT_TRUE(r.ok()) << c.name << ": " << redact_error_text(r.error());
    EXPECT_EQ(read_file(output), c.content) << c.name;
    EXPECT_EQ(r->redactions, 0u) << c.name;
    EXPECT_TRUE(r->by_category.empty()) << c.name;
    EXPECT_EQ(r->remaining_findings, 0u) << c.name;
    EXPECT_EQ(r->valid_jsonl_records, std::nullopt) << c.name;
  }
}

// Whatever the output's name, only the first token is redacted, the second is counted as
// remaining, and its bytes can still be found in the copy.
TEST(WriteRedactedCopy, RemainingFindingsCountedWhateverTheOutputName) {
  test::TempDir dir;
  ScanFixture fx;
  // With one finding per file, the scan redacts only the first of two tokens.
  fx.limits.max_findings_per_file = 1;
  const fs::path source =
      dir.write("notes.txt", "a " + fake_token(1) + "\nb " + fake_token(2) + "\n");
  for (const char* name : {"copy.txt", "copy.txt.zst", "copy.jsonl.zst"}) {
    auto r = redact(fx, source, dir / name);
    ASSERT_TRUE(r.ok()) << name << ": " << redact_error_text(r.error());
    EXPECT_EQ(r->redactions, 1u) << name;
    EXPECT_EQ(r->remaining_findings, 1u) << name;
    EXPECT_NE(read_file(dir / name).find(fake_token(2)), std::string::npos) << name;
  }
}

// The report names the link's target, the copy holds the target's content with the token replaced,
// and the link itself stays a link.
TEST(WriteRedactedCopy, SourceReachedThroughALinkIsReportedByItsTarget) {
  test::TempDir dir;
  ScanFixture fx;
  const fs::path target = dir.write("real/notes.txt", "key " + fake_token(5) + "\n");
  const fs::path link = dir.symlink("real/notes.txt", "notes-link.txt");
  auto r = redact(fx, link, dir / "copy.txt");
  ASSERT_TRUE(r.ok()) << redact_error_text(r.error());
  EXPECT_EQ(r->source, target.string());
  EXPECT_EQ(read_file(dir / "copy.txt"), "key " + std::string(kApiKeyToken) + "\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(WriteRedactedCopy, RefusalsLeaveNothingBehind) {
  test::TempDir dir;
  ScanFixture fx;
  const fs::path text = dir.write("notes.txt", "key " + fake_token(9) + "\n");
  dir.write("existing.txt", "mine");
  dir.write("auth.json", "{}");
  dir.write("state.sqlite", "SQLite format 3");
  dir.mkdir("folder");
  dir.fifo("pipe");
  dir.symlink("folder", "folder-link");
  dir.symlink("pipe", "pipe-link");
  dir.symlink("missing-target.txt", "dangling.txt");
  dir.symlink("notes.txt", "notes-link.txt");

  using K = RedactError::Kind;
  // Together the cases fix the order of the checks: a missing source is reported even when the
  // output exists; the output being the source, by a detour path or a link, is reported before the
  // output's existence; an existing output, a folder or dangling link included, is reported before
  // the source's type; and a missing output folder shows only when writing.
  const struct {
    const char* name;
    fs::path source;
    fs::path output;
    K kind;
    std::string detail;
  } cases[] = {
      {"folder", dir / "folder", dir / "out.txt", K::unsupported, std::string(kNotRegularFile)},
      {"link to a folder", dir / "folder-link", dir / "out.txt", K::unsupported,
       std::string(kNotRegularFile)},
      // Neither pipe has a writer: opening one for reading would block.
      {"FIFO", dir / "pipe", dir / "out.txt", K::unsupported, std::string(kNotRegularFile)},
      {"link to a FIFO", dir / "pipe-link", dir / "out.txt", K::unsupported,
       std::string(kNotRegularFile)},
      {"device", "/dev/zero", dir / "out.txt", K::unsupported, std::string(kNotRegularFile)},
      {"credential store", dir / "auth.json", dir / "out.txt", K::unsupported,
       std::string(kBinaryOrCredentialStore)},
      {"database", dir / "state.sqlite", dir / "out.txt", K::unsupported,
       std::string(kBinaryOrCredentialStore)},
      {"missing source", dir / "missing.txt", dir / "out.txt", K::read_source,
       "No such file or directory (os error 2)"},
      {"missing source, existing output", dir / "missing.txt", dir / "existing.txt", K::read_source,
       "No such file or directory (os error 2)"},
      {"existing output", text, dir / "existing.txt", K::output_exists,
       (dir / "existing.txt").string()},
      {"existing output is tested before the source's type", dir / "folder", dir / "existing.txt",
       K::output_exists, (dir / "existing.txt").string()},
      {"existing folder as output", text, dir / "folder", K::output_exists,
       (dir / "folder").string()},
      {"dangling link as output", text, dir / "dangling.txt", K::output_exists,
       (dir / "dangling.txt").string()},
      {"output in a missing folder", text, dir / "nowhere" / "out.txt", K::write_output,
       "No such file or directory (os error 2)"},
      {"output is the source", text, text, K::same_file, ""},
      {"output is the source by a detour", text, dir / "folder" / ".." / "notes.txt", K::same_file,
       ""},
      {"output is a link to the source", text, dir / "notes-link.txt", K::same_file, ""},
  };
  const std::set<std::string> before = listing(dir.path());
  for (const auto& c : cases) {
    auto r = redact(fx, c.source, c.output);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), (RedactError{c.kind, c.detail}))
        << c.name << ": " << redact_error_text(r.error());
    EXPECT_EQ(listing(dir.path()), before) << c.name;
    // The folder stays empty, so nothing was written through the detour path either.
    EXPECT_EQ(listing(dir / "folder"), std::set<std::string>{}) << c.name;
  }
  // The existing output was not overwritten.
  EXPECT_EQ(read_file(dir / "existing.txt"), "mine");
}

// Ratio 1 and a 4096-byte ceiling give a budget far below the roughly 100,000 decompressed bytes;
// the failure is reported as write_output with the bomb message and no file is left in out.
TEST(WriteRedactedCopy, DecompressionBudgetFailsTheCopyAndLeavesNothing) {
  test::TempDir dir;
  ScanFixture fx;
  // Far more content than the compressed size allows.
  fx.limits.max_decompression_ratio = 1;
  fx.limits.max_decompressed_bytes = 4096;
  const std::string content = "key " + fake_token(3) + "\n" + std::string(100'000, 'a') + "\n";
  dir.mkdir("out");
  auto r = redact(fx, dir.write("big.jsonl.zst", test::zstd_compress(content)),
                  dir / "out" / "copy.jsonl");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            (RedactError{RedactError::Kind::write_output, std::string(kDecompressionBombMessage)}));
  EXPECT_TRUE(listing(dir / "out").empty());
}

// A thread appends a line every 200 µs, and the call starts only after the first append, so the
// file changes while it is read; the call must fail with read_source and leave no copy.
TEST(WriteRedactedCopy, SourceGrowingDuringTheCallIsRefused) {
  test::TempDir dir;
  ScanFixture fx;
  // Large enough that scanning it takes many appends' time.
  std::string content;
  while (content.size() < (4u << 20)) content += "a line of plain text without secrets\n";
  const fs::path source = dir.write("notes.txt", content);
  dir.mkdir("out");

  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};
  std::thread writer([&] {
    std::ofstream out(source, std::ios::binary | std::ios::app);
    while (!stop) {
      out << "appended line\n" << std::flush;
      started = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  while (!started) std::this_thread::yield();
  auto r = redact(fx, source, dir / "out" / "copy.txt");
  // Stopped and joined only after the call, so appends go on through its whole run.
  stop = true;
  writer.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), (RedactError{RedactError::Kind::read_source,
                                    "the file changed while it was being redacted"}));
  EXPECT_TRUE(listing(dir / "out").empty());
}

}  // namespace
}  // namespace qvn
