/*
 * Wraps POSIX file-system and user-database calls behind Platform, returning failures as
 * std::error_code values rather than throwing. Stat data is reduced to a FileStat of type, size,
 * time, device and inode. One process-wide Platform is shared through system_platform().
 * utf8_lossy and display_path turn raw path bytes into UTF-8 for display.
 */
#include "platform_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qvn::platform {
namespace {

// Must run straight after the failing call, before anything else can overwrite errno.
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
  // A negative st_size becomes 0 so the unsigned cast cannot wrap.
  out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.mtime = file_time_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  return out;
}

// Length of the valid UTF-8 sequence at the start of `s`, or the negated length of its maximal
// invalid subpart (at least 1).
int utf8_sequence(std::string_view s) {
  // Callers must pass a non-empty view, since s[0] is read unchecked.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0, C1 and F5 to FF never start a valid sequence, so they reach the -1 branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Narrowing the first continuation byte rejects overlong forms after E0 and F0, surrogates
    // after ED, and code points above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // A sequence cut off by the end counts the bytes seen so far as invalid; E2 82 at the end
    // gives -2.
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    // For E2 28, the 28 fails at i=1, giving -1, so only E2 is replaced and 28 is read afresh.
    if (b < min || b > max) return -i;
  }
  return need + 1;
}

}  // namespace

std::optional<std::string> Platform::env(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> Platform::profile_dir() const {
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  // sysconf may report no limit, so 16384 bytes is the starting buffer then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pwd{};
  passwd* found = nullptr;
  while (true) {
    const int rc = getpwuid_r(getuid(), &pwd, buf.data(), buf.size(), &found);
    // ERANGE means the buffer was too small; it doubles up to 1 MiB, after which ERANGE falls
    // through to the failure return.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // An empty home from the passwd entry is treated like no home, matching the empty-HOME check
    // above.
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
  // On success the DIR owns fd and closedir releases it; on failure fd must be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    out.error = last_error();
    ::close(fd);
    return out;
  }
  while (true) {
    // readdir signals both end and error with nullptr, so errno is cleared first to tell them
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // Names read before an error stay in the listing alongside it.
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
  // Opens and closes at once only to test access; unlike list_dir it follows links.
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
  // Built on first use; C++ makes this static initialisation thread-safe.
  static const Platform instance;
  return instance;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = utf8_sequence(bytes.substr(i));
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // Each maximal invalid subpart becomes one U+FFFD, so output can be up to three times the
      // input length.
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string os_error_text(const std::error_code& error) {
  // Only OS-category codes get the numeric value appended as "(os error N)".
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    // message() is the strerror text, taken in a thread-safe way.
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace qvn::platform
