/*
 * Reads a JSON document whole when it fits, or else streams it to the text reader, and dispatches
 * each file to the reader of its kind. A parsed document is handed on leaf by leaf. Each key or
 * string value gets its own OffsetMapper from its content to the raw document. All leaves share
 * one TextPositions over the document, so its cursor moves forward as the leaves follow.
 */
#include "read/readers.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "read/jsonscan.hpp"
#include "read/position.hpp"
#include "read/text_sink.hpp"

namespace qvn {
namespace {

// A document too large to parse is handed to the text reader through a smaller buffer.
constexpr std::size_t kLargeDocumentBufferBytes = 8192;

}  // namespace

std::optional<IoError> read_json_document(FileReadState& state, BufferedReader& reader,
                                          const std::atomic<bool>& cancel) {
  LargeBufferPass pass(*state.buffer_gate);
  const std::uint64_t free_bytes = std::max<std::uint64_t>(pass.free_bytes(), 1);
  std::string doc;
  doc.reserve(
      static_cast<std::size_t>(std::min({state.file.size, kMaxJsonDocumentBytes, free_bytes}) + 1));
  std::vector<char> buf(kScanBufferBytes);
  // Reads stop at kMaxJsonDocumentBytes + 1 bytes, since one byte past the limit is enough to tell
  // the document too large.
  while (doc.size() <= kMaxJsonDocumentBytes) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buf.size(), kMaxJsonDocumentBytes + 1 - doc.size()));
    // Without the pass, the document grows only to free_bytes: a read that would pass it is
    // shortened to end exactly there. Once there, the pass is acquired only if the reader still
    // has data, so a document of exactly free_bytes needs no gate. A failed acquire ends the read
    // with no error and nothing handed on.
    if (!pass.held() && doc.size() + want > free_bytes) {
      // A document larger than a reader may hold on its own goes on under the gate.
      if (doc.size() < free_bytes) {
        want = static_cast<std::size_t>(free_bytes - doc.size());
      } else {
        auto more = reader.fill();
        if (!more) return std::move(more).error();
        if (more->empty()) break;
        if (!pass.acquire(cancel)) return std::nullopt;
      }
    }
    auto got = reader.read(std::span<char>(buf.data(), want));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    doc.append(buf.data(), *got);
  }
  if (doc.size() > kMaxJsonDocumentBytes) {
    // The bytes already read are replayed ahead of the rest of the stream, and the callback given
    // to the prefixed reader releases the pass.
    PrefixedReader whole(std::move(doc), reader, [&pass] { pass.release(); });
    BufferedReader small(whole, kLargeDocumentBufferBytes);
    return read_text_file(state, small, cancel);
  }

  state.bytes = doc.size();
  state.records = 1;
  const Origin origin = area_origin(state.file.area);
  JsonLeafList leaves;
  // An unparsable document is still scanned whole. It is decoded so that ill-formed bytes become
  // U+FFFD while byte offsets map back to the raw document.
  if (!parse_json_leaves(doc, leaves, is_scanned_json_leaf)) {
    DecodedText text;
    text.append(doc);
    TextPositions positions(text, TextOrigin{});
    state.sink.take(TextPiece{text.view(), positions, origin});
    return std::nullopt;
  }
  // Leaves are offsets in the raw document; positions are counted in it directly.
  TextPositions document(doc, TextOrigin{});
  std::string scratch;
  std::string key_scratch;
  for (const JsonLeaf& leaf : leaves.leaves()) {
    const bool is_key = leaf.kind == JsonLeafKind::key;
    if (!is_key && leaf.kind != JsonLeafKind::string) continue;
    const std::string_view content =
        std::string_view(doc).substr(leaf.start, leaf.end - leaf.start);
    if (content.size() < kMinScannedTextBytes) continue;
    const std::string_view value = unescape_json_string(content, scratch);
    // Values are judged as metadata by their last key; keys themselves are never skipped this way.
    if (!is_key &&
        skips_metadata(json_leaf_last_key(leaves, leaf, doc, key_scratch), JsonSource::document)) {
      continue;
    }
    // leaf.start places the content in the raw document, so decoded offsets of the value become
    // document offsets for `document`.
    OffsetMapper offsets(leaf.start, content);
    JsonStringPositions positions(offsets, document);
    const JsonPlace place{&leaves, &leaf, doc, nullptr};
    state.sink.take(TextPiece{value, positions, origin, &place});
  }
  return std::nullopt;
}

void read_source(FileReadState& state, ByteReader& source, const std::atomic<bool>& cancel) {
  BufferedReader reader(source, kScanBufferBytes);
  std::optional<IoError> error;
  switch (state.file.kind) {
    case FileKind::claude_transcript:
    case FileKind::claude_history:
    case FileKind::codex_rollout:
    case FileKind::codex_history:
    case FileKind::jsonl:
      error = read_jsonl_records(state, reader, cancel);
      break;
    case FileKind::json:
      error = read_json_document(state, reader, cancel);
      break;
    case FileKind::text:
      error = read_text_file(state, reader, cancel);
      break;
    case FileKind::sqlite:
      error = read_sqlite_file(state, reader, cancel);
      break;
  }
  // A reader's error marks the file failed and becomes one issue, classed as decompression when
  // the stream was compressed.
  if (error) {
    state.read_failed = true;
    push_issue(state, std::nullopt,
               state.compressed ? IssueKind::decompression : IssueKind::unreadable,
               io_error_issue_text("read error: ", *error));
  }
}

}  // namespace qvn
