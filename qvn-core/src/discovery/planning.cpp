#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "discovery/discovery_internal.hpp"
#include "base/platform_fs.hpp"
#include "qvn/discovery.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using platform::display_path;
using platform::FileType;

// The deepest level below an area path at which entries are planned.
constexpr int kMaxDepth = 16;
// "codex.sqlite" is the home itself: only its own files are read.
constexpr int kSqliteMaxDepth = 1;

ScanIssue make_issue(const fs::path& path, IssueKind kind, std::string_view message) {
  return ScanIssue{display_path(path), std::nullopt, kind, std::string(message)};
}

void plan_file(AgentKind agent, std::string_view area_key, const fs::path& path,
               const platform::FileStat& meta, WalkOutput& out) {
  if (const std::optional<FileKind> kind = classify_file(area_key, path)) {
    out.files.push_back(
        PlannedFile{path, std::string(area_key), meta.size, meta.mtime, agent, *kind});
  }
}

// The identity (device, inode) of every folder from the walked path down to the one being
// listed: a folder met again below itself (a bind mount of an ancestor) is a loop.
using Ancestors = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

void walk_folder(const platform::Platform& sys, AgentKind agent, std::string_view area_key,
                 const fs::path& folder, int depth, int max_depth, Ancestors& ancestors,
                 WalkOutput& out) {
  const platform::DirListing listing = sys.list_dir(folder);
  for (const fs::path& name : listing.names) {
    const fs::path entry = folder / name;
    const auto meta = sys.lstat(entry);
    if (!meta.ok()) continue;  // vanished or unreadable entries are passed over
    switch (meta->type) {
      case FileType::symlink:
        ++out.skipped_links;
        out.issues.push_back(make_issue(entry, IssueKind::skipped, kLinkNotFollowed));
        break;
      case FileType::directory: {
        if (depth >= max_depth) break;
        const std::pair identity{meta->device, meta->inode};
        if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
          // Mounted inside itself: as good as a junction, and not entered either.
          ++out.skipped_links;
          out.issues.push_back(make_issue(entry, IssueKind::skipped, kLinkNotFollowed));
          break;
        }
        ancestors.push_back(identity);
        walk_folder(sys, agent, area_key, entry, depth + 1, max_depth, ancestors, out);
        ancestors.pop_back();
        break;
      }
      case FileType::regular:
        plan_file(agent, area_key, entry, *meta, out);
        break;
      case FileType::other:
        break;  // FIFOs, sockets and devices are never read
    }
  }
  if (listing.error) {
    out.issues.push_back(make_issue(folder, IssueKind::unreadable, kCannotReadEntry));
  }
}

// Whether `prefix`'s components begin `path`'s. Both are cleaned-up paths.
bool starts_with(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

}  // namespace

void walk_root(const platform::Platform& sys, AgentKind agent, std::string_view area_key,
               const fs::path& path, WalkOutput& out) {
  const auto meta = sys.lstat(path);
  if (!meta.ok()) return;
  switch (meta->type) {
    case FileType::symlink:
      ++out.skipped_links;
      out.issues.push_back(make_issue(path, IssueKind::skipped, kLinkNotFollowed));
      return;
    case FileType::regular:
      plan_file(agent, area_key, path, *meta, out);
      return;
    case FileType::other:
      return;
    case FileType::directory: {
      Ancestors ancestors{{meta->device, meta->inode}};
      walk_folder(sys, agent, area_key, path, 1,
                  area_key == "codex.sqlite" ? kSqliteMaxDepth : kMaxDepth, ancestors, out);
      return;
    }
  }
}

void walk_root(AgentKind agent, std::string_view area_key, const fs::path& path, WalkOutput& out) {
  walk_root(platform::system_platform(), agent, area_key, path, out);
}

Result<fs::path, std::string> check_custom_root(const platform::Platform& sys, const fs::path& path,
                                                bool allow_other_profiles) {
  const auto canonical = sys.canonical(path);
  if (!canonical.ok()) {
    return Err{display_path(path) + ": " + platform::os_error_text(canonical.error())};
  }
  fs::path resolved = normalize_path(*canonical);
  if (allow_other_profiles) return resolved;

  const std::optional<fs::path> profile = sys.profile_dir();
  if (!profile) return resolved;
  const auto profile_canonical = sys.canonical(*profile);
  if (!profile_canonical.ok()) return resolved;
  const fs::path home = normalize_path(*profile_canonical);
  if (!home.has_relative_path()) return resolved;  // the profile is "/" itself
  const fs::path users = home.parent_path();
  // A profile directly below "/" (such as /root) has no folder of profiles to protect: the
  // check would refuse every path on the system.
  if (!users.has_relative_path()) return resolved;

  if (starts_with(resolved, home)) return resolved;
  if (starts_with(resolved, users) || starts_with(users, resolved)) {
    return Err{display_path(path) +
               " is (or contains) another user's profile; pass --allow-other-profiles if you "
               "have permission"};
  }
  return resolved;
}

Result<fs::path, std::string> check_custom_root(const fs::path& path, bool allow_other_profiles) {
  return check_custom_root(platform::system_platform(), path, allow_other_profiles);
}

PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys) {
  WalkOutput walk;
  PlanResult result;

  const bool custom_only = !config.custom_paths.empty() && config.agents.empty();
  if (!custom_only) {
    const std::vector<AgentRoot> roots =
        config.agent_roots ? *config.agent_roots : discover_agents(sys);
    const std::vector<const AreaDef*> selected = select_areas(config);
    for (const AgentRoot& root : roots) {
      if (!config.agents.empty() && std::find(config.agents.begin(), config.agents.end(),
                                              root.agent) == config.agents.end()) {
        continue;
      }
      const auto meta = sys.stat(root.root);
      if (!meta.ok() || meta->type != FileType::directory) continue;
      result.roots.push_back(display_path(root.root));
      for (const AreaDef* area : selected) {
        if (area->agent != root.agent) continue;
        result.areas.emplace_back(area->key);
        walk_root(sys, root.agent, area->key, root.root / area->path, walk);
      }
    }
  }

  for (const fs::path& custom : config.custom_paths) {
    auto resolved = check_custom_root(sys, custom, config.allow_other_profiles);
    if (!resolved.ok()) {
      walk.issues.push_back(
          ScanIssue{display_path(custom), std::nullopt, IssueKind::skipped, resolved.error()});
      continue;
    }
    result.roots.push_back(display_path(*resolved));
    result.areas.emplace_back(kCustomArea);
    walk_root(sys, AgentKind::custom, kCustomArea, *resolved, walk);
  }

  // A file reached twice (a custom path inside an agent home, two homes in one folder) is read
  // once, with the agent and area under which it was first reached.
  std::unordered_set<std::string> seen;
  for (PlannedFile& file : walk.files) {
    if (seen.insert(normalize_path(file.path).native()).second) {
      result.files.push_back(std::move(file));
    }
  }
  result.issues = std::move(walk.issues);

  std::sort(result.areas.begin(), result.areas.end());
  result.areas.erase(std::unique(result.areas.begin(), result.areas.end()), result.areas.end());
  return result;
}

PlanResult plan_scan(const ScanConfig& config) {
  return plan_scan(config, platform::system_platform());
}

}  // namespace qvn
