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

enum class JsonLeafKind : std::uint8_t { false_value, true_value, string, number, null, key };

// No container: the value is the whole text.
inline constexpr std::uint32_t kNoJsonNode = 0xFFFFFFFF;

// The last step of a path: an object key (its raw range in the parsed text, escapes not
// decoded) or an array index.
struct JsonSegment {
  enum class Kind : std::uint8_t { none, key, index };
  Kind kind = Kind::none;
  std::uint64_t first = 0;  // key: start of the raw key; index: the index
  std::uint64_t last = 0;   // key: end of the raw key
};

// One scalar value of a parsed JSON text, in document order, or (kind `key`, only when the
// parse asks for keys) the key of an object member, listed before the member's value.
//
// Paths are not built by the parse: a leaf names its own last segment and the container that
// holds it; json_leaf_path and json_leaf_last_key build what a caller needs, when it needs it.
struct JsonLeaf {
  std::uint32_t parent = kNoJsonNode;  // the container, an index in the list's nodes
  std::uint32_t depth = 0;             // segments of the path
  JsonSegment segment;                 // kind none for the value at the top
  // Byte range in the parsed text: a string's (or key's) raw content between the quotes, a
  // number's or a literal's characters.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  JsonLeafKind kind = JsonLeafKind::null;
};

// Deepest path a value may have: a value inside 256 nested arrays or objects parses, one
// level more fails the whole text.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Decides during a parse which leaves are kept (a caller that needs only some leaves keeps
// memory to those). Given a keep function, the parse also offers every object key.
using JsonLeafKeep = bool (*)(const JsonLeaf& leaf);

// The leaves of one parse. Reusable: each parse clears it and keeps its buffers.
class JsonLeafList {
 public:
  // One array or object: the segment under which it sits and its own container.
  struct Node {
    JsonSegment segment;
    std::uint32_t parent = kNoJsonNode;
  };

  std::span<const JsonLeaf> leaves() const { return leaves_; }
  std::span<const Node> nodes() const { return nodes_; }
  bool empty() const { return leaves_.empty(); }
  std::size_t size() const { return leaves_.size(); }
  // Scalar values of the text, kept or not.
  std::uint64_t scalars() const { return scalars_; }

 private:
  friend bool parse_json_leaves(std::string_view text, JsonLeafList& out, JsonLeafKeep keep);
  template <typename Keep>
  friend class JsonWalker;

  std::vector<JsonLeaf> leaves_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> open_;         // the containers being walked, outermost first
  std::vector<std::uint64_t> free_quotes_;  // of the text being parsed, see mark_free_quotes
  std::uint64_t scalars_ = 0;
};

// Sets bit k % 64 of out[k / 64] for every byte k of `text` that is a quote no backslash takes,
// reading from the start of the text, where a backslash that is not itself taken takes the byte
// after it; clears every other bit (out holds one word per 64 bytes, the last one partly used).
// Within a string that starts after a quote, the first such quote is the one that closes it: a
// run of backslashes there starts within the string. 64 bytes at a time, whatever the escapes.
void mark_free_quotes(std::string_view text, std::vector<std::uint64_t>& out);

// Parses `text` as one JSON value with only JSON white space around it; a leading UTF-8
// byte-order mark is skipped. On success `out` holds the leaves (offsets are offsets in
// `text`, the mark included) and the result is true; otherwise false and `out` is empty.
// Without `keep` every scalar is listed and no key; with it, every scalar and every key is
// offered to it and only those it accepts are listed. Never throws; memory is the kept leaves
// and one node per array or object, never a path per leaf.
bool parse_json_leaves(std::string_view text, JsonLeafList& out, JsonLeafKeep keep = nullptr);

// Writes one key segment of a path. Receives the decoded key; appends its form to `out`.
using JsonKeyWriter = std::function<void(std::string_view key, std::string& out)>;

// Longest key segment written as it stands, in characters; a longer key is cut to its first
// kMaxJsonPathKeyChars characters followed by "…".
inline constexpr std::size_t kMaxJsonPathKeyChars = 64;
// Longest path text in bytes; a longer path is cut at a character boundary and ends in "…".
inline constexpr std::size_t kMaxJsonPathBytes = 1024;

// Replaces `out` with the JSON path of `leaf` of `list`, parsed from `text`, by the syntax
// above. Each key goes through `write_key` when given, else is appended decoded. Long keys
// and long paths are cut as said above, so the text stays within kMaxJsonPathBytes plus the
// length of the ellipsis.
void json_leaf_path(const JsonLeafList& list, const JsonLeaf& leaf, std::string_view text,
                    std::string& out, const JsonKeyWriter* write_key = nullptr);

// json_leaf_path (without a key writer) for the leaves of one parse taken in document order:
// the path of the containers above the last leaf is kept, so a leaf whose containers are those
// of the leaf before costs only its own segment. Holds one path, never one per container.
class JsonLeafPathWriter {
 public:
  // Starts over for the leaves of `list`, parsed from `text` (both must outlive the use).
  void reset(const JsonLeafList& list, std::string_view text);
  // Replaces `out` with the path json_leaf_path gives for `leaf` of the list.
  void path(const JsonLeaf& leaf, std::string& out);

 private:
  // Makes the kept chain (and prefix_) that of the leaf's containers.
  void climb_to(const JsonLeaf& leaf);

  const JsonLeafList* list_ = nullptr;
  std::string_view text_;
  std::string prefix_;  // the path of the containers in chain_, the deepest last
  struct Level {
    std::uint32_t node;
    std::size_t end;  // prefix_ up to and with this container's segment
  };
  std::vector<Level> chain_;          // outermost first
  std::vector<std::uint32_t> climb_;  // scratch: the containers of a leaf, innermost first
  std::string scratch_;
};

// json_path_last_key of the leaf's path, without building the path: the nearest key at or
// above the leaf, decoded (into `scratch` when it must be), its trailing ASCII digits, "["
// and "]" removed, then the text after its last ".".
std::string_view json_leaf_last_key(const JsonLeafList& list, const JsonLeaf& leaf,
                                    std::string_view text, std::string& scratch);

// The decoded value of a string's raw content: escapes decoded (never rejected, see
// decode_json_escape), ill-formed UTF-8 replaced by U+FFFD. Always valid UTF-8. When `raw`
// holds no backslash and is valid UTF-8 it is returned as it stands, without copying;
// otherwise the value is built at the start of `scratch` (which may hold more bytes after it)
// and the result views it.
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
