// The file-system and process-environment services that scanning needs, behind one small
// interface so that tests can inject failures (permission denied, vanished entries) and a port
// to another system stays possible. Internal to the core library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qvn/result.hpp"
#include "qvn/timestamp.hpp"

namespace qvn::platform {

// What the metadata of one path says about its kind. A symbolic link only shows as `symlink`
// when the metadata was read without following it.
enum class FileType : std::uint8_t { regular, directory, symlink, other };

struct FileStat {
  FileType type = FileType::other;
  std::uint64_t size = 0;
  FileTime mtime = 0;  // last modification, 100 ns ticks since 1601
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The names of one folder's entries ("." and ".." left out), in the order the file system gives
// them. `error` is set when the folder could not be opened (then `names` is empty) or when
// reading it stopped early (then `names` holds what was read before).
struct DirListing {
  std::vector<std::filesystem::path> names;
  std::optional<std::error_code> error;
};

// The operations scanning uses. The base class is the real system; a test derives from it and
// overrides what it wants to fail. Every operation is safe to call from any thread.
class Platform {
 public:
  virtual ~Platform() = default;

  // The value of an environment variable, or none when it is not set.
  virtual std::optional<std::string> env(const char* name) const;
  // The user's profile folder: $HOME when set and not empty, else the password database's
  // entry for the real user id; none when neither gives one.
  virtual std::optional<std::filesystem::path> profile_dir() const;
  // Metadata of the path itself (a link is reported as `symlink`).
  virtual Result<FileStat, std::error_code> lstat(const std::filesystem::path& path) const;
  // Metadata of what the path names, links followed.
  virtual Result<FileStat, std::error_code> stat(const std::filesystem::path& path) const;
  // Lists a folder without following a link in its last component.
  virtual DirListing list_dir(const std::filesystem::path& path) const;
  // Opens the folder (links followed) and closes it again: success means it can be listed.
  virtual Result<Ok, std::error_code> check_listable(const std::filesystem::path& path) const;
  // The absolute path with every link, "." and ".." resolved; the path must exist.
  virtual Result<std::filesystem::path, std::error_code> canonical(
      const std::filesystem::path& path) const;
};

// The real system. Stateless; shared by every caller.
const Platform& system_platform();

// The text of a path for display and for comparing paths as text: its bytes as UTF-8, with
// U+FFFD in place of every invalid sequence. Never fails; any thread.
std::string display_path(const std::filesystem::path& path);

// Bytes as UTF-8 text with U+FFFD in place of each maximal invalid subsequence.
std::string utf8_lossy(std::string_view bytes);

// The system's text for an error: its message followed by " (os error N)" for errors of the
// system category, e.g. "No such file or directory (os error 2)".
std::string os_error_text(const std::error_code& error);

}  // namespace qvn::platform
