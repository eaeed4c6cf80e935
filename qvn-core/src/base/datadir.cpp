/*
 * Chooses the program's data folder and builds the paths of its rules folder, key file, database
 * and demo folder from it. `data_dir` takes the first usable source in order: QVN_HOME as given,
 * an absolute XDG_DATA_HOME, the profile folder's ".local/share", then a private temporary base.
 * When none works it returns an empty path, and every derived path stays empty rather than
 * becoming relative. `ensure_private_dir` creates each missing part of a folder path with mode
 * 0700.
 */
#include "qvn/datadir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "base/platform_fs.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> non_empty_env(const platform::Platform& sys, const char* name) {
  auto value = sys.env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A folder that only this user can use: a real folder (not a link), owned by the effective
// user, with no access for group or others.
bool is_private_dir(const fs::path& path) {
  struct stat st {};
  // lstat does not follow a link, so a link to a private folder fails the directory test.
  if (::lstat(path.c_str(), &st) != 0) return false;
  // The mask 077 covers every group and other permission bit, so a folder of mode 0700 passes and
  // 0750 does not.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The private fallback when no profile folder is known.
fs::path private_temp_base(const platform::Platform& sys) {
  if (auto runtime = non_empty_env(sys, "XDG_RUNTIME_DIR")) {
    const fs::path p(*runtime);
    // A runtime folder that is relative, shared or owned by another user is passed over for the
    // temporary one.
    if (p.is_absolute() && is_private_dir(p)) return p;
  }
  fs::path tmp = "/tmp";
  if (auto t = non_empty_env(sys, "TMPDIR"); t && fs::path(*t).is_absolute()) tmp = *t;
  // An effective uid of 1000 with no usable TMPDIR gives "/tmp/qvn-1000".
  const fs::path mine = tmp / ("qvn-" + std::to_string(::geteuid()));
  if (::mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // An existing entry of that name is accepted only if it is a real folder of ours with no group
  // or other access; otherwise the result is empty.
  if (!is_private_dir(mine)) return {};
  return mine;
}

fs::path join_or_empty(const fs::path& base, const char* name) {
  if (base.empty()) return {};
  return base / name;
}

}  // namespace

fs::path data_dir(const platform::Platform& sys) {
  // QVN_HOME is used as it stands, even when relative, and is not joined with kDataDirName.
  if (auto home = non_empty_env(sys, "QVN_HOME")) return fs::path(*home);
  if (auto xdg = non_empty_env(sys, "XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / kDataDirName;
  }
  if (auto profile = sys.profile_dir(); profile && !profile->empty()) {
    return *profile / ".local" / "share" / kDataDirName;
  }
  const fs::path base = private_temp_base(sys);
  if (base.empty()) return {};
  return base / kDataDirName;
}

fs::path data_dir() { return data_dir(platform::system_platform()); }

fs::path rules_dir() { return join_or_empty(data_dir(), "rules"); }
fs::path key_file_path() { return join_or_empty(data_dir(), "fingerprint.qvn-key"); }
fs::path db_path() { return join_or_empty(data_dir(), "qvn.db"); }
fs::path demo_dir() { return join_or_empty(data_dir(), "demo"); }

Result<Ok> ensure_private_dir(const fs::path& folder) {
  auto failure = [&](int err) {
    return Err("cannot create folder " + platform::display_path(folder) + ": " +
               platform::os_error_text(std::error_code(err, std::system_category())));
  };
  if (folder.empty()) return failure(ENOENT);
  fs::path prefix;
  for (const fs::path& part : folder) {
    prefix /= part;
    // The root part and the empty last part left by a trailing separator are skipped.
    if (part == prefix.root_path() || part.empty()) continue;
    struct stat existing {};
    // stat follows links, so an existing link to a folder counts as present and is not created.
    if (::stat(prefix.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) continue;
    // EEXIST is tolerated because another process may create the part between the stat and the
    // mkdir.
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return failure(errno);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return failure(errno);
  // This final check catches a part that exists but is not a folder.
  if (!S_ISDIR(st.st_mode)) return failure(ENOTDIR);
  return Ok{};
}

}  // namespace qvn
