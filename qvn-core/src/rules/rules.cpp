/*
 * Turns rule texts into a usable rule set: TOML is read into RuleDef tables, each table is checked
 * and compiled into a CompiledRule, and compile_rules indexes the rules by keyword into a RuleSet.
 * load_rules drives the path: built-in packs come from a process-wide BuiltinRuleCache, user files
 * are read with size and type checks, and every text goes through parse_rule_texts, which compiles
 * all rules on a worker pool and restores text order afterwards. Errors from every text are
 * gathered, each with its source and, where known, the rule id. A set is built only when no error
 * was found. Helpers for listing rule files, mask styles and error formatting are also here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "rules/builtin_packs.hpp"
#include "base/platform_fs.hpp"
#include "base/utf8.hpp"
#include "rules/rules_internal.hpp"
#include "base/worker_pool.hpp"
#include "qvn/datadir.hpp"

namespace qvn {
namespace {

// The 17 keys of a rule table, in the order error messages list them.
constexpr std::array<std::string_view, 17> kRuleKeys = {
    "id",           "name",      "category",    "severity",    "confidence", "regex",
    "secret_group", "keywords",  "entropy_min", "validator",   "mask",       "reveal",
    "privacy",      "deep_only", "token",       "remediation", "description"};

// Byte limits checked by is_kebab and compile_rule; the error texts there spell out the same
// numbers, so changing a limit means changing its message too.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxNameBytes = 120;
constexpr std::size_t kMaxRegexBytes = 4096;
constexpr std::size_t kMaxKeywords = 64;
constexpr std::size_t kMaxKeywordBytes = 64;
constexpr std::uint64_t kMaxReveal = 128;
// The longest line a TOML error quotes, and the longest message it carries.
constexpr std::size_t kMaxQuotedLine = 240;
constexpr std::size_t kMaxMessage = 1000;

// ---------------------------------------------------------------------------------------------
// Error texts of the reader.

// A reading failure with the position it refers to.
struct ReadFailure {
  // Position used by located_message to quote the line and place the caret; a zero line or column
  // means no position.
  toml::source_region where;
  std::string message;
};

// Writes v in lowercase hex with no prefix, e.g. 0x200B gives "200b"; 16 bytes hold the 8 digits a
// 32-bit value can need, so the result code is not checked.
void append_u32_hex(std::string& out, std::uint32_t v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  (void)ec;
  out.append(buf, end);
}

// A text quoted the way the reader's messages show strings: in double quotes, with quotes,
// backslashes and invisible characters escaped.
std::string debug_quoted(std::string_view s) {
  // `first` marks the first character, the only place where a grapheme-extending mark is escaped,
  // since there it would otherwise combine with the opening quote.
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
          // Visible characters are copied as their original bytes, from `at` to the new `i`.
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
  // Fixed notation with no precision gives the shortest text that reads back the same value; a
  // value near 1e308 needs over 300 digits, hence the 400-byte buffer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0.0";
  std::string out(buf, end);
  // Whole values print without a point, so 3.0 comes out "3" and gets ".0" appended; 0.5 stays
  // "0.5".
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

// Points the failure at the node itself, e.g. confidence = "x" gives "invalid type: string \"x\",
// expected u8".
ReadFailure invalid_type(const toml::node& node, std::string_view expected) {
  return ReadFailure{node.source(),
                     "invalid type: " + found_text(node) + ", expected " + std::string(expected)};
}

// The line `line` (1-based) of the text, without its line end.
std::string_view text_line(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  // Skips line-1 newlines; a line past the end of the text yields an empty view rather than an
  // error.
  for (std::uint32_t l = 1; l < line; ++l) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view out = text.substr(start, end - start);
  // Drops the carriage return of a CRLF line end so it is not quoted.
  if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
  return out;
}

// "TOML parse error at line L, column C", the quoted line with a marker under the fault, and
// the message; the message alone when there is no position.
// At most `max` bytes of valid UTF-8, cut at a character boundary and marked with an ellipsis.
std::string clipped(std::string_view text, std::size_t max) {
  // The lossy UTF-8 pass comes first so the cut below only has to step back over continuation
  // bytes. Example: max 5 and "abcdé" (6 bytes) puts byte 5 on a continuation byte, so the cut
  // moves to 4 and gives "abcd…". The result may exceed max by the three bytes of the ellipsis.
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
  // Only a region that stays on one line and moves forward sets the caret width; any other region
  // gets a single caret.
  if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    width = where.end.column - where.begin.column;
  }
  // Width and leading spaces are capped so a bad position cannot make the marker line longer than
  // a clipped quote.
  width = std::min<std::size_t>(width, kMaxQuotedLine);
  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(column);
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

// Returns the 1-based line and character column of the first byte that pushes the depth past
// kMaxTomlDepth, or nothing when the text stays within it.
std::optional<toml::source_position> too_deep(std::string_view text) {
  std::vector<std::size_t> levels;  // the enclosing levels' `dots`, per open bracket
  std::size_t nested = 0;           // open brackets + all dotted parts in force
  std::size_t dots = 0;             // dotted parts of this level's current key
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  std::size_t i = 0;
  // Columns count characters, not bytes: UTF-8 continuation bytes do not move the column, and a
  // newline starts the next line at column 0.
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
    // A comment is skipped up to its newline, which is then handled by the switch and so still
    // ends the current key.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance();
      continue;
    }
    // Strings are stepped over whole so that dots and brackets inside them are not counted.
    if (c == '"' || c == '\'') {
      const std::string_view triple = c == '"' ? R"(""")" : "'''";
      const bool multi = at(triple);
      const std::string_view close = multi ? triple : text.substr(i, 1);
      for (std::size_t k = 0; k < close.size(); ++k) advance();
      while (i < text.size() && !at(close)) {
        // An unclosed single-line string stops at the line end; the parser reports it later.
        if (!multi && text[i] == '\n') break;
        // Only basic (double-quoted) strings have escapes: the byte after a backslash is skipped
        // so an escaped quote does not end the string.
        if (c == '"' && text[i] == '\\' && i + 1 < text.size()) advance();
        advance();
      }
      // A multi-line string may end in up to five quotes (two of them content).
      const std::size_t run = multi ? 5 : 1;
      // For a single-line string the run consumes just the closing quote; for a multi-line one the
      // loop above stopped before the closing triple, which is consumed here.
      for (std::size_t k = 0; k < run && i < text.size() && text[i] == c; ++k) advance();
      continue;
    }
    switch (c) {
      // Every dot outside strings counts, including one in a float value; it is released at the
      // next comma or line end, so only long runs within one pair or line can trip the limit.
      case '.':
        ++dots;
        ++nested;
        break;
      case '[':
      case '{':
        // The enclosing level's dotted parts are saved so they stay counted while the bracket is
        // open, as in x.y = { a.b = 1 }.
        levels.push_back(dots);
        ++nested;
        dots = 0;
        break;
      case ']':
      case '}':
        // Back to the enclosing level, whose key stays in force until its pair ends.
        if (!levels.empty()) {
          // Removes this level's dotted parts and the bracket itself; a closing bracket with
          // nothing open is ignored.
          nested -= dots + 1;
          dots = levels.back();
          levels.pop_back();
        }
        break;
      case ',':
      case '\n':
        // A comma or line end ends a key/value pair, releasing its dotted parts; open brackets
        // stay counted across lines. Example: "a.b.c = 1\n" reaches 2 and drops back to 0.
        nested -= dots;
        dots = 0;
        break;
      default:
        break;
    }
    // column counts the characters before this one, so the reported column is column + 1.
    if (nested > kMaxTomlDepth) return toml::source_position{line, column + 1};
    advance();
  }
  return std::nullopt;
}

// Orders positions by line, then column.
bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// The entries of a table in written order (the library keeps them sorted by key).
std::vector<std::pair<const toml::key*, const toml::node*>> written_order(const toml::table& t) {
  std::vector<std::pair<const toml::key*, const toml::node*>> out;
  out.reserve(t.size());
  for (auto&& [k, v] : t) out.emplace_back(&k, &v);
  // Stable, so keys carrying the same position keep the library's order.
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    return before(x.first->source().begin, y.first->source().begin);
  });
  return out;
}

std::string unknown_rule_key(std::string_view key) {
  // Lists all 17 keys in kRuleKeys order after the offending one.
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
  // Each reader leaves `out` untouched on failure and returns the failure to stop reading the
  // table.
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
  // `type` names the expected type in both messages, e.g. confidence = -1 gives "invalid value:
  // integer `-1`, expected u8".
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
  // The key must be one of kRuleKeys, as read_rule_table checks beforehand, so the index is 0-16.
  // `seen` records presence for the required-key check.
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
  // token is kept optional: when absent, compile_rule derives it from secret_group.
  if (key == "token") {
    bool b = false;
    if (auto f = read_bool(v, b)) return f;
    def.token = b;
    return std::nullopt;
  }
  if (key == "confidence") {
    // Up to 255 passes here; compile_rule later narrows confidence to 0-100.
    if (auto f = read_unsigned(v, 255, "u8", n)) return f;
    def.confidence = static_cast<std::uint8_t>(n);
    return std::nullopt;
  }
  if (key == "secret_group" || key == "reveal") {
    // secret_group and reveal accept any non-negative integer here; compile_rule bounds them
    // against the regex's groups and kMaxReveal.
    if (auto f = read_unsigned(v, INT64_MAX, "usize", n)) return f;
    (key == "reveal" ? def.reveal : def.secret_group) = static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  if (key == "entropy_min") {
    // An integer is taken as a float, so entropy_min = 4 reads as 4.0.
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
  // Every other key returned above, so only keywords reaches this point; each element must be a
  // string or the whole table fails.
  def.keywords.clear();
  for (const toml::node& element : *v.as_array()) {
    if (!element.is_string()) return invalid_type(element, "a string");
    def.keywords.push_back(element.as_string()->get());
  }
  return std::nullopt;
}

std::optional<ReadFailure> read_rule_table(const toml::node& node, RuleDef& def) {
  // Each [[rule]] entry must be a table; anything else is reported as not a "struct RuleDef".
  if (!node.is_table()) return invalid_type(node, "struct RuleDef");
  std::array<bool, 17> seen{};
  // Keys are read in written order, so the first bad key in the text is the one reported.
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
      // A missing key has no position of its own, so the error points at the whole rule table.
      return ReadFailure{node.source(), "missing field `" + std::string(kRuleKeys[required]) + "`"};
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Validation helpers.

bool is_kebab(std::string_view s) {
  // Byte length 1-64, only a-z, 0-9 and '-', not starting with '-'; trailing and doubled dashes
  // pass, e.g. "aws--key-".
  if (s.empty() || s.size() > kMaxIdBytes || s.front() == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Whether the text holds a character other than Unicode White_Space.
bool has_non_blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, s.size(), c);
    // A byte that is not valid UTF-8 counts as non-blank.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
  }
  return false;
}

std::optional<ValidatorKind> parse_validator(std::string_view text) {
  // An empty validator means none; any other text must match a ValidatorKind name.
  if (text.empty()) return ValidatorKind::none;
  return from_name<ValidatorKind>(text);
}

std::string os_error(int err) {
  return platform::os_error_text(std::error_code(err, std::system_category()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<Severity> parse_severity(std::string_view text) {
  // Case is folded for ASCII only, so "High" and "HIGH" both give Severity::high; "informational"
  // is an alias of info.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "info" || lower == "informational") return Severity::info;
  if (lower == "low") return Severity::low;
  if (lower == "medium") return Severity::medium;
  if (lower == "high") return Severity::high;
  if (lower == "critical") return Severity::critical;
  return std::nullopt;
}

// Stops at the first failure: a whole text yields either all its RuleDefs or one located message.
Result<std::vector<RuleDef>, std::string> read_rule_defs(std::string_view text) {
  try {
    // The depth check runs before parsing, so a deeply nested text never reaches the TOML library.
    if (const auto deep = too_deep(text)) {
      // A zero-width region at the depth position, so the message shows one caret there.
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
    // The only top-level key allowed is "rule", and it must be an array of tables as written by
    // [[rule]].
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

// Tags the message with def.id as read, even when that id is itself the invalid part.
RuleError rule_error(std::string_view source, const RuleDef& def, std::string message) {
  return RuleError{std::string(source), std::move(message), def.id};
}

std::vector<std::string> lowercase_keywords(const std::vector<std::string>& keywords) {
  std::vector<std::string> out;
  out.reserve(keywords.size());
  for (const auto& k : keywords) {
    std::string lower = k;
    // ASCII-only lowercasing; bytes of other characters are left as they are.
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back(std::move(lower));
  }
  return out;
}

// Checks run in a fixed order and the first failure is returned; the costly regex compile comes
// only after the cheap field checks pass.
Result<CompiledRule, RuleError> compile_rule(const RuleDef& def, std::string_view source) {
  auto fail = [&](std::string message) { return Err(rule_error(source, def, std::move(message))); };
  if (!is_kebab(def.id)) return fail("id must be 1-64 chars of a-z, 0-9 and '-'");
  if (!has_non_blank(def.name) || def.name.size() > kMaxNameBytes) {
    return fail("name must be 1-120 characters");
  }
  if (!is_kebab(def.category)) return fail("category must be kebab-case");
  const auto severity = parse_severity(def.severity);
  if (!severity) return fail("unknown severity '" + def.severity + "'");
  if (def.confidence > 100) return fail("confidence must be 0-100");
  if (def.regex.empty() || def.regex.size() > kMaxRegexBytes) {
    return fail("regex must be 1-4096 characters");
  }
  auto regex = CompiledRegex::compile(def.regex);
  if (!regex) return fail("invalid regex: " + regex.error());
  const std::size_t groups = regex.value()->group_count();
  // Any secret_group from 0 up to the regex's group count passes; one past the count fails.
  if (def.secret_group > groups) {
    return fail("secret_group " + std::to_string(def.secret_group) + " but the regex has only " +
                std::to_string(groups) + " group(s)");
  }
  // Written as a negated range so a NaN entropy_min fails too.
  if (!(def.entropy_min >= 0.0 && def.entropy_min <= 8.0)) {
    return fail("entropy_min must be between 0 and 8");
  }
  if (def.keywords.size() > kMaxKeywords) return fail("at most 64 keywords");
  for (const auto& k : def.keywords) {
    if (k.empty() || k.size() > kMaxKeywordBytes) return fail("keywords must be 1-64 characters");
  }
  const auto validator = parse_validator(def.validator);
  if (!validator) return fail("unknown validator '" + def.validator + "'");
  const auto mask = parse_mask_style(def.mask);
  if (!mask) return fail("unknown mask style '" + def.mask + "'");
  if (def.reveal > kMaxReveal) return fail("reveal must be <= 128");

  CompiledRule rule;
  rule.id = def.id;
  rule.name = def.name;
  rule.category = def.category;
  // Keywords are stored lowercase; the keyword index built in compile_rules uses these forms.
  rule.keywords = lowercase_keywords(def.keywords);
  // An empty remediation becomes "generic".
  rule.remediation = def.remediation.empty() ? "generic" : def.remediation;
  rule.description = def.description;
  rule.source = std::string(source);
  rule.regex = std::move(regex).value();
  rule.secret_group = def.secret_group;
  rule.entropy_min = def.entropy_min;
  rule.reveal = def.reveal;
  rule.privacy = def.privacy;
  rule.deep_only = def.deep_only;
  // When token is not given it is true exactly when secret_group is 0.
  rule.token = def.token.value_or(def.secret_group == 0);
  rule.mask = *mask;
  rule.severity = *severity;
  rule.validator = *validator;
  rule.confidence = def.confidence;
  return rule;
}

ParsedRules parse_rule_texts(const std::vector<RuleText>& texts) {
  // Reading is quick; compiling the expressions is most of the cost of a load, so the rules of
  // all texts are compiled side by side and then put back in text and file order.
  std::vector<Result<std::vector<RuleDef>, std::string>> defs;
  struct Job {
    const RuleDef* def;
    std::string_view source;
  };
  std::vector<Job> jobs;
  // Reserving keeps defs from reallocating while jobs hold pointers to its rule definitions.
  defs.reserve(texts.size());
  for (const RuleText& t : texts) {
    defs.push_back(read_rule_defs(t.text));
    if (!defs.back()) continue;
    for (const RuleDef& def : defs.back().value()) jobs.push_back(Job{&def, t.source});
  }
  // A slot left empty means job i produced no result; the gathering loop reports that rule as not
  // compilable.
  std::vector<std::optional<Result<CompiledRule, RuleError>>> compiled(jobs.size());
  // Between 1 and 8 workers; with one job or none, 0 workers is passed to run_pool.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  run_pool(jobs.size(), jobs.size() > 1 ? workers : 0, "qvn-rules-", [&](std::size_t i) {
    try {
      // Exceptions are caught per job so one failing rule cannot end the pool; it becomes that
      // rule's error.
      compiled[i].emplace(compile_rule(*jobs[i].def, jobs[i].source));
    } catch (const std::exception&) {
      compiled[i].emplace(
          Err(rule_error(jobs[i].source, *jobs[i].def, "the rule cannot be compiled")));
    }
  });
  ParsedRules out;
  // `next` walks compiled in the order jobs were made: texts in order, texts that failed to read
  // skipped, rules in file order.
  std::size_t next = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    if (!defs[t]) {
      out.errors.push_back(
          RuleError{std::string(texts[t].source), "TOML: " + defs[t].error(), std::nullopt});
      continue;
    }
    for (std::size_t d = 0; d < defs[t].value().size(); ++d, ++next) {
      auto& rule = compiled[next];
      if (!rule) {
        out.errors.push_back(
            rule_error(texts[t].source, defs[t].value()[d], "the rule cannot be compiled"));
      } else if (*rule) {
        out.rules.push_back(std::move(*rule).value());
      } else {
        out.errors.push_back(std::move(*rule).error());
      }
    }
  }
  return out;
}

ParsedRules parse_rule_file(std::string_view text, std::string_view source) {
  return parse_rule_texts({RuleText{text, source}});
}

// Every count and id problem is gathered before returning, so all duplicates are reported at once.
Result<std::shared_ptr<const RuleSet>, RuleErrors> compile_rules(std::vector<CompiledRule> rules) {
  RuleErrors errors;
  if (rules.size() > kMaxRules) {
    errors.push_back(RuleError{
        "ruleset",
        "too many rules (" + std::to_string(rules.size()) + " > " + std::to_string(kMaxRules) + ")",
        std::nullopt});
  }
  {
    std::unordered_map<std::string_view, std::size_t> ids;
    ids.reserve(rules.size());
    for (const CompiledRule& r : rules) {
      // The first rule with an id is kept silently; each later repeat is reported against its own
      // source.
      if (!ids.emplace(r.id, 0).second) {
        errors.push_back(RuleError{r.source, "duplicate rule id", r.id});
      }
    }
  }
  if (!errors.empty()) return Err(std::move(errors));

  auto set = std::make_shared<RuleSet>();
  // distinct holds each keyword once in first-seen order, and pattern_rules[k] lists ascending
  // indexes of the rules using distinct[k]. Example: rules 0 and 2 both with "ghp_" share one
  // entry [0, 2].
  std::vector<std::string> distinct;
  {
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      // Rules without keywords cannot be found through the automaton and must run on every text.
      if (rules[i].keywords.empty()) set->always_run.push_back(i);
      for (const std::string& k : rules[i].keywords) {
        const auto [it, added] = position.emplace(k, distinct.size());
        if (added) {
          distinct.push_back(k);
          set->pattern_rules.emplace_back();
        }
        set->pattern_rules[it->second].push_back(i);
      }
    }
  }
  if (!distinct.empty()) {
    auto automaton = KeywordAutomaton::build(distinct);
    if (!automaton) {
      return Err(RuleErrors{
          RuleError{"ruleset", "keyword prefilter: " + automaton.error(), std::nullopt}});
    }
    set->automaton = std::move(automaton).value();
  }
  // A screen is built only for two or more always-run rules, and only when every one of them has a
  // regex.
  if (set->always_run.size() >= 2) {
    std::vector<const CompiledRegex*> members;
    for (const std::size_t i : set->always_run) {
      if (rules[i].regex) members.push_back(rules[i].regex.get());
    }
    if (members.size() == set->always_run.size()) set->screen = RegexScreen::build(members);
  }
  // Rules move in last; the indexes stored above refer to their positions in this vector.
  set->rules = std::move(rules);
  return std::shared_ptr<const RuleSet>(std::move(set));
}

// stat rejects directories, other non-regular files and oversized files before anything is opened.
Result<std::string, std::string> read_user_rule_file(const std::filesystem::path& path) {
  const std::string cannot = "cannot read: ";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err(cannot + os_error(errno));
  if (S_ISDIR(st.st_mode)) return Err(cannot + os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(cannot + "not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxRuleFileBytes) {
    return Err(std::string("rule file larger than 4 MiB"));
  }
  // O_NONBLOCK keeps the open from waiting when the path has become a FIFO; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Err(cannot + os_error(errno));
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return Err(cannot + os_error(errno));
  // The path may have been swapped for something else between the two looks.
  if (S_ISDIR(opened.st_mode)) return Err(cannot + os_error(EISDIR));
  if (!S_ISREG(opened.st_mode)) return Err(cannot + "not a regular file");
  std::string text;
  // Reading up to one byte past the limit shows whether the file grew beyond it after stat.
  const std::size_t limit = kMaxRuleFileBytes + 1;
  // The buffer starts one byte over the stated size, so a file that did not change ends with a
  // zero-byte read without growing the buffer.
  text.resize(std::min<std::size_t>(limit, static_cast<std::size_t>(opened.st_size) + 1));
  std::size_t got = 0;
  while (got < limit) {
    // A file that grew since fstat doubles the buffer (plus 4096), never beyond limit.
    if (got == text.size()) text.resize(std::min(limit, text.size() * 2 + 4096));
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      // An interrupted read is retried; any other error ends with the OS message.
      if (errno == EINTR) continue;
      return Err(cannot + os_error(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (got > kMaxRuleFileBytes) return Err(std::string("rule file larger than 4 MiB"));
  // The text is passed on only as valid UTF-8.
  if (!is_valid_utf8(text)) return Err(cannot + "stream did not contain valid UTF-8");
  return text;
}

ParsedRules compile_builtin_packs() {
  const auto packs = builtin_rule_packs();
  std::vector<std::string> sources;
  sources.reserve(packs.size());  // the texts below refer to these strings
  std::vector<RuleText> texts;
  for (const BuiltinRulePack& pack : packs) {
    // Built-in sources are named "builtin:" plus the pack's file name.
    sources.push_back("builtin:" + std::string(pack.file_name));
    texts.push_back(RuleText{pack.text, sources.back()});
  }
  return parse_rule_texts(texts);
}

// The lock is held across the compile so concurrent first callers compile once. Only an error-free
// result is kept, so a failed compile is tried again on the next call. Each caller gets its own
// copy.
ParsedRules BuiltinRuleCache::get() {
  std::lock_guard lock(mu_);
  if (kept_) return *kept_;
  ParsedRules compiled = compile_();
  if (compiled.errors.empty()) kept_ = compiled;
  return compiled;
}

Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules_with(
    const std::vector<std::filesystem::path>& user_files, BuiltinRuleCache& builtin) {
  std::vector<CompiledRule> rules;
  RuleErrors errors;
  auto take = [&](ParsedRules parsed) {
    for (auto& r : parsed.rules) rules.push_back(std::move(r));
    for (auto& e : parsed.errors) errors.push_back(std::move(e));
  };
  // Built-in rules come first, so a user rule reusing a built-in id is the one reported as the
  // duplicate.
  take(builtin.get());
  for (const auto& path : user_files) {
    const std::string source = platform::display_path(path);
    auto text = read_user_rule_file(path);
    // An unreadable file adds one error and the remaining files are still read, so every problem
    // is reported together.
    if (!text) {
      errors.push_back(RuleError{source, std::move(text).error(), std::nullopt});
      continue;
    }
    take(parse_rule_file(text.value(), source));
  }
  // Any error from any text means no rule set is built.
  if (!errors.empty()) return Err(std::move(errors));
  return compile_rules(std::move(rules));
}

Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules(
    const std::vector<std::filesystem::path>& user_files) {
  // The built-in packs never change while the program runs: compiled once, then copied (the
  // copies share the compiled expressions).
  static BuiltinRuleCache builtin(compile_builtin_packs);
  return load_rules_with(user_files, builtin);
}

// Linear search; the first rule with the id wins, and null means none has it.
const CompiledRule* find_rule(const std::vector<CompiledRule>& rules, std::string_view id) {
  for (const CompiledRule& r : rules) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const std::string& regex_pattern(const CompiledRule& rule) {
  // A static empty string, so the returned reference stays valid for rules without a regex.
  static const std::string kNone;
  return rule.regex ? rule.regex->pattern() : kNone;
}

// Copies the rule's descriptive fields; regex is the pattern text, empty when the rule has none.
RuleInfo rule_info(const CompiledRule& rule) {
  RuleInfo info;
  info.id = rule.id;
  info.name = rule.name;
  info.category = rule.category;
  info.severity = rule.severity;
  info.confidence = rule.confidence;
  info.keywords = rule.keywords;
  info.validator = rule.validator;
  info.privacy = rule.privacy;
  info.deep_only = rule.deep_only;
  info.remediation = rule.remediation;
  info.description = rule.description;
  info.origin = rule.source;
  info.regex = regex_pattern(rule);
  return info;
}

// Case-insensitive ".toml" after the last dot: "aws.TOML" passes, while ".toml" (dot at 0) and
// "a.tomls" do not.
bool has_toml_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "toml"[i]) return false;
  }
  return true;
}

// The listing is advanced before the path is returned, so the next call resumes after it; an
// advance error ends the listing, but the entry already taken is still checked.
std::optional<std::filesystem::path> next_toml_entry(std::filesystem::directory_iterator& listing) {
  const std::filesystem::directory_iterator end;
  while (listing != end) {
    std::filesystem::path path = listing->path();
    std::error_code ec;
    listing.increment(ec);
    if (ec) listing = end;
    if (has_toml_extension(path.filename().native())) return path;
  }
  return std::nullopt;
}

// The rule id appears in brackets only when the error belongs to a rule.
std::string format_rule_error(const RuleError& error) {
  if (error.rule_id) return error.source + " [" + *error.rule_id + "]: " + error.message;
  return error.source + ": " + error.message;
}

// An empty path or a folder that cannot be opened gives an empty list instead of an error.
std::vector<std::filesystem::path> list_rule_files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (folder.empty()) return out;
  std::error_code ec;
  std::filesystem::directory_iterator listing(folder, ec);
  if (ec) return out;
  while (auto path = next_toml_entry(listing)) out.push_back(std::move(*path));
  // Sorted by file name bytes so the load order does not depend on the order the directory lists
  // its entries.
  std::stable_sort(out.begin(), out.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return out;
}

std::vector<std::filesystem::path> list_user_rule_files() { return list_rule_files_in(rules_dir()); }

std::string_view name(MaskStyle style) {
  // Values outside the three named styles fall back to "edges".
  switch (style) {
    case MaskStyle::edges:
      return "edges";
    case MaskStyle::prefix:
      return "prefix";
    case MaskStyle::label:
      return "label";
  }
  return "edges";
}

std::optional<MaskStyle> parse_mask_style(std::string_view text) {
  // An empty mask means edges; any text other than the three names fails.
  if (text.empty() || text == "edges") return MaskStyle::edges;
  if (text == "prefix") return MaskStyle::prefix;
  if (text == "label") return MaskStyle::label;
  return std::nullopt;
}

}  // namespace qvn
