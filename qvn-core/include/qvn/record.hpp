// Recording findings: the per-file state of a scan, and the step that turns the detector's
// matches in one extracted text into findings with exact file positions, masked values and
// keyed fingerprints, within the file's limits on findings and issues.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/jsonscan.hpp"
#include "qvn/model.hpp"
#include "qvn/position.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// The byte range of one recorded secret in the file's content (the decompressed content of a
// compressed file), for redacted copies.
struct SecretSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive, never below start
  std::string category;   // the rule's category

  friend bool operator==(const SecretSpan&, const SecretSpan&) = default;
};

// Most issues one file may hold; later ones are dropped without trace.
inline constexpr std::size_t kMaxIssuesPerFile = 200;

// The state of one file while it is scanned. Created by the per-file scanner, owned by the
// one worker that scans the file; nothing in it is locked. The references are read only and
// must outlive the context.
struct FileScanContext {
  FileScanContext(const PlannedFile& file, const RuleSelection& selection,
                  const FingerprintKey& key, const ScanLimits& limits)
      : file(file), selection(selection), key(key), limits(limits) {}

  std::string display_path;  // path of every Location and ScanIssue; part of finding ids
  std::vector<Finding> findings;
  std::vector<ScanIssue> issues;  // at most kMaxIssuesPerFile
  std::vector<SecretSpan> spans;  // one per finding, same order
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped_blobs = 0;
  bool findings_capped = false;  // the "too many findings" issue was pushed
  bool read_failed = false;      // the content could not be read to its end (not for a cancel)
  std::optional<std::string> session_id;          // of the record being read, else the file
  std::optional<std::string> project;             // of the record being read
  std::optional<std::string> fallback_timestamp;  // the file's modification time
  const PlannedFile& file;
  const RuleSelection& selection;
  const FingerprintKey& key;
  const ScanLimits& limits;
  bool compressed = false;  // the content is the decompressed stream of the file

  // Scratch of the JSON value scan, one level per nesting depth; reused across records.
  struct JsonScratch {
    JsonLeafList leaves;
    std::string value;
  };
  std::vector<std::unique_ptr<JsonScratch>> json_scratch;
};

// Appends one issue with the context's display path, unless the file already holds
// kMaxIssuesPerFile issues (then the issue is dropped and nothing is counted).
void push_issue(FileScanContext& ctx, std::optional<std::uint64_t> line, IssueKind kind,
                std::string message);

// Turns the matches that `detect` returned for exactly `text` into findings and spans, in
// order, with `origin` (and the exposure it fixes), `json_path`, the record's timestamp when it
// has the shape of an ISO 8601 date-time (else the file's), the context's session and
// project, and the positions that `position` gives for each match's first byte and end.
// Once the file holds limits.max_findings_per_file findings, the rest are dropped and one
// "too many findings" issue is pushed for the whole file. Never fails.
void record_findings(FileScanContext& ctx, std::string_view text, std::vector<SecretMatch> matches,
                     Origin origin, std::optional<std::string_view> json_path,
                     std::optional<std::string_view> record_timestamp, PositionMapper& position);

// Where a string value of a JSON Lines record sits.
struct JsonValueSite {
  std::string_view json_path;  // path of the value; nested paths are joined with "»"
  Origin origin = Origin::unknown;
  std::optional<std::string_view> record_timestamp;
  std::uint64_t line_number = 0;  // 1-based line of the record
};

// Scans one decoded string value of a record. A value that holds JSON (an object or array,
// within limits.max_string_bytes, at a nesting depth below limits.max_embedded_json_depth) is
// parsed and its string values of at least 6 raw bytes are scanned in turn (metadata keys other
// than "type" skipped), each with the path joined by "»" and depth + 1; any other value is
// run through the detector, in overlapping chunks when longer than limits.max_string_bytes
// (with one "oversized" issue). A secret across a chunk seam is found once, whole.
//
// `value_offsets` maps offsets in `value` to the raw record line, which `record_line` positions
// (its cursor is shared by all values of the record, in record order). Never fails.
void scan_json_value(FileScanContext& ctx, std::string_view value, const JsonValueSite& site,
                     std::uint64_t depth, OffsetMapper& value_offsets, TextPositions& record_line);

}  // namespace qvn
