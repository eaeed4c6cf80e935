// The readers by kind of file, each given the file's read state (whose sink takes every text
// they cut out) and its buffered reader, and the steps they share. Internal to the core
// library; tests call them with readers of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/byte_reader.hpp"
#include "read/chunks.hpp"
#include "read/line_reader.hpp"
#include "read/origin.hpp"
#include "read/text_sink.hpp"

namespace qvn {

// The size of a JSON document that is parsed whole; a larger one is read as text.
inline constexpr std::uint64_t kMaxJsonDocumentBytes = 32ull << 20;

// Each reader returns the read error that stopped it, if any; what it handed on before stays.

// JSON Lines files, record by record.
std::optional<IoError> read_jsonl_records(FileReadState& state, BufferedReader& reader,
                                          const std::atomic<bool>& cancel);
// Text in overlapping chunks.
std::optional<IoError> read_text_file(FileReadState& state, BufferedReader& reader,
                                      const std::atomic<bool>& cancel);
// A JSON document parsed whole, or read as text when larger than kMaxJsonDocumentBytes.
std::optional<IoError> read_json_document(FileReadState& state, BufferedReader& reader,
                                          const std::atomic<bool>& cancel);
// The readable runs of a database file.
std::optional<IoError> read_sqlite_file(FileReadState& state, BufferedReader& reader,
                                        const std::atomic<bool>& cancel);

// Lays the buffered reader over `source`, runs the reader of the file's kind and turns a read
// error into the file's issue.
void read_source(FileReadState& state, ByteReader& source, const std::atomic<bool>& cancel);

// Hands one text cut out of a stream to the sink, with `origin`.
void hand_on_seam_text(FileReadState& state, const SeamText& text, Origin origin);

// Where a string value (or an object key) of a JSON Lines record sits.
struct JsonValueSite {
  JsonPlace place;  // its path is built only when a finding or an issue needs it
  PieceOrigin origin = Origin::unknown;
  std::optional<std::string_view> record_timestamp;
  std::uint64_t line_number = 0;  // 1-based line of the record
};

// Hands `key`, the decoded text of one object key, to the sink at the key's site: a key is data
// the agent saw, as much as a value.
void read_json_key(FileReadState& state, std::string_view key, const JsonValueSite& site,
                   OffsetMapper& key_offsets, TextPositions& record_line);

// Reads one decoded string value of a record. A value that holds JSON (an object or array,
// within limits.max_string_bytes, at a nesting depth below limits.max_embedded_json_depth) is
// parsed and its keys and string values of at least kMinScannedTextBytes raw bytes are read in turn
// (metadata keys passed over as for embedded JSON), each with the path joined by "»" and
// depth + 1; any other value goes to the sink, in overlapping pieces when longer than
// limits.max_string_bytes (with one "oversized" issue).
//
// `value_offsets` maps offsets in `value` to the raw record line, which `record_line` positions
// (its cursor is shared by all values of the record, in record order). Never fails.
void read_json_value(FileReadState& state, std::string_view value, const JsonValueSite& site,
                     std::uint64_t depth, OffsetMapper& value_offsets, TextPositions& record_line);

// The timestamp of a record: "timestamp" when it has the shape of an ISO 8601 date-time, else
// the number in "timestamp" (or, when that is absent or not a number, in "ts") read as Unix
// seconds or, above 100,000,000,000, milliseconds; none when that is not above 0, not finite
// or after 2100-01-01.
std::optional<std::string> record_timestamp(const RecordFields& fields);

// Whether a string value of a record is embedded data rather than text: an image or binary
// data URL, or the "data" of an item whose "media_type" says image or PDF.
bool is_embedded_blob(std::string_view key, std::string_view value, std::string_view path,
                      const RecordFields& fields);

}  // namespace qvn
