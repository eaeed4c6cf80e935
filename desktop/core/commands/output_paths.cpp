/*
 * Decides whether a path about to be written lands in the program's data folder, comparing paths
 * element by element after resolving links where possible.
 */
#include "core/commands/output_paths.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "qvn/datadir.hpp"

namespace qvn::app {

namespace fs = std::filesystem;

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

namespace {

// True when `a` is `b` or lies below it; both absolute and normal.
bool within(const fs::path& a, const fs::path& b) {
  auto [a_at, b_at] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  // Within when every element of b matched, or only b's empty trailing element is left: /d/x
  // against /d/ passes.
  return b_at == b.end() || (std::next(b_at) == b.end() && b_at->empty());
}

}  // namespace

bool inside_data_folder(const fs::path& path) {
  const fs::path folder = data_dir();
  if (folder.empty()) return false;
  std::error_code error;
  fs::path root = fs::weakly_canonical(folder, error);
  if (error) root = folder.lexically_normal();
  const fs::path in_folder = fs::weakly_canonical(path.parent_path(), error) / path.filename();
  if (within((error ? path : in_folder).lexically_normal(), root)) return true;
  // A link standing outside that resolves into the folder is caught here.
  const fs::path resolved = fs::weakly_canonical(path, error);
  return !error && within(resolved.lexically_normal(), root);
}

}  // namespace qvn::app
