/*
 * Cuts a text stream into overlapping decoded chunks and scans each one, so a secret that crosses
 * a chunk end is still found once. read_text_chunks fills a DecodedText window after the previous
 * carry and hands it to a sink with its seam and file position. It then drops everything before
 * the carry. scan_text_chunks plugs in record_seam_text, which keeps only the matches that start
 * before the seam.
 */
#include "chunks.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/origin.hpp"
#include "scanfile_internal.hpp"

namespace qvn {

// Example: size 100 and overlap 20 give a boundary at 80. A line feed at 85 moves the cut to 86,
// but a line feed at 99 would leave an empty carry, so the cut stays at 80.
std::size_t carry_cut(std::string_view text, std::uint64_t overlap, bool whole_lines) {
  if (text.size() <= overlap) return 0;
  const std::size_t from =
      scanio::next_char_boundary(text, text.size() - static_cast<std::size_t>(overlap));
  if (whole_lines) {
    const std::size_t lf = text.find('\n', from);
    if (lf != std::string_view::npos && lf + 1 < text.size()) return lf + 1;
  }
  return from;
}

std::optional<IoError> read_text_chunks(BufferedReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& records,
                                        std::uint64_t& bytes, const SeamSink& sink) {
  // At least 1, so that a zero setting cannot keep the gathering loop from ever reading new text.
  const std::uint64_t chunk_bytes = std::max<std::uint64_t>(limits.chunk_bytes, 1);
  DecodedText window;  // the carry, then the chunk being gathered
  std::uint64_t first_line = 1;
  std::uint64_t chars_before = 0;
  std::uint64_t file_offset = 0;
  std::string line;
  std::string pending;  // the start of a character cut by the end of a piece
  bool end = false;

  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    const std::size_t carry_len = window.text().size();
    const std::uint64_t raw_before = window.raw_size();
    // Only new text counts toward the chunk size; the carry rides on top of it.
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
        // A piece may end inside a character: its incomplete tail is held in pending and put in
        // front of the next read, so append never sees a character split in two.
        const std::size_t cut = line.size() - incomplete_utf8_tail(line);
        pending.assign(line, cut);
        window.append(std::string_view(line).substr(0, cut));
        // A piece ends the chunk once it has added anything; an empty piece, made only of a held
        // tail, reads on.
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
    sink(SeamText{window, end ? window.text().size() : cut, first_line, chars_before, file_offset});
    if (end) return std::nullopt;
    // The next text goes on from the cut: its line, the characters of that line before it
    // (a carry may begin inside a line), and its offset in the content.
    const std::string_view before = window.view().substr(0, cut);
    // Example: before is "ab\ncd". Its one line feed moves first_line on by 1 and chars_before
    // becomes 2. With no line feed the carry is still on the same line, so its characters are
    // added to chars_before.
    const std::size_t last_lf = before.rfind('\n');
    if (last_lf == std::string_view::npos) {
      chars_before += scanio::utf8_char_count(before);
    } else {
      first_line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
      chars_before = scanio::utf8_char_count(before.substr(last_lf + 1));
    }
    // raw_offset maps the decoded cut back through any replacements, so file_offset stays in file
    // bytes.
    file_offset += window.raw_offset(cut);
    window.drop_prefix(cut);
  }
}

void record_seam_text(FileScanContext& ctx, const SeamText& text, Origin origin) {
  std::vector<SecretMatch> matches = detect(ctx.selection, text.text.view());
  // Matches from the seam on are found again, whole, by the next text.
  std::erase_if(matches, [&](const SecretMatch& m) { return m.start >= text.keep_below; });
  if (matches.empty()) return;
  TextPositions positions(text.text,
                          TextOrigin{text.first_line, text.chars_before, text.file_offset});
  record_findings(ctx, text.text.view(), std::move(matches), origin, std::nullopt, std::nullopt,
                  positions);
}

std::optional<IoError> scan_text_chunks(FileScanContext& ctx, BufferedReader& reader,
                                        const std::atomic<bool>& cancel) {
  const Origin origin = area_origin(ctx.file.area);
  return read_text_chunks(reader, ctx.limits, cancel, ctx.records, ctx.bytes,
                          [&](const SeamText& text) { record_seam_text(ctx, text, origin); });
}

}  // namespace qvn
