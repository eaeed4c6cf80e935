#include "read/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace qvn {

BufferedReader::BufferedReader(ByteReader& source, std::size_t capacity)
    : source_(source), buffer_(std::max<std::size_t>(capacity, 1)) {}

Result<std::span<const char>, IoError> BufferedReader::fill() {
  if (pos_ >= end_) {
    pos_ = end_ = 0;
    auto got = source_.read(std::span<char>(buffer_.data(), buffer_.size()));
    if (!got) return Err{std::move(got).error()};
    end_ = *got;
  }
  return std::span<const char>(buffer_.data() + pos_, end_ - pos_);
}

Result<std::size_t, IoError> BufferedReader::read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (pos_ >= end_ && buffer.size() >= buffer_.size()) return source_.read(buffer);
  auto avail = fill();
  if (!avail) return Err{std::move(avail).error()};
  const std::size_t n = std::min(buffer.size(), avail->size());
  if (n > 0) std::memcpy(buffer.data(), avail->data(), n);
  consume(n);
  return n;
}

Result<LineRead, IoError> read_line_limited(BufferedReader& reader, std::string& line,
                                            std::uint64_t limit) {
  line.clear();
  std::uint64_t count = 0;
  for (;;) {
    auto avail = reader.fill();
    if (!avail) return Err{std::move(avail).error()};
    if (avail->empty()) return count == 0 ? LineRead::eof : LineRead::unterminated;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit - count, avail->size()));
    const char* data = avail->data();
    if (const void* lf = std::memchr(data, '\n', take)) {
      const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
      line.append(data, i);
      reader.consume(i + 1);
      return LineRead::terminated;
    }
    line.append(data, take);
    reader.consume(take);
    count += take;
    if (count >= limit) return LineRead::too_long;
  }
}

}  // namespace qvn
