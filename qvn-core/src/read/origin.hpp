// Where a value appeared in an agent's work: its `Origin`, decided from the area of a file or,
// record by record, from the shape of Claude Code and Codex records.
//
// Pure functions of texts; they never fail. Comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"
#include "read/jsonscan.hpp"

namespace qvn {

// The short scalar values of one record by JSON path: every leaf at depth 5 or less; a string
// whose raw content is at most 200 bytes under its decoded text, a number or a literal true or
// false under its raw text, nothing for null. A later leaf with the same path replaces an
// earlier one. Paths longer than kMaxRecordFieldPathBytes are left out, and so are new paths
// once kMaxRecordFields are held: the fields that say what a record is sit near its top, and a
// record of millions of short fields must not cost a map entry each. Reusable: build() keeps
// the buffers.
inline constexpr std::uint32_t kRecordFieldMaxDepth = 5;

inline constexpr std::size_t kMaxRecordFieldPathBytes = 256;
inline constexpr std::size_t kMaxRecordFields = 1024;

class RecordFields {
 public:
  // Fills the fields from the leaves of `text` (as parse_json_leaves gave them).
  void build(std::string_view text, const JsonLeafList& leaves);
  void clear();

  bool empty() const { return count_ == 0; }
  bool contains(std::string_view path) const { return find(path).has_value(); }
  // The value at `path`, or none. The view lasts until the next build or clear.
  std::optional<std::string_view> find(std::string_view path) const;
  // The value at `path`, or the empty text when there is none.
  std::string_view value(std::string_view path) const;

 private:
  // The slot of `path` in slots_: the one that holds it, else the empty one where it would go.
  std::size_t slot_of(std::string_view path, std::uint64_t hash) const;

  // The first count_ entries of hashes_, paths_ and values_ are the fields, in the order their
  // paths first appeared. The strings are kept from one record to the next, so a record costs
  // no allocation once they have grown to its size.
  std::size_t count_ = 0;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::string> paths_;
  std::vector<std::string> values_;
  std::vector<std::uint32_t> slots_;  // open addressing: field number + 1, 0 when empty
  JsonLeafPathWriter path_writer_;
  std::string scratch_;
  std::string path_;
};

// Which leaves a reader of JSON keeps: strings and keys long enough to hold a secret, and the
// short named scalars near the top that say what a record is (those RecordFields holds). Inline:
// the JSON walk asks it of every scalar and key.
inline bool is_scanned_json_leaf(const JsonLeaf& leaf) {
  const std::uint64_t raw = leaf.end - leaf.start;
  if (raw >= kMinScannedTextBytes) {
    if (leaf.kind == JsonLeafKind::key || leaf.kind == JsonLeafKind::string) return true;
  }
  return leaf.kind != JsonLeafKind::key && leaf.kind != JsonLeafKind::null &&
         leaf.depth <= kRecordFieldMaxDepth && leaf.segment.kind == JsonSegment::Kind::key;
}

// Origin of everything read from a file of the area `area_key` when the file is not classified
// record by record: user_input for the paste cache, assistant_output for plans, tasks and
// todos, tool_result for project files, system for shell snapshots, settings, backups, session
// environments and the Codex configuration, file_snapshot for file history, unknown otherwise.
Origin area_origin(std::string_view area_key);

// Origin of every value of one Codex rollout record, from its "type", "payload.type" and
// "payload.role".
Origin codex_record_origin(const RecordFields& fields);

// Origin of the string value at `path` in a Claude Code transcript record: by the record's
// "type" and, inside "message.content[n]", by the content item's own "type".
Origin claude_record_origin(std::string_view path, const RecordFields& fields);

}  // namespace qvn
