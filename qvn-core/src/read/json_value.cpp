/*
 * Hands JSON string keys and values to the sink, and goes into strings that themselves hold JSON.
 * read_json_value parses such a string into leaves and calls itself on each key or string leaf.
 * OffsetMapper chains map offsets back to the record. Each depth has its own scratch in
 * FileReadState, so a level's leaves and decoded values outlive the calls below it. A string
 * longer than the string limit is scanned in overlapping pieces. read_json_key hands a key on
 * whole.
 */
#include <algorithm>
#include <memory>
#include <string>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "read/jsonscan.hpp"
#include "read/readers.hpp"

namespace qvn {

namespace {

FileReadState::JsonScratch& scratch_at(FileReadState& state, std::uint64_t depth) {
  // Scratch is added on demand. Each entry sits behind a unique_ptr, so references taken by
  // shallower levels stay valid when the vector grows.
  while (state.json_scratch.size() <= depth) {
    state.json_scratch.push_back(std::make_unique<FileReadState::JsonScratch>());
  }
  return *state.json_scratch[depth];
}

// The text from its first character that is not White_Space on (empty when there is none).
std::string_view skip_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // pos moves only past characters that are White_Space; next is the position after the decoded
    // character.
    if (!unicode::is_white_space(unicode::decode_next(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

// Hands `value` on in pieces of limits.chunk_bytes that overlap by at most
// limits.chunk_overlap_bytes, so that a secret shorter than the overlap stands whole in the
// piece that holds its start.
void read_value_in_chunks(FileReadState& state, std::string_view value, const JsonValueSite& site,
                          OffsetMapper& value_offsets, TextPositions& record_line) {
  const std::uint64_t len = value.size();
  const std::uint64_t chunk = std::max<std::uint64_t>(state.limits.chunk_bytes, 1);
  // The overlap is at most half a chunk, so each start moves forward. For example, chunk 100 and
  // overlap setting 80 give overlap 50, and the next start comes at least 50 bytes later.
  const std::uint64_t overlap = std::min(chunk / 2, state.limits.chunk_overlap_bytes);
  std::uint64_t s = 0;
  while (true) {
    std::uint64_t e = std::min(s + chunk, len);
    while (e < len && is_utf8_continuation(value[e])) ++e;
    std::uint64_t next = len;  // where the next chunk starts; len when this is the last
    if (e < len) {
      next = e - overlap;
      while (next < len && is_utf8_continuation(value[next])) ++next;
    }
    JsonStringPositions positions(value_offsets, record_line, s);
    // keep_below is next - s, relative to the piece: a match from the next piece's start on is
    // left to that piece. The last piece has next = len, so it keeps all of its matches.
    state.sink.take(TextPiece{value.substr(s, e - s), positions, site.origin, &site.place,
                              site.record_timestamp, PieceCut{s, next - s}});
    if (e >= len) return;
    s = next;
  }
}

}  // namespace

void read_json_value(FileReadState& state, std::string_view value, const JsonValueSite& site,
                     std::uint64_t depth, OffsetMapper& value_offsets, TextPositions& record_line) {
  const std::string_view rest = skip_white_space(value);
  // A string is parsed as embedded JSON only when it begins, after White_Space, with an object or
  // array, is within the depth limit, and is no longer than max_string_bytes.
  if (!rest.empty() && depth < state.limits.max_embedded_json_depth &&
      (rest.front() == '{' || rest.front() == '[') &&
      value.size() <= state.limits.max_string_bytes) {
    FileReadState::JsonScratch& scratch = scratch_at(state, depth);
    // When parsing fails or finds no scalar leaves, the string falls through and is scanned as
    // plain text.
    if (parse_json_leaves(value, scratch.leaves, is_scanned_json_leaf) &&
        scratch.leaves.scalars() > 0) {
      for (const JsonLeaf& leaf : scratch.leaves.leaves()) {
        const bool is_key = leaf.kind == JsonLeafKind::key;
        // Only key and string leaves of at least kMinScannedTextBytes raw bytes are scanned.
        if ((!is_key && leaf.kind != JsonLeafKind::string) ||
            leaf.end - leaf.start < kMinScannedTextBytes) {
          continue;
        }
        const std::string_view raw = value.substr(leaf.start, leaf.end - leaf.start);
        // A value whose last key marks metadata is skipped before it is decoded.
        if (!is_key && skips_metadata(json_leaf_last_key(scratch.leaves, leaf, value, scratch.key),
                                      JsonSource::embedded)) {
          continue;
        }
        // The decoded leaf lives in the next level's scratch, which deeper calls leave alone.
        const std::string_view inner =
            unescape_json_string(raw, scratch_at(state, depth + 1).value);
        JsonValueSite inner_site = site;
        // The place links to the parent place, so the JSON path of a finding spans every level.
        inner_site.place = JsonPlace{&scratch.leaves, &leaf, value, &site.place};
        // Leaf offsets are relative to this value; the mapper carries them through the parent's
        // offsets back to the record.
        OffsetMapper inner_offsets(value_offsets, leaf.start, raw);
        if (is_key) {
          read_json_key(state, inner, inner_site, inner_offsets, record_line);
        } else {
          read_json_value(state, inner, inner_site, depth + 1, inner_offsets, record_line);
        }
      }
      // Once parsed, the string is handed on only through its leaves, never whole.
      return;
    }
  }
  // Reached by an over-long string, whether or not it looked like JSON, since parsing needs it
  // within the limit.
  if (value.size() > state.limits.max_string_bytes) {
    push_issue(state, site.line_number, IssueKind::oversized,
               "string at " + state.sink.json_path(site.place) + " larger than " +
                   std::to_string(state.limits.max_string_bytes) + " bytes; scanned in chunks");
    read_value_in_chunks(state, value, site, value_offsets, record_line);
    return;
  }
  JsonStringPositions positions(value_offsets, record_line);
  state.sink.take(TextPiece{value, positions, site.origin, &site.place, site.record_timestamp});
}

void read_json_key(FileReadState& state, std::string_view key, const JsonValueSite& site,
                   OffsetMapper& key_offsets, TextPositions& record_line) {
  JsonStringPositions positions(key_offsets, record_line);
  state.sink.take(TextPiece{key, positions, site.origin, &site.place, site.record_timestamp});
}

}  // namespace qvn
