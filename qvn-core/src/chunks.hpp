// Reading a long stream as overlapping texts for the detector: the lines of a text file
// gathered into chunks, and the pieces of one over-long line. Internal to the core library.
//
// Each text is the tail of the previous text (the carry) followed by new input. Ownership of a
// match goes by where it starts: a text keeps the matches that start before the point where
// the next carry begins (`keep_below`), and leaves the others to the next text, which holds
// them from their first byte on. So a secret that runs across the end of one text is found
// once, whole, by the next; the last text keeps everything.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "line_reader.hpp"
#include "qvn/byte_reader.hpp"
#include "qvn/position.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

namespace scanio {

// The number of characters of a decoded (well-formed UTF-8) text: its bytes that are not
// continuation bytes.
inline std::uint64_t utf8_char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return n;
}

// The first character boundary at or after `pos` of a decoded text (its size at most).
inline std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos < text.size() ? pos : text.size();
}

}  // namespace scanio

// One text cut out of the stream, with where it stands in the file.
struct SeamText {
  const DecodedText& text;
  // Matches that start at or after this offset of the text are left for the next text.
  std::uint64_t keep_below = 0;
  std::uint64_t first_line = 1;    // line number of the text's first line
  std::uint64_t chars_before = 0;  // characters of that line before the text
  std::uint64_t file_offset = 0;   // offset in the content of the text's first byte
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
