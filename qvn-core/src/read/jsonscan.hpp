// The JSON walk of agent data: a lenient parser that lists the scalar values of a JSON text
// (its leaves) with their JSON paths and raw byte ranges, without building a tree.
//
// It reads raw bytes: strings keep their escapes (a leaf's range is the raw content between
// the quotes), ill-formed UTF-8 is carried through untouched, duplicate keys are all kept.
// It checks structure, not every detail: escapes, control characters and the form of numbers
// are not validated. Nesting deeper than `kMaxJsonDepth` fails the parse.
//
// JSON paths: keys joined by "." (a key is its decoded text, neither quoted nor escaped),
// array indices as "[n]"; a value at the top has the empty path. The path of JSON held inside
// a string value is appended to the enclosing path after "»" (U+00BB).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

enum class JsonLeafKind : std::uint8_t { false_value, true_value, string, number, null };

// One scalar value of a parsed JSON text, in document order.
struct JsonLeaf {
  std::string_view path;    // points into the JsonLeafList that holds the leaf
  std::uint32_t depth = 0;  // segments of the path
  // Byte range in the parsed text: a string's raw content between the quotes, a number's or a
  // literal's characters.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  JsonLeafKind kind = JsonLeafKind::null;
};

// Deepest path a value may have: a value inside 256 nested arrays or objects parses, one
// level more fails the whole text.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Receives each leaf of a streaming walk; the leaf's path is valid during the call only.
using JsonLeafVisitor = std::function<void(const JsonLeaf&)>;

// The leaves of one parse. Reusable: each parse clears it and keeps its buffers. The leaves'
// paths stay valid until the next parse into the same list.
class JsonLeafList {
 public:
  std::span<const JsonLeaf> leaves() const { return leaves_; }
  bool empty() const { return leaves_.empty(); }
  std::size_t size() const { return leaves_.size(); }

 private:
  friend bool parse_json_leaves(std::string_view text, JsonLeafList& out);
  friend bool walk_json_leaves(std::string_view text, JsonLeafList& scratch,
                               const JsonLeafVisitor& visit);
  friend class JsonWalker;

  std::vector<JsonLeaf> leaves_;
  std::vector<std::uint64_t> path_offsets_;  // per leaf, start of its path in paths_
  std::string paths_;                        // every leaf's path text, back to back
  std::string path_;                         // the path being walked
  std::vector<std::size_t> segment_ends_;    // length of path_ before each open segment
  std::string key_;                          // scratch for decoding keys
};

// Parses `text` as one JSON value with only JSON white space around it; a leading UTF-8
// byte-order mark is skipped. On success `out` holds the leaves (offsets are offsets in
// `text`, the mark included) and the result is true; otherwise false and `out` is empty.
// Never throws; memory is the leaves and the current path.
bool parse_json_leaves(std::string_view text, JsonLeafList& out);

// The same walk without keeping the leaves: `visit` is called for each leaf in document order
// and memory stays that of the current path, whatever the number of leaves. The calls made
// before a failure are not undone, so a caller that must not act on a text that fails walks it
// once to check it (and to collect what it needs), then again to act. `scratch` only lends its
// buffers. Returns what parse_json_leaves would.
bool walk_json_leaves(std::string_view text, JsonLeafList& scratch, const JsonLeafVisitor& visit);

// The decoded value of a string's raw content: escapes decoded (never rejected, see
// decode_json_escape), ill-formed UTF-8 replaced by U+FFFD. Always valid UTF-8. When `raw`
// holds no backslash and is valid UTF-8 it is returned as it stands, without copying;
// otherwise the value is built in `scratch` and the result views it.
std::string_view unescape_json_string(std::string_view raw, std::string& scratch);

// The last key of a path: trailing ASCII digits, "[" and "]" removed, then the text after the
// last ".". "message.content[3]" gives "content"; "payload.item_12" gives "item_".
std::string_view json_path_last_key(std::string_view path);

// True for the 26 keys whose values are record metadata and never scanned (exact,
// case-sensitive): "id", "cwd", "uuid", "type", "role", "model", ... "encrypted_content".
bool is_metadata_key(std::string_view key);

// Where a JSON string value was read, which decides the metadata keys passed over.
enum class JsonSource : std::uint8_t {
  // A record of an agent's JSON Lines history: every metadata key is the agent's own
  // bookkeeping, so all are passed over.
  record,
  // JSON held inside a string value (a tool's input or output): its "type" is that tool's own
  // field, which may hold any text, not the agent's record type, so it is scanned.
  embedded,
  // A JSON document read whole (a settings or state file): its "id" values are names that the
  // user or a tool chose (client and key ids among them), not ids the agent made up, so they
  // are scanned.
  document,
};

// Whether the string value under `key` is passed over as metadata when read from `source`.
bool skips_metadata(std::string_view key, JsonSource source);

// The separator between the path of a string value and the path inside the JSON it holds.
inline constexpr std::string_view kEmbeddedPathSeparator = "\xC2\xBB";

}  // namespace qvn
