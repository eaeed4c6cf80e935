#include "rules/rules_internal.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "base/platform_fs.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace qvn {
namespace {

// The 17 keys of a rule table, in the order error messages list them.
constexpr std::array<std::string_view, 17> kRuleKeys = {
    "id",           "name",      "category",    "severity",    "confidence", "regex",
    "secret_group", "keywords",  "entropy_min", "validator",   "mask",       "reveal",
    "privacy",      "deep_only", "token",       "remediation", "description"};

// The longest line a TOML error quotes, and the longest message it carries.
constexpr std::size_t kMaxQuotedLine = 240;
constexpr std::size_t kMaxMessage = 1000;

// ---------------------------------------------------------------------------------------------
// Error texts of the reader.

// A reading failure with the position it refers to.
struct ReadFailure {
  toml::source_region where;
  std::string message;
};

void append_u32_hex(std::string& out, std::uint32_t v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  (void)ec;
  out.append(buf, end);
}

// A text quoted the way the reader's messages show strings: in double quotes, with quotes,
// backslashes and invisible characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  bool first = true;
  while (i < s.size()) {
    const std::size_t at = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, s.size(), c);
    if (c < 0) {
      out += "\\u{fffd}";
      first = false;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default: {
        const auto type = static_cast<UCharCategory>(u_charType(c));
        const bool invisible = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
                               type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
                               type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR ||
                               (type == U_SPACE_SEPARATOR && c != ' ') ||
                               (first && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND));
        if (invisible) {
          out += "\\u{";
          append_u32_hex(out, static_cast<std::uint32_t>(c));
          out += '}';
        } else {
          out.append(s.substr(at, i - at));
        }
      }
    }
    first = false;
  }
  out += '"';
  return out;
}

// A float as the reader's messages show it: shortest round-trip decimal, always with a point.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0.0";
  std::string out(buf, end);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// What was found, as in "invalid type: <found>, expected ...".
std::string found_text(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string " + debug_quoted(node.as_string()->get());
    case toml::node_type::integer:
      return "integer `" + std::to_string(node.as_integer()->get()) + "`";
    case toml::node_type::floating_point:
      return "floating point `" + float_text(node.as_floating_point()->get()) + "`";
    case toml::node_type::boolean:
      return std::string("boolean `") + (node.as_boolean()->get() ? "true" : "false") + "`";
    case toml::node_type::array:
      return "sequence";
    default:  // tables, dates and times
      return "map";
  }
}

ReadFailure invalid_type(const toml::node& node, std::string_view expected) {
  return ReadFailure{node.source(),
                     "invalid type: " + found_text(node) + ", expected " + std::string(expected)};
}

// The line `line` (1-based) of the text, without its line end.
std::string_view text_line(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view out = text.substr(start, end - start);
  if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
  return out;
}

// "parse error at line L, column C", the quoted line with a marker under the fault, and
// the message; the message alone when there is no position.
// At most `max` bytes of valid UTF-8, cut at a character boundary and marked with an ellipsis.
std::string clipped(std::string_view text, std::size_t max) {
  std::string out = platform::utf8_lossy(text);
  if (out.size() <= max) return out;
  std::size_t cut = max;
  while (cut > 0 && is_utf8_continuation(out[cut])) --cut;
  out.resize(cut);
  out += "\u2026";
  return out;
}

std::string located_message(std::string_view text, const toml::source_region& where,
                            std::string_view raw_message) {
  const std::string message = clipped(raw_message, kMaxMessage);
  const std::uint32_t line = where.begin.line;
  const std::uint32_t column = where.begin.column;
  if (line == 0 || column == 0) return message;
  const std::string content = clipped(text_line(text, line), kMaxQuotedLine);
  std::size_t width = 1;
  if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    width = where.end.column - where.begin.column;
  }
  width = std::min<std::size_t>(width, kMaxQuotedLine);
  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  std::string out = "parse error at line " + number + ", column " + std::to_string(column);
  out += "\n" + gutter + "|\n";
  out += number + " | " + content + "\n";
  out += gutter + "|" + std::string(std::min<std::size_t>(column, kMaxQuotedLine + 1), ' ');
  out += std::string(width, '^');
  out += "\n";
  out += message;
  return out;
}

// The TOML library builds one nested table per dotted key part and per open bracket, and frees
// them recursively: a text of tens of thousands of key parts ("a.a.a...") would exhaust the
// stack. This scan, outside strings and comments, finds the first place where the open brackets
// plus the dotted parts of the keys inside them exceed kMaxTomlDepth.
constexpr std::size_t kMaxTomlDepth = 256;

std::optional<toml::source_position> too_deep(std::string_view text) {
  std::vector<std::size_t> levels;  // the enclosing levels' `dots`, per open bracket
  std::size_t nested = 0;           // open brackets + all dotted parts in force
  std::size_t dots = 0;             // dotted parts of this level's current key
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  std::size_t i = 0;
  auto advance = [&] {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      column = 0;
    } else if ((b & 0xC0) != 0x80) {
      ++column;
    }
    ++i;
  };
  auto at = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance();
      continue;
    }
    if (c == '"' || c == '\'') {
      const std::string_view triple = c == '"' ? R"(""")" : "'''";
      const bool multi = at(triple);
      const std::string_view close = multi ? triple : text.substr(i, 1);
      for (std::size_t k = 0; k < close.size(); ++k) advance();
      while (i < text.size() && !at(close)) {
        if (!multi && text[i] == '\n') break;
        if (c == '"' && text[i] == '\\' && i + 1 < text.size()) advance();
        advance();
      }
      // A multi-line string may end in up to five quotes (two of them content).
      const std::size_t run = multi ? 5 : 1;
      for (std::size_t k = 0; k < run && i < text.size() && text[i] == c; ++k) advance();
      continue;
    }
    switch (c) {
      case '.':
        ++dots;
        ++nested;
        break;
      case '[':
      case '{':
        levels.push_back(dots);
        ++nested;
        dots = 0;
        break;
      case ']':
      case '}':
        // Back to the enclosing level, whose key stays in force until its pair ends.
        if (!levels.empty()) {
          nested -= dots + 1;
          dots = levels.back();
          levels.pop_back();
        }
        break;
      case ',':
      case '\n':
        nested -= dots;
        dots = 0;
        break;
      default:
        break;
    }
    if (nested > kMaxTomlDepth) return toml::source_position{line, column + 1};
    advance();
  }
  return std::nullopt;
}

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// The entries of a table in written order (the library keeps them sorted by key).
std::vector<std::pair<const toml::key*, const toml::node*>> written_order(const toml::table& t) {
  std::vector<std::pair<const toml::key*, const toml::node*>> out;
  out.reserve(t.size());
  for (auto&& [k, v] : t) out.emplace_back(&k, &v);
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    return before(x.first->source().begin, y.first->source().begin);
  });
  return out;
}

std::string unknown_rule_key(std::string_view key) {
  std::string out = "unknown field `" + std::string(key) + "`, expected one of ";
  for (std::size_t i = 0; i < kRuleKeys.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(kRuleKeys[i]) + "`";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// One rule table.

std::optional<ReadFailure> read_string(const toml::node& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.as_string()->get();
  return std::nullopt;
}

std::optional<ReadFailure> read_bool(const toml::node& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.as_boolean()->get();
  return std::nullopt;
}

std::optional<ReadFailure> read_unsigned(const toml::node& v, std::int64_t max,
                                         std::string_view type, std::int64_t& out) {
  if (!v.is_integer()) return invalid_type(v, type);
  const std::int64_t n = v.as_integer()->get();
  if (n < 0 || n > max) {
    return ReadFailure{v.source(), "invalid value: integer `" + std::to_string(n) + "`, expected " +
                                       std::string(type)};
  }
  out = n;
  return std::nullopt;
}

std::optional<ReadFailure> read_key(std::string_view key, const toml::node& v, RuleDef& def,
                                    std::array<bool, 17>& seen) {
  const auto it = std::find(kRuleKeys.begin(), kRuleKeys.end(), key);
  seen[static_cast<std::size_t>(it - kRuleKeys.begin())] = true;
  std::int64_t n = 0;
  if (key == "id") return read_string(v, def.id);
  if (key == "name") return read_string(v, def.name);
  if (key == "category") return read_string(v, def.category);
  if (key == "severity") return read_string(v, def.severity);
  if (key == "regex") return read_string(v, def.regex);
  if (key == "validator") return read_string(v, def.validator);
  if (key == "mask") return read_string(v, def.mask);
  if (key == "remediation") return read_string(v, def.remediation);
  if (key == "description") return read_string(v, def.description);
  if (key == "privacy") return read_bool(v, def.privacy);
  if (key == "deep_only") return read_bool(v, def.deep_only);
  if (key == "token") {
    bool b = false;
    if (auto f = read_bool(v, b)) return f;
    def.token = b;
    return std::nullopt;
  }
  if (key == "confidence") {
    if (auto f = read_unsigned(v, 255, "u8", n)) return f;
    def.confidence = static_cast<std::uint8_t>(n);
    return std::nullopt;
  }
  if (key == "secret_group" || key == "reveal") {
    if (auto f = read_unsigned(v, INT64_MAX, "usize", n)) return f;
    (key == "reveal" ? def.reveal : def.secret_group) = static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  if (key == "entropy_min") {
    if (v.is_integer()) {
      def.entropy_min = static_cast<double>(v.as_integer()->get());
    } else if (v.is_floating_point()) {
      def.entropy_min = v.as_floating_point()->get();
    } else {
      return invalid_type(v, "f64");
    }
    return std::nullopt;
  }
  // keywords
  if (!v.is_array()) return invalid_type(v, "a sequence");
  def.keywords.clear();
  for (const toml::node& element : *v.as_array()) {
    if (!element.is_string()) return invalid_type(element, "a string");
    def.keywords.push_back(element.as_string()->get());
  }
  return std::nullopt;
}

std::optional<ReadFailure> read_rule_table(const toml::node& node, RuleDef& def) {
  if (!node.is_table()) return invalid_type(node, "struct RuleDef");
  std::array<bool, 17> seen{};
  for (const auto& [key, value] : written_order(*node.as_table())) {
    const std::string_view k = key->str();
    if (std::find(kRuleKeys.begin(), kRuleKeys.end(), k) == kRuleKeys.end()) {
      return ReadFailure{key->source(), unknown_rule_key(k)};
    }
    if (auto f = read_key(k, *value, def, seen)) return f;
  }
  // Required keys, in this order: id, name, category, severity, regex.
  for (const std::size_t required : {0u, 1u, 2u, 3u, 5u}) {
    if (!seen[required]) {
      return ReadFailure{node.source(), "missing field `" + std::string(kRuleKeys[required]) + "`"};
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<RuleDef>, std::string> read_rule_defs(std::string_view text) {
  try {
    if (const auto deep = too_deep(text)) {
      const toml::source_region where{*deep, *deep, nullptr};
      return Err(located_message(text, where, "keys and values nested deeper than 256 levels"));
    }
    toml::table root;
    try {
      root = toml::parse(text);
    } catch (const toml::parse_error& e) {
      return Err(located_message(text, e.source(), e.description()));
    }
    std::vector<RuleDef> defs;
    for (const auto& [key, value] : written_order(root)) {
      if (key->str() != "rule") {
        return Err(
            located_message(text, key->source(),
                            "unknown field `" + std::string(key->str()) + "`, expected `rule`"));
      }
      if (!value->is_array()) {
        const ReadFailure f = invalid_type(*value, "a sequence");
        return Err(located_message(text, f.where, f.message));
      }
      for (const toml::node& element : *value->as_array()) {
        RuleDef def;
        if (auto f = read_rule_table(element, def)) {
          return Err(located_message(text, f->where, f->message));
        }
        defs.push_back(std::move(def));
      }
    }
    return defs;
  } catch (const std::bad_alloc&) {
    return Err(std::string("out of memory while reading the rule text"));
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
}

}  // namespace qvn
