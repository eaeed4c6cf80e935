/*
 * Replaces a file's contents by writing the bytes to a hidden temporary file beside it and
 * renaming that file over the target, so a failure before the rename leaves the old file whole.
 * replace_file first checks what stands at the path and takes its permission bits. TempFile
 * handles cleanup: its destructor closes the descriptor and removes the temporary file unless
 * commit() was called, which happens only after the rename succeeds.
 */
#include "core/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/platform_fs.hpp"

namespace qvn::app {
namespace {

std::string errno_text(int err) {
  return platform::os_error_text(std::error_code(err, std::system_category()));
}

// The temporary file: closed and removed unless committed.
class TempFile {
 public:
  // mkostemp rewrites the trailing XXXXXX of name_ in place, so name() afterwards gives the real
  // file; on failure fd_ is negative and errno is left for the caller.
  explicit TempFile(std::string name) : name_(std::move(name)) {
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    made_ = fd_ >= 0;
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_ && !committed_) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool created() const { return made_; }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor; false with errno set when the close reports an error.
  bool close() {
    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // even when this close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void commit() { committed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool made_ = false;
  bool committed_ = false;
};

}  // namespace

Result<Ok> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  // A new file is readable and writable by its owner only.
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // A folder at the path gives EISDIR; any other kind of non-regular file, such as a FIFO or a
    // device, gives EINVAL.
    if (!S_ISREG(st.st_mode)) return Err(errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    // An existing file's permission bits, setuid, setgid and sticky included, carry over to the
    // file that replaces it.
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Err(errno_text(errno));
  }

  TempFile temp((path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string());
  if (!temp.created()) return Err(errno_text(errno));
  if (::fchmod(temp.fd(), mode) != 0) return Err(errno_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd()) != 0) return Err(errno_text(errno));
  if (!temp.close()) return Err(errno_text(errno));
  if (::rename(temp.name().c_str(), path.c_str()) != 0) return Err(errno_text(errno));
  // Marked only after the rename, when the temporary name no longer exists and must not be
  // unlinked.
  temp.commit();
  return Ok{};
}

}  // namespace qvn::app
