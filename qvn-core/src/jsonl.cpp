/*
 * Feeds one over-long line to `sink` in pieces read at most `chunk_bytes` at a time, and returns
 * the raw bytes the line took, its terminator included. Each piece is handed over with the line's
 * number and the character count and raw byte offset where it starts. A UTF-8 character cut by the
 * end of a piece is held in `pending` until its rest arrives, so the window only ever holds whole
 * characters.
 */
#include "jsonl.hpp"

#include <algorithm>
#include <string>

namespace qvn {

Result<std::uint64_t, IoError> read_long_line(BufferedReader& reader, std::string_view first_piece,
                                              std::uint64_t line_number, std::uint64_t line_offset,
                                              const ScanLimits& limits,
                                              const std::atomic<bool>& cancel,
                                              const SeamSink& sink) {
  // A chunk size of zero is taken as one byte, so each read asks for at least one.
  const std::uint64_t chunk_bytes = std::max<std::uint64_t>(limits.chunk_bytes, 1);
  DecodedText window;
  std::string pending;  // the start of a character cut by the end of a piece
  {
    const std::size_t cut = first_piece.size() - incomplete_utf8_tail(first_piece);
    window.append(first_piece.substr(0, cut));
    pending.assign(first_piece.substr(cut));
  }
  std::uint64_t raw_length = first_piece.size();
  std::uint64_t chars_before = 0;
  std::uint64_t bytes_before = 0;  // raw offset in the line of the window's first byte
  bool last = false;
  std::string piece;

  for (;;) {
    if (!window.text().empty()) {
      // Until the line's end is known, only a prefix is handed over; the rest stays in the window
      // and is handed over again with the next piece's text, so text near a seam is seen together
      // with what follows it.
      const std::size_t cut =
          last ? window.text().size() : carry_cut(window.view(), limits.chunk_overlap_bytes, false);
      sink(SeamText{window, cut, line_number, chars_before, line_offset + bytes_before});
      if (last) break;
      chars_before += scanio::utf8_char_count(window.view().substr(0, cut));
      bytes_before += window.raw_offset(cut);
      window.drop_prefix(cut);
    } else if (last) {
      break;
    }
    // On cancellation the length read so far is returned, not an error.
    if (cancel.load(std::memory_order_relaxed)) break;

    auto got = read_line_limited(reader, piece, chunk_bytes);
    if (!got) return Err{std::move(got).error()};
    switch (*got) {
      case LineRead::eof:
        // The line ended with the input; what the last text left over is scanned now.
        if (!pending.empty()) window.append(pending);
        pending.clear();
        last = true;
        break;
      case LineRead::too_long: {
        raw_length += piece.size();
        piece.insert(0, pending);
        const std::size_t cut = piece.size() - incomplete_utf8_tail(piece);
        pending.assign(piece, cut);
        window.append(std::string_view(piece).substr(0, cut));
        break;
      }
      case LineRead::terminated:
      case LineRead::unterminated:
        // The newline counts in the raw length but is not scanned, and a trailing carriage return
        // is dropped from the text after it has been counted.
        raw_length += piece.size() + (*got == LineRead::terminated ? 1 : 0);
        piece.insert(0, pending);
        pending.clear();
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        window.append(piece);
        last = true;
        break;
    }
  }
  return raw_length;
}

}  // namespace qvn
