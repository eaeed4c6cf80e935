#include "read/chunks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/memory_reader.hpp"
#include "support/seam_check.hpp"

namespace qvn {
namespace {

using test::Found;
using test::MemoryReader;
using test::SeamCollector;

struct ChunkRun {
  SeamCollector collector;
  std::optional<IoError> error;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

ChunkRun run_chunks(ByteReader& source, std::uint64_t chunk, std::uint64_t overlap,
                    bool cancelled = false) {
  ChunkRun r;
  ScanLimits limits;
  limits.chunk_bytes = chunk;
  limits.chunk_overlap_bytes = overlap;
  BufferedReader reader(source, 5);  // a small buffer: lines cross refills
  std::atomic<bool> cancel{cancelled};
  r.error = read_text_chunks(reader, limits, cancel, r.records, r.bytes, r.collector.sink());
  return r;
}

ChunkRun run_chunks(const std::string& input, std::uint64_t chunk, std::uint64_t overlap) {
  MemoryReader source(input);
  return run_chunks(source, chunk, overlap);
}

std::uint64_t expected_records(const std::string& input, std::uint64_t chunk) {
  const auto lf = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n'));
  const auto last_lf = input.rfind('\n');
  const std::size_t tail = last_lf == std::string::npos ? input.size() : input.size() - last_lf - 1;
  return lf + (tail > 0 && tail % chunk != 0 ? 1 : 0);
}

TEST(TextChunks, EveryTokenFoundOnceWholeAtItsFilePosition) {
  // Generated files of short, long and over-long lines with tokens and multi-byte characters
  // everywhere, among them across every kind of seam. Each token must be reported once, whole,
  // at the position a scan of the whole file gives it.
  const struct {
    std::uint64_t chunk, overlap;
  } configs[] = {{16, 8}, {40, 12}, {64, 24}, {10, 30}, {256, 64}};
  for (const auto& cfg : configs) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      for (const bool invalid : {false, true}) {
        test::Lcg rng{seed * 977 + cfg.chunk};
        std::string input;
        const auto lines = 1 + rng.next(20);
        for (std::uint64_t i = 0; i < lines; ++i) {
          input +=
              test::generated_run(rng, rng.next(cfg.chunk * 3 + 1), 5,
                                  std::min<std::uint64_t>(cfg.overlap, cfg.chunk) - 1, invalid);
          if (i + 1 < lines || rng.next(2) == 0) input += rng.next(4) == 0 ? "\r\n" : "\n";
        }
        const ChunkRun r = run_chunks(input, cfg.chunk, cfg.overlap);
        const std::string label = std::to_string(cfg.chunk) + "/" + std::to_string(cfg.overlap) +
                                  " seed " + std::to_string(seed) + (invalid ? " invalid" : "");
        ASSERT_FALSE(r.error) << label;
        std::vector<Found> got = r.collector.found;
        std::sort(got.begin(), got.end());
        std::vector<Found> want = test::expected_tokens(input);
        if (invalid) {
          // Columns count replacement characters; compare offsets and lines only.
          for (auto& f : got) f.column = 0;
          for (auto& f : want) f.column = 0;
        }
        EXPECT_EQ(got, want) << label;
        EXPECT_EQ(r.bytes, input.size()) << label;
        EXPECT_EQ(r.records, expected_records(input, cfg.chunk)) << label;
        if (!invalid) {
          EXPECT_FALSE(r.collector.saw_replacement) << label;
        }
      }
    }
  }
}

TEST(TextChunks, RecordsBytesAndPieces) {
  const struct {
    const char* name;
    std::string input;
    std::uint64_t chunk, overlap;
    std::uint64_t records;
    std::vector<std::string> texts;
  } cases[] = {
      {"empty", "", 8, 4, 0, {}},
      {"three short lines, no final line feed", "ab\ncd\nef", 100, 10, 3, {"ab\ncd\nef"}},
      // One line of 10 bytes in pieces of 4, 4 and 2; it counts as one record.
      {"one long line", "0123456789", 4, 1, 1, {"0123", "34567", "789"}},
      // The carry starts after the first line feed in the last `overlap` bytes...
      {"carry from a line start",
       "aaaa\nbb\ncccc\ndd\n",
       8,
       6,
       4,
       {"aaaa\nbb\n", "bb\ncccc\ndd\n", "dd\n"}},
      // ... or at the character boundary when there is none.
      {"carry mid-line", "abcdefghij\nkl\n", 6, 3, 2, {"abcdef", "defghij\nkl\n", "kl\n"}},
      // A three-byte character cut by the piece boundary goes whole into the next piece.
      {"character at a piece boundary",
       "abc\xE2\x82\xAC"
       "def",
       4,
       0,
       1,
       {"abc",
        "\xE2\x82\xAC"
        "de",
        "f"}},
      {"crlf kept", "a\r\nb", 100, 0, 2, {"a\r\nb"}},
  };
  for (const auto& c : cases) {
    const ChunkRun r = run_chunks(c.input, c.chunk, c.overlap);
    ASSERT_FALSE(r.error) << c.name;
    EXPECT_EQ(r.records, c.records) << c.name;
    EXPECT_EQ(r.bytes, c.input.size()) << c.name;
    EXPECT_EQ(r.collector.texts, c.texts) << c.name;
  }
}

TEST(TextChunks, ReplacementsKeepFileOffsets) {
  // Invalid bytes become U+FFFD in the text, but positions stay those of the file's bytes.
  const std::string input = "\xFF\xFE tok_abc\n\xC3 tok_def \xE2\x82 tok_ghi";
  const ChunkRun r = run_chunks(input, 1000, 10);
  ASSERT_EQ(r.collector.found.size(), 3u);
  const std::vector<std::uint64_t> starts = {input.find("tok_abc"), input.find("tok_def"),
                                             input.find("tok_ghi")};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.collector.found[i].start, starts[i]);
    EXPECT_EQ(r.collector.found[i].end, starts[i] + 7);
  }
  EXPECT_EQ(r.collector.found[1].line, 2u);
  EXPECT_EQ(r.collector.found[1].column, 3u);  // U+FFFD, space, then the token
  EXPECT_EQ(r.collector.found[2].column, 13u);
}

TEST(TextChunks, ReadErrorDropsTheChunkBeingGathered) {
  std::string input;
  for (int i = 0; i < 10; ++i) input += "line tok_n" + std::to_string(i) + "\n";  // 12 bytes each
  MemoryReader source(input);
  source.fail_at(60, IoError{IoErrorKind::other, "disk gone"});
  const ChunkRun r = run_chunks(source, 24, 13);  // two new lines per chunk
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->kind, IoErrorKind::other);
  // Two chunks (four lines) were handed on; the fifth line was read but its chunk was not.
  ASSERT_EQ(r.collector.texts.size(), 2u);
  EXPECT_EQ(r.records, 5u);
  EXPECT_EQ(r.bytes, 48u);
  // The tokens of lines 1 to 3 stay; line 4 was left to the chunk that never came.
  ASSERT_EQ(r.collector.found.size(), 3u);
  EXPECT_EQ(r.collector.found[2].line, 3u);
}

TEST(TextChunks, CancelledBeforeTheFirstChunkReadsNothing) {
  MemoryReader source("tok_abcdef\n");
  const ChunkRun r = run_chunks(source, 4, 2, /*cancelled=*/true);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.collector.texts.empty());
  EXPECT_EQ(source.consumed(), 0u);
}

}  // namespace
}  // namespace qvn
