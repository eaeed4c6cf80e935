// list_rules, validate_custom_rules and save_custom_rules.

#include "qvn/rules.hpp"
#include "base/platform_fs.hpp"
#include "base/utf8.hpp"
#include "core/app/json_text.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "core/platform/file_replace.hpp"
#include "qvn/datadir.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCustomRulesMaxBytes = 1048576;
constexpr std::string_view kCustomRulesFile = "custom.toml";

// The file's text, read as the rule loader reads it: a regular file (links followed, as the
// loader follows them) of at most the loader's size, opened without ever blocking, so that a
// FIFO or a device there cannot hold the command. Empty when it is missing, of another kind,
// larger, unreadable or not UTF-8; the loader's error then says why.
std::string read_text_file(const fs::path& path) {
  auto opened = platform::system_platform().open_regular(
      path, platform::OpenOptions{.follow_links = true, .beneath = {}});
  if (!opened || opened->stat.size > kMaxRuleFileBytes) return {};
  std::string text;
  if (!platform::read_full(opened->fd, text, kMaxRuleFileBytes + 1, opened->stat.size) ||
      text.size() > kMaxRuleFileBytes) {
    return {};
  }
  return is_valid_utf8(text) ? text : std::string();
}

Result<std::string> editor_text(const CommandArgs& args) {
  auto text = args.text("text");
  if (!text.ok()) return text;
  if (text->size() > kCustomRulesMaxBytes) return Err(std::string("rule file too large"));
  return text;
}

}  // namespace

Result<std::string> list_rules(AppState&, const CommandArgs&) {
  const fs::path custom = rules_dir() / kCustomRulesFile;
  std::shared_ptr<const RuleSet> rules;
  nlohmann::ordered_json error = nullptr;
  if (auto loaded = load_rule_set(); loaded.ok()) {
    rules = *loaded;
  } else {
    error = loaded.error();
    if (auto builtin = load_rules({}); builtin.ok()) rules = *builtin;
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (rules) {
    for (const CompiledRule& rule : rules->rules) {
      list.push_back(nlohmann::ordered_json::parse(serialize_rule_info(rule_info(rule))));
    }
  }
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["rules"] = std::move(list);
  o["version"] = kRulesVersion;
  o["customPath"] = custom.string();
  o["customText"] = read_text_file(custom);
  o["error"] = std::move(error);
  return json_text(o);
}

Result<std::string> validate_custom_rules(AppState&, const CommandArgs& args) {
  auto text = editor_text(args);
  if (!text.ok()) return Err(text.error());
  return rule_validation_json(validate_rule_text(*text));
}

Result<std::string> save_custom_rules(AppState&, const CommandArgs& args) {
  auto text = editor_text(args);
  if (!text.ok()) return Err(text.error());
  const RuleValidation validation = validate_rule_text(*text);
  if (validation.valid) {
    const fs::path folder = rules_dir();
    if (folder.empty()) return Err(std::string("no private data folder is available"));
    if (auto made = ensure_private_dir(folder); !made.ok()) return Err(made.error());
    if (auto written = replace_file(folder / kCustomRulesFile, *text); !written.ok()) {
      return Err(written.error());
    }
  }
  return rule_validation_json(validation);
}

}  // namespace qvn::app
