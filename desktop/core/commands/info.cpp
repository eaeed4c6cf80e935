// app_info.

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "core/platform/system.hpp"
#include "qvn/datadir.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// Sent unchanged in the reply under "developer" and "website".
constexpr std::string_view kDeveloper = "Kaldrune";
constexpr std::string_view kWebsite = "https://kaldrune.com";

}  // namespace

Result<std::string> app_info(AppState& state, const CommandArgs&) {
  std::uint64_t rules = 0;
  // A rule set that fails to load counts as 0 rules instead of failing the command, so the page
  // still gets its other facts.
  if (auto loaded = load_rule_set(); loaded.ok()) rules = (*loaded)->rules.size();
  const Mode mode = current_mode(state);
  Json files = Json::array();
  // User rule files are listed whether or not they loaded, each as its path string.
  for (const auto& file : list_user_rule_files()) files.push_back(file.string());

  Json o = Json::object();
  o["version"] = kToolVersion;
  o["rules_version"] = kRulesVersion;
  o["rules"] = rules;
  o["data_dir"] = mode.folder.string();
  o["demo"] = mode.demo;
  o["platform"] = platform_name();
  o["developer"] = kDeveloper;
  o["website"] = kWebsite;
  o["user_rule_files"] = std::move(files);
  return json_text(o);
}

}  // namespace qvn::app
