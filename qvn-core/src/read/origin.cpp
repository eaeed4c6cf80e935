/*
 * Classifies values by Origin. RecordFields turns one parsed record's leaves into a small
 * open-addressing table of short scalar values keyed by JSON path, and the record-origin functions
 * look up fixed paths such as "type" and "payload.type" in it. build must run on a record before
 * codex_record_origin or claude_record_origin reads it, and the views that find returns point into
 * the table's strings. Codex records are sorted by their top type and then by payload names,
 * substrings or suffixes; Claude Code values are sorted by their path and the record's type, with
 * content items judged by their own type.
 */
#include "read/origin.hpp"

#include <algorithm>

#include "base/text_hash.hpp"

namespace qvn {

namespace {

// Compared with the raw content, before escapes are decoded, so a heavily escaped string may be
// left out even though its decoded text would be shorter.
constexpr std::size_t kFieldMaxStringBytes = 200;

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// The tests run in this order, so a type containing both "end" and "begin" is a tool result. Any
// other type, including an empty one, is system.
Origin codex_event_origin(std::string_view payload_type) {
  if (payload_type == "user_message") return Origin::user_input;
  if (payload_type == "agent_message" || payload_type == "agent_reasoning" ||
      payload_type == "agent_reasoning_raw_content") {
    return Origin::assistant_output;
  }
  if (contains(payload_type, "end") || contains(payload_type, "output") ||
      contains(payload_type, "result")) {
    return Origin::tool_result;
  }
  if (contains(payload_type, "begin") || contains(payload_type, "request")) {
    return Origin::tool_call;
  }
  return Origin::system;
}

// Unlike event messages, a payload type that matches nothing here gives unknown rather than
// system.
Origin codex_response_origin(std::string_view payload_type, const RecordFields& fields) {
  if (payload_type == "message") {
    const std::string_view role = fields.value("payload.role");
    if (role == "user") return Origin::user_input;
    if (role == "assistant") return Origin::assistant_output;
    return Origin::system;
  }
  if (payload_type == "reasoning" || payload_type == "agent_message") {
    return Origin::assistant_output;
  }
  if (payload_type.ends_with("_output")) return Origin::tool_result;
  if (payload_type.ends_with("_call")) return Origin::tool_call;
  return Origin::unknown;
}

// An untyped or "text" item takes the origin of the record's own type, so a text item in a
// "system" record gives unknown.
Origin claude_item_origin(std::string_view item_type, std::string_view record_type) {
  if (item_type.empty() || item_type == "text") {
    if (record_type == "user") return Origin::user_input;
    if (record_type == "assistant") return Origin::assistant_output;
    return Origin::unknown;
  }
  if (item_type == "tool_use" || item_type == "server_tool_use") return Origin::tool_call;
  if (item_type == "thinking" || item_type == "redacted_thinking") {
    return Origin::assistant_output;
  }
  if (item_type == "tool_result" || item_type.ends_with("_tool_result")) {
    return Origin::tool_result;
  }
  return Origin::unknown;
}

}  // namespace

namespace {

std::uint64_t path_hash(std::string_view path) { return short_text_hash(path); }

}  // namespace

void RecordFields::clear() {
  count_ = 0;
  slots_.clear();
}

// Linear probing from hash & mask. The size is a power of two and the table is never full (see
// build), so the loop always meets either the path or an empty slot. find returns before probing
// when count_ is 0.
std::size_t RecordFields::slot_of(std::string_view path, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i];
    if (at == 0 || (hashes_[at - 1] == hash && paths_[at - 1] == path)) return i;
  }
}

void RecordFields::build(std::string_view text, const JsonLeafList& leaves) {
  clear();
  // At most kMaxRecordFields paths, at most one per leaf: a table twice that size never fills.
  const std::size_t most = std::min(leaves.size(), kMaxRecordFields);
  // The table is the smallest power of two from 16 that holds twice the possible paths; e.g. 100
  // leaves need 200 slots, so want goes 16, 32, 64, 128, 256.
  std::size_t want = 16;
  while (want < 2 * most) want *= 2;
  slots_.assign(want, 0u);  // within the capacity of earlier records: no allocation
  path_writer_.reset(leaves, text);
  for (const JsonLeaf& leaf : leaves.leaves()) {
    // Keys and nulls carry no value, and leaves deeper than kRecordFieldMaxDepth are never fields.
    if (leaf.depth > kRecordFieldMaxDepth || leaf.kind == JsonLeafKind::null ||
        leaf.kind == JsonLeafKind::key) {
      continue;
    }
    // Numbers and literals keep their raw text. Strings are decoded into scratch_, and the value
    // is copied into values_ below before the next leaf reuses scratch_.
    const std::string_view raw = text.substr(leaf.start, leaf.end - leaf.start);
    std::string_view value = raw;
    if (leaf.kind == JsonLeafKind::string) {
      if (raw.size() > kFieldMaxStringBytes) continue;
      value = unescape_json_string(raw, scratch_);
    }
    // The path writer reuses the containers of the previous leaf, which works because leaves come
    // in document order.
    path_writer_.path(leaf, path_);
    if (path_.size() > kMaxRecordFieldPathBytes) continue;
    const std::uint64_t hash = path_hash(path_);
    const std::size_t slot = slot_of(path_, hash);
    // A repeated path overwrites the earlier value in place, so the field keeps the position where
    // its path first appeared.
    if (slots_[slot] != 0) {
      values_[slots_[slot] - 1].assign(value);
      continue;
    }
    // Once the table holds kMaxRecordFields fields, only paths already held are updated and new
    // ones are dropped.
    if (count_ >= kMaxRecordFields) continue;
    // Entries past count_ are left from earlier records, so the vectors grow only when a record
    // has more fields than any before it, and assign reuses the strings' capacity.
    if (count_ == paths_.size()) {
      hashes_.emplace_back();
      paths_.emplace_back();
      values_.emplace_back();
    }
    hashes_[count_] = hash;
    paths_[count_].assign(path_);
    values_[count_].assign(value);
    slots_[slot] = static_cast<std::uint32_t>(++count_);
  }
}

std::optional<std::string_view> RecordFields::find(std::string_view path) const {
  if (count_ == 0) return std::nullopt;
  const std::uint32_t at = slots_[slot_of(path, path_hash(path))];
  if (at == 0) return std::nullopt;
  return std::string_view(values_[at - 1]);
}

std::string_view RecordFields::value(std::string_view path) const {
  return find(path).value_or(std::string_view());
}

Origin area_origin(std::string_view area_key) {
  if (area_key == "claude.paste-cache") return Origin::user_input;
  if (area_key == "claude.plans" || area_key == "claude.tasks" || area_key == "claude.todos") {
    return Origin::assistant_output;
  }
  if (area_key == "claude.projects") return Origin::tool_result;
  if (area_key == "claude.shell" || area_key == "claude.settings" || area_key == "claude.backups" ||
      area_key == "claude.session-env" || area_key == "codex.config") {
    return Origin::system;
  }
  if (area_key == "claude.file-history") return Origin::file_snapshot;
  return Origin::unknown;
}

// A missing field reads as empty text and falls through to unknown.
Origin codex_record_origin(const RecordFields& fields) {
  const std::string_view type = fields.value("type");
  if (type == "session_meta" || type == "turn_context") return Origin::system;
  if (type == "compacted") return Origin::assistant_output;
  if (type == "event_msg") return codex_event_origin(fields.value("payload.type"));
  if (type == "response_item") return codex_response_origin(fields.value("payload.type"), fields);
  return Origin::unknown;
}

Origin claude_record_origin(std::string_view path, const RecordFields& fields) {
  // Any value under toolUseResult is a tool result, whatever the record type.
  if (path.starts_with("toolUseResult")) return Origin::tool_result;
  const std::string_view type = fields.value("type");
  constexpr std::string_view kContent = "message.content";
  // Only paths that continue "message.content" with "[" qualify; without a closing bracket the
  // record type decides.
  if (path.starts_with(kContent) && path.size() > kContent.size() && path[kContent.size()] == '[') {
    const std::size_t close = path.find(']', kContent.size() + 1);
    if (close != std::string_view::npos) {
      // "message.content[n].type", built on the stack: this runs for every value of a record.
      constexpr std::string_view kType = ".type";
      char stack[64];
      std::string heap;
      std::string_view item_type_path;
      // E.g. "message.content[12].text": close is 18, so 19 bytes are copied and ".type" makes 24,
      // which fits the 64-byte stack buffer. Only a closing bracket past index 58 falls back to
      // the heap string.
      if (close + 1 + kType.size() <= sizeof stack) {
        path.copy(stack, close + 1);
        kType.copy(stack + close + 1, kType.size());
        item_type_path = std::string_view(stack, close + 1 + kType.size());
      } else {
        heap.assign(path.substr(0, close + 1)).append(kType);
        item_type_path = heap;
      }
      // When the item has no "type" field the value is empty, and claude_item_origin treats it
      // like a text item.
      return claude_item_origin(fields.value(item_type_path), type);
    }
  }
  if (type == "system") return Origin::system;
  if (type == "summary" || type == "ai-title" || type == "assistant") {
    return Origin::assistant_output;
  }
  if (type == "user" || type == "attachment" || type == "queue-operation") {
    // In these records only values under message or attachment, or a top-level "content", count as
    // user input; every other value, such as a metadata string, is system.
    if (path.starts_with("message") || path.starts_with("attachment") || path == "content") {
      return Origin::user_input;
    }
    return Origin::system;
  }
  return Origin::unknown;
}

}  // namespace qvn
