#include "read/jsonscan.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "read/position.hpp"

namespace qvn {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// The recursive walk over one text. A failed walk leaves the list in an unspecified state;
// parse_json_leaves clears it.
class JsonWalker {
 public:
  JsonWalker(std::string_view text, JsonLeafList& out, const JsonLeafVisitor* visit = nullptr)
      : s_(text), out_(out), visit_(visit) {}

  bool parse() {
    if (s_.size() > 2 && s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    if (!walk()) return false;
    skip_space();
    return i_ == s_.size();
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && is_json_space(s_[i_])) ++i_;
  }

  // Moves past a string's content whose first byte is at i_; returns false when the text ends
  // first. On success i_ stands on the closing quote.
  bool scan_string() {
    std::size_t from = i_;
    while (true) {
      const void* hit = std::memchr(s_.data() + from, '"', s_.size() - from);
      if (hit == nullptr) return false;
      const std::size_t q = static_cast<const char*>(hit) - s_.data();
      std::size_t run = 0;
      while (q - run > from && s_[q - run - 1] == '\\') ++run;
      if (run % 2 == 0) {
        i_ = q;
        return true;
      }
      from = q + 1;
    }
  }

  void push_leaf(std::uint64_t start, std::uint64_t end, JsonLeafKind kind) {
    JsonLeaf leaf;
    leaf.depth = static_cast<std::uint32_t>(out_.segment_ends_.size());
    leaf.start = start;
    leaf.end = end;
    leaf.kind = kind;
    if (visit_ != nullptr) {
      leaf.path = out_.path_;
      (*visit_)(leaf);
      return;
    }
    out_.path_offsets_.push_back(out_.paths_.size());
    out_.paths_.append(out_.path_);
    out_.leaves_.push_back(leaf);
  }

  void push_index(std::size_t index) {
    out_.segment_ends_.push_back(out_.path_.size());
    std::array<char, 24> digits;
    std::size_t k = digits.size();
    do {
      digits[--k] = static_cast<char>('0' + index % 10);
      index /= 10;
    } while (index != 0);
    out_.path_.push_back('[');
    out_.path_.append(digits.data() + k, digits.size() - k);
    out_.path_.push_back(']');
  }

  void push_key(std::string_view key) {
    out_.segment_ends_.push_back(out_.path_.size());
    if (!out_.path_.empty()) out_.path_.push_back('.');
    out_.path_.append(key);
  }

  void pop_segment() {
    out_.path_.resize(out_.segment_ends_.back());
    out_.segment_ends_.pop_back();
  }

  bool literal(std::string_view word, JsonLeafKind kind) {
    if (s_.substr(i_, word.size()) != word) return false;
    push_leaf(i_, i_ + word.size(), kind);
    i_ += word.size();
    return true;
  }

  bool walk() {
    if (out_.segment_ends_.size() > kMaxJsonDepth) return false;
    skip_space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      const std::size_t start = ++i_;
      if (!scan_string()) return false;
      push_leaf(start, i_, JsonLeafKind::string);
      ++i_;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i_;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        if (!((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == 'e' || d == 'E')) {
          break;
        }
        ++i_;
      }
      push_leaf(start, i_, JsonLeafKind::number);
      return true;
    }
    if (c == 't') return literal("true", JsonLeafKind::true_value);
    if (c == 'f') return literal("false", JsonLeafKind::false_value);
    if (c == 'n') return literal("null", JsonLeafKind::null);
    if (c == '[') return walk_array();
    if (c == '{') return walk_object();
    return false;
  }

  bool walk_array() {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    for (std::size_t index = 0;; ++index) {
      push_index(index);
      if (!walk()) return false;
      pop_segment();
      skip_space();
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool walk_object() {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    while (true) {
      skip_space();
      if (i_ >= s_.size() || s_[i_] != '"') return false;
      const std::size_t start = ++i_;
      if (!scan_string()) return false;
      const std::string_view key = unescape_json_string(s_.substr(start, i_ - start), out_.key_);
      ++i_;
      skip_space();
      if (i_ >= s_.size() || s_[i_] != ':') return false;
      ++i_;
      push_key(key);
      if (!walk()) return false;
      pop_segment();
      skip_space();
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  std::string_view s_;
  JsonLeafList& out_;
  const JsonLeafVisitor* visit_;
  std::size_t i_ = 0;
};

bool parse_json_leaves(std::string_view text, JsonLeafList& out) {
  out.leaves_.clear();
  out.path_offsets_.clear();
  out.paths_.clear();
  out.path_.clear();
  out.segment_ends_.clear();
  if (!JsonWalker(text, out).parse()) {
    out.leaves_.clear();
    out.path_offsets_.clear();
    out.paths_.clear();
    return false;
  }
  // The arena is complete: point every leaf at its path.
  for (std::size_t k = 0; k < out.leaves_.size(); ++k) {
    const std::size_t from = out.path_offsets_[k];
    const std::size_t to =
        k + 1 < out.leaves_.size() ? out.path_offsets_[k + 1] : out.paths_.size();
    out.leaves_[k].path = std::string_view(out.paths_).substr(from, to - from);
  }
  return true;
}

bool walk_json_leaves(std::string_view text, JsonLeafList& scratch, const JsonLeafVisitor& visit) {
  scratch.leaves_.clear();
  scratch.path_offsets_.clear();
  scratch.paths_.clear();
  scratch.path_.clear();
  scratch.segment_ends_.clear();
  return JsonWalker(text, scratch, &visit).parse();
}

std::string_view unescape_json_string(std::string_view raw, std::string& scratch) {
  if (raw.find('\\') == std::string_view::npos && is_valid_utf8(raw)) return raw;
  scratch.clear();
  scratch.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t start = i;
    // Most runs between escapes are valid UTF-8: copy such a run whole.
    const std::size_t backslash = std::min(raw.find('\\', i), raw.size());
    if (is_valid_utf8(raw.substr(i, backslash - i))) {
      i = backslash;
    }
    while (i < raw.size()) {
      const auto b = static_cast<std::uint8_t>(raw[i]);
      if (b == '\\') break;
      if (b < 0x80) {
        ++i;
        continue;
      }
      const Utf8Unit u = next_utf8_unit(raw, i);
      if (!u.valid) break;
      i += u.length;
    }
    scratch.append(raw.data() + start, i - start);
    if (i >= raw.size()) break;
    if (raw[i] == '\\') {
      const JsonEscape e = decode_json_escape(raw, i);
      append_utf8(scratch, e.code_point);
      i += e.raw_length;
    } else {
      scratch.append("\xEF\xBF\xBD");
      i += next_utf8_unit(raw, i).length;
    }
  }
  return scratch;
}

std::string_view json_path_last_key(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    const char c = path[end - 1];
    if (!((c >= '0' && c <= '9') || c == '[' || c == ']')) break;
    --end;
  }
  path = path.substr(0, end);
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

bool is_metadata_key(std::string_view key) {
  static constexpr std::array<std::string_view, 26> kKeys = {"id",
                                                             "cwd",
                                                             "uuid",
                                                             "type",
                                                             "role",
                                                             "model",
                                                             "call_id",
                                                             "version",
                                                             "agentId",
                                                             "leafUuid",
                                                             "userType",
                                                             "signature",
                                                             "sessionId",
                                                             "requestId",
                                                             "timestamp",
                                                             "gitBranch",
                                                             "messageId",
                                                             "parentUuid",
                                                             "session_id",
                                                             "media_type",
                                                             "originator",
                                                             "tool_use_id",
                                                             "stop_reason",
                                                             "cli_version",
                                                             "stop_sequence",
                                                             "encrypted_content"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

bool skips_metadata(std::string_view key, JsonSource source) {
  if (source == JsonSource::embedded && key == "type") return false;
  if (source == JsonSource::document && key == "id") return false;
  return is_metadata_key(key);
}

}  // namespace qvn
