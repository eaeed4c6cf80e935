#include "core/platform/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/platform_fs.hpp"

namespace qvn::app {
namespace {

// The temporary file: closed and removed unless committed.
class TempFile {
 public:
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

// A stream buffer that writes to a descriptor in large blocks and keeps the first error.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd), buffer_(std::size_t{256} << 10) { reset(); }

  // The errno of the first failed write; 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  bool drain() {
    if (error_ != 0) return false;
    const char* at = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      const ssize_t n = ::write(fd_, at, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    reset();
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

}  // namespace

Result<Ok> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file_with(path, [bytes](std::ostream& out) -> Result<Ok> {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Ok{};
  });
}

Result<Ok> replace_file_with(const std::filesystem::path& path,
                             const std::function<Result<Ok>(std::ostream&)>& write) {
  const std::filesystem::path folder = path.parent_path();
  // Each failure names the file or folder it concerns: "No such file or directory" alone, for a
  // file that exists in a folder that takes no new file, says nothing useful.
  const auto cannot = [](std::string_view what, const std::filesystem::path& at, int error) {
    return Err(std::string(what) + " " + platform::display_path(at) + ": " +
               platform::errno_text(error));
  };
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      return Err("cannot replace " + platform::display_path(path) +
                 (S_ISDIR(st.st_mode) ? ": it is a folder" : ": it is not a regular file"));
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return cannot("cannot write", path, errno);
  }

  // A short name of its own, so that a file name at the system's length limit still has room
  // for its temporary copy; hidden, and never taken for a rule file (".toml").
  TempFile temp((folder / ".qvn-XXXXXX").string());
  if (!temp.created()) return cannot("cannot create a file in", folder, errno);
  if (::fchmod(temp.fd(), mode) != 0) return cannot("cannot write", path, errno);
  {
    DescriptorOutput buffer(temp.fd());
    std::ostream out(&buffer);
    auto written = write(out);
    out.flush();
    // A failed write of the descriptor is the more telling error: the writer only saw its
    // stream fail.
    if (buffer.error() != 0) return cannot("cannot write", path, buffer.error());
    if (!written.ok()) return written;
    if (!out) return cannot("cannot write", path, EIO);
  }
  if (::fsync(temp.fd()) != 0) return cannot("cannot write", path, errno);
  if (!temp.close()) return cannot("cannot write", path, errno);
  if (::rename(temp.name().c_str(), path.c_str()) != 0)
    return cannot("cannot replace", path, errno);
  temp.commit();
  // The rename itself reaches storage with the folder; best effort.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

}  // namespace qvn::app
