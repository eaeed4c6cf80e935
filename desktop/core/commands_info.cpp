// app_info and discover.

#include "core/app_state.hpp"
#include "core/command_bodies.hpp"
#include "core/json_text.hpp"
#include "core/routines.hpp"
#include "qvn/datadir.hpp"
#include "qvn/discovery.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// Fixed texts returned as the developer and website fields of app_info.
constexpr std::string_view kDeveloper = "Kaldrune";
constexpr std::string_view kWebsite = "https://kaldrune.com";

// Absent text becomes an explicit null so the key is always present.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Builds the same keys in the same order as the area objects in sources.cpp.
Json area_json(const SourceArea& a) {
  Json o = Json::object();
  o["id"] = a.id;
  o["agent"] = name(a.agent);
  o["label"] = a.label;
  o["path"] = a.path;
  o["exists"] = a.exists;
  o["readable"] = a.readable;
  o["files"] = a.files;
  o["bytes"] = a.bytes;
  o["sessions"] = a.sessions;
  o["compressed_files"] = a.compressed_files;
  o["last_modified"] = optional_text(a.last_modified);
  o["default_enabled"] = a.default_enabled;
  o["deep_only"] = a.deep_only;
  o["description"] = a.description;
  o["skipped_links"] = a.skipped_links;
  return o;
}

// Builds the same shape as the root objects in sources.cpp, with each root's areas nested in
// order.
Json root_json(const SourceRoot& r) {
  Json o = Json::object();
  o["agent"] = name(r.agent);
  o["root"] = r.root;
  o["root_origin"] = r.root_origin;
  o["exists"] = r.exists;
  o["status"] = r.status;
  Json areas = Json::array();
  for (const SourceArea& a : r.areas) areas.push_back(area_json(a));
  o["areas"] = std::move(areas);
  o["files"] = r.files;
  o["bytes"] = r.bytes;
  o["sessions"] = r.sessions;
  o["last_modified"] = optional_text(r.last_modified);
  o["format_hint"] = r.format_hint;
  return o;
}

}  // namespace

Result<std::string> app_info(AppState& state, const CommandArgs&) {
  std::uint64_t rules = 0;
  // A rule load failure leaves the count at 0, and unlike diagnostics no error text is reported.
  if (auto loaded = load_rule_set(); loaded.ok()) rules = (*loaded)->rules.size();
  const bool demo = state.demo.load(std::memory_order_relaxed);
  std::filesystem::path folder = data_dir();
  // The reported folder gains "demo" while demo mode is on.
  if (demo) folder /= "demo";
  Json files = Json::array();
  // Each user rule file is listed as its path text.
  for (const auto& file : list_user_rule_files()) files.push_back(file.string());

  Json o = Json::object();
  o["version"] = kToolVersion;
  o["rules_version"] = kRulesVersion;
  o["rules"] = rules;
  o["data_dir"] = folder.string();
  o["demo"] = demo;
  o["platform"] = platform_name();
  o["developer"] = kDeveloper;
  o["website"] = kWebsite;
  o["user_rule_files"] = std::move(files);
  return json_text(o);
}

Result<std::string> discover(AppState& state, const CommandArgs&) {
  Json roots = Json::array();
  // Roots come from agent_roots(state) here, while sources.cpp takes them from
  // current_mode(state).
  for (const SourceRoot& root : list_sources(agent_roots(state))) roots.push_back(root_json(root));
  return json_text(roots);
}

}  // namespace qvn::app
