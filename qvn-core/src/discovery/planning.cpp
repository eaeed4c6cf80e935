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
};

AreaWalker::AreaWalker(const platform::Platform& sys) : state_(new State{sys, {}, {}}) {}
AreaWalker::~AreaWalker() = default;

std::size_t AreaWalker::add(AgentKind agent, std::string_view area_key, const fs::path& walked) {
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
      folder.max_depth = area_key == "codex.sqlite" ? kSqliteMaxDepth : kMaxDepth;
      folder.ancestors = {{meta->device, meta->inode}};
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
    std::optional<ScanIssue> refused;  // a custom path that is not walked
  };
  std::vector<Walked> walked;
  AreaWalker walker(sys);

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
        walked.push_back(
            {walker.add(root.agent, area->key, root.root / area->path), root.root, false, {}});
      }
    }
  }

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
    result.roots.push_back(display_path(*resolved));
    result.areas.emplace_back(kCustomArea);
    walked.push_back({walker.add(AgentKind::custom, kCustomArea, *resolved), *resolved, true, {}});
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
