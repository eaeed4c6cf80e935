// The argument object of one command call and the reading of its keys. Every refusal is one
// text, "invalid args `{key}` for command `{command}`: {reason}", in the words the front end
// has always received from the command layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvn/result.hpp"

namespace qvn::app {

class CommandArgs {
 public:
  // `value` is what the front end sent (normally an object; any other value makes every
  // required key missing). Keys keep the order in which they were sent.
  CommandArgs(std::string_view command, nlohmann::ordered_json value);

  std::string_view command() const { return command_; }
  const nlohmann::ordered_json& value() const { return value_; }

  // Required keys; a missing key fails with "… command {command} missing required key {key}".
  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::int64_t> i64(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // Optional keys: absent and null both give none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;

  // The value of a required key, or the missing-key error.
  Result<const nlohmann::ordered_json*> require(std::string_view key) const;
  // "invalid args `{key}` for command `{command}`: {reason}"
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string_view command_;
  nlohmann::ordered_json value_;
};

// How a JSON value is named in a type error (a string as its echo_excerpt): "boolean `true`",
// "integer `7`", "floating point `1.5`", "string \"x\"", "null", "sequence", "map".
std::string unexpected_text(const nlohmann::ordered_json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected);

// Readers of one JSON value as a kind; the error is the reason text.
Result<std::string> read_text(const nlohmann::ordered_json& value);
Result<bool> read_boolean(const nlohmann::ordered_json& value);
Result<std::vector<std::string>> read_text_list(const nlohmann::ordered_json& value);
// A whole number in the range of the kind named `kind` ("u64", "usize", "i64").
Result<std::uint64_t> read_unsigned(const nlohmann::ordered_json& value, std::string_view kind);
Result<std::int64_t> read_signed(const nlohmann::ordered_json& value, std::string_view kind);

}  // namespace qvn::app
