// Reading a long stream as overlapping texts for the detector: the lines of a text file
// gathered into chunks, and the pieces of one over-long line. Internal to the core library.
//
// Each text is the tail of the previous text (the carry) followed by new input; `keep_below`
// says where the next carry begins. The texts are handed on as the pieces of one cut text
// (PieceCut), whose sink settles a secret that runs across a cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "read/line_reader.hpp"
#include "read/byte_reader.hpp"
#include "read/position.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// One text cut out of the stream, with where it stands in the file.
struct SeamText {
  const DecodedText& text;
  // Matches that start at or after this offset of the text are left for the next text.
  std::uint64_t keep_below = 0;
  std::uint64_t first_line = 1;    // line number of the text's first line
  std::uint64_t chars_before = 0;  // characters of that line before the text
  std::uint64_t file_offset = 0;   // offset in the content of the text's first byte
  std::uint64_t stream_offset = 0;  // offset of the text's first byte in the decoded stream
};

using SeamSink = std::function<void(const SeamText&)>;

// Where the next carry begins in a text that is not the last: 0 when the text is not longer
// than `overlap`; otherwise the first character boundary at or after size - overlap, moved
// (when `whole_lines`) to just after the first line feed from there on, if that is still
// inside the text.
std::size_t carry_cut(std::string_view text, std::uint64_t overlap, bool whole_lines);

// Reads the rest of `reader` as lines gathered into chunks of about `limits.chunk_bytes`, each
// handed to `sink` after the carry of the previous one. A line longer than the chunk size is
// taken in pieces of that size; a character cut by a piece boundary goes whole into the next
// piece. `records` grows by each line whose end was read, `bytes` by the content bytes
// gathered. Tests `cancel` before each chunk and then returns quietly. Returns the read error
// that stopped it, if any; the chunk being gathered then is not handed on.
std::optional<IoError> read_text_chunks(BufferedReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& records,
                                        std::uint64_t& bytes, const SeamSink& sink);

}  // namespace qvn
