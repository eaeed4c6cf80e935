// Reading JSON Lines files record by record. Internal to the core library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"
#include "read/byte_reader.hpp"
#include "read/chunks.hpp"
#include "read/line_reader.hpp"

namespace qvn {

// Reads a line too long to be held whole, whose first bytes `first_piece` were already read,
// and the rest of it from `reader`, and hands it to `sink` in overlapping pieces of
// `limits.chunk_bytes`, each positioned on line `line_number` of the content, whose first
// byte stands at `line_offset`. A character cut by a piece boundary goes whole into the next
// piece; a carriage return before the line feed is not handed on. Once the first piece has
// gone into the pieces, its buffer is given back (`first_piece` left empty) and `pass`, when
// given, released: the rest of the line takes no more than two pieces of memory. Tests
// `cancel` after each piece handed on and then stops the line. Returns the raw length of the
// line as far as it was read (its line feed included), or the read error that stopped it.
Result<std::uint64_t, IoError> read_long_line(BufferedReader& reader, std::string& first_piece,
                                              std::uint64_t line_number, std::uint64_t line_offset,
                                              const ScanLimits& limits,
                                              const std::atomic<bool>& cancel, const SeamSink& sink,
                                              LargeBufferPass* pass = nullptr);

}  // namespace qvn
