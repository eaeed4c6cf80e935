// The discovery and planning functions with the platform passed in, so that tests can make the
// system refuse (permission denied, missing profile) where running as root would not.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform_fs.hpp"
#include "base/worker_pool.hpp"
#include "qvn/discovery.hpp"

namespace qvn {

std::vector<AgentRoot> discover_agents(const platform::Platform& sys);

PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys);

// As plan_scan, listing the folders on `pool`'s threads. The plan is the same for any number.
PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys, WorkerPool& pool);

// Walks several area paths at once. What each gives is appended to a WalkOutput exactly as
// walk_root, called on each in turn, would append it.
class AreaWalker {
 public:
  explicit AreaWalker(const platform::Platform& sys);
  AreaWalker(const AreaWalker&) = delete;
  AreaWalker& operator=(const AreaWalker&) = delete;
  ~AreaWalker();

  // Adds an area path to walk, reading its own metadata now; returns its index, from 0. `depth`
  // is the level of `walked` below its area as a folder (1: the area path itself), from which
  // the depth limit counts; entries named in `left_out` (whole paths) are passed over silently.
  std::size_t add(AgentKind agent, std::string_view area_key, const std::filesystem::path& walked,
                  int depth = 1, std::vector<std::filesystem::path> left_out = {});
  // Lists the folders of every area added, on `pool`'s threads (on the calling thread when it
  // has none). Once.
  void run(WorkerPool& pool);
  // Appends what area `index` gave to `out`. Once per area, after run, in the order that
  // walk_root calls would have taken.
  void append_to(std::size_t index, WalkOutput& out);
  // The path of area `index` as the entries below it are named.
  const std::filesystem::path& area_path(std::size_t index) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

void walk_root(const platform::Platform& sys, AgentKind agent, std::string_view area_key,
               const std::filesystem::path& path, WalkOutput& out);

Result<std::filesystem::path, std::string> check_custom_root(const platform::Platform& sys,
                                                             const std::filesystem::path& path,
                                                             bool allow_other_profiles);

std::vector<SourceRoot> list_sources(const platform::Platform& sys,
                                     const std::vector<AgentRoot>& roots);

// The path of an area as it is shown: "home/." (the area that is the home itself) is "home".
inline std::filesystem::path shown_area_path(const std::filesystem::path& walked) {
  return walked.filename() == "." && walked.has_relative_path() ? walked.parent_path() : walked;
}

// Messages of the issues the walk reports.
inline constexpr std::string_view kLinkNotFollowed = "symlink / junction not followed";
inline constexpr std::string_view kCannotReadEntry = "cannot read directory entry";

}  // namespace qvn
