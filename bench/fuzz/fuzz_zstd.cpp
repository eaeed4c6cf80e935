// Fuzzes the size-limited Zstandard reader with arbitrary compressed bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "read/zstd_reader.hpp"

namespace {

class MemoryReader final : public qvn::ByteReader {
 public:
  MemoryReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  qvn::Result<std::size_t, qvn::IoError> read(std::span<char> buffer) override {
    const std::size_t n = std::min(buffer.size(), size_ - pos_);
    if (n) std::memcpy(buffer.data(), data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvn::ScanLimits limits;
  limits.max_decompressed_bytes = 1 << 20;  // keep each input cheap
  auto reader = qvn::open_zstd_reader(std::make_unique<MemoryReader>(data, size), size, limits);
  if (!reader.ok()) return 0;
  std::vector<char> buffer(64 << 10);
  for (;;) {
    auto n = (*reader)->read(buffer);
    if (!n.ok() || *n == 0) break;
  }
  return 0;
}
