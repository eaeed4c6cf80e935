// Where a value appeared in an agent's work: its `Origin`, decided from the area of a file or,
// record by record, from the shape of Claude Code and Codex records.
//
// Pure functions of texts; they never fail. Comparisons are exact and case-sensitive.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "read/jsonscan.hpp"
#include "qvn/model.hpp"

namespace qvn {

// The short scalar values of one record by JSON path: every leaf at depth 5 or less; a string
// whose raw content is at most 200 bytes under its decoded text, a number or a literal true or
// false under its raw text, nothing for null. A later leaf with the same path replaces an
// earlier one. Reusable: build() keeps the buffers.
class RecordFields {
 public:
  // Fills the map from the leaves of `text` (as parse_json_leaves gave them).
  void build(std::string_view text, const JsonLeafList& leaves);
  void clear() { values_.clear(); }

  bool empty() const { return values_.empty(); }
  bool contains(std::string_view path) const { return find(path) != nullptr; }
  // The value at `path`, or null when there is none.
  const std::string* find(std::string_view path) const;
  // The value at `path`, or the empty text when there is none.
  std::string_view value(std::string_view path) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> values_;
  std::string scratch_;
};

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
