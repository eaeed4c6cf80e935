// File positions: where a byte of an extracted text stands in the scanned file.
//
// The detector only sees texts cut out of a file: a line, a chunk, a decoded JSON string value
// (perhaps of JSON held inside another string), the readable runs of a database. Whoever cuts a
// text builds a `PositionMapper` that maps an offset in that text back to the file:
//
//   - byte offsets are offsets into the file's bytes (the decompressed stream of a compressed
//     file), also after invalid UTF-8 and after JSON escapes;
//   - lines count from 1 (line feeds of the file's content); text without line structure has
//     line 0 and column 0;
//   - columns count from 1 in characters of the raw line: every well-formed UTF-8 character
//     is one, every ill-formed sequence (which decoding turns into one U+FFFD) is one, and a
//     JSON escape counts as the characters it is written with.
//
// Mappers keep forward cursors: a run of offsets given in non-decreasing order costs time
// linear in the text, whatever the number of offsets. An earlier offset is still answered
// correctly, by counting again from the start of the text.
//
// Mappers borrow the texts and tables they are built from; those must outlive them. A mapper
// belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace qvn {

struct FilePosition {
  std::uint64_t line = 0;    // from 1; 0 when the text has no line structure
  std::uint64_t column = 0;  // in characters, from 1; 0 together with line 0
  std::uint64_t byte_offset = 0;

  friend bool operator==(const FilePosition&, const FilePosition&) = default;
};

// Text decoded from raw bytes, every ill-formed unit replaced by U+FFFD (3 bytes), with the
// map back from decoded offsets to raw offsets. Reusable: clear() keeps the buffers.
class DecodedText {
 public:
  void clear();
  // Decodes `raw` and appends it; its raw offsets continue after the raw bytes already
  // appended.
  void append(std::string_view raw);
  // Removes the first `decoded_bytes` bytes (a character boundary) and the raw bytes they came
  // from; later offsets are then counted from the new start.
  void drop_prefix(std::size_t decoded_bytes);

  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }
  std::uint64_t raw_size() const { return raw_size_; }
  // True when some ill-formed input was replaced.
  bool replaced() const { return !fixes_.empty(); }

  // Raw offset (from the raw start of this text) of decoded offset `decoded`. An offset inside
  // a replacement character maps to the first byte of the ill-formed input; an offset past the
  // end maps to the raw end. O(log n) in the number of replacements.
  std::uint64_t raw_offset(std::uint64_t decoded) const;

 private:
  struct Fix {
    std::uint64_t decoded;  // where the U+FFFD stands
    std::uint64_t raw;      // where the ill-formed input stands
    std::uint32_t raw_length;
  };
  std::string text_;
  std::vector<Fix> fixes_;
  std::uint64_t raw_size_ = 0;
};

// ---------------------------------------------------------------------------------------------
// JSON string escapes. These rules both decode a string's value and map an offset in the
// decoded value back to the raw string, so the two always agree.

struct JsonEscape {
  char32_t code_point = 0;
  std::uint32_t raw_length = 0;
};

// The escape whose backslash stands at `p` of `raw` (raw[p] must be '\\'). Never fails:
// a trailing backslash is itself (length 1); \" \/ \\ \b \f \n \r \t their characters
// (length 2); \uXXXX its code unit (length 6), a surrogate pair written as two escapes its
// character (length 12), a lone surrogate or a malformed \u U+FFFD (length 6, or 2 when fewer
// than four hex digits follow); any other escaped character U+FFFD over the backslash and
// that whole character (or ill-formed unit).
JsonEscape decode_json_escape(std::string_view raw, std::size_t p);

// The value of four hexadecimal digits (either case) at the start of `bytes`, or -1 when fewer
// than four bytes are given or one of them is not a digit.
int parse_hex4(std::string_view bytes);

// The byte offset in `raw` (a JSON string's content between the quotes) of decoded offset
// `o` of its value. An offset on a character boundary of the value maps to the first raw byte
// of the same character; past the end gives raw's length.
std::uint64_t raw_json_offset(std::string_view raw, std::uint64_t o);

// ---------------------------------------------------------------------------------------------
// Offset mappers: decoded string value -> raw bytes of the line or document that holds it.

// Maps an offset in a decoded JSON string value to the offset of the same character in the
// text that holds the raw string (a record line, a document), or, for a string of JSON held
// inside another string, through that enclosing value's mapper to the same outer text.
// Forward cursor: non-decreasing offsets cost time linear in the raw string.
class OffsetMapper {
 public:
  // A string of the outer text (record line or document): its content starts at
  // `raw_start` of that text and reads `raw`.
  OffsetMapper(std::uint64_t raw_start, std::string_view raw);
  // A string of JSON held inside the value that `enclosing` maps: its content starts at
  // `raw_start` of that decoded value and reads `raw`.
  OffsetMapper(OffsetMapper& enclosing, std::uint64_t raw_start, std::string_view raw);

  std::uint64_t map(std::uint64_t decoded);

 private:
  std::uint64_t local(std::uint64_t decoded);

  OffsetMapper* enclosing_ = nullptr;
  std::uint64_t raw_start_ = 0;
  std::string_view raw_;
  // Whether decoded offsets are raw offsets (no escape, well-formed): settled by the first
  // offset mapped, as most strings never have one.
  enum class Identity : std::uint8_t { unknown, yes, no };
  Identity identity_ = Identity::unknown;
  // Walk state: raw bytes consumed and decoded bytes they give, before and after the last step.
  std::uint64_t p_ = 0, n_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Position mappers.

class PositionMapper {
 public:
  virtual ~PositionMapper() = default;
  // The file position of byte `offset` of the scanned text.
  virtual FilePosition at(std::uint64_t offset) = 0;
};

// A text that is a run of the file's content: a whole file or document, a chunk of a text, a
// record line, a chunk of an over-long line. Lines begin at 0 and after every line feed; a
// carriage return belongs to its line. Characters are counted as the header comment says, so
// the text may be raw bytes or a decoded text.
struct TextOrigin {
  std::uint64_t first_line = 1;    // line number of the text's first line
  std::uint64_t chars_before = 0;  // characters of that line before the text starts
  std::uint64_t file_offset = 0;   // file offset of the text's first (raw) byte
};

class TextPositions final : public PositionMapper {
 public:
  // `text` is scanned as it stands; its offsets are file offsets from `origin.file_offset`.
  TextPositions(std::string_view text, TextOrigin origin);
  // `decoded` was decoded from the file's bytes: lines and columns are counted in it, byte
  // offsets go through its map back to the raw bytes. `decoded` must not change while the
  // mapper is in use.
  TextPositions(const DecodedText& decoded, TextOrigin origin);

  FilePosition at(std::uint64_t offset) override;

 private:
  std::string_view text_;
  const DecodedText* decoded_ = nullptr;
  TextOrigin origin_;
  // Cursor: `pos_` is a unit boundary; `line_` lines were passed before it; `chars_` units of
  // the current line stand before it.
  std::uint64_t pos_ = 0, line_ = 0, chars_ = 0;
  bool first_line_ = true;
};

// A decoded JSON string value (or a chunk of one starting at `chunk_offset` of the value),
// positioned through its offset mapper in the text that `container` maps (the raw record line
// or the raw document). Several values of one record share one container, so that the
// container's cursor moves forward over the whole record.
class JsonStringPositions final : public PositionMapper {
 public:
  JsonStringPositions(OffsetMapper& value, TextPositions& container, std::uint64_t chunk_offset = 0)
      : value_(value), container_(container), chunk_offset_(chunk_offset) {}

  FilePosition at(std::uint64_t offset) override;

 private:
  OffsetMapper& value_;
  TextPositions& container_;
  std::uint64_t chunk_offset_;
};

// A text assembled from pieces of a file, with no line structure: each pair is (offset of a
// piece in the text, offset of that piece in the file), both increasing, the first at text
// offset 0. Line 0, column 0, byte offset = offset - t + f for the last piece (t, f) at or
// before the offset; an empty table gives the offset itself.
class SegmentPositions final : public PositionMapper {
 public:
  explicit SegmentPositions(std::span<const std::pair<std::uint64_t, std::uint64_t>> runs)
      : runs_(runs) {}

  FilePosition at(std::uint64_t offset) override;

 private:
  std::span<const std::pair<std::uint64_t, std::uint64_t>> runs_;
};

}  // namespace qvn
