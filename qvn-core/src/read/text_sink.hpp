// The one interface between reading a file and detecting in it. A reader cuts texts out of the
// file (a record's string value, a chunk of a stream, the readable runs of a database) and hands
// each to the file's `TextSink` together with the map from offsets in the text to positions in
// the file; the sink runs the detector and records what it keeps. Readers know nothing of rules
// or findings, the sink nothing of file formats. Internal to the core library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"
#include "read/jsonscan.hpp"
#include "read/line_reader.hpp"
#include "read/position.hpp"

namespace qvn {

// Where a piece cut out of a longer text (a chunk of a stream, of an over-long line or of an
// over-long string value) stands in that text. The pieces of one text come in order; each
// begins inside or at the end of the one before (the overlap it carries); the first begins
// at 0.
struct PieceCut {
  std::uint64_t offset = 0;  // of the piece's first byte in the whole text
  // Matches that start at or after this offset of the piece belong to the next piece, which
  // holds them from their first byte on; the piece size for the last piece.
  std::uint64_t keep_below = 0;
};

// Where a text sits in JSON: a leaf (a string value or an object key) of the parse `leaves` of
// `text`, inside the string value at `outer` when that JSON was held in a string. The path is
// built only when it is wanted.
struct JsonPlace {
  const JsonLeafList* leaves = nullptr;
  const JsonLeaf* leaf = nullptr;
  std::string_view text;
  const JsonPlace* outer = nullptr;
};

// The path of `place`: the paths of the enclosing values joined by "»", each key through
// `write_key` when given, long keys and each level's path cut (see json_leaf_path).
std::string json_place_path(const JsonPlace& place, const JsonKeyWriter* write_key = nullptr);

// Decides the origin of a text when it is wanted. An origin that follows from where a text
// sits in its record costs that place's path, which only texts with a finding need.
class OriginSource {
 public:
  virtual Origin decide() = 0;

 protected:
  ~OriginSource() = default;
};

// The origin of a text: fixed, or decided by a source when asked (which must then outlive the
// piece's hand-over).
class PieceOrigin {
 public:
  // Not explicit: a fixed origin is given where an origin is asked for.
  PieceOrigin(Origin fixed = Origin::unknown) : fixed_(fixed) {}
  static PieceOrigin decided_by(OriginSource& source) {
    PieceOrigin o;
    o.source_ = &source;
    return o;
  }
  Origin get() const { return source_ != nullptr ? source_->decide() : fixed_; }

 private:
  Origin fixed_ = Origin::unknown;
  OriginSource* source_ = nullptr;
};

// One text handed on by a reader.
struct TextPiece {
  std::string_view text;      // well-formed UTF-8
  PositionMapper& positions;  // offsets in `text` to file positions
  PieceOrigin origin = Origin::unknown;
  const JsonPlace* json_path = nullptr;  // none: the text is not a JSON string or key
  std::optional<std::string_view> record_timestamp = std::nullopt;  // as written in the record
  std::optional<PieceCut> cut = std::nullopt;                       // none: a text given whole
};

// Takes the texts of one file. A secret that runs across the cut between two pieces is the
// sink's to settle (found once, whole), from the pieces' cuts alone.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void take(const TextPiece& piece) = 0;
  // The path of `place` as the file's findings and issues show it: no secret may reach it.
  virtual std::string json_path(const JsonPlace& place) = 0;
};

// The state of one file while it is read. Owned by the one worker that reads the file; nothing
// in it is locked. The references are read only (the sink excepted) and must outlive it.
struct FileReadState {
  FileReadState(const PlannedFile& file, const ScanLimits& limits, TextSink& sink)
      : file(file), limits(limits), sink(sink) {}

  std::string display_path;       // path of every ScanIssue (and Location)
  std::vector<ScanIssue> issues;  // at most kMaxIssuesPerFile
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped_blobs = 0;
  std::optional<std::string> session_id;  // of the record being read, else the file's
  std::optional<std::string> project;     // of the record being read
  const PlannedFile& file;
  const ScanLimits& limits;
  TextSink& sink;
  bool compressed = false;   // the content is the decompressed stream of the file
  bool read_failed = false;  // the content could not be read to its end (not for a cancel)
  // The gate a reader passes to hold a line or document larger than its free bytes.
  LargeBufferGate* buffer_gate = &process_buffer_gate();

  // Scratch of the JSON value scan, one level per nesting depth; reused across records.
  struct JsonScratch {
    JsonLeafList leaves;
    std::string value;
    std::string key;
  };
  std::vector<std::unique_ptr<JsonScratch>> json_scratch;
};

// Appends one issue with the state's display path, unless the file already holds
// kMaxIssuesPerFile issues (then the issue is dropped and nothing is counted).
void push_issue(FileReadState& state, std::optional<std::uint64_t> line, IssueKind kind,
                std::string message);

}  // namespace qvn
