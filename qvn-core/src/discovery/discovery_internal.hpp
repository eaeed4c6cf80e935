// The discovery and planning functions with the platform passed in, so that tests can make the
// system refuse (permission denied, missing profile) where running as root would not.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform_fs.hpp"
#include "qvn/discovery.hpp"

namespace qvn {

std::vector<AgentRoot> discover_agents(const platform::Platform& sys);

PlanResult plan_scan(const ScanConfig& config, const platform::Platform& sys);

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
