// The built-in rule packs, compiled into the library from qvn-core/rules.
#pragma once

#include <span>
#include <string_view>

namespace qvn {

struct BuiltinRulePack {
  std::string_view file_name;  // e.g. "passwords.toml"
  std::string_view text;       // the pack's TOML text
};

// The ten packs in load order. The views point at static storage.
std::span<const BuiltinRulePack> builtin_rule_packs();

// The rule gate of the built-in packs (RuleGate::image), made when the library was built; empty
// in the program that makes it.
std::string_view builtin_gate_image();

// Whether every match of each built-in rule holds one of its keywords (keyword_claims), worked
// out when the library was built; empty in the program that makes it.
std::string_view builtin_keyword_claims();

}  // namespace qvn
