// Routines that several commands and the scan job share. Each returns its value or one plain
// English error text that callers pass on unchanged; none keeps state between calls, and all
// are safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/result.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/store.hpp"

namespace qvn::app {

struct AppState;

// The built-in packs with the user's rule files of the data folder (in demo mode too).
// Fails with every rule error, one per line ("{source} [{rule id}]: {message}").
Result<std::shared_ptr<const RuleSet>> load_rule_set();

// A rule editor text checked as the file "custom.toml" and then together with the built-in
// packs (not the other user files). Reads and writes nothing.
struct RuleValidation {
  bool valid = false;       // no errors
  std::uint64_t rules = 0;  // rules the text defines; 0 when the text has errors
  std::vector<std::string> errors;

  friend bool operator==(const RuleValidation&, const RuleValidation&) = default;
};
RuleValidation validate_rule_text(std::string_view text);
// {"valid":…,"rules":…,"errors":[…]}
std::string rule_validation_json(const RuleValidation& validation);

// Reads an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The first existing regular file (links followed) among the known Visual Studio Code
// locations: $LOCALAPPDATA/Programs/Microsoft VS Code/Code.exe, $ProgramFiles/Microsoft VS
// Code/Code.exe, then fixed system paths. A variable that is empty or not an absolute path is
// passed over. None when no candidate qualifies.
std::optional<std::filesystem::path> find_code_editor(const EnvLookup& env = process_env);

// The location of the current finding (exceptions applied) whose id equals `id`, when its file
// still exists as a regular file (links followed). Fails with the store's text, "finding not
// found" or "the file no longer exists".
Result<Location> resolve_finding_file(const AppState& state, std::string_view id);

}  // namespace qvn::app
