// Per-file scanning at the real limits: a 100 MiB line, documents around 32 MiB, and
// decompression at the 64 MiB floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvn/scanfile.hpp"
#include "read/readers.hpp"
#include "read/zstd_reader.hpp"
#include "support/memory_reader.hpp"
#include "support/scan_fixture.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

using test::fake_token;
using test::planned;
using test::ScanFixture;

constexpr std::uint64_t MiB = 1 << 20;

TEST(ScanFileSlow, HundredMebibyteLineInPieces) {
  test::TempDir dir;
  ScanFixture fx;  // the real limits: 64 MiB lines, 4 MiB pieces, 64 KiB overlap
  const std::string across_line_limit = fake_token(1, 40);
  const std::string across_piece = fake_token(2, 40);
  const std::string after_cut_char = fake_token(3, 30);
  const std::string next_record = fake_token(4);

  std::string line = "{\"text\":\"";
  auto pad_to = [&](std::uint64_t size, char c) { line.append(size - line.size(), c); };
  pad_to(64 * MiB - 20, 'a');
  line += " " + across_line_limit + " ";  // across byte 64 MiB of the line
  pad_to(68 * MiB - 15, 'b');
  line += " " + across_piece + " ";  // across the end of the first 4 MiB piece
  pad_to(72 * MiB - 1, 'c');
  line += "\xE2\x82\xAC " + after_cut_char + " ";  // the euro sign is cut by the next piece end
  pad_to(100 * MiB, 'd');
  line += "\"}";
  const std::string content = line + "\n{\"text\":\"" + next_record + "\"}\n";
  const auto path = dir.write("huge.jsonl", content);

  const FileScanResult r = fx.scan(planned(path, FileKind::jsonl));
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].kind, IssueKind::oversized);
  EXPECT_EQ(r.issues[0].line, 1u);
  EXPECT_EQ(r.issues[0].message, "record larger than 67108864 bytes; scanned as text chunks");
  ASSERT_EQ(r.findings.size(), 4u);
  const std::string tokens[] = {across_line_limit, across_piece, after_cut_char, next_record};
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = content.find(tokens[i]);
    const auto lc = test::line_column(content, at);
    EXPECT_EQ(r.findings[i].location.byte_offset, at) << i;
    EXPECT_EQ(r.findings[i].location.line, lc.line) << i;
    EXPECT_EQ(r.findings[i].location.column, lc.column) << i;
    EXPECT_EQ(r.spans[i].end - r.spans[i].start, tokens[i].size()) << i;
    EXPECT_EQ(r.findings[i].secret_len, tokens[i].size()) << i;
  }
  EXPECT_EQ(r.records, 1u);
  EXPECT_EQ(r.bytes, content.size());
}

TEST(ScanFileSlow, JsonDocumentAtAndAboveTheLimit) {
  test::TempDir dir;
  ScanFixture fx;
  const std::string token = fake_token(10);
  for (const std::uint64_t size : {kMaxJsonDocumentBytes, kMaxJsonDocumentBytes + 1}) {
    std::string doc = "{\"key\":\"" + token + "\",\n\"pad\":\"";
    doc.append(size - doc.size() - 2, 'x');
    doc += "\"}";
    ASSERT_EQ(doc.size(), size);
    const auto path = dir.write("big.json", doc);
    const FileScanResult r = fx.scan(planned(path, FileKind::json));
    EXPECT_TRUE(r.issues.empty()) << size;
    ASSERT_EQ(r.findings.size(), 1u) << size;
    EXPECT_EQ(r.findings[0].location.byte_offset, doc.find(token)) << size;
    EXPECT_EQ(r.bytes, size);
    if (size == kMaxJsonDocumentBytes) {
      EXPECT_EQ(r.findings[0].location.json_path, "key");
      EXPECT_EQ(r.records, 1u);
    } else {
      // Read as text: no JSON path, one record per line.
      EXPECT_EQ(r.findings[0].location.json_path, std::nullopt);
      EXPECT_EQ(r.records, 2u);
    }
  }
}

std::uint64_t drain(ByteReader& reader, std::optional<IoError>& error) {
  std::vector<char> buf(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    auto got = reader.read(std::span<char>(buf.data(), buf.size()));
    if (!got) {
      error = got.error();
      return total;
    }
    if (*got == 0) return total;
    total += *got;
  }
}

TEST(ScanFileSlow, DecompressionStopsAtTheFloorAndAtTheRatio) {
  // 100 MiB of one repeated line compress to a few kilobytes.
  std::string content;
  const std::string unit = "{\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\"}}\n";
  while (content.size() < 100 * MiB) content += unit;
  const std::string frame = test::zstd_compress(content, 19);
  ASSERT_LT(frame.size() * 200, 64 * MiB);

  // A small file may expand to the 64 MiB floor, not a byte more.
  {
    auto reader =
        open_zstd_reader(std::make_unique<test::MemoryReader>(frame), frame.size(), ScanLimits{});
    ASSERT_TRUE(reader.ok());
    std::optional<IoError> error;
    EXPECT_EQ(drain(**reader, error), 64 * MiB);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, kDecompressionBombMessage);
  }
  // With a ratio that allows 80 MiB, the output stops there: the ratio, not the floor, holds.
  {
    ScanLimits limits;
    limits.max_decompression_ratio = 80 * MiB / frame.size();
    const std::uint64_t budget = frame.size() * limits.max_decompression_ratio;
    ASSERT_GT(budget, 64 * MiB);
    ASSERT_EQ(decompression_budget(frame.size(), limits), budget);
    auto reader =
        open_zstd_reader(std::make_unique<test::MemoryReader>(frame), frame.size(), limits);
    ASSERT_TRUE(reader.ok());
    std::optional<IoError> error;
    EXPECT_EQ(drain(**reader, error), budget);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, kDecompressionBombMessage);
  }
  // Scanned as a file: the bomb ends the file with one issue, after 64 MiB of content.
  {
    test::TempDir dir;
    ScanFixture fx;
    const auto path = dir.write("rollout-bomb.jsonl.zst", frame);
    const FileScanResult r = fx.scan(planned(path, FileKind::codex_rollout, "codex.sessions"));
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].kind, IssueKind::decompression);
    EXPECT_EQ(r.issues[0].message,
              "read error: invalid data: " + std::string(kDecompressionBombMessage));
    EXPECT_LE(r.bytes, 64 * MiB);
    EXPECT_GT(r.bytes, 63 * MiB);
  }
}

}  // namespace
}  // namespace qvn
