#include "read/text_sink.hpp"

#include <utility>

namespace qvn {

void push_issue(FileReadState& state, std::optional<std::uint64_t> line, IssueKind kind,
                std::string message) {
  if (state.issues.size() >= kMaxIssuesPerFile) return;
  state.issues.push_back(ScanIssue{state.display_path, line, kind, std::move(message)});
}

std::string json_place_path(const JsonPlace& place, const JsonKeyWriter* write_key) {
  std::vector<const JsonPlace*> levels;
  for (const JsonPlace* p = &place; p != nullptr; p = p->outer) levels.push_back(p);
  std::string path;
  std::string level;
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (it != levels.rbegin()) path.append(kEmbeddedPathSeparator);
    if ((*it)->leaf == nullptr) continue;
    json_leaf_path(*(*it)->leaves, *(*it)->leaf, (*it)->text, level, write_key);
    path.append(level);
  }
  return path;
}

}  // namespace qvn
