/*
 * Wraps a reader of Zstandard-compressed bytes as a reader of the decompressed first frame, capped
 * by a byte budget. open_zstd_reader reads and checks the frame header into an input buffer. It
 * then hands the source, a decoder and that partly filled buffer to LimitedZstdReader, whose read
 * refills the buffer from the source as the decoder drains it. decompression_budget fixes the cap
 * once, from the compressed size and the limits.
 */
#include "read/zstd_reader.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace qvn {
namespace {

// The frame header must fit in this buffer, or opening fails.
constexpr std::size_t kInputBufferBytes = 8192;

IoError decoder_error(std::string text) {
  return IoError{IoErrorKind::invalid_data, std::move(text)};
}

struct DctxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

class LimitedZstdReader final : public ByteReader {
 public:
  LimitedZstdReader(std::unique_ptr<ByteReader> source, std::unique_ptr<ZSTD_DCtx, DctxFree> dctx,
                    std::unique_ptr<std::array<char, kInputBufferBytes>> input, std::size_t filled,
                    bool source_ended, std::uint64_t budget)
      : source_(std::move(source)),
        dctx_(std::move(dctx)),
        input_(std::move(input)),
        in_{input_->data(), filled, 0},
        source_ended_(source_ended),
        remaining_budget_(budget) {}

  Result<std::size_t, IoError> read(std::span<char> buffer) override {
    // Checked before anything else, so a read after exactly the budget fails even at the frame's
    // end.
    if (remaining_budget_ == 0) {
      return Err{IoError{IoErrorKind::invalid_data, std::string(kDecompressionBombMessage)}};
    }
    // Set when the decoder failed after some output: that output was returned by the previous
    // read, and the error comes now.
    if (pending_error_) {
      IoError e = std::move(*pending_error_);
      pending_error_.reset();
      return Err{std::move(e)};
    }
    if (buffer.empty() || frame_done_) return std::size_t{0};
    // E.g. with 100 bytes of budget left and a 4096-byte buffer, only 100 bytes are asked for, and
    // the next read then fails.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_budget_));
    ZSTD_outBuffer out{buffer.data(), want, 0};
    for (;;) {
      // Input is refilled only once the decoder has used all of it; a zero-byte read marks the
      // source as ended.
      if (in_.pos == in_.size && !source_ended_) {
        auto got = source_->read(std::span<char>(input_->data(), input_->size()));
        if (!got) return Err{std::move(got).error()};
        in_.size = *got;
        in_.pos = 0;
        if (*got == 0) source_ended_ = true;
      }
      const std::size_t ret = ZSTD_decompressStream(dctx_.get(), &out, &in_);
      if (ZSTD_isError(ret)) {
        // What was decoded before the damage is delivered first; the error comes next.
        IoError e = decoder_error(ZSTD_getErrorName(ret));
        if (out.pos == 0) return Err{std::move(e)};
        pending_error_ = std::move(e);
        break;
      }
      if (ret == 0) {
        frame_done_ = true;  // anything after the first frame stays unread
        break;
      }
      // Returns as soon as any output exists; with none, loops to feed more input.
      if (out.pos > 0) break;
      // No output, no input left and no more to come: the frame was cut short.
      if (in_.pos == in_.size && source_ended_) {
        return Err{IoError{IoErrorKind::unexpected_eof, "incomplete Zstandard frame"}};
      }
    }
    remaining_budget_ -= out.pos;
    return out.pos;
  }

 private:
  std::unique_ptr<ByteReader> source_;
  std::unique_ptr<ZSTD_DCtx, DctxFree> dctx_;
  std::unique_ptr<std::array<char, kInputBufferBytes>> input_;
  ZSTD_inBuffer in_;
  bool source_ended_ = false;
  bool frame_done_ = false;
  std::uint64_t remaining_budget_ = 0;
  std::optional<IoError> pending_error_;
};

}  // namespace

std::uint64_t decompression_budget(std::uint64_t compressed_size, const ScanLimits& limits) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t ratio = limits.max_decompression_ratio;
  // Saturates instead of overflowing. E.g. 1 MiB at ratio 100 gives 100 MiB; a ratio of 0 gives 0,
  // which is raised to the 64 MiB floor before max_decompressed_bytes caps it.
  const std::uint64_t product =
      (ratio != 0 && compressed_size > kMax / ratio) ? kMax : compressed_size * ratio;
  return std::min(limits.max_decompressed_bytes, std::max(product, kMinDecompressionBudget));
}

Result<std::unique_ptr<ByteReader>, IoError> open_zstd_reader(std::unique_ptr<ByteReader> source,
                                                              std::uint64_t compressed_size,
                                                              const ScanLimits& limits) {
  auto input = std::make_unique<std::array<char, kInputBufferBytes>>();
  std::size_t filled = 0;
  bool ended = false;
  ZSTD_frameHeader header{};
  for (;;) {
    // Returns how many bytes the header needs while `filled` is too few, and 0 once the header is
    // parsed.
    const std::size_t need = ZSTD_getFrameHeader(&header, input->data(), filled);
    if (ZSTD_isError(need)) return Err{decoder_error(ZSTD_getErrorName(need))};
    if (need == 0) break;
    // A source that has ended, or a header longer than the buffer, can never complete the header.
    if (ended || need > input->size()) {
      return Err{decoder_error(filled == 0 ? "empty input: no Zstandard frame"
                                           : "incomplete Zstandard frame header")};
    }
    auto got = source->read(std::span<char>(input->data() + filled, input->size() - filled));
    if (!got) {
      IoError e = std::move(got).error();
      return Err{decoder_error(std::move(e.text))};
    }
    if (*got == 0) ended = true;
    filled += *got;
  }
  if (header.frameType == ZSTD_skippableFrame) {
    return Err{decoder_error("a skippable frame at the start of the input is not accepted")};
  }
  // Refuses a window above the decoder's default limit here, before any decoder is created.
  if (header.windowSize > (1ull << ZSTD_WINDOWLOG_LIMIT_DEFAULT)) {
    return Err{decoder_error(ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge))};
  }
  std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
  if (!dctx) return Err{IoError{IoErrorKind::out_of_memory, "cannot create a Zstandard decoder"}};
  // The header bytes already in `input` are passed on with their count, so decoding starts at the
  // frame's first byte.
  return std::unique_ptr<ByteReader>(std::make_unique<LimitedZstdReader>(
      std::move(source), std::move(dctx), std::move(input), filled, ended,
      decompression_budget(compressed_size, limits)));
}

}  // namespace qvn
