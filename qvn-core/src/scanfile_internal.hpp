// The readers of scan_file by kind of file, each given the file's context and its buffered
// reader, and the steps they share. Internal to the core library; tests call them with readers
// of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chunks.hpp"
#include "line_reader.hpp"
#include "qvn/byte_reader.hpp"
#include "qvn/origin.hpp"
#include "qvn/record.hpp"

namespace qvn {

// Each reader returns the read error that stopped it, if any; what it recorded before stays.

// JSON Lines files, record by record.
std::optional<IoError> scan_jsonl_records(FileScanContext& ctx, BufferedReader& reader,
                                          const std::atomic<bool>& cancel);
// Text in overlapping chunks.
std::optional<IoError> scan_text_chunks(FileScanContext& ctx, BufferedReader& reader,
                                        const std::atomic<bool>& cancel);
// A JSON document parsed whole, or read as text when larger than kMaxJsonDocumentBytes.
std::optional<IoError> scan_json_document(FileScanContext& ctx, BufferedReader& reader,
                                          const std::atomic<bool>& cancel);
// The readable runs of a database file.
std::optional<IoError> scan_sqlite_strings(FileScanContext& ctx, BufferedReader& reader,
                                           const std::atomic<bool>& cancel);

// Lays the buffered reader over `source`, runs the reader of the file's kind and turns a read
// error into the file's issue.
void scan_source(FileScanContext& ctx, ByteReader& source, const std::atomic<bool>& cancel);

// Detects in one text cut out of a stream and records the matches it keeps, with `origin`.
void record_seam_text(FileScanContext& ctx, const SeamText& text, Origin origin);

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
