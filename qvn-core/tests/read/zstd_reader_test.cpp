/*
 * Tests the zstd-decoding ByteReader made by open_zstd_reader and the decompression_budget rule
 * that caps its output. Content is compressed here into one frame with libzstd, served from memory
 * by MemoryReader, which can hand out set amounts per read and fail at a set offset, and read back
 * through drain. The cases check that only the first frame is decoded whatever the read size, that
 * reaching the budget ends the stream with the bomb error, that open refuses what is not a frame
 * header, and how damage, truncation and source failures come out.
 */
#include "read/zstd_reader.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "support/memory_reader.hpp"

namespace qvn {
namespace {

using test::MemoryReader;

// One-shot compression into a single frame: the buffer is sized by ZSTD_compressBound, the most
// that input can take, then cut to the bytes written; `checksum` sets the frame's content checksum
// flag.
std::string compress(std::string_view content, bool checksum = true, int level = 3) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  std::string out(ZSTD_compressBound(content.size()), '\0');
  const std::size_t n =
      ZSTD_compress2(cctx, out.data(), out.size(), content.data(), content.size());
  ZSTD_freeCCtx(cctx);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

std::string patterned(std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "line " + std::to_string(i * 7919 % 100003) + "\n";
  s.resize(n);
  return s;
}

struct Drained {
  std::string content;
  std::optional<IoError> error;
};

// Reads to the end or to the first failure, `step` bytes at a time.
Drained drain(ByteReader& reader, std::size_t step = 4096) {
  // Data read before a failure stays in content, so a test can compare what arrived before the
  // error; a read of 0 bytes is the end.
  Drained d;
  std::vector<char> buf(step);
  for (;;) {
    auto got = reader.read(std::span<char>(buf.data(), buf.size()));
    if (!got) {
      d.error = got.error();
      return d;
    }
    if (*got == 0) return d;
    d.content.append(buf.data(), *got);
  }
}

// Passes the compressed length as the size the budget is derived from; on failure it records a
// test failure and returns nullptr.
std::unique_ptr<ByteReader> open_ok(std::string compressed, const ScanLimits& limits = {}) {
  const auto size = compressed.size();
  auto r = open_zstd_reader(std::make_unique<MemoryReader>(std::move(compressed)), size, limits);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
  return r.ok() ? std::move(r).value() : nullptr;
}

// The expected budget is the source size times max_decompression_ratio, raised to a 64 MiB floor
// and then cut to max_decompressed_bytes, the product saturating at the type's maximum. With ratio
// 200: 335,544 × 200 = 67,108,800 is under 67,108,864, so the floor wins; 42,949,672 × 200 =
// 8,589,934,400 is just under 8 GiB (8,589,934,592), and one byte more goes over it. A 1000-byte
// ceiling beats the floor, and a ratio of 0 leaves only the floor.
TEST(DecompressionBudget, SizeRatioFloorAndCeiling) {
  constexpr std::uint64_t MiB = 1 << 20;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const ScanLimits job;  // ratio 200, ceiling 8 GiB
  ScanLimits small_ceiling;
  small_ceiling.max_decompressed_bytes = 1000;
  ScanLimits no_ratio;
  no_ratio.max_decompression_ratio = 0;
  ScanLimits huge_ratio;
  huge_ratio.max_decompression_ratio = kMax;
  huge_ratio.max_decompressed_bytes = kMax;
  const struct {
    std::uint64_t size;
    const ScanLimits& limits;
    std::uint64_t budget;
  } cases[] = {
      {0, job, 64 * MiB},
      {1000, job, 64 * MiB},
      {335'544, job, 64 * MiB},  // 67,108,800: still below the floor
      {335'545, job, 335'545ull * 200},
      {MiB, job, 200 * MiB},
      {42'949'672, job, 42'949'672ull * 200},
      {42'949'673, job, 8ull << 30},
      {100 * MiB, job, 8ull << 30},
      {kMax / 2, job, 8ull << 30},  // the product saturates instead of wrapping
      {1000, small_ceiling, 1000},
      {MiB, no_ratio, 64 * MiB},
      {3, huge_ratio, kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decompression_budget(c.size, c.limits), c.budget) << c.size;
  }
}

// When step is 1 the source hands out 3 bytes per read and the reader is drained 1 byte at a time,
// so both header parsing and output are split at every position.
TEST(ZstdReader, DecodesOneFrameWithOrWithoutChecksumInAnyReadSize) {
  const std::string content = patterned(300'000);
  for (const bool checksum : {true, false}) {
    for (const std::size_t step : {1, 7, 8192, 1 << 20}) {
      auto source = std::make_unique<MemoryReader>(compress(content, checksum));
      source->step(step == 1 ? 3 : step);  // the source too hands out odd amounts
      // A source size of 1,000,000 gives a budget far above the 300,000 bytes of content.
      auto r = open_zstd_reader(std::move(source), 1'000'000, ScanLimits{});
      ASSERT_TRUE(r.ok()) << r.error().text;
      const Drained d = drain(**r, step == 1 ? 1 : step);
      EXPECT_FALSE(d.error) << checksum << " " << step;
      EXPECT_TRUE(d.content == content) << checksum << " " << step;
    }
  }
}

// A second frame and trailing bytes after the first frame are neither decoded nor reported as an
// error.
TEST(ZstdReader, StopsAfterTheFirstFrame) {
  auto reader = open_ok(compress("first frame\n") + compress("second frame\n") + "trailing junk");
  const Drained d = drain(*reader);
  EXPECT_FALSE(d.error);
  EXPECT_EQ(d.content, "first frame\n");
}

// Content one byte below the budget arrives whole with no error; at or above it exactly `budget`
// bytes arrive and then invalid_data with kDecompressionBombMessage, so 200,000 bytes against
// 65,536 deliver 65,536.
TEST(ZstdReader, BudgetEndsTheStreamWithTheBombError) {
  // The budget is the ceiling here; the content is shorter, equal or longer.
  const struct {
    std::size_t content;
    std::uint64_t budget;
  } cases[] = {{999, 1000}, {1000, 1000}, {1001, 1000}, {200'000, 65'536}};
  for (const auto& c : cases) {
    ScanLimits limits;
    limits.max_decompressed_bytes = c.budget;
    const std::string content = patterned(c.content);
    for (const std::size_t step : {std::size_t{100}, std::size_t{1} << 20}) {
      auto reader = open_ok(compress(content), limits);
      const Drained d = drain(*reader, step);
      const std::size_t delivered = std::min<std::size_t>(c.content, c.budget);
      EXPECT_EQ(d.content, content.substr(0, delivered)) << c.content;
      if (c.content < c.budget) {
        EXPECT_FALSE(d.error) << c.content;
      } else {
        // Also when the frame would end exactly at the budget.
        ASSERT_TRUE(d.error) << c.content;
        EXPECT_EQ(d.error->kind, IoErrorKind::invalid_data);
        EXPECT_EQ(d.error->text, kDecompressionBombMessage);
      }
    }
  }
}

// Open reads the header before returning, so each of these fails there with invalid_data and a
// non-empty message instead of at the first read.
TEST(ZstdReader, OpenRefusesWhatIsNotAFrameHeader) {
  // The length is given because the bytes contain NULs, which would end a C string early.
  std::string skippable(
      "\x50\x2A\x4D\x18\x04\x00\x00\x00"
      "abcd",
      12);
  const std::string frame = compress("hello world, hello world\n");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain text", "{\"type\":\"session_meta\"}\n"},
      {"empty", ""},
      {"magic cut short", frame.substr(0, 3)},
      {"header cut short", frame.substr(0, 5)},
      {"skippable frame first", skippable + frame},
      {"dictionary magic", std::string("\x37\xA4\x30\xEC", 4) + std::string(20, 'x')},
  };
  for (const auto& c : cases) {
    const auto size = c.bytes.size();
    auto r = open_zstd_reader(std::make_unique<MemoryReader>(c.bytes), size, ScanLimits{});
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, IoErrorKind::invalid_data) << c.name;
    EXPECT_FALSE(r.error().text.empty()) << c.name;
  }
}

// Truncation, even one cutting only into the trailing checksum, ends with unexpected_eof after a
// prefix of the content; a changed middle byte or a wrong checksum ends with invalid_data.
TEST(ZstdReader, DamagedOrTruncatedFramesFailWhileReading) {
  const std::string content = patterned(100'000);
  const std::string frame = compress(content, /*checksum=*/true, /*level=*/1);
  std::string flipped = frame;
  flipped[frame.size() / 2] = static_cast<char>(flipped[frame.size() / 2] ^ 0x5A);
  std::string bad_checksum = frame;
  // A checksummed frame ends with its content checksum, so flipping one bit of the last byte
  // leaves the data whole but the checksum wrong.
  bad_checksum.back() = static_cast<char>(bad_checksum.back() ^ 1);
  const struct {
    const char* name;
    std::string bytes;
    IoErrorKind kind;
  } cases[] = {
      {"truncated", frame.substr(0, frame.size() - 10), IoErrorKind::unexpected_eof},
      {"checksum only cut", frame.substr(0, frame.size() - 2), IoErrorKind::unexpected_eof},
      {"damaged block", flipped, IoErrorKind::invalid_data},
      {"wrong checksum", bad_checksum, IoErrorKind::invalid_data},
  };
  for (const auto& c : cases) {
    auto reader = open_ok(c.bytes);
    ASSERT_TRUE(reader) << c.name;
    const Drained d = drain(*reader);
    ASSERT_TRUE(d.error) << c.name;
    EXPECT_EQ(d.error->kind, c.kind) << c.name;
    if (c.kind == IoErrorKind::unexpected_eof) {
      EXPECT_TRUE(content.starts_with(d.content)) << c.name;
    }
  }
}

TEST(ZstdReader, DataBeforeDamageIsDeliveredFirst) {
  // Several 128 KiB blocks; the damage is near the end, so the first blocks decode whole and
  // reach the reader before the error does, whatever the read size.
  const std::string content = patterned(600'000);
  std::string frame = compress(content, true, 1);
  // Corrupts 32 bytes ending 8 bytes before the frame's end, leaving its start untouched.
  for (std::size_t i = frame.size() - 40; i < frame.size() - 8; ++i) frame[i] ^= 0x33;
  for (const std::size_t step : {std::size_t{4096}, std::size_t{1} << 20}) {
    auto reader = open_ok(frame);
    const Drained d = drain(*reader, step);
    ASSERT_TRUE(d.error) << step;
    EXPECT_EQ(d.error->kind, IoErrorKind::invalid_data) << step;
    // At least one whole 128 KiB block, the largest zstd block size, must arrive intact before the
    // error.
    ASSERT_GE(d.content.size(), 128u * 1024) << step;
    EXPECT_TRUE(d.content.substr(0, 128 * 1024) == content.substr(0, 128 * 1024)) << step;
  }
}

// A failure halfway through the source passes on with its own kind; a failure at offset 2, before
// the header can be read, makes open fail with invalid_data instead.
TEST(ZstdReader, SourceFailuresPassThrough) {
  const std::string frame = compress(patterned(200'000), true, 1);
  auto source = std::make_unique<MemoryReader>(frame);
  source->fail_at(frame.size() / 2, IoError{IoErrorKind::permission_denied, "denied"});
  auto r = open_zstd_reader(std::move(source), frame.size(), ScanLimits{});
  ASSERT_TRUE(r.ok());
  const Drained d = drain(**r);
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->kind, IoErrorKind::permission_denied);

  auto early = std::make_unique<MemoryReader>(frame);
  early->fail_at(2, IoError{IoErrorKind::permission_denied, "denied"});
  auto refused = open_zstd_reader(std::move(early), frame.size(), ScanLimits{});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, IoErrorKind::invalid_data);
}

}  // namespace
}  // namespace qvn
