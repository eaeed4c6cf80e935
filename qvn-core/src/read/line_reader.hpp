// The buffered reader that every reading mode of a scanned file goes through, and the bounded
// line reader built on it. Internal to the core library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "read/byte_reader.hpp"
#include "qvn/result.hpp"

namespace qvn {

// The buffer laid over a scanned file or its decompressing reader: 256 KiB.
inline constexpr std::size_t kScanBufferBytes = 256 * 1024;

// A byte reader with a buffer in front of another one. Borrows the source, which must outlive
// it. One thread at a time.
class BufferedReader final : public ByteReader {
 public:
  explicit BufferedReader(ByteReader& source, std::size_t capacity = kScanBufferBytes);

  // The buffered bytes, refilled from the source when none are left; empty at the end of the
  // input. Valid until the next call.
  Result<std::span<const char>, IoError> fill();
  // Marks the first `n` buffered bytes as used (n at most the size fill() returned).
  void consume(std::size_t n) { pos_ += n; }

  // Buffered bytes first, then the source.
  Result<std::size_t, IoError> read(std::span<char> buffer) override;

 private:
  ByteReader& source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// How one call of read_line_limited ended.
enum class LineRead : std::uint8_t {
  terminated,    // a line feed was met; it is consumed and not stored
  unterminated,  // the input ended after at least one byte of the line
  eof,           // the input ended before any byte
  too_long,      // `limit` bytes were stored before a line feed; the rest of the line is unread
};

// Reads the next line into `line` (emptied first), at most `limit` bytes of it (limit > 0). A
// line comes back whole only when it is shorter than the limit; a line of exactly `limit` bytes
// gives too_long. A read failure of the source is returned as it is.
Result<LineRead, IoError> read_line_limited(BufferedReader& reader, std::string& line,
                                            std::uint64_t limit);

}  // namespace qvn
