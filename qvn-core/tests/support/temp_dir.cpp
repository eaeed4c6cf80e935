/*
 * Implements TempDir: the constructor asks mkdtemp for a fresh, uniquely named folder under the
 * system temporary directory, and every helper joins its relative path to that root. Failures are
 * reported with ADD_FAILURE and the full path is still returned, so the test keeps running. The
 * destructor restores owner permissions on folders before deleting the whole tree.
 */
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

namespace fs = std::filesystem;

void make_parent(const fs::path& full) {
  std::error_code ec;
  fs::create_directories(full.parent_path(), ec);
  // The caller carries on regardless, so its own create call then fails and reports too.
  if (ec) ADD_FAILURE() << "cannot create " << full.parent_path() << ": " << ec.message();
}

}  // namespace

TempDir::TempDir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string templ = (base / "qvn-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
  // rather than the string's data.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    // root_ stays empty, which makes the destructor skip removal.
    return;
  }
  // Resolving links in the temporary base keeps path() equal to its canonical form; the raw name
  // is the fallback.
  root_ = fs::canonical(fs::path(buf.data()), ec);
  if (ec) root_ = fs::path(buf.data());
}

TempDir::~TempDir() {
  if (root_.empty()) return;
  std::error_code ec;
  // Give back any permission a test took away so that removal can enter every folder.
  for (auto it = fs::recursive_directory_iterator(
           root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because changing permissions through one would alter its target, which may
    // lie outside root_.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // Removal errors are ignored, since a destructor cannot fail the test usefully.
  fs::remove_all(root_, ec);
}

fs::path TempDir::write(const fs::path& rel, std::string_view bytes) const {
  const fs::path full = root_ / rel;
  make_parent(full);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << full;
  return full;
}

fs::path TempDir::mkdir(const fs::path& rel) const {
  const fs::path full = root_ / rel;
  std::error_code ec;
  fs::create_directories(full, ec);
  if (ec) ADD_FAILURE() << "cannot create " << full << ": " << ec.message();
  return full;
}

fs::path TempDir::symlink(const fs::path& target, const fs::path& rel) const {
  const fs::path full = root_ / rel;
  make_parent(full);
  if (::symlink(target.c_str(), full.c_str()) != 0) {
    ADD_FAILURE() << "cannot link " << full << ": " << std::strerror(errno);
  }
  return full;
}

fs::path TempDir::fifo(const fs::path& rel) const {
  const fs::path full = root_ / rel;
  make_parent(full);
  if (::mkfifo(full.c_str(), 0600) != 0) {
    ADD_FAILURE() << "cannot make fifo " << full << ": " << std::strerror(errno);
  }
  return full;
}

void TempDir::set_mtime(const fs::path& rel, std::int64_t unix_seconds,
                        std::int64_t nanoseconds) const {
  const fs::path full = root_ / rel;
  timespec times[2];
  // UTIME_OMIT leaves the access time untouched; only times[1], the modification time, is set.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  if (::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    ADD_FAILURE() << "cannot set time of " << full << ": " << std::strerror(errno);
  }
}

}  // namespace qvn::test
