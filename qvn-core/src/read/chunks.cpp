#include "read/chunks.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "read/origin.hpp"
#include "read/readers.hpp"

namespace qvn {

std::size_t carry_cut(std::string_view text, std::uint64_t overlap, bool whole_lines) {
  if (text.size() <= overlap) return 0;
  const std::size_t from =
      next_char_boundary(text, text.size() - static_cast<std::size_t>(overlap));
  if (whole_lines) {
    const std::size_t lf = text.find('\n', from);
    if (lf != std::string_view::npos && lf + 1 < text.size()) return lf + 1;
  }
  return from;
}

std::optional<IoError> read_text_chunks(BufferedReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& records,
                                        std::uint64_t& bytes, const SeamSink& sink) {
  const std::uint64_t chunk_bytes = std::max<std::uint64_t>(limits.chunk_bytes, 1);
  DecodedText window;  // the carry, then the chunk being gathered
  std::uint64_t first_line = 1;
  std::uint64_t chars_before = 0;
  std::uint64_t file_offset = 0;
  std::uint64_t stream_offset = 0;
  std::string line;
  std::string pending;  // the start of a character cut by the end of a piece
  bool end = false;

  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    const std::size_t carry_len = window.text().size();
    const std::uint64_t raw_before = window.raw_size();
    while (window.text().size() - carry_len < chunk_bytes) {
      auto got = read_line_limited(reader, line, chunk_bytes);
      if (!got) return std::move(got).error();
      if (*got == LineRead::eof) {
        if (!pending.empty()) window.append(pending);  // the file ends inside a character
        pending.clear();
        end = true;
        break;
      }
      if (!pending.empty()) {
        line.insert(0, pending);
        pending.clear();
      }
      if (*got == LineRead::too_long) {
        const std::size_t cut = line.size() - incomplete_utf8_tail(line);
        pending.assign(line, cut);
        window.append(std::string_view(line).substr(0, cut));
        if (window.text().size() > carry_len) break;
        continue;
      }
      window.append(line);
      if (*got == LineRead::terminated) window.append("\n");
      ++records;
    }
    if (window.text().empty()) return std::nullopt;
    bytes += window.raw_size() - raw_before;

    const std::size_t cut =
        end ? window.text().size() : carry_cut(window.view(), limits.chunk_overlap_bytes, true);
    sink(SeamText{window, end ? window.text().size() : cut, first_line, chars_before, file_offset,
                  stream_offset});
    if (end) return std::nullopt;
    // The next text goes on from the cut: its line, the characters of that line before it
    // (a carry may begin inside a line), and its offset in the content.
    const std::string_view before = window.view().substr(0, cut);
    const std::size_t last_lf = before.rfind('\n');
    if (last_lf == std::string_view::npos) {
      chars_before += utf8_char_count(before);
    } else {
      first_line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
      chars_before = utf8_char_count(before.substr(last_lf + 1));
    }
    file_offset += window.raw_offset(cut);
    stream_offset += cut;
    window.drop_prefix(cut);
  }
}

void hand_on_seam_text(FileReadState& state, const SeamText& text, Origin origin) {
  TextPositions positions(text.text,
                          TextOrigin{text.first_line, text.chars_before, text.file_offset});
  state.sink.take(TextPiece{text.text.view(), positions, origin, std::nullopt, std::nullopt,
                            PieceCut{text.stream_offset, text.keep_below}});
}

std::optional<IoError> read_text_file(FileReadState& state, BufferedReader& reader,
                                      const std::atomic<bool>& cancel) {
  const Origin origin = area_origin(state.file.area);
  return read_text_chunks(reader, state.limits, cancel, state.records, state.bytes,
                          [&](const SeamText& text) { hand_on_seam_text(state, text, origin); });
}

}  // namespace qvn
