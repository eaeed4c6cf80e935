#include "read/jsonl.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "base/unicode.hpp"
#include "qvn/timestamp.hpp"
#include "read/jsonscan.hpp"
#include "read/origin.hpp"
#include "read/position.hpp"
#include "read/readers.hpp"

namespace qvn {
namespace {

constexpr std::uint64_t kMaxProjectBytes = 1023;
constexpr std::uint64_t kMaxSessionIdBytes = 128;
// From this length, a string value written exactly as the one before it in its record is not
// decoded again: a record often holds a tool's output twice (the message and the tool's
// result), escaped the same way.
constexpr std::size_t kRepeatedValueBytes = 256;
constexpr double kMillisecondsAbove = 100'000'000'000.0;
constexpr double kLatestTimestamp = 4'102'444'800.0;  // 2100-01-01T00:00:00Z

// A decimal floating-point number, the whole text: optional sign, digits, fraction, exponent,
// or inf, infinity, nan in any case. No white space.
std::optional<double> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  const std::string_view letters = text.starts_with('-') ? text.substr(1) : text;
  if (letters.find('(') != std::string_view::npos) return std::nullopt;  // no "nan(...)"
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::string> numeric_timestamp(double v) {
  if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
  if (v > kMillisecondsAbove) v /= 1000.0;
  if (v > kLatestTimestamp) return std::nullopt;
  return format_utc_timestamp(static_cast<std::int64_t>(v));
}

bool is_blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }

// The origin of the string values of a record, by the file's kind.
Origin value_origin(FileKind kind, std::string_view path, const RecordFields& fields) {
  switch (kind) {
    case FileKind::claude_transcript:
      return claude_record_origin(path, fields);
    case FileKind::claude_history:
    case FileKind::codex_history:
      return Origin::user_input;
    case FileKind::codex_rollout:
      return codex_record_origin(fields);
    case FileKind::jsonl:
      if (fields.empty()) return Origin::unknown;
      if (fields.contains("payload.type") && fields.contains("type")) {
        return codex_record_origin(fields);
      }
      if (fields.contains("sessionId") || fields.contains("message.role")) {
        return claude_record_origin(path, fields);
      }
      if (fields.contains("display") || fields.contains("text")) return Origin::user_input;
      return Origin::unknown;
    default:
      return Origin::unknown;
  }
}

// State of one JSON Lines file while it is read.
class JsonlReader {
  // The origin of a value of the record being read, by the value's path: built only when a
  // text of the value has a finding.
  class LeafOrigin final : public OriginSource {
   public:
    explicit LeafOrigin(JsonlReader& reader) : reader_(reader) {}
    Origin decide() override {
      reader_.path_writer_.path(*leaf, path_);
      return value_origin(reader_.state_.file.kind, path_, reader_.fields_);
    }
    const JsonLeaf* leaf = nullptr;

   private:
    JsonlReader& reader_;
    std::string path_;
  };

 public:
  JsonlReader(FileReadState& state, BufferedReader& reader, const std::atomic<bool>& cancel)
      : state_(state), reader_(reader), cancel_(cancel) {}

  std::optional<IoError> run() {
    const std::uint64_t limit = std::max<std::uint64_t>(state_.limits.max_line_bytes, 1);
    const std::uint64_t free_bytes = std::max<std::uint64_t>(pass_.free_bytes(), 1);
    for (;;) {
      if (cancel_.load(std::memory_order_relaxed)) return std::nullopt;
      // Most records are read where they stand in the reader's buffer, not copied out.
      std::string_view line;
      auto got = read_line_view(reader_, line_, line, std::min(limit, free_bytes));
      if (got && *got == LineRead::too_long && limit > free_bytes) {
        // A line longer than a reader may hold on its own goes on under the gate.
        if (!pass_.acquire(cancel_)) return std::nullopt;
        line_.reserve(limit);  // grown once, not by doubling
        got = continue_line_limited(reader_, line_, limit);
        line = line_;
      }
      if (!got) return std::move(got).error();
      if (*got == LineRead::eof) return std::nullopt;
      if (*got == LineRead::too_long) {
        auto error = over_long_record(limit);
        release_large_buffers(true);
        if (error) return error;
        continue;
      }
      const bool terminated = *got == LineRead::terminated;
      ++state_.records;
      ++line_number_;
      std::string_view text = line;
      if (text.ends_with('\r')) text.remove_suffix(1);
      handle_line(text, terminated);
      line_offset_ += line.size() + (terminated ? 1 : 0);
      state_.bytes = line_offset_;
      release_large_buffers(false);
    }
  }

 private:
  std::optional<IoError> over_long_record(std::uint64_t limit) {
    ++line_number_;
    push_issue(state_, line_number_, IssueKind::oversized,
               "record larger than " + std::to_string(limit) + " bytes; scanned as text chunks");
    auto length = read_long_line(
        reader_, line_, line_number_, line_offset_, state_.limits, cancel_,
        [&](const SeamText& text) { hand_on_seam_text(state_, text, Origin::unknown); }, &pass_);
    if (!length) return std::move(length).error();
    line_offset_ += *length;
    state_.bytes = line_offset_;
    return std::nullopt;
  }

  // After a line read under the gate (or an over-long one, whose reading may have left the gate
  // already): gives back the buffers that grew with it, then the pass and the memory.
  void release_large_buffers(bool over_long) {
    if (!pass_.held() && !over_long) return;
    line_ = std::string();
    leaves_ = JsonLeafList();
    fields_ = RecordFields();
    decoded_ = DecodedText();
    scratch_ = std::string();
    repeat_scratch_ = std::string();
    key_ = std::string();
    path_ = std::string();
    state_.json_scratch.clear();
    pass_.release();
    give_back_free_memory();
  }

  void handle_line(std::string_view raw, bool terminated) {
    // The record is parsed as it stands in the file; offsets of its leaves are then offsets
    // in the raw line. Ill-formed UTF-8 inside strings is replaced when a value is decoded.
    if (!parse_json_leaves(raw, leaves_, is_scanned_json_leaf)) {
      decoded_.clear();
      decoded_.append(raw);
      if (is_blank(decoded_.view())) return;
      not_json(terminated, raw);
      return;
    }
    record(raw);
  }

  void not_json(bool terminated, std::string_view raw) {
    if (terminated) {
      push_issue(state_, line_number_, IssueKind::malformed_record,
                 "record is not valid JSON; scanned as plain text");
    } else if (raw.find('\r') != std::string_view::npos) {
      // Records ended by carriage returns alone: no line feed anywhere after the last one, but a
      // complete file, not one still being written.
      push_issue(state_, line_number_, IssueKind::malformed_record,
                 "records end in carriage returns only, not line feeds; scanned as plain text");
    } else {
      push_issue(state_, line_number_, IssueKind::partial_record,
                 "last record is incomplete (file may still be written); scanned as plain text");
    }
    TextPositions positions(decoded_, TextOrigin{line_number_, 0, line_offset_});
    state_.sink.take(TextPiece{decoded_.view(), positions});
  }

  void record(std::string_view raw) {
    fields_.build(raw, leaves_);
    update_project();
    update_session();
    const std::optional<std::string> timestamp = record_timestamp(fields_);
    const bool per_record_origin =
        state_.file.kind != FileKind::claude_transcript && state_.file.kind != FileKind::jsonl;
    const Origin record_origin =
        per_record_origin ? value_origin(state_.file.kind, {}, fields_) : Origin::unknown;
    TextPositions line_positions(raw, TextOrigin{line_number_, 0, line_offset_});
    path_writer_.reset(leaves_, raw);
    repeat_raw_ = {};
    for (const JsonLeaf& leaf : leaves_.leaves()) {
      const bool is_key = leaf.kind == JsonLeafKind::key;
      if (!is_key && leaf.kind != JsonLeafKind::string) continue;
      const std::string_view content = raw.substr(leaf.start, leaf.end - leaf.start);
      if (content.size() < kMinScannedTextBytes) continue;
      std::string_view value;
      if (is_key) {
        value = unescape_json_string(content, scratch_);
      } else {
        // Metadata is passed over before its value is decoded.
        const std::string_view key = json_leaf_last_key(leaves_, leaf, raw, key_);
        const bool metadata = skips_metadata(key, JsonSource::record);
        if (!metadata) {
          value = decode_value(content);
          if (key == "data") path_writer_.path(leaf, path_);
        }
        if (metadata || is_embedded_blob(key, value, path_, fields_)) {
          ++state_.skipped_blobs;
          continue;
        }
      }
      JsonValueSite site;
      site.place = JsonPlace{&leaves_, &leaf, raw, nullptr};
      if (per_record_origin) {
        site.origin = record_origin;
      } else {
        leaf_origin_.leaf = &leaf;
        site.origin = PieceOrigin::decided_by(leaf_origin_);
      }
      if (timestamp) site.record_timestamp = *timestamp;
      site.line_number = line_number_;
      OffsetMapper offsets(leaf.start, content);
      if (is_key) {
        read_json_key(state_, value, site, offsets, line_positions);
      } else {
        read_json_value(state_, value, site, 0, offsets, line_positions);
      }
    }
  }

  // The decoded value of a string's raw content, `content` of the record being read.
  std::string_view decode_value(std::string_view content) {
    if (content.size() < kRepeatedValueBytes) return unescape_json_string(content, scratch_);
    if (content == repeat_raw_) return repeat_value_;
    const std::string_view value = unescape_json_string(content, scratch_);
    // Kept where the next decoding does not write over it.
    if (value.data() == scratch_.data()) std::swap(scratch_, repeat_scratch_);
    repeat_raw_ = content;
    repeat_value_ = value;
    return value;
  }

  void update_project() {
    for (const std::string_view key : {"cwd", "payload.cwd", "project"}) {
      const std::optional<std::string_view> v = fields_.find(key);
      if (!v) continue;
      if (!v->empty() && v->size() <= kMaxProjectBytes) state_.project = *v;
      return;
    }
  }

  void update_session() {
    std::optional<std::string_view> v;
    if (state_.file.kind == FileKind::codex_rollout) {
      if (fields_.value("type") == "session_meta") v = fields_.find("payload.id");
    } else {
      v = fields_.find("sessionId");
      if (!v) v = fields_.find("session_id");
    }
    if (v && v->size() <= kMaxSessionIdBytes) state_.session_id = *v;
  }

  FileReadState& state_;
  BufferedReader& reader_;
  const std::atomic<bool>& cancel_;
  std::string line_;
  std::uint64_t line_number_ = 0;
  std::uint64_t line_offset_ = 0;
  JsonLeafList leaves_;
  RecordFields fields_;
  JsonLeafPathWriter path_writer_;
  DecodedText decoded_;
  std::string scratch_;
  // The last long value decoded in the record being read: its raw content and its value, which
  // views `repeat_scratch_` or the record.
  std::string repeat_scratch_;
  std::string_view repeat_raw_;
  std::string_view repeat_value_;
  std::string key_;
  std::string path_;
  LargeBufferPass pass_{*state_.buffer_gate};
  LeafOrigin leaf_origin_{*this};
};

}  // namespace

std::optional<std::string> record_timestamp(const RecordFields& fields) {
  if (const std::optional<std::string_view> ts = fields.find("timestamp")) {
    if (auto shaped = looks_like_timestamp(*ts)) return shaped;
    if (auto v = parse_decimal(*ts)) return numeric_timestamp(*v);
  }
  if (const std::optional<std::string_view> ts = fields.find("ts")) {
    if (auto v = parse_decimal(*ts)) return numeric_timestamp(*v);
  }
  return std::nullopt;
}

bool is_embedded_blob(std::string_view key, std::string_view value, std::string_view path,
                      const RecordFields& fields) {
  if (value.starts_with("data:image/")) return true;
  if (value.starts_with("data:application/octet-stream")) return true;
  if (key != "data" || fields.empty() || path.size() < 4) return false;
  std::string_view parent = path.substr(0, path.size() - 4);
  while (parent.ends_with('.')) parent.remove_suffix(1);
  const std::optional<std::string_view> media = fields.find(std::string(parent) + ".media_type");
  if (!media) return false;
  return media->starts_with("image/") || media->find("pdf") != std::string_view::npos;
}

std::optional<IoError> read_jsonl_records(FileReadState& state, BufferedReader& reader,
                                          const std::atomic<bool>& cancel) {
  return JsonlReader(state, reader, cancel).run();
}

Result<std::uint64_t, IoError> read_long_line(BufferedReader& reader, std::string& first_piece,
                                              std::uint64_t line_number, std::uint64_t line_offset,
                                              const ScanLimits& limits,
                                              const std::atomic<bool>& cancel, const SeamSink& sink,
                                              LargeBufferPass* pass) {
  const std::uint64_t chunk_bytes = std::max<std::uint64_t>(limits.chunk_bytes, 1);
  DecodedText window;
  std::string pending;  // the start of a character cut by the end of a piece
  std::uint64_t raw_length = first_piece.size();
  std::size_t first_taken = 0;  // bytes of the first piece gone into the window
  std::uint64_t chars_before = 0;
  std::uint64_t bytes_before = 0;  // raw offset in the line of the window's first byte
  std::uint64_t stream_offset = 0;
  bool last = false;
  std::string piece;

  // Appends a piece of the line to the window, keeping back a character it cuts at its end
  // unless the piece ends the line.
  const auto take_piece = [&](bool ends_line) {
    piece.insert(0, pending);
    pending.clear();
    if (ends_line) {
      window.append(piece);
      return;
    }
    const std::size_t cut = piece.size() - incomplete_utf8_tail(piece);
    pending.assign(piece, cut);
    window.append(std::string_view(piece).substr(0, cut));
  };

  for (;;) {
    if (!window.text().empty()) {
      const std::size_t cut =
          last ? window.text().size() : carry_cut(window.view(), limits.chunk_overlap_bytes, false);
      sink(SeamText{window, cut, line_number, chars_before, line_offset + bytes_before,
                    stream_offset});
      if (last) break;
      chars_before += utf8_char_count(window.view().substr(0, cut));
      bytes_before += window.raw_offset(cut);
      stream_offset += cut;
      window.drop_prefix(cut);
      if (cancel.load(std::memory_order_relaxed)) break;
    } else if (last) {
      break;
    }

    if (first_taken < first_piece.size()) {
      // The bytes read before the line was known to be over-long go in pieces like the rest;
      // once all are in the window their buffer is given back.
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(chunk_bytes, first_piece.size() - first_taken));
      piece.assign(first_piece, first_taken, n);
      first_taken += n;
      if (first_taken == first_piece.size()) {
        std::string().swap(first_piece);
        if (pass != nullptr) pass->release();
      }
      take_piece(false);
      continue;
    }

    auto got = read_line_limited(reader, piece, chunk_bytes);
    if (!got) return Err{std::move(got).error()};
    switch (*got) {
      case LineRead::eof:
        // The line ended with the input; what the last text left over is scanned now.
        piece.clear();
        take_piece(true);
        last = true;
        break;
      case LineRead::too_long:
        raw_length += piece.size();
        take_piece(false);
        break;
      case LineRead::terminated:
      case LineRead::unterminated:
        raw_length += piece.size() + (*got == LineRead::terminated ? 1 : 0);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        take_piece(true);
        last = true;
        break;
    }
  }
  return raw_length;
}

}  // namespace qvn
