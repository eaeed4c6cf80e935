/*
 * Cuts a decoded text stream into overlapping texts for the sink. read_text_chunks gathers lines
 * into a window and hands the window on as a SeamText whose keep_below comes from carry_cut. It
 * then keeps the tail past the cut as the start of the next window, and moves the line, character
 * and offset counters past the dropped part. read_text_file looks at the head of the input for a
 * UTF-16 byte order. UTF-8 input goes straight into the chunking. UTF-16 input is decoded whole
 * under the large-buffer gate and then chunked the same way, with byte offsets mapped back to the
 * UTF-16 bytes.
 */
#include "read/chunks.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "read/origin.hpp"
#include "read/readers.hpp"
#include "read/utf16.hpp"

namespace qvn {

std::size_t carry_cut(std::string_view text, std::uint64_t overlap, bool whole_lines) {
  // A text no longer than the overlap is carried whole.
  if (text.size() <= overlap) return 0;
  const std::size_t from =
      next_char_boundary(text, text.size() - static_cast<std::size_t>(overlap));
  if (whole_lines) {
    const std::size_t lf = text.find('\n', from);
    // A line feed that is the text's last byte would leave nothing to carry, so the cut then stays
    // at `from`. For example, "ab\ncd" with overlap 3 gives from 2, a line feed at 2, and a cut at
    // 3, which carries "cd".
    if (lf != std::string_view::npos && lf + 1 < text.size()) return lf + 1;
  }
  return from;
}

std::optional<IoError> read_text_chunks(BufferedReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& records,
                                        std::uint64_t& bytes, const SeamSink& sink) {
  // A chunk size of 0 is raised to 1, so each pass takes in at least some input.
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
    // The chunk size counts only new text; the carry at the front does not count toward it.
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
        // Bytes held back from the last piece go in front of this one, so a character cut between
        // pieces arrives whole.
        line.insert(0, pending);
        pending.clear();
      }
      if (*got == LineRead::too_long) {
        // An over-long line comes in pieces. Its incomplete trailing character is held back in
        // `pending`. The chunk ends as soon as any new text went in; a piece that was all held
        // back reads on. `records` is not counted here, because the line's end has not been read
        // yet.
        const std::size_t cut = line.size() - incomplete_utf8_tail(line);
        pending.assign(line, cut);
        window.append(std::string_view(line).substr(0, cut));
        if (window.text().size() > carry_len) break;
        continue;
      }
      window.append(line);
      // A last line with no line feed gets none added, so the text matches the file.
      if (*got == LineRead::terminated) window.append("\n");
      ++records;
    }
    // Reached only when the input had no text at all, since a carry is never empty.
    if (window.text().empty()) return std::nullopt;
    // raw_before leaves out the carry, so each content byte is counted once.
    bytes += window.raw_size() - raw_before;

    // The last text keeps all of its matches. Others cut on a line boundary when they can, so the
    // next text begins at a line start.
    const std::size_t cut =
        end ? window.text().size() : carry_cut(window.view(), limits.chunk_overlap_bytes, true);
    sink(SeamText{window, end ? window.text().size() : cut, first_line, chars_before, file_offset,
                  stream_offset});
    if (end) return std::nullopt;
    // The next text goes on from the cut: its line, the characters of that line before it
    // (a carry may begin inside a line), and its offset in the content.
    const std::string_view before = window.view().substr(0, cut);
    // For example, "a\nbc\nxy" before the cut adds 2 to first_line and sets chars_before to 2, for
    // "xy". With no line feed, the carry begins in the same line, so its characters add to those
    // already counted.
    const std::size_t last_lf = before.rfind('\n');
    if (last_lf == std::string_view::npos) {
      chars_before += utf8_char_count(before);
    } else {
      first_line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
      chars_before = utf8_char_count(before.substr(last_lf + 1));
    }
    // The file offset moves by raw content bytes and the stream offset by decoded bytes. The two
    // differ when decoding changed the bytes.
    file_offset += window.raw_offset(cut);
    stream_offset += cut;
    window.drop_prefix(cut);
  }
}

void hand_on_seam_text(FileReadState& state, const SeamText& text, Origin origin) {
  TextPositions positions(text.text,
                          TextOrigin{text.first_line, text.chars_before, text.file_offset});
  state.sink.take(TextPiece{text.text.view(), positions, origin, nullptr, std::nullopt,
                            PieceCut{text.stream_offset, text.keep_below}});
}

namespace {

// The most of a UTF-16 text that is decoded: it is decoded whole before it is read.
constexpr std::uint64_t kMaxUtf16TextBytes = kMaxJsonDocumentBytes;

// Bytes in memory, read out once.
class StringSource final : public ByteReader {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}

  Result<std::size_t, IoError> read(std::span<char> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size());
    if (n > 0) std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// The positions of a text cut out of decoded UTF-16: lines and columns as the decoded text
// has them (the same characters), byte offsets back in the file's UTF-16 bytes.
class Utf16Positions final : public PositionMapper {
 public:
  Utf16Positions(PositionMapper& decoded, const Utf16Text& text) : decoded_(decoded), text_(text) {}

  FilePosition at(std::uint64_t offset) override {
    // The line and column come from the decoded text. Only the byte offset is mapped back to the
    // UTF-16 bytes.
    FilePosition p = decoded_.at(offset);
    p.byte_offset = text_.raw_offset(p.byte_offset);
    return p;
  }

 private:
  PositionMapper& decoded_;
  const Utf16Text& text_;
};

std::optional<IoError> read_utf16_text(FileReadState& state, BufferedReader& reader,
                                       Utf16Order order, const std::atomic<bool>& cancel) {
  // The gate is not taken here. It is asked for only once the decoded text may outgrow the free
  // bytes.
  LargeBufferPass pass(*state.buffer_gate);
  Utf16Text text(order);
  for (;;) {
    auto got = reader.fill();
    if (!got) return std::move(got).error();
    if (got->empty()) break;
    // Checked before the bytes are appended. An over-large text is reported as a skipped-file
    // issue and ends the read with no error.
    if (text.raw_size() + got->size() > kMaxUtf16TextBytes) {
      push_issue(state, std::nullopt, IssueKind::skipped,
                 "unsupported text encoding: UTF-16 text larger than " +
                     std::to_string(kMaxUtf16TextBytes) + " bytes; not scanned");
      return std::nullopt;
    }
    // When acquire returns false, reading stops with no error and nothing is handed on.
    if (!pass.held() && text.text().size() + 2 * got->size() > pass.free_bytes() &&
        !pass.acquire(cancel)) {
      return std::nullopt;
    }
    text.append(std::string_view(got->data(), got->size()));
    // Bytes are consumed only after they are appended, since fill leaves them in the reader.
    reader.consume(got->size());
  }
  text.finish();

  const Origin origin = area_origin(state.file.area);
  StringSource decoded(text.text());
  // The decoded bytes go through a reader of their own, so the same line chunking applies to them.
  BufferedReader lines(decoded, kScanBufferBytes);
  std::uint64_t decoded_bytes = 0;
  auto error = read_text_chunks(
      lines, state.limits, cancel, state.records, decoded_bytes, [&](const SeamText& piece) {
        TextPositions inner(piece.text,
                            TextOrigin{piece.first_line, piece.chars_before, piece.file_offset});
        Utf16Positions positions(inner, text);
        state.sink.take(TextPiece{piece.text.view(), positions, origin, nullptr, std::nullopt,
                                  PieceCut{piece.stream_offset, piece.keep_below}});
      });
  // The count of decoded bytes read is mapped back to a count of UTF-16 bytes.
  state.bytes = text.raw_offset(decoded_bytes);
  return error;
}

}  // namespace

std::optional<IoError> read_text_file(FileReadState& state, BufferedReader& reader,
                                      const std::atomic<bool>& cancel) {
  // fill does not consume the head, so the path chosen next still reads these bytes.
  auto head = reader.fill();
  if (!head) return std::move(head).error();
  if (const auto order = utf16_byte_order(std::string_view(head->data(), head->size()))) {
    return read_utf16_text(state, reader, *order, cancel);
  }
  const Origin origin = area_origin(state.file.area);
  return read_text_chunks(reader, state.limits, cancel, state.records, state.bytes,
                          [&](const SeamText& text) { hand_on_seam_text(state, text, origin); });
}

}  // namespace qvn
