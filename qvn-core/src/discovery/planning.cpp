#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/platform_fs.hpp"
#include "base/worker_pool.hpp"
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

// What the walk passes over, by kind, and what the issues say.
enum PassedOver : std::size_t { too_deep, path_too_long, not_regular };
constexpr std::array<std::string_view, 3> kPassedOverMessages = {
    "folder more than 16 levels below the area; not read",
    "path longer than the system allows; not read",
    "not a regular file (FIFO, socket or device); not read"};
// Issues of their own per kind, over the whole walk; the rest are counted in one issue per area.
constexpr std::uint64_t kPassedOverIssues = 20;

// The identity (device, inode) of every folder from the walked path down to the one being
// listed: a folder met again below itself (a bind mount of an ancestor) is a loop.
using Ancestors = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// What one entry of a listing gives, in the listing's order.
struct FileStep {  // a regular file that is read
  PlannedFile file;
  std::pair<std::uint64_t, std::uint64_t> id;
};
struct LinkStep {  // a link, or a folder mounted inside itself: not followed
  fs::path path;
};
struct PassStep {  // passed over for its depth, its path's length or its type
  fs::path path;
  PassedOver kind;
};
struct FolderStep {};    // a folder walked: the next of the listing's folders
struct UnreadableStep {  // a folder whose entries cannot be looked at
  fs::path path;
};
using Step = std::variant<FileStep, LinkStep, PassStep, FolderStep, UnreadableStep>;

// One folder to list and what its listing gave. Folders are listed on any thread; what they
// gave is put together in the listings' order afterwards.
struct Folder {
  AgentKind agent = AgentKind::custom;
  std::string_view area_key;
  fs::path path;    // as its entries are named
  fs::path listed;  // as it is opened: "home/." for the area that is a home reached by a link
  int depth = 1;
  int max_depth = kMaxDepth;
  Ancestors ancestors;  // including this folder's own identity
  // Entries this walk leaves alone without a word: the area paths of an agent home inside a
  // custom path, which the areas' own walks read (or none, for an area the scan does not select).
  const std::vector<fs::path>* left_out = nullptr;

  std::vector<Step> steps;
  std::vector<std::size_t> below;  // the folders of the FolderSteps, in order
  // Entries passed over beyond the first few of a kind in this folder: none of them can be an
  // issue of its own, wherever the folder's part lands in the whole walk.
  std::array<std::uint64_t, 3> uncounted{};
  bool unreadable = false;  // the listing failed or stopped early, or an entry could not be read
};

// One area path: what the path itself gives, and its folder when it is one.
struct Area {
  fs::path path;  // as it is shown
  std::vector<Step> steps;
  std::optional<std::size_t> folder;
};

void add_file(AgentKind agent, std::string_view area_key, const fs::path& path,
              const platform::FileStat& meta, std::vector<Step>& steps) {
  if (const std::optional<FileKind> kind = classify_file(area_key, path)) {
    steps.push_back(
        FileStep{PlannedFile{path, std::string(area_key), meta.size, meta.mtime, agent, *kind, {}},
                 {meta.device, meta.inode}});
  }
}

// Lists `folder` into its steps; the folders to walk below it are added to `below`.
void list_folder(const platform::Platform& sys, Folder& folder, std::vector<Folder>& below) {
  const platform::DirListing listing = sys.list_dir(folder.listed);
  std::array<std::uint64_t, 3> passed{};
  const auto pass_over = [&](fs::path entry, PassedOver kind) {
    if (++passed[kind] <= kPassedOverIssues) {
      folder.steps.push_back(PassStep{std::move(entry), kind});
    } else {
      ++folder.uncounted[kind];
    }
  };
  bool entry_unreadable = false;
  for (const fs::path& name : listing.names) {
    fs::path entry = folder.path / name;
    if (folder.left_out != nullptr && std::find(folder.left_out->begin(), folder.left_out->end(),
                                                entry) != folder.left_out->end()) {
      continue;
    }
    const auto meta = sys.lstat(entry);
    if (!meta.ok()) {
      if (meta.error() == std::errc::filename_too_long) {
        pass_over(std::move(entry), path_too_long);
      } else if (!platform::is_gone_error(meta.error())) {
        entry_unreadable = true;  // reported once, for the folder, as a folder not listed is
      }
      continue;  // vanished entries are passed over
    }
    switch (meta->type) {
      case FileType::symlink:
        folder.steps.push_back(LinkStep{std::move(entry)});
        break;
      case FileType::directory: {
        if (folder.depth >= folder.max_depth) {
          if (folder.max_depth == kMaxDepth) pass_over(std::move(entry), too_deep);
          break;
        }
        const std::pair identity{meta->device, meta->inode};
        if (std::find(folder.ancestors.begin(), folder.ancestors.end(), identity) !=
            folder.ancestors.end()) {
          // Mounted inside itself: as good as a junction, and not entered either.
          folder.steps.push_back(LinkStep{std::move(entry)});
          break;
        }
        Folder& next = below.emplace_back();
        next.agent = folder.agent;
        next.area_key = folder.area_key;
        next.path = entry;
        next.listed = std::move(entry);
        next.depth = folder.depth + 1;
        next.max_depth = folder.max_depth;
        next.ancestors = folder.ancestors;
        next.ancestors.push_back(identity);
        next.left_out = folder.left_out;
        folder.steps.push_back(FolderStep{});
        break;
      }
      case FileType::regular:
        add_file(folder.agent, folder.area_key, entry, *meta, folder.steps);
        break;
      case FileType::other:
        pass_over(std::move(entry), not_regular);  // FIFOs, sockets and devices are never read
        break;
    }
  }
  folder.unreadable = listing.error.has_value() || entry_unreadable;
}

void append_folder(std::deque<Folder>& folders, std::size_t index, WalkOutput& out);

// Appends what `steps` give to `out`; a FolderStep appends the next folder of `below`.
void append_steps(std::deque<Folder>& folders, std::vector<Step>& steps,
                  const std::vector<std::size_t>& below, WalkOutput& out) {
  auto folder = below.begin();
  for (Step& step : steps) {
    if (auto* file = std::get_if<FileStep>(&step)) {
      out.files.push_back(std::move(file->file));
      out.file_ids.push_back(file->id);
    } else if (auto* link = std::get_if<LinkStep>(&step)) {
      ++out.skipped_links;
      out.issues.push_back(make_issue(link->path, IssueKind::skipped, kLinkNotFollowed));
    } else if (auto* pass = std::get_if<PassStep>(&step)) {
      if (++out.passed_over[pass->kind] <= kPassedOverIssues) {
        out.issues.push_back(
            make_issue(pass->path, IssueKind::skipped, kPassedOverMessages[pass->kind]));
      }
    } else if (auto* unreadable = std::get_if<UnreadableStep>(&step)) {
      out.issues.push_back(make_issue(unreadable->path, IssueKind::unreadable, kCannotReadEntry));
    } else {
      append_folder(folders, *folder++, out);
    }
  }
}

void append_folder(std::deque<Folder>& folders, std::size_t index, WalkOutput& out) {
  Folder& folder = folders[index];
  append_steps(folders, folder.steps, folder.below, out);
  for (std::size_t kind = 0; kind < out.passed_over.size(); ++kind) {
    out.passed_over[kind] += folder.uncounted[kind];
  }
  if (folder.unreadable) {
    out.issues.push_back(make_issue(folder.path, IssueKind::unreadable, kCannotReadEntry));
  }
}

}  // namespace

struct AreaWalker::State {
  const platform::Platform& sys;
  std::deque<Folder> folders;  // a deque: a folder being listed stays in place as it grows
  std::vector<Area> areas;
  std::deque<std::vector<fs::path>> left_out;  // what the folders' `left_out` point to
};

AreaWalker::AreaWalker(const platform::Platform& sys) : state_(new State{sys, {}, {}, {}}) {}
AreaWalker::~AreaWalker() = default;

std::size_t AreaWalker::add(AgentKind agent, std::string_view area_key, const fs::path& walked,
                            int depth, std::vector<fs::path> left_out) {
  // The metadata and the listing of "home/." follow a link that the home is; the entries and
  // issues are named without the ".".
  Area& area = state_->areas.emplace_back();
  area.path = shown_area_path(walked);
  const auto meta = state_->sys.lstat(walked);
  if (!meta.ok()) {
    if (meta.error() == std::errc::filename_too_long) {
      area.steps.push_back(PassStep{area.path, path_too_long});
    } else if (!platform::is_gone_error(meta.error())) {
      // The folder that holds the area path can be listed but not entered (an agent home
      // without search permission): reported as that folder, once however many areas it holds.
      area.steps.push_back(UnreadableStep{walked.parent_path()});
    }
    return state_->areas.size() - 1;
  }
  switch (meta->type) {
    case FileType::symlink:
      area.steps.push_back(LinkStep{area.path});
      break;
    case FileType::regular:
      add_file(agent, area_key, area.path, *meta, area.steps);
      break;
    case FileType::other:
      area.steps.push_back(PassStep{area.path, not_regular});
      break;
    case FileType::directory: {
      Folder& folder = state_->folders.emplace_back();
      folder.agent = agent;
      folder.area_key = area_key;
      folder.path = area.path;
      folder.listed = walked;
      folder.depth = depth;
      folder.max_depth = area_key == "codex.sqlite" ? kSqliteMaxDepth : kMaxDepth;
      folder.ancestors = {{meta->device, meta->inode}};
      if (!left_out.empty()) {
        folder.left_out = &state_->left_out.emplace_back(std::move(left_out));
      }
      area.folder = state_->folders.size() - 1;
      break;
    }
  }
  return state_->areas.size() - 1;
}

void AreaWalker::run(WorkerPool& pool) {
  // The folders waiting are those from `next` on, and `busy` threads are listing one. A thread
  // takes the next folder waiting, until none waits and none is being listed (which could add
  // more).
  std::deque<Folder>& folders = state_->folders;
  std::mutex mu;
  std::condition_variable more;
  std::size_t next = 0;
  std::size_t busy = 0;
  std::exception_ptr failure;
  pool.run(std::max<std::size_t>(pool.threads(), 1), [&](std::size_t) {
    std::unique_lock lock(mu);
    while (true) {
      more.wait(lock, [&] { return next < folders.size() || busy == 0; });
      if (next == folders.size()) return;
      Folder& folder = folders[next++];
      ++busy;
      lock.unlock();
      std::vector<Folder> below;
      std::exception_ptr failed;
      try {
        list_folder(state_->sys, folder, below);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      --busy;
      try {
        for (Folder& f : below) {
          folder.below.push_back(folders.size());
          folders.push_back(std::move(f));
        }
      } catch (...) {
        if (!failed) failed = std::current_exception();
      }
      if (failed && !failure) failure = failed;
      if (!below.empty() || busy == 0) more.notify_all();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

void AreaWalker::append_to(std::size_t index, WalkOutput& out) {
  Area& area = state_->areas[index];
  const std::array<std::uint64_t, 3> before = out.passed_over;
  append_steps(state_->folders, area.steps, {}, out);
  if (area.folder) append_folder(state_->folders, *area.folder, out);
  for (std::size_t kind = 0; kind < out.passed_over.size(); ++kind) {
    const std::uint64_t own = std::min(out.passed_over[kind], kPassedOverIssues) -
                              std::min(before[kind], kPassedOverIssues);
    const std::uint64_t more = out.passed_over[kind] - before[kind] - own;
    if (more == 0) continue;
    out.issues.push_back(
        make_issue(area.path, IssueKind::skipped,
                   std::to_string(more) + " more: " + std::string(kPassedOverMessages[kind])));
  }
}

const fs::path& AreaWalker::area_path(std::size_t index) const { return state_->areas[index].path; }

namespace {

// Whether `prefix`'s components begin `path`'s. Both are cleaned-up paths.
bool starts_with(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

std::size_t component_count(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// An agent home that custom paths are matched against: its real path, and its agent.
struct Home {
  fs::path real;
  AgentKind agent = AgentKind::custom;
};

// The usable homes among `roots` (existing folders), by their real paths.
std::vector<Home> real_homes(const platform::Platform& sys, const std::vector<AgentRoot>& roots) {
  std::vector<Home> out;
  for (const AgentRoot& root : roots) {
    const auto real = sys.canonical(root.root);
    if (!real.ok()) continue;
    const auto meta = sys.stat(*real);
    if (!meta.ok() || meta->type != FileType::directory) continue;
    out.push_back({normalize_path(*real), root.agent});
  }
  return out;
}

// One walk that a custom path inside an agent home makes as a scan of the home would: an area
// path below the custom path, or the custom path itself inside an area, walked on from the
// level it has below that area.
struct HomeWalk {
  AgentKind agent = AgentKind::custom;
  std::string_view area_key;
  fs::path walked;
  int depth = 1;
  fs::path home;
  std::optional<fs::path> too_deep;  // the folder past the depth limit that holds the path
};

// How a custom path is walked with respect to the agent homes it lies in.
struct CustomInHomes {
  std::vector<HomeWalk> walks;     // in the order of the homes, then of the area table
  bool inside_area = false;        // the areas' walks read all that a scan of the home would
  std::vector<fs::path> left_out;  // area paths below the custom path: not read as custom
};

// The walks of the resolved custom path `path` (a folder when `folder`) in the homes that hold
// it or that it holds. Inside an area (the area path included), the path is read as that area,
// whether or not the scan selects it: it was chosen. Holding area paths (the home itself, a
// folder between the home and an area, or a folder that holds the whole home), the areas that
// `selected` names are walked as a scan of the home walks them, and the custom walk of the path
// leaves every area path alone, so an area the scan does not select is not read at all. The
// state databases ("." of Codex) are the home's own files: their area applies to the home (the
// path holding it) and to a file directly in it, when it is selected. Apart from every home: no
// walk of its own.
CustomInHomes custom_in_homes(const fs::path& path, bool folder, const std::vector<Home>& homes,
                              const std::vector<const AreaDef*>& selected) {
  CustomInHomes out;
  for (const Home& home : homes) {
    const bool holds_home = folder && starts_with(home.real, path);
    if (!holds_home && !starts_with(path, home.real)) continue;
    for (const AreaDef& area : area_table()) {
      if (area.agent != home.agent) continue;
      const bool chosen = std::find(selected.begin(), selected.end(), &area) != selected.end();
      if (area.path == ".") {
        if (!chosen) continue;
        if (holds_home) {
          out.walks.push_back({home.agent, area.key, home.real / ".", 1, home.real, {}});
        } else if (!folder && path.parent_path() == home.real) {
          out.walks.push_back({home.agent, area.key, path, 1, home.real, {}});
        }
        continue;
      }
      const fs::path area_path = home.real / area.path;
      if (starts_with(path, area_path)) {
        // A folder at the area's depth limit is listed; one below it is not, nor anything in it.
        const std::size_t below = component_count(path) - component_count(area_path);
        const std::size_t limit = static_cast<std::size_t>(kMaxDepth);
        HomeWalk walk{home.agent, area.key, path, static_cast<int>(below) + 1, home.real, {}};
        if (below > limit || (below == limit && folder)) {
          walk.too_deep = area_path;
          auto part = path.begin();
          std::advance(part, component_count(area_path));
          for (std::size_t level = 0; level < limit; ++level) *walk.too_deep /= *part++;
        }
        out.walks.push_back(std::move(walk));
        out.inside_area = true;
      } else if (starts_with(area_path, path)) {
        out.left_out.push_back(area_path);
        if (chosen) out.walks.push_back({home.agent, area.key, area_path, 1, home.real, {}});
      }
    }
  }
  return out;
}

}  // namespace

void walk_root(const platform::Platform& sys, AgentKind agent, std::string_view area_key,
               const fs::path& walked, WalkOutput& out) {
  AreaWalker walker(sys);
  walker.add(agent, area_key, walked);
  WorkerPool caller;
  walker.run(caller);
  walker.append_to(0, out);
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
    // Said to the user of the desktop, who chose the folder: what they can choose instead.
    return Err{display_path(path) +
               " is (or contains) another user's profile and was not scanned; choose a folder "
               "inside your own profile (" +
               display_path(home) + ") or outside " + display_path(users) + " instead"};
  }
  return resolved;
}

Result<fs::path, std::string> check_custom_root(const fs::path& path, bool allow_other_profiles) {
  return check_custom_root(platform::system_platform(), path, allow_other_profiles);
}

PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys, WorkerPool& pool) {
  PlanResult result;
  // What is walked, in order: the areas of the homes, then the custom paths.
  struct Walked {
    std::size_t area = 0;  // in the walker
    fs::path root;         // the home, or the resolved custom path
    bool custom = false;
    std::optional<ScanIssue> refused;  // a path that is not walked: a custom path refused, or
                                       // one inside an area deeper than its walks go
  };
  std::vector<Walked> walked;
  AreaWalker walker(sys);

  const std::vector<AgentRoot> roots =
      config.agent_roots ? *config.agent_roots : discover_agents(sys);
  const bool custom_only = !config.custom_paths.empty() && config.agents.empty();
  if (!custom_only) {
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
        walked.push_back(
            {walker.add(root.agent, area->key, root.root / area->path), root.root, false, {}});
      }
    }
  }

  // The areas a scan of a home that holds a custom path reads: the selection of this scan's
  // mode, areas and optional areas, whatever its agents.
  ScanConfig home_scan;
  home_scan.mode = config.mode;
  home_scan.areas = config.areas;
  home_scan.include_optional = config.include_optional;
  const std::vector<const AreaDef*> home_areas = select_areas(home_scan);
  std::optional<std::vector<Home>> homes;  // found at the first custom path
  for (const fs::path& custom : config.custom_paths) {
    auto resolved = check_custom_root(sys, custom, config.allow_other_profiles);
    if (!resolved.ok()) {
      walked.push_back(
          {0,
           {},
           true,
           ScanIssue{display_path(custom), std::nullopt, IssueKind::skipped, resolved.error()}});
      continue;
    }
    // The run names the custom path, under the area "custom", wherever it lies: the areas of a
    // home are not claimed as read whole for one folder of them.
    result.roots.push_back(display_path(*resolved));
    result.areas.emplace_back(kCustomArea);
    // Inside an agent home, the path's files are read as a scan of the home reads them (the
    // same agent, area, reader and origin), its areas' walks first; the custom walk reads what
    // lies outside every area.
    const auto meta = sys.lstat(*resolved);
    const bool folder = meta.ok() && meta->type == FileType::directory;
    if (!homes) homes = real_homes(sys, roots);
    CustomInHomes in_homes = custom_in_homes(*resolved, folder, *homes, home_areas);
    for (HomeWalk& walk : in_homes.walks) {
      if (walk.too_deep) {
        walked.push_back(
            {0,
             {},
             false,
             make_issue(*walk.too_deep, IssueKind::skipped, kPassedOverMessages[too_deep])});
        continue;
      }
      walked.push_back({walker.add(walk.agent, walk.area_key, walk.walked, walk.depth),
                        std::move(walk.home),
                        false,
                        {}});
    }
    if (in_homes.inside_area) continue;
    walked.push_back(
        {walker.add(AgentKind::custom, kCustomArea, *resolved, 1, std::move(in_homes.left_out)),
         *resolved,
         true,
         {}});
  }

  walker.run(pool);
  WalkOutput walk;
  // A file reached twice (a custom path inside an agent home, two homes in one folder, a home
  // reached through a link and again by its own path, a hard link) is read once, with the agent
  // and area under which it was first reached. Files are told apart by their cleaned-up path;
  // the names read from a folder hold no separator and are never "." or "..", so below a clean
  // area path every path is clean already.
  std::unordered_set<std::string> seen;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_ids;
  for (Walked& part : walked) {
    if (part.refused) {
      walk.issues.push_back(std::move(*part.refused));
      continue;
    }
    const std::size_t first = walk.files.size();
    walker.append_to(part.area, walk);
    const fs::path& area_path = walker.area_path(part.area);
    const bool clean = normalize_path(area_path).native() == area_path.native();
    for (std::size_t i = first; i < walk.files.size(); ++i) {
      PlannedFile& file = walk.files[i];
      if (!seen.insert(clean ? file.path.native() : normalize_path(file.path).native()).second ||
          !seen_ids.insert(walk.file_ids[i]).second) {
        continue;
      }
      // The home may be reached through a link (the user configured it so); nothing below it.
      // The resolved custom path holds no link; a custom file is opened from its folder.
      file.root = part.custom && file.path == part.root ? part.root.parent_path() : part.root;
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

PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys) {
  WorkerPool caller;
  return plan_scan(config, sys, caller);
}

PlanResult plan_scan(const ScanConfig& config) {
  return plan_scan(config, platform::system_platform());
}

}  // namespace qvn
