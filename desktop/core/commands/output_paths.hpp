// Checks on the paths that a command writes a file at (reports, redacted copies).
#pragma once

#include <filesystem>
#include <string_view>

namespace qvn::app {

// True when `text` holds a NUL byte. The system reads a path up to its first NUL: the rest
// would be dropped without a word, so such a path is refused.
bool holds_nul(std::string_view text);

// True when writing at `path` (absolute) would put or replace a file in the program's data
// folder: the store, the key file, the rule files and the web data live there, and a file
// written over one of them destroys it. Compared after resolving links and ".." both in the
// path's folder and in the path itself (where it names something already), and in the data
// folder.
bool inside_data_folder(const std::filesystem::path& path);

}  // namespace qvn::app
