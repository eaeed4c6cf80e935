// discover.

#include "core/app/json_text.hpp"
#include "core/app/mode.hpp"
#include "core/commands/bodies.hpp"
#include "qvn/discovery.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// Absent text becomes an explicit null rather than a missing key, so every object carries the same
// keys.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Keys stay in insertion order because ordered_json keeps it; the agent is written as its name.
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

// Areas are nested as an array in the order of r.areas; the files, bytes and sessions totals are
// copied as given, not summed from the areas.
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

Result<std::string> discover(AppState& state, const CommandArgs&) {
  Json roots = Json::array();
  // Roots come from the agent homes of the current mode, one object per root in list order; an
  // empty list gives [].
  for (const SourceRoot& root : list_sources(agent_roots(current_mode(state))))
    roots.push_back(root_json(root));
  return json_text(roots);
}

}  // namespace qvn::app
