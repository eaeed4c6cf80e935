#include "read/byte_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace qvn {

std::string_view kind_description(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::not_found:
      return "entity not found";
    case IoErrorKind::permission_denied:
      return "permission denied";
    case IoErrorKind::is_a_directory:
      return "is a directory";
    case IoErrorKind::not_a_directory:
      return "not a directory";
    case IoErrorKind::not_regular_file:
      return "not a regular file";
    case IoErrorKind::invalid_filename:
      return "invalid filename";
    case IoErrorKind::resource_busy:
      return "resource busy";
    case IoErrorKind::invalid_input:
      return "invalid input parameter";
    case IoErrorKind::invalid_data:
      return "invalid data";
    case IoErrorKind::unexpected_eof:
      return "unexpected end of file";
    case IoErrorKind::out_of_memory:
      return "out of memory";
    case IoErrorKind::other:
      return "other error";
    case IoErrorKind::uncategorized:
      return "uncategorized error";
  }
  return "uncategorized error";
}

IoErrorKind io_error_kind_from_errno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return IoErrorKind::not_found;
    case EACCES:
    case EPERM:
      return IoErrorKind::permission_denied;
    case EISDIR:
      return IoErrorKind::is_a_directory;
    case ENOTDIR:
      return IoErrorKind::not_a_directory;
    case ELOOP:  // a link where O_NOFOLLOW forbids one
      return IoErrorKind::not_regular_file;
    case ENAMETOOLONG:
      return IoErrorKind::invalid_filename;
    case EBUSY:
    case ETXTBSY:
      return IoErrorKind::resource_busy;
    case EINVAL:
      return IoErrorKind::invalid_input;
    case ENOMEM:
      return IoErrorKind::out_of_memory;
    default:
      return IoErrorKind::uncategorized;
  }
}

std::string io_error_issue_text(std::string_view what, const IoError& error) {
  const std::string_view kind = kind_description(error.kind);
  std::string out(what);
  out += kind;
  if (!error.text.empty() && error.text != kind) {
    out += ": ";
    out += error.text;
  }
  return out;
}

IoError io_error_from_errno(int error_number) {
  return IoError{io_error_kind_from_errno(error_number),
                 std::system_category().message(error_number) + " (os error " +
                     std::to_string(error_number) + ")"};
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), delivered_(other.delivered_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    delivered_ = other.delivered_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t, IoError> FileReader::read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{io_error_from_errno(errno)};
    }
    if (n == 0 && delivered_ < size_) {
      return Err{IoError{IoErrorKind::unexpected_eof, "file became shorter while it was read"}};
    }
    delivered_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

Result<FileStatus, IoError> FileReader::status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Err{io_error_from_errno(errno)};
  return FileStatus{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<FileReader, IoError> open_regular_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err{io_error_from_errno(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return Err{io_error_from_errno(e)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) {
      return Err{IoError{IoErrorKind::is_a_directory, "Is a directory (os error 21)"}};
    }
    return Err{IoError{IoErrorKind::not_regular_file, "not a regular file"}};
  }
  // Regular files never block; clear the flag so that reads behave plainly all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileReader(fd, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace qvn
