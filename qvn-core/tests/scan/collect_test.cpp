#include "scan/collect.hpp"
#include "read/readers.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"
#include "read/jsonscan.hpp"
#include "read/origin.hpp"

namespace qvn {
namespace {

// Two probe rules of our own, so that the tests do not depend on the built-in packs.
constexpr std::string_view kProbeRules = R"(
[[rule]]
id = "probe-token"
name = "Probe token"
category = "api-keys"
severity = "high"
confidence = 80
regex = '''\bqvnk_[A-Za-z0-9]{16}\b'''
keywords = ["qvnk_"]
remediation = "api-key"
description = "A token shape used only by these tests."

[[rule]]
id = "probe-short"
name = "Probe short code"
category = "confidential"
severity = "low"
confidence = 60
regex = '''\bZQ[0-9]{3,4}\b'''
keywords = ["zq"]
token = false
privacy = true
remediation = "confidential"
description = "A short code used only by these tests."
)";

std::shared_ptr<const RuleSet> probe_rules() {
  ParsedRules parsed = parse_rule_file(kProbeRules, "probe.toml");
  EXPECT_TRUE(parsed.errors.empty());
  auto set = compile_rules(std::move(parsed.rules));
  EXPECT_TRUE(set.ok());
  return std::move(set).value();
}

// A fresh fake token of the probe shape: the prefix and 16 generated characters.
std::string fake_token(std::uint32_t seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 rng(seed);
  std::string t = "qvnk_";
  for (int i = 0; i < 16; ++i) t.push_back(kAlphabet[rng() % 62]);
  return t;
}

// Stands in for the per-file scanner: one context over one planned file.
struct Harness {
  explicit Harness(ScanLimits l = {}) : limits(l), ctx(file, selection, key, limits) {
    ctx.display_path = "/home/u/.claude/projects/p/s.jsonl";
    ctx.session_id = "sess-1";
    ctx.project = "/work/p";
    ctx.fallback_timestamp = "2026-01-02T03:04:05Z";
  }

  // Scans one JSON Lines record the way the record reader does: every string value of at
  // least 6 raw bytes that is not metadata, with the origin the agent's record shape gives.
  void scan_record(std::string_view line, std::uint64_t line_number, std::uint64_t line_offset,
                   bool codex = false, std::optional<std::string_view> timestamp = {}) {
    ASSERT_TRUE(parse_json_leaves(line, leaves)) << line;
    fields.build(line, leaves);
    TextPositions record_line(line, {line_number, 0, line_offset});
    std::string path;
    for (const JsonLeaf& leaf : leaves.leaves()) {
      if (leaf.kind != JsonLeafKind::string || leaf.end - leaf.start < kMinScannedTextBytes)
        continue;
      if (skips_metadata(json_leaf_last_key(leaves, leaf, line, scratch), JsonSource::record)) {
        continue;
      }
      const std::string_view raw = line.substr(leaf.start, leaf.end - leaf.start);
      const std::string_view value = unescape_json_string(raw, scratch);
      json_leaf_path(leaves, leaf, line, path);
      const Origin origin =
          codex ? codex_record_origin(fields) : claude_record_origin(path, fields);
      OffsetMapper offsets(leaf.start, raw);
      JsonValueSite site;
      site.place = JsonPlace{&leaves, &leaf, line, nullptr};
      site.origin = origin;
      site.record_timestamp = timestamp;
      site.line_number = line_number;
      read_json_value(ctx, value, site, 0, offsets, record_line);
    }
  }

  PlannedFile file{"/home/u/.claude/projects/p/s.jsonl",
                   "claude.projects",
                   10,
                   {},
                   AgentKind::claude_code,
                   FileKind::claude_transcript,
                   {}};
  std::shared_ptr<const RuleSet> rules = probe_rules();
  RuleSelection selection = select_rules(rules, RuleFilter{});
  FingerprintKey key{std::array<std::uint8_t, 32>{1, 2, 3}};
  ScanLimits limits;
  FileScanContext ctx;
  JsonLeafList leaves;
  RecordFields fields;
  std::string scratch;
};

TEST(ScanJsonValue, OriginExposureAndPathForClaudeAndCodexRecords) {
  const std::string t = fake_token(1);
  const struct {
    std::string line;
    bool codex;
    Origin origin;
    ExposureKind exposure;
    std::string path;
  } cases[] = {
      {R"({"type":"user","message":{"role":"user","content":"key )" + t + R"("}})", false,
       Origin::user_input, ExposureKind::possibly_submitted_to_ai, "message.content"},
      {R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + t + R"("}]}})",
       false, Origin::assistant_output, ExposureKind::assistant_generated,
       "message.content[0].text"},
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","input":{"command":"export K=)" +
           t + R"("}}]}})",
       false, Origin::tool_call, ExposureKind::assistant_generated,
       "message.content[0].input.command"},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","content":"out )" + t +
           R"("}]}})",
       false, Origin::tool_result, ExposureKind::tool_output_exposure,
       "message.content[0].content"},
      {R"({"type":"user","toolUseResult":{"stdout":")" + t + R"("}})", false, Origin::tool_result,
       ExposureKind::tool_output_exposure, "toolUseResult.stdout"},
      {R"({"type":"system","content":"hook said )" + t + R"("})", false, Origin::system,
       ExposureKind::possibly_submitted_to_ai, "content"},
      {R"({"type":"summary","summary":")" + t + R"("})", false, Origin::assistant_output,
       ExposureKind::assistant_generated, "summary"},
      {R"({"type":"progress","data":")" + t + R"("})", false, Origin::unknown,
       ExposureKind::unknown, "data"},
      {R"({"type":"event_msg","payload":{"type":"user_message","message":")" + t + R"("}})", true,
       Origin::user_input, ExposureKind::possibly_submitted_to_ai, "payload.message"},
      {R"({"type":"event_msg","payload":{"type":"exec_command_end","stdout":")" + t + R"("}})",
       true, Origin::tool_result, ExposureKind::tool_output_exposure, "payload.stdout"},
      {R"({"type":"response_item","payload":{"type":"function_call","arguments":"x )" + t +
           R"("}})",
       true, Origin::tool_call, ExposureKind::assistant_generated, "payload.arguments"},
      {R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
           t + R"("}]}})",
       true, Origin::assistant_output, ExposureKind::assistant_generated,
       "payload.content[0].text"},
      {R"({"type":"session_meta","payload":{"instructions":")" + t + R"("}})", true, Origin::system,
       ExposureKind::possibly_submitted_to_ai, "payload.instructions"},
      {R"({"type":"turn_context","payload":{"note":")" + t + R"("}})", true, Origin::system,
       ExposureKind::possibly_submitted_to_ai, "payload.note"},
      {R"({"type":"compacted","payload":{"message":")" + t + R"("}})", true,
       Origin::assistant_output, ExposureKind::assistant_generated, "payload.message"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.scan_record(c.line, 4, 1000, c.codex);
    ASSERT_EQ(h.ctx.findings.size(), 1u) << c.line;
    const Finding& f = h.ctx.findings[0];
    EXPECT_EQ(f.origin, c.origin) << c.line;
    EXPECT_EQ(f.exposure, c.exposure) << c.line;
    EXPECT_EQ(f.location.json_path, c.path) << c.line;
    EXPECT_EQ(f.location.line, 4u);
    EXPECT_EQ(f.location.byte_offset, 1000 + c.line.find(t)) << c.line;
    EXPECT_EQ(f.location.column, c.line.find(t) + 1) << c.line;  // ASCII line
    EXPECT_EQ(f.session_id, "sess-1");
    EXPECT_EQ(f.project, "/work/p");
    EXPECT_EQ(f.rule_id, "probe-token");
    EXPECT_EQ(f.agent, AgentKind::claude_code);
    EXPECT_EQ(f.area, "claude.projects");
  }
}

// Secrets written after escapes and after ill-formed bytes on one line get their raw byte
// offsets, and columns in characters of the raw line.
TEST(ScanJsonValue, PositionsAfterEscapesAndInvalidUtf8) {
  const std::string t1 = fake_token(2), t2 = fake_token(3);
  // One raw two-byte character (é) before both; escapes of every kind before the first;
  // two ill-formed bytes before the second.
  const std::string line =
      "{\"type\":\"user\",\"message\":{\"content\":\"caf\xC3\xA9 "
      R"(\n\"\u00e9\ud83d\ude00\q\ud800 )" +
      t1 + "\",\"extra\":\"\xFF\xFE " + t2 + "\"}}";
  Harness h;
  h.scan_record(line, 7, 5000);
  ASSERT_EQ(h.ctx.findings.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t at = line.find(k == 0 ? t1 : t2);
    const Finding& f = h.ctx.findings[k];
    EXPECT_EQ(f.location.byte_offset, 5000 + at) << k;
    EXPECT_EQ(f.location.line, 7u) << k;
    EXPECT_EQ(f.location.column, at + 1 - 1) << k;  // é is two bytes, one character
    EXPECT_EQ(h.ctx.spans[k].start, 5000 + at) << k;
    EXPECT_EQ(h.ctx.spans[k].end, 5000 + at + t1.size()) << k;
    EXPECT_EQ(f.secret_len, t1.size()) << k;
  }
  EXPECT_EQ(h.ctx.findings[1].location.json_path, "message.extra");
}

// The text as the content of a JSON string.
std::string json_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string user_record(std::string_view content) {
  return R"({"type":"user","message":{"content":")" + json_escaped(content) + "\"}}";
}

TEST(ScanJsonValue, JsonHeldInStrings) {
  const std::string t = fake_token(4);
  const std::string one = R"({"token":")" + t + "\"}";
  const std::string two = R"({"a":")" + json_escaped(R"({"b":")" + t + "\"}") + "\"}";
  const std::string three =
      R"({"a":")" + json_escaped(R"({"b":")" + json_escaped(R"({"c":")" + t + "\"}") + "\"}") +
      "\"}";
  const struct {
    std::string content;
    std::vector<std::string> paths;  // of the findings, in order
    std::uint64_t wide_bytes = 0;    // extra bytes of multi-byte characters before the token
  } cases[] = {
      // One level: the path inside the string follows "»".
      {one, {"message.content\xC2\xBBtoken"}},
      // Two levels are parsed.
      {two,
       {"message.content\xC2\xBB"
        "a\xC2\xBB"
        "b"}},
      // A third level is scanned as text at the second level's path.
      {three,
       {"message.content\xC2\xBB"
        "a\xC2\xBB"
        "b"}},
      // Metadata keys inside held JSON are skipped, except "type".
      {R"({"sessionId":"x )" + t + R"(","timestamp":"x )" + t + R"(","encrypted_content":"x )" + t +
           R"(","type":")" + t + "\"}",
       {"message.content\xC2\xBBtype"}},
      // Held JSON without leaves is scanned as text, which finds a token written as a key.
      {R"({")" + t + R"(": {}})", {"message.content"}},
      {R"([{")" + t + R"(": []}])", {"message.content"}},
      // JSON that does not parse is scanned as text.
      {R"({"a": )" + t, {"message.content"}},
      // Held JSON of numbers and literals: its keys and leaves are scanned, the text is not; a
      // token written as a key is found, and its path shows the key masked.
      {R"({")" + t + R"(": [1, 2, true, null]})", {"message.content\xC2\xBB<masked>"}},
      // Leading JSON white space does not hide held JSON; other white space makes it text.
      {"\n  [\"" + t + "\"]", {"message.content\xC2\xBB[0]"}},
      {"\xC2\xA0 [\"" + t + "\"]", {"message.content"}, 1},
  };
  for (const auto& c : cases) {
    const std::string line = user_record(c.content);
    Harness h;
    h.scan_record(line, 1, 0);
    std::vector<std::string> paths;
    for (const Finding& f : h.ctx.findings) {
      std::string path = f.location.json_path.value_or("(none)");
      if (const std::size_t m = path.find(f.masked); m != std::string::npos) {
        path.replace(m, f.masked.size(), "<masked>");
      }
      paths.push_back(path);
      // The position is that of the token's first byte in the raw line, whatever the depth.
      const std::size_t at = line.rfind(t);
      EXPECT_EQ(f.location.byte_offset, at) << line;
      EXPECT_EQ(f.location.column, at + 1 - c.wide_bytes) << line;
      EXPECT_EQ(f.secret_len, t.size()) << line;
    }
    EXPECT_EQ(paths, c.paths) << line;
  }
}

TEST(ScanJsonValue, ShortStringsOfHeldJson) {
  // Strings of held JSON are scanned from 6 raw bytes on.
  Harness h;
  h.scan_record(user_record(R"(["ZQ482", "ZQ4821", 1])"), 1, 0);
  ASSERT_EQ(h.ctx.findings.size(), 1u);
  EXPECT_EQ(h.ctx.findings[0].location.json_path, "message.content\xC2\xBB[1]");
  EXPECT_EQ(h.ctx.findings[0].rule_id, "probe-short");
}

TEST(ScanJsonValue, OversizedValueIsScannedInOverlappingChunksOnce) {
  ScanLimits limits;
  limits.max_string_bytes = 200;
  limits.chunk_bytes = 64;
  limits.chunk_overlap_bytes = 24;
  const std::string t = fake_token(5);  // 21 bytes, shorter than the overlap
  // Tokens straddling every seam and inside every overlap.
  for (std::size_t shift = 0; shift < 64; shift += 3) {
    std::string value(shift, '.');
    std::vector<std::size_t> at;
    while (value.size() < 400) {
      value += ' ';
      at.push_back(value.size());
      value += fake_token(static_cast<std::uint32_t>(at.size() + shift));
      value += " .........";
    }
    const std::string line = R"({"type":"user","message":{"content":")" + value + "\"}}";
    Harness h(limits);
    h.scan_record(line, 2, 0);
    ASSERT_EQ(h.ctx.issues.size(), 1u);
    EXPECT_EQ(h.ctx.issues[0].message,
              "string at message.content larger than 200 bytes; scanned in chunks");
    EXPECT_EQ(h.ctx.issues[0].kind, IssueKind::oversized);
    EXPECT_EQ(h.ctx.issues[0].line, 2u);
    ASSERT_EQ(h.ctx.findings.size(), at.size()) << shift;
    const std::size_t base = line.find(value);
    for (std::size_t k = 0; k < at.size(); ++k) {
      EXPECT_EQ(h.ctx.findings[k].location.byte_offset, base + at[k]) << shift << " " << k;
      EXPECT_EQ(h.ctx.findings[k].secret_len, t.size()) << shift << " " << k;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// collect_findings over given matches.

SecretMatch match_of(std::string_view text, std::string_view secret, std::size_t rule = 0,
                     std::uint8_t confidence = 80) {
  SecretMatch m;
  m.rule = rule;
  m.start = text.find(secret);
  m.end = m.start + secret.size();
  m.confidence = confidence;
  return m;
}

TEST(RecordFindings, FieldsOfAFinding) {
  Harness h;
  h.ctx.compressed = true;
  const std::string t = fake_token(6);
  const std::string text = "line one\nkey=" + t + "\n";
  SecretMatch m = match_of(text, t, 0, 90);
  m.notes = {"checksum / structure valid"};
  TextPositions positions(text, {10, 0, 300});
  collect_findings(h.ctx, text, {m}, Origin::file_snapshot, std::nullopt, std::nullopt, positions);
  ASSERT_EQ(h.ctx.findings.size(), 1u);
  const Finding& f = h.ctx.findings[0];
  EXPECT_EQ(f.id.size(), 20u);
  EXPECT_EQ(f.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(f.fingerprint.size(), 16u);
  EXPECT_EQ(f.rule_id, "probe-token");
  EXPECT_EQ(f.rule_name, "Probe token");
  EXPECT_EQ(f.category, "api-keys");
  EXPECT_EQ(f.severity, Severity::high);
  EXPECT_EQ(f.confidence, 90);
  EXPECT_EQ(f.confidence_level, ConfidenceLevel::very_high);
  EXPECT_EQ(f.masked.find(t), std::string::npos);
  EXPECT_FALSE(f.masked.empty());
  EXPECT_EQ(f.origin, Origin::file_snapshot);
  EXPECT_EQ(f.exposure, ExposureKind::locally_detected);
  EXPECT_EQ(f.location, (Location{h.ctx.display_path, 11, 5, 313, std::nullopt, true}));
  EXPECT_EQ(f.remediation, "api-key");
  EXPECT_FALSE(f.privacy);
  EXPECT_EQ(f.risk, (Risk{0, Severity::high, {}}));
  EXPECT_EQ(f.notes,
            (std::vector<std::string>{
                "checksum / structure valid",
                "file is zstd-compressed: line/column refer to the decompressed content"}));
  EXPECT_EQ(h.ctx.spans, (std::vector<SecretSpan>{{313, 313 + t.size(), "api-keys"}}));
}

TEST(RecordFindings, TimestampOfTheRecordElseOfTheFile) {
  const struct {
    std::optional<std::string_view> record;
    std::optional<std::string> fallback;
    std::optional<std::string> expected;
  } cases[] = {
      {"2025-06-01T08:30:00.123Z", "2026-01-02T03:04:05Z", "2025-06-01T08:30:00.123Z"},
      {"yesterday", "2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z"},
      {std::nullopt, "2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z"},
      {"yesterday", std::nullopt, std::nullopt},
  };
  const std::string t = fake_token(7);
  for (const auto& c : cases) {
    Harness h;
    h.ctx.fallback_timestamp = c.fallback;
    TextPositions positions(t, {});
    collect_findings(h.ctx, t, {match_of(t, t)}, Origin::unknown, "k", c.record, positions);
    ASSERT_EQ(h.ctx.findings.size(), 1u);
    EXPECT_EQ(h.ctx.findings[0].timestamp, c.expected);
    EXPECT_EQ(h.ctx.findings[0].location.json_path, "k");
  }
}

TEST(RecordFindings, FingerprintIgnoresSurroundingWhiteSpaceButLengthCountsIt) {
  Harness h;
  const std::string t = fake_token(8);
  const std::string padded = "\xE2\x80\x83" + t + " \t";  // an em space before
  const std::string text = t + "|" + padded +
                           "|\xE2\x82\xAC"
                           "abc";
  std::vector<SecretMatch> matches = {match_of(text, t), match_of(text, padded),
                                      match_of(text,
                                               "\xE2\x82\xAC"
                                               "abc",
                                               1)};
  TextPositions positions(text, {});
  collect_findings(h.ctx, text, matches, Origin::unknown, std::nullopt, std::nullopt, positions);
  ASSERT_EQ(h.ctx.findings.size(), 3u);
  EXPECT_EQ(h.ctx.findings[0].fingerprint, h.ctx.findings[1].fingerprint);
  EXPECT_EQ(h.ctx.findings[1].secret_len, t.size() + 3);
  EXPECT_EQ(h.ctx.findings[2].secret_len, 4u);  // four characters over six bytes
  EXPECT_EQ(h.ctx.spans[2].end - h.ctx.spans[2].start, 6u);
  EXPECT_TRUE(h.ctx.findings[2].privacy);
}

TEST(RecordFindings, FindingIdFollowsPlaceAndStaysStable) {
  const std::string t = fake_token(9);
  auto id_at = [&](const std::string& text) {
    Harness h;
    TextPositions positions(text, {});
    collect_findings(h.ctx, text, {match_of(text, t)}, Origin::unknown, std::nullopt, std::nullopt,
                     positions);
    return h.ctx.findings.at(0).id;
  };
  EXPECT_EQ(id_at("a " + t), id_at("a " + t));
  EXPECT_NE(id_at("a " + t), id_at("ab " + t));   // column
  EXPECT_NE(id_at("a " + t), id_at("\na " + t));  // line
  EXPECT_EQ(id_at("a " + t), id_at("b " + t));    // same place, same secret
}

// Short texts without a match are remembered and passed over when they come again; a short
// text is never taken for another that shares its start, a text with a match is never
// remembered, and a text beyond the remembered length is read unless it is one of the last few
// without a match (see below).
TEST(RecordFindings, RepeatedShortTextsAreFoundEveryTime) {
  Harness h;
  const std::string t = fake_token(7);
  const std::string long_quiet(FileScanContext::kRememberedTextBytes + 1, 'x');
  const std::vector<std::string> lines = {
      R"({"type":"user","message":{"role":"user","content":"key )" + t + R"("}})",
      R"({"type":"user","message":{"role":"user","content":"key )" + t + R"("}})",
      R"({"type":"user","message":{"role":"user","content":"code ZQ123 here"}})",
      R"({"type":"user","message":{"role":"user","content":"code ZQ12 here"}})",
      R"({"type":"user","message":{"role":"user","content":"code ZQ123 here"}})",
      R"({"type":"user","message":{"role":"user","content":")" + long_quiet + R"("}})",
      R"({"type":"user","message":{"role":"user","content":")" + long_quiet + " ZQ1234" + R"("}})",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) h.scan_record(lines[i], i + 1, 0);
  std::vector<std::pair<std::uint64_t, std::string>> got;
  for (const Finding& f : h.ctx.findings) got.emplace_back(f.location.line, f.rule_id);
  const std::vector<std::pair<std::uint64_t, std::string>> want = {{1, "probe-token"},
                                                                   {2, "probe-token"},
                                                                   {3, "probe-short"},
                                                                   {5, "probe-short"},
                                                                   {7, "probe-short"}};
  EXPECT_EQ(got, want);
}

// Longer texts without a match are remembered too while they are among the last few: a text of
// the same length that differs in its last bytes, and a text with a match seen twice, are found
// every time, up to and beyond the longest text remembered.
TEST(RecordFindings, RepeatedLongTextsAreFoundEveryTime) {
  Harness h;
  const std::string quiet(FileScanContext::kRememberedTextBytes * 4, 'x');
  const std::string same_length = quiet.substr(0, quiet.size() - 6) + " ZQ123";
  const std::string longest(FileScanContext::kRecentTextBytes + 1, 'x');
  const auto record = [](const std::string& text) {
    return R"({"type":"user","message":{"role":"user","content":")" + text + R"("}})";
  };
  const std::vector<std::string> lines = {
      record(quiet),
      record(quiet),
      record(same_length),
      record(same_length),
      record(longest),
      record(longest + " ZQ123"),
      record(longest + " ZQ123"),
      record(quiet + " ZQ123"),
      record(quiet),
  };
  for (std::size_t i = 0; i < lines.size(); ++i) h.scan_record(lines[i], i + 1, 0);
  std::vector<std::uint64_t> got;
  for (const Finding& f : h.ctx.findings) got.push_back(f.location.line);
  EXPECT_EQ(got, (std::vector<std::uint64_t>{3, 4, 6, 7, 8}));
}

TEST(RecordFindings, PerFileFindingCap) {
  ScanLimits limits;
  limits.max_findings_per_file = 3;
  Harness h(limits);
  std::string text;
  std::vector<SecretMatch> first, second;
  std::vector<std::string> tokens;
  for (std::uint32_t k = 0; k < 5; ++k) {
    tokens.push_back(fake_token(100 + k));
    text += tokens.back() + " ";
  }
  for (std::size_t k = 0; k < 2; ++k) first.push_back(match_of(text, tokens[k]));
  for (std::size_t k = 2; k < 5; ++k) second.push_back(match_of(text, tokens[k]));
  TextPositions positions(text, {});
  collect_findings(h.ctx, text, first, Origin::unknown, std::nullopt, std::nullopt, positions);
  EXPECT_FALSE(h.ctx.findings_capped);
  // The cap is reached in the middle of the second list: its first match is recorded.
  collect_findings(h.ctx, text, second, Origin::unknown, std::nullopt, std::nullopt, positions);
  EXPECT_EQ(h.ctx.findings.size(), 3u);
  EXPECT_EQ(h.ctx.spans.size(), 3u);
  EXPECT_TRUE(h.ctx.findings_capped);
  const ScanIssue cap{h.ctx.display_path, std::nullopt, IssueKind::oversized,
                      "too many findings in one file; remaining findings not recorded"};
  EXPECT_EQ(h.ctx.issues, std::vector<ScanIssue>{cap});
  // Later texts add nothing and no second issue.
  collect_findings(h.ctx, text, first, Origin::unknown, std::nullopt, std::nullopt, positions);
  EXPECT_EQ(h.ctx.findings.size(), 3u);
  EXPECT_EQ(h.ctx.issues.size(), 1u);
}

TEST(RecordFindings, IssueLimitIsIndependentOfTheFindingCap) {
  ScanLimits limits;
  limits.max_findings_per_file = 0;
  Harness h(limits);
  for (int k = 0; k < 205; ++k) push_issue(h.ctx, k, IssueKind::malformed_record, "m");
  EXPECT_EQ(h.ctx.issues.size(), kMaxIssuesPerFile);
  EXPECT_EQ(h.ctx.issues.back().line, 199u);
  const std::string t = fake_token(10);
  TextPositions positions(t, {});
  collect_findings(h.ctx, t, {match_of(t, t)}, Origin::unknown, std::nullopt, std::nullopt,
                   positions);
  EXPECT_TRUE(h.ctx.findings_capped);
  EXPECT_TRUE(h.ctx.findings.empty());
  EXPECT_EQ(h.ctx.issues.size(), kMaxIssuesPerFile);
}

}  // namespace
}  // namespace qvn
