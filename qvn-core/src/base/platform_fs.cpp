#include "base/platform_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/utf8.hpp"

namespace qvn::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

FileStat from_stat(const struct stat& st) {
  FileStat out;
  if (S_ISREG(st.st_mode)) {
    out.type = FileType::regular;
  } else if (S_ISDIR(st.st_mode)) {
    out.type = FileType::directory;
  } else if (S_ISLNK(st.st_mode)) {
    out.type = FileType::symlink;
  } else {
    out.type = FileType::other;
  }
  out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.mtime = file_time_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  return out;
}

// A regular file is opened for reading only; O_NONBLOCK keeps a FIFO or a device that took its
// place from making the open wait, O_NOCTTY keeps a terminal from becoming ours.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

template <typename Call>
int retry_interrupted(Call call) {
  int rc;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

class OpenErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "qvn.open"; }
  std::string message(int value) const override {
    switch (static_cast<OpenError>(value)) {
      case OpenError::not_regular_file:
        return "not a regular file";
      case OpenError::link_on_path:
        return "a folder on the path is a symbolic link; links below the scanned folder are not "
               "followed";
    }
    return "open error";
  }
};

long openat2_call(int dir, const char* path, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // RESOLVE_BENEATH also keeps ".." from climbing out of the folder.
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  return ::syscall(SYS_openat2, dir, path, &how, sizeof how);
}

// Whether `name` in the folder `dir` is a symbolic link.
bool is_link_at(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The components of `path` after those of `folder`, empty and "." ones left out: what is opened
// below the folder. Fails with EXDEV (as the kernel does for a path that climbs out of the
// folder) when `folder` does not begin `path` or a component is "..", and with EISDIR when
// nothing is left.
Result<std::vector<std::string>, std::error_code> components_below(
    const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto named = [](const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const std::filesystem::path& part : p) {
      if (!part.empty() && part != ".") out.push_back(part.native());
    }
    return out;
  };
  const std::vector<std::string> base = named(folder);
  std::vector<std::string> parts = named(path);
  if (parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin()) ||
      std::find(parts.begin() + static_cast<std::ptrdiff_t>(base.size()), parts.end(), "..") !=
          parts.end()) {
    return Err{std::error_code(EXDEV, std::system_category())};
  }
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(base.size()));
  if (parts.empty()) return Err{std::error_code(EISDIR, std::system_category())};
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// Opens the path of `parts` below the open folder `dir`, no link followed, by the kernel.
Result<FileDescriptor, std::error_code> open_beneath_by_kernel(
    int dir, const std::vector<std::string>& parts) {
  const std::string relative = joined(parts, parts.size());
  const int fd = retry_interrupted([&] {
    return static_cast<int>(openat2_call(dir, relative.c_str(), kReadFlags | O_NOFOLLOW));
  });
  if (fd >= 0) return FileDescriptor(fd);
  const std::error_code error = last_error();
  if (error.value() == ELOOP && parts.size() > 1) {
    // The file itself, or a folder on the way? The folders alone tell.
    const std::string folders = joined(parts, parts.size() - 1);
    const int parent = retry_interrupted([&] {
      return static_cast<int>(openat2_call(dir, folders.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    });
    if (parent >= 0) {
      ::close(parent);
    } else if (errno == ELOOP) {
      return Err{make_error_code(OpenError::link_on_path)};
    }
  }
  return Err{error};
}

// The same one component at a time: every folder opened with O_NOFOLLOW from the one before.
Result<FileDescriptor, std::error_code> open_beneath_by_walk(
    FileDescriptor dir, const std::vector<std::string>& parts) {
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = retry_interrupted([&] {
      return ::openat(dir.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (next < 0) {
      const std::error_code error = last_error();
      // A link there fails as "not a directory" (or as a loop on some systems).
      if ((error.value() == ENOTDIR || error.value() == ELOOP) &&
          is_link_at(dir.get(), parts[i].c_str())) {
        return Err{make_error_code(OpenError::link_on_path)};
      }
      return Err{error};
    }
    dir = FileDescriptor(next);
  }
  const int fd = retry_interrupted(
      [&] { return ::openat(dir.get(), parts.back().c_str(), kReadFlags | O_NOFOLLOW); });
  if (fd < 0) return Err{last_error()};
  return FileDescriptor(fd);
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close() {
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

const std::error_category& open_error_category() {
  static const OpenErrorCategory category;
  return category;
}

std::error_code make_error_code(OpenError error) {
  return {static_cast<int>(error), open_error_category()};
}

// Old kernels answer ENOSYS; some system call filters refuse the call with EPERM instead, so
// any failure means no.
bool kernel_resolves_beneath() {
  static const bool available = [] {
    const FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const long fd = openat2_call(root.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(static_cast<int>(fd));
    return true;
  }();
  return available;
}

Platform::Platform()
    : resolution_(kernel_resolves_beneath() ? BeneathResolution::kernel : BeneathResolution::walk) {
}

std::optional<std::string> Platform::env(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> Platform::profile_dir() const {
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pwd{};
  passwd* found = nullptr;
  while (true) {
    const int rc = getpwuid_r(getuid(), &pwd, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || pwd.pw_dir == nullptr || pwd.pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::filesystem::path(pwd.pw_dir);
  }
}

Result<FileStat, std::error_code> Platform::lstat(const std::filesystem::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Err{last_error()};
  return from_stat(st);
}

Result<FileStat, std::error_code> Platform::stat(const std::filesystem::path& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err{last_error()};
  return from_stat(st);
}

DirListing Platform::list_dir(const std::filesystem::path& path) const {
  DirListing out;
  // O_NOFOLLOW: a folder swapped for a link after its metadata was read is not entered;
  // O_NONBLOCK: nothing that is not a folder can make the open wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.error = last_error();
    return out;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    out.error = last_error();
    ::close(fd);
    return out;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) out.error = last_error();
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    out.names.emplace_back(std::string(name));
  }
  ::closedir(dir);
  return out;
}

Result<Ok, std::error_code> Platform::check_listable(const std::filesystem::path& path) const {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Err{last_error()};
  ::closedir(dir);
  return Ok{};
}

Result<std::filesystem::path, std::error_code> Platform::canonical(
    const std::filesystem::path& path) const {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return Err{ec};
  return resolved;
}

Result<std::filesystem::path, std::error_code> Platform::current_dir() const {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return Err{ec};
  return cwd;
}

Result<OpenedFile, std::error_code> Platform::open_regular(const std::filesystem::path& path,
                                                           const OpenOptions& options) const {
  FileDescriptor fd;
  if (options.beneath.empty()) {
    const int flags = kReadFlags | (options.follow_links ? 0 : O_NOFOLLOW);
    const int opened = retry_interrupted([&] { return ::open(path.c_str(), flags); });
    if (opened < 0) return Err{last_error()};
    fd = FileDescriptor(opened);
  } else {
    const auto parts = components_below(path, options.beneath);
    if (!parts) return Err{parts.error()};
    const int dir = retry_interrupted(
        [&] { return ::open(options.beneath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0) return Err{last_error()};
    FileDescriptor folder(dir);
    auto opened = resolution_ == BeneathResolution::kernel
                      ? open_beneath_by_kernel(folder.get(), *parts)
                      : open_beneath_by_walk(std::move(folder), *parts);
    if (!opened) return Err{opened.error()};
    fd = std::move(opened).value();
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err{last_error()};
  if (S_ISDIR(st.st_mode)) return Err{std::error_code(EISDIR, std::system_category())};
  if (!S_ISREG(st.st_mode)) return Err{make_error_code(OpenError::not_regular_file)};
  // Regular files never block; clear the flag so that reads behave plainly all the same.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return OpenedFile{std::move(fd), from_stat(st)};
}

Result<Ok, std::error_code> read_full(const FileDescriptor& fd, std::string& out, std::size_t limit,
                                      std::uint64_t expected) {
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, expected + 1)));
  std::size_t got = 0;
  while (got < limit) {
    if (got == out.size()) out.resize(std::min(limit, out.size() * 2 + 4096));
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{last_error()};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return Ok{};
}

const Platform& system_platform() {
  static const Platform instance;
  return instance;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Unit u = next_utf8_unit(bytes, i);
    if (u.valid) {
      out.append(bytes.substr(i, u.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += u.length;
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

bool is_gone_error(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    // message() is the strerror text, taken in a thread-safe way.
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

std::string errno_text(int error) {
  return os_error_text(std::error_code(error, std::system_category()));
}

}  // namespace qvn::platform
