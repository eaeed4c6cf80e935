/*
 * Shared helpers that load and check rule sets, read environment variables, find an editor
 * executable and resolve a stored finding to its file. Rule errors become one formatted line each,
 * user rule text is compiled together with the built-in packs, and the store is opened only inside
 * a finding lookup.
 */
#include "core/commands/routines.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "qvn/datadir.hpp"
#include "qvn/discovery.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

// A newline goes only between errors, so a single error gives one line with no trailing newline.
std::string joined_lines(const RuleErrors& errors) {
  std::string text;
  for (const RuleError& e : errors) {
    if (!text.empty()) text += '\n';
    text += format_rule_error(e);
  }
  return text;
}

bool is_existing_regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<std::shared_ptr<const RuleSet>> load_rule_set() {
  auto loaded = load_rules(list_user_rule_files());
  // Any rule error fails the whole load, so the caller never gets a partial rule set.
  if (!loaded.ok()) return Err(joined_lines(loaded.error()));
  return std::move(loaded).value();
}

RuleValidation validate_rule_text(std::string_view text) {
  RuleValidation out;
  ParsedRules parsed = parse_rule_file(text, "custom.toml");
  // Parse errors return here, so rules stays 0 and valid stays false.
  if (!parsed.errors.empty()) {
    for (const RuleError& e : parsed.errors) out.errors.push_back(format_rule_error(e));
    return out;
  }
  out.rules = parsed.rules.size();
  std::vector<CompiledRule> combined;
  // An empty file list loads the built-in packs only; if even they fail, the user text is compiled
  // alone.
  if (auto builtin = load_rules({}); builtin.ok()) combined = (*builtin)->rules;
  for (CompiledRule& rule : parsed.rules) combined.push_back(std::move(rule));
  // Compiling with the built-in rules reports errors that appear only in combination, while rules
  // still counts what the text defines.
  if (auto compiled = compile_rules(std::move(combined)); !compiled.ok()) {
    for (const RuleError& e : compiled.error()) out.errors.push_back(format_rule_error(e));
  }
  out.valid = out.errors.empty();
  return out;
}

std::string rule_validation_json(const RuleValidation& validation) {
  nlohmann::ordered_json json;
  json["valid"] = validation.valid;
  json["rules"] = validation.rules;
  json["errors"] = validation.errors;
  return json_text(json);
}

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> find_code_editor(const EnvLookup& env) {
  std::vector<fs::path> candidates;
  auto from_env = [&](const char* name) -> std::optional<fs::path> {
    auto value = env(name);
    // An empty or relative value is ignored, so a blank variable cannot become a path relative to
    // the working folder.
    if (!value || value->empty() || !fs::path(*value).is_absolute()) return std::nullopt;
    return fs::path(*value);
  };
  if (auto local = from_env("LOCALAPPDATA")) {
    candidates.push_back(*local / "Programs" / "Microsoft VS Code" / "Code.exe");
  }
  if (auto program_files = from_env("ProgramFiles")) {
    candidates.push_back(*program_files / "Microsoft VS Code" / "Code.exe");
  }
  for (const char* fixed :
       {"/usr/bin/code", "/usr/share/code/bin/code", "/snap/bin/code",
        "/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code"}) {
    candidates.emplace_back(fixed);
  }
  // The order sets priority: the per-user install, then the machine-wide one, then the fixed
  // paths.
  for (const fs::path& candidate : candidates) {
    if (is_existing_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

Result<Location> resolve_finding_file(const AppState& state, std::string_view id) {
  std::optional<Location> location;
  {
    auto store = open_app_store(state);
    if (!store.ok()) return Err(store.error());
    auto loaded = load_state(*store);
    if (!loaded.ok()) return Err(store_error_text(loaded.error()));
    for (Finding& finding : loaded->findings) {
      // Only the id matches here, whereas finding_detail also accepts a fingerprint.
      if (finding.id == id) {
        location = std::move(finding.location);
        break;
      }
    }
  }
  if (!location) return Err(std::string("finding not found"));
  if (!is_existing_regular_file(fs::path(location->path))) {
    return Err(std::string("the file no longer exists"));
  }
  return std::move(*location);
}

}  // namespace qvn::app
