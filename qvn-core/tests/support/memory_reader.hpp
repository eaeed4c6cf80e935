// A byte reader over bytes in memory, for tests of the readers of scanned files. It can hand
// out its bytes in small steps and fail once a given number of bytes has been read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "read/byte_reader.hpp"

namespace qvn::test {

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}

  // At most `n` bytes per read.
  MemoryReader& step(std::size_t n) {
    step_ = n;
    return *this;
  }
  // The read that would go past `offset` returns the bytes up to it; the next one fails.
  MemoryReader& fail_at(std::size_t offset, IoError error) {
    fail_at_ = offset;
    error_ = std::move(error);
    return *this;
  }

  Result<std::size_t, IoError> read(std::span<char> buffer) override {
    if (fail_at_ && pos_ >= *fail_at_) return Err{error_};
    std::size_t n = std::min({buffer.size(), step_, bytes_.size() - pos_});
    if (fail_at_) n = std::min(n, *fail_at_ - pos_);
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

  std::size_t consumed() const { return pos_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  std::size_t step_ = static_cast<std::size_t>(-1);
  std::optional<std::size_t> fail_at_;
  IoError error_;
};

}  // namespace qvn::test
