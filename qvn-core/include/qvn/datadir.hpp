// The data folder: where the program keeps its database, the fingerprint key file and the
// user's rule files.
//
// `QVN_HOME` when set and not empty (used as given), else `$XDG_DATA_HOME` (absolute only),
// else `~/.local/share`, joined with `com.kaldrune.quorvane`. When no profile folder can be
// found the fallback is private: `$XDG_RUNTIME_DIR` when it is a private folder of the user,
// else a per-user folder `qvn-<uid>` in the temporary folder, created 0700 and refused when it
// is a link, belongs to someone else or is open to group or others. When even that is refused
// there is no data folder: the functions below return an empty path.
//
// Apart from that per-user temporary folder, nothing here creates, opens or reads a file. All
// functions work the answer out afresh on every call and are safe on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "qvn/result.hpp"

namespace qvn {

namespace platform {
class Platform;
}

inline constexpr const char* kDataDirName = "com.kaldrune.quorvane";

// The data folder (empty when no safe one exists; see above).
std::filesystem::path data_dir();
std::filesystem::path data_dir(const platform::Platform& sys);

// data_dir() joined with "rules", "fingerprint.qvn-key", "qvn.db" and "demo"; empty when
// data_dir() is empty.
std::filesystem::path rules_dir();
std::filesystem::path key_file_path();
std::filesystem::path db_path();
std::filesystem::path demo_dir();

// Creates the folder and any missing parents, each new one with mode 0700 (an existing folder
// is left as it is). Success when the path is a folder afterwards; failure: "cannot create
// folder <path>: <system error>".
Result<Ok> ensure_private_dir(const std::filesystem::path& folder);

}  // namespace qvn
