/*
 * Builds an inventory of agent data roots. list_sources turns each root into one SourceRoot, in
 * input order. list_root checks the root folder, then walks every area the area table lists for
 * that root's agent and adds up the area totals. list_area gets its counts from the planned files
 * and issues of one walk. All file access goes through the given Platform; the one-argument
 * overload uses the system platform.
 */
#include <algorithm>
#include <string>

#include "base/platform_fs.hpp"
#include "discovery/discovery_internal.hpp"
#include "qvn/discovery.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

SourceArea list_area(const platform::Platform& sys, const AgentRoot& root, const AreaDef& area) {
  SourceArea out;
  out.id = area.key;
  out.agent = root.agent;
  out.label = area.label;
  const fs::path joined = root.root / area.path;
  out.path = platform::display_path(shown_area_path(joined));
  out.default_enabled = area.default_on;
  out.deep_only = area.deep_only;
  out.description = area.description;

  WalkOutput walk;
  if (area.key == "codex.sqlite") {
    // The home always exists here; the area counts as present only when it holds a database.
    walk_root(sys, root.agent, area.key, joined, walk);
    out.exists = !walk.files.empty();
  } else {
    // lstat does not follow a link at the area path itself. A missing area returns with exists
    // false and every count at its default, without being walked.
    if (!sys.lstat(joined).ok()) return out;
    out.exists = true;
    walk_root(sys, root.agent, area.key, joined, walk);
  }

  // An area that exists but whose walk reported any unreadable issue is marked unreadable. The
  // counts below still cover whatever files the walk did plan.
  out.readable = out.exists &&
                 std::none_of(walk.issues.begin(), walk.issues.end(), [](const ScanIssue& issue) {
                   return issue.kind == IssueKind::unreadable;
                 });
  std::optional<FileTime> newest;
  for (const PlannedFile& file : walk.files) {
    ++out.files;
    out.bytes += file.size;
    // Only these two kinds count as sessions; every other planned file adds to files and bytes
    // only.
    if (file.kind == FileKind::claude_transcript || file.kind == FileKind::codex_rollout) {
      ++out.sessions;
    }
    if (is_zstd_path(file.path)) ++out.compressed_files;
    // Files without a modification time are skipped, so an area where no file has one leaves
    // last_modified unset.
    if (file.mtime && (!newest || *file.mtime > *newest)) newest = file.mtime;
  }
  if (newest) out.last_modified = format_utc_timestamp(unix_seconds_from_file_time(*newest));
  out.skipped_links = walk.skipped_links;
  return out;
}

SourceRoot list_root(const platform::Platform& sys, const AgentRoot& root) {
  SourceRoot out;
  out.agent = root.agent;
  out.root = platform::display_path(root.root);
  out.root_origin = root.root_origin;

  // stat follows links, so a root reached through a link to a folder counts as present. A regular
  // file at the root path gives not_found.
  const auto meta = sys.stat(root.root);
  out.exists = meta.ok() && meta->type == platform::FileType::directory;
  if (!out.exists) {
    out.status = "not_found";
    return out;
  }
  // The hint is set before the listing check, so an unreadable root still reports jsonl, while a
  // missing root keeps the default.
  out.format_hint = "jsonl";
  if (!sys.check_listable(root.root).ok()) {
    out.status = "unreadable";
    return out;
  }
  out.status = "supported";

  std::uint64_t compressed = 0;
  for (const AreaDef& area : area_table()) {
    if (area.agent != root.agent) continue;
    SourceArea listed = list_area(sys, root, area);
    out.files += listed.files;
    out.bytes += listed.bytes;
    out.sessions += listed.sessions;
    compressed += listed.compressed_files;
    if (listed.last_modified &&
        (!out.last_modified || *listed.last_modified > *out.last_modified)) {
      out.last_modified = listed.last_modified;
    }
    out.areas.push_back(std::move(listed));
  }
  // One compressed file in any area is enough to change the hint. For example, 3 plain files and 1
  // zstd file give jsonl+zstd.
  if (compressed > 0) out.format_hint = "jsonl+zstd";
  return out;
}

}  // namespace

std::vector<SourceRoot> list_sources(const platform::Platform& sys,
                                     const std::vector<AgentRoot>& roots) {
  std::vector<SourceRoot> out;
  out.reserve(roots.size());
  for (const AgentRoot& root : roots) out.push_back(list_root(sys, root));
  return out;
}

std::vector<SourceRoot> list_sources(const std::vector<AgentRoot>& roots) {
  return list_sources(platform::system_platform(), roots);
}

}  // namespace qvn
