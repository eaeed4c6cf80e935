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
#include <utility>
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

// An open file descriptor, closed when its owner goes. Move-only; -1 when it holds none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  // Closes now: 0, or the system's error number (the descriptor is gone either way).
  int close();

 private:
  int fd_ = -1;
};

// A regular file opened for reading, and its metadata as the open descriptor showed it.
struct OpenedFile {
  FileDescriptor fd;
  FileStat stat;
};

// How open_regular treats symbolic links on the way to the file.
struct OpenOptions {
  // Links are followed in every component. When false, a link as the last component fails the
  // open with the system's ELOOP.
  bool follow_links = false;
  // A folder that begins the path, or empty. When set, it is opened as it stands (links in it
  // followed: it is a folder the user chose), and below it no component may be a link, not even
  // a folder swapped for one after the path was found: a link as the last component fails with
  // ELOOP, a link as a folder with `OpenError::link_on_path`. `follow_links` is then ignored.
  std::filesystem::path beneath;
};

// The failures of open_regular that have no system error number, in `open_error_category()`.
// Their message is the text that issues show.
enum class OpenError : int {
  not_regular_file = 1,  // "not a regular file": a FIFO, socket or device
  link_on_path,          // a folder below `beneath` is a symbolic link
};
const std::error_category& open_error_category();
std::error_code make_error_code(OpenError error);

// How a path below a folder is resolved without links: by the kernel in one call (openat2
// with RESOLVE_NO_SYMLINKS), or one component at a time (openat with O_NOFOLLOW), which every
// kernel can do.
enum class BeneathResolution : std::uint8_t { kernel, walk };

// Whether this kernel resolves a path without links in one call. Checked once; any thread.
bool kernel_resolves_beneath();

// The operations scanning uses. The base class is the real system; a test derives from it and
// overrides what it wants to fail. Every operation is safe to call from any thread.
class Platform {
 public:
  // Resolves paths below a folder by the kernel where it can (Linux 5.6 and later, and not
  // refused by a system call filter), else component by component.
  Platform();
  explicit Platform(BeneathResolution resolution) : resolution_(resolution) {}
  Platform(const Platform&) = default;
  Platform& operator=(const Platform&) = default;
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
  // The process's working folder, against which relative paths are resolved.
  virtual Result<std::filesystem::path, std::error_code> current_dir() const;
  // Opens a regular file for reading without ever blocking (FIFOs and terminals included) and
  // reads its metadata from the open descriptor. A folder fails with EISDIR, any other kind
  // that is not a regular file with `OpenError::not_regular_file`; links as `options` say.
  virtual Result<OpenedFile, std::error_code> open_regular(const std::filesystem::path& path,
                                                           const OpenOptions& options) const;

 private:
  BeneathResolution resolution_;
};

// Reads `fd` from its current position into `out` until the file ends or `limit` bytes are
// held, whichever comes first; a short read is continued and an interrupted one repeated.
// `out` is replaced: it starts at min(limit, expected + 1) bytes and doubles as needed, so a
// caller that must not leave copies behind passes `expected` >= `limit`. Holding `limit` bytes
// says the file may be longer. A failure gives the system's error with `out` unspecified.
Result<Ok, std::error_code> read_full(const FileDescriptor& fd, std::string& out, std::size_t limit,
                                      std::uint64_t expected);

// The real system. Stateless; shared by every caller.
const Platform& system_platform();

// The text of a path for display and for comparing paths as text: its bytes as UTF-8, with
// U+FFFD in place of every invalid sequence. Never fails; any thread.
std::string display_path(const std::filesystem::path& path);

// Bytes as UTF-8 text with U+FFFD in place of each maximal invalid subsequence.
std::string utf8_lossy(std::string_view bytes);

// Whether a failed look at a path says that nothing is there: no such entry (ENOENT), or a
// component that is no longer a folder (ENOTDIR). Any other failure (permission denied, an I/O
// error) means something is there that cannot be read.
bool is_gone_error(const std::error_code& error);

// The system's text for an error: its message followed by " (os error N)" for errors of the
// system category, e.g. "No such file or directory (os error 2)".
std::string os_error_text(const std::error_code& error);
// The same for an errno value.
std::string errno_text(int error);

}  // namespace qvn::platform

template <>
struct std::is_error_code_enum<qvn::platform::OpenError> : std::true_type {};
