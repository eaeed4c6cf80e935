/*
 * Adds one issue under the file's display path, and silently drops it once kMaxIssuesPerFile
 * issues are held.
 */
#include "read/text_sink.hpp"

#include <utility>

namespace qvn {

void push_issue(FileReadState& state, std::optional<std::uint64_t> line, IssueKind kind,
                std::string message) {
  if (state.issues.size() >= kMaxIssuesPerFile) return;
  state.issues.push_back(ScanIssue{state.display_path, line, kind, std::move(message)});
}

}  // namespace qvn
