/*
 * Reads typed values out of one command's JSON arguments and turns every failure into one error
 * text. The free readers check a single JSON value and give back a reason such as "invalid type:
 * integer `7`, expected a string". The required and optional templates look the key up through
 * CommandArgs, run one reader on its value, and wrap the reader's reason with
 * CommandArgs::invalid, so each refusal names both the key and the command. unexpected_text names
 * the offending value and shortens a string with echo_excerpt before quoting it.
 */
#include "core/app/command_args.hpp"

#include <charconv>
#include <cstdio>
#include <limits>

#include "core/app/echo_excerpt.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// A string as a debugging view shows it: quoted, with quotes, backslashes and control
// characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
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
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// A float in plain decimal notation (never an exponent) that reads back exactly, with a
// decimal point always present.
std::string float_text(double value) {
  char buf[400];
  // Fixed notation gives the shortest digits that read back exactly: 1.5 gives "1.5" and 2.0 gives
  // "2", which the check below turns into "2.0". The 400-byte buffer holds even the largest double
  // written out in full; if conversion fails, to_string's six-decimal form is used instead.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(value);
  if (out.find('.') == std::string::npos && out.find("inf") == std::string::npos &&
      out.find("nan") == std::string::npos) {
    out += ".0";
  }
  return out;
}

// Used when the JSON kind is right but the number lies outside the requested range, as opposed to
// invalid_type.
std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + unexpected_text(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string unexpected_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The nlohmann parser stores non-negative integers as unsigned and negative ones as signed, so
    // both cases are needed to print any whole number.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      // The string is cut to its first 200 bytes before escaping, so an error never repeats a huge
      // argument.
      return "string " + quoted(echo_excerpt(value.get_ref<const std::string&>()));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Null and any remaining kind are both named "null".
    default:
      return "null";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

Result<std::string> read_text(const Json& value) {
  if (!value.is_string()) return Err(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool> read_boolean(const Json& value) {
  if (!value.is_boolean()) return Err(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

// The first item that is not a string fails the whole list with that item's reason; the reason
// does not say which position failed.
Result<std::vector<std::string>> read_text_list(const Json& value) {
  if (!value.is_array()) return Err(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto text = read_text(item);
    if (!text.ok()) return Err(text.error());
    out.push_back(std::move(text).value());
  }
  return out;
}

Result<std::uint64_t> read_unsigned(const Json& value, std::string_view kind) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // is_number_integer is also true for unsigned numbers, which returned on the line above, so only
  // negatives reach here: -1 read as "u64" gives "invalid value: integer `-1`, expected u64". A
  // float such as 3.0 falls through to a type error.
  if (value.is_number_integer()) return Err(invalid_value(value, kind));  // negative
  return Err(invalid_type(value, kind));
}

Result<std::int64_t> read_signed(const Json& value, std::string_view kind) {
  // The unsigned exclusion is needed because nlohmann counts unsigned numbers as integers too.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // 9223372036854775808 (2^63) is one past the int64 maximum and is refused as an invalid value
    // rather than an invalid type.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Err(invalid_value(value, kind));
    }
    return static_cast<std::int64_t>(u);
  }
  return Err(invalid_type(value, kind));
}

CommandArgs::CommandArgs(std::string_view command, Json value)
    : command_(command), value_(std::move(value)) {}

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

// When value_ is not an object, every key counts as missing.
Result<const Json*> CommandArgs::require(std::string_view key) const {
  if (value_.is_object()) {
    auto it = value_.find(std::string(key));
    if (it != value_.end()) return &*it;
  }
  return Err(invalid(
      key, "command " + std::string(command_) + " missing required key " + std::string(key)));
}

namespace {

template <class T, class Read>
Result<T> required(const CommandArgs& args, std::string_view key, Read read) {
  auto value = args.require(key);
  if (!value.ok()) return Err(value.error());
  auto read_value = read(**value);
  // A missing-key error is passed on as it is, since require already wrapped it; only the reader's
  // reason is wrapped here.
  if (!read_value.ok()) return Err(args.invalid(key, read_value.error()));
  return std::move(read_value).value();
}

template <class T, class Read>
Result<std::optional<T>> optional(const CommandArgs& args, std::string_view key, Read read) {
  const Json& all = args.value();
  // Unlike required, arguments that are not an object give none instead of an error, and a null
  // value counts as absent.
  if (!all.is_object()) return std::optional<T>();
  auto it = all.find(std::string(key));
  if (it == all.end() || it->is_null()) return std::optional<T>();
  auto read_value = read(*it);
  if (!read_value.ok()) return Err(args.invalid(key, read_value.error()));
  return std::optional<T>(std::move(read_value).value());
}

}  // namespace

Result<std::string> CommandArgs::text(std::string_view key) const {
  return required<std::string>(*this, key, read_text);
}
Result<bool> CommandArgs::boolean(std::string_view key) const {
  return required<bool>(*this, key, read_boolean);
}
Result<std::int64_t> CommandArgs::i64(std::string_view key) const {
  return required<std::int64_t>(*this, key, [](const Json& v) { return read_signed(v, "i64"); });
}
Result<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const {
  return required<std::vector<std::string>>(*this, key, read_text_list);
}
Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  return optional<std::string>(*this, key, read_text);
}
Result<std::optional<std::uint64_t>> CommandArgs::optional_u64(std::string_view key) const {
  return optional<std::uint64_t>(*this, key, [](const Json& v) { return read_unsigned(v, "u64"); });
}

}  // namespace qvn::app
