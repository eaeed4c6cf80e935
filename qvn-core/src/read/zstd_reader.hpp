// Reading a Zstandard-compressed file as its decompressed content, within a budget that keeps
// a small file from expanding without bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "read/byte_reader.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// The least budget any compressed file gets, whatever its size: 64 MiB.
inline constexpr std::uint64_t kMinDecompressionBudget = 64ull << 20;

// The text of the error a read fails with once the budget is used up.
inline constexpr std::string_view kDecompressionBombMessage =
    "decompressed size exceeds the safety limit (possible decompression bomb)";

// How many decompressed bytes a compressed file of `compressed_size` bytes may deliver: the
// smaller of `max_decompressed_bytes` and the larger of size × `max_decompression_ratio`
// (saturating) and kMinDecompressionBudget.
std::uint64_t decompression_budget(std::uint64_t compressed_size, const ScanLimits& limits);

// Takes over `source` (the compressed bytes, `compressed_size` long) and returns a reader of
// the decompressed content of its first frame. Reads the frame header at once: no frame magic,
// a skippable frame at the start, a header the decoder refuses or a read failure fail with kind
// invalid_data (the source's own kind for a read failure) and the decoder's description.
//
// The reader delivers at most decompression_budget() bytes; the read after the budget is used
// up fails with kind invalid_data and kDecompressionBombMessage, even when the frame would end
// there. Damaged data fails with kind invalid_data, a frame cut short with kind
// unexpected_eof, each with the decoder's text. Whatever follows the first frame is not read.
// The reader belongs to one thread at a time.
Result<std::unique_ptr<ByteReader>, IoError> open_zstd_reader(std::unique_ptr<ByteReader> source,
                                                              std::uint64_t compressed_size,
                                                              const ScanLimits& limits);

}  // namespace qvn
