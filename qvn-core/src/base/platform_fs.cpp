#include "base/platform_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    // message() is the strerror text, taken in a thread-safe way.
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace qvn::platform
