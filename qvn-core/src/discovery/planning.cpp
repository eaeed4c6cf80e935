#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/platform_fs.hpp"
#include "discovery/discovery_internal.hpp"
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
        PlannedFile{path, std::string(area_key), meta.size, meta.mtime, agent, *kind, {}});
    out.file_ids.emplace_back(meta.device, meta.inode);
  }
}

// What the walk passes over, by kind, and what the issues say.
enum PassedOver : std::size_t { too_deep, path_too_long, not_regular };
constexpr std::array<std::string_view, 3> kPassedOverMessages = {
    "folder more than 16 levels below the area; not read",
    "path longer than the system allows; not read",
    "not a regular file (FIFO, socket or device); not read"};
// Issues of their own per kind and area; the rest are counted in one issue.
constexpr std::uint64_t kPassedOverIssues = 20;

void pass_over(const fs::path& entry, PassedOver kind, WalkOutput& out) {
  if (++out.passed_over[kind] <= kPassedOverIssues) {
    out.issues.push_back(make_issue(entry, IssueKind::skipped, kPassedOverMessages[kind]));
  }
}

// The identity (device, inode) of every folder from the walked path down to the one being
// listed: a folder met again below itself (a bind mount of an ancestor) is a loop.
using Ancestors = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Walks `folder`, listed as `listed` (the same folder, but reached through the home's link when
// the area is the home itself).
void walk_folder(const platform::Platform& sys, AgentKind agent, std::string_view area_key,
                 const fs::path& folder, const fs::path& listed, int depth, int max_depth,
                 Ancestors& ancestors, WalkOutput& out) {
  const platform::DirListing listing = sys.list_dir(listed);
  for (const fs::path& name : listing.names) {
    const fs::path entry = folder / name;
    const auto meta = sys.lstat(entry);
    if (!meta.ok()) {
      if (meta.error() == std::errc::filename_too_long) pass_over(entry, path_too_long, out);
      continue;  // vanished entries are passed over
    }
    switch (meta->type) {
      case FileType::symlink:
        ++out.skipped_links;
        out.issues.push_back(make_issue(entry, IssueKind::skipped, kLinkNotFollowed));
        break;
      case FileType::directory: {
        if (depth >= max_depth) {
          if (max_depth == kMaxDepth) pass_over(entry, too_deep, out);
          break;
        }
        const std::pair identity{meta->device, meta->inode};
        if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
          // Mounted inside itself: as good as a junction, and not entered either.
          ++out.skipped_links;
          out.issues.push_back(make_issue(entry, IssueKind::skipped, kLinkNotFollowed));
          break;
        }
        ancestors.push_back(identity);
        walk_folder(sys, agent, area_key, entry, entry, depth + 1, max_depth, ancestors, out);
        ancestors.pop_back();
        break;
      }
      case FileType::regular:
        plan_file(agent, area_key, entry, *meta, out);
        break;
      case FileType::other:
        pass_over(entry, not_regular, out);  // FIFOs, sockets and devices are never read
        break;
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
               const fs::path& walked, WalkOutput& out) {
  // The metadata and the listing of "home/." follow a link that the home is; the entries and
  // issues are named without the ".".
  const auto meta = sys.lstat(walked);
  const fs::path path = shown_area_path(walked);
  if (!meta.ok()) {
    if (meta.error() == std::errc::filename_too_long) pass_over(path, path_too_long, out);
    return;
  }
  const std::array<std::uint64_t, 3> before = out.passed_over;
  switch (meta->type) {
    case FileType::symlink:
      ++out.skipped_links;
      out.issues.push_back(make_issue(path, IssueKind::skipped, kLinkNotFollowed));
      return;
    case FileType::regular:
      plan_file(agent, area_key, path, *meta, out);
      return;
    case FileType::other:
      pass_over(path, not_regular, out);
      return;
    case FileType::directory: {
      Ancestors ancestors{{meta->device, meta->inode}};
      walk_folder(sys, agent, area_key, path, walked, 1,
                  area_key == "codex.sqlite" ? kSqliteMaxDepth : kMaxDepth, ancestors, out);
      break;
    }
  }
  for (std::size_t kind = 0; kind < out.passed_over.size(); ++kind) {
    const std::uint64_t own = std::min(out.passed_over[kind], kPassedOverIssues) -
                              std::min(before[kind], kPassedOverIssues);
    const std::uint64_t more = out.passed_over[kind] - before[kind] - own;
    if (more == 0) continue;
    out.issues.push_back(
        make_issue(path, IssueKind::skipped,
                   std::to_string(more) + " more: " + std::string(kPassedOverMessages[kind])));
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
        const std::size_t first = walk.files.size();
        walk_root(sys, root.agent, area->key, root.root / area->path, walk);
        // The home may be reached through a link (the user configured it so); nothing below it.
        for (std::size_t i = first; i < walk.files.size(); ++i) walk.files[i].root = root.root;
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
    const std::size_t first = walk.files.size();
    walk_root(sys, AgentKind::custom, kCustomArea, *resolved, walk);
    // The resolved path holds no link; a custom file is opened from its folder.
    for (std::size_t i = first; i < walk.files.size(); ++i) {
      walk.files[i].root = walk.files[i].path == *resolved ? resolved->parent_path() : *resolved;
    }
  }

  // A file reached twice (a custom path inside an agent home, two homes in one folder, a home
  // reached through a link and again by its own path, a hard link) is read once, with the agent
  // and area under which it was first reached.
  std::unordered_set<std::string> seen;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_ids;
  for (std::size_t i = 0; i < walk.files.size(); ++i) {
    PlannedFile& file = walk.files[i];
    if (seen.insert(normalize_path(file.path).native()).second &&
        seen_ids.insert(walk.file_ids[i]).second) {
      result.files.push_back(std::move(file));
    }
  }
  // The same for what the walks report: the home's own walk (state databases) meets the
  // entries that the other areas of the home are.
  std::set<std::tuple<std::string_view, IssueKind, std::string_view>> reported;
  for (ScanIssue& issue : walk.issues) {
    if (reported.emplace(issue.path, issue.kind, issue.message).second) {
      result.issues.push_back(issue);
    }
  }

  std::sort(result.areas.begin(), result.areas.end());
  result.areas.erase(std::unique(result.areas.begin(), result.areas.end()), result.areas.end());
  return result;
}

PlanResult plan_scan(const ScanConfig& config) {
  return plan_scan(config, platform::system_platform());
}

}  // namespace qvn
