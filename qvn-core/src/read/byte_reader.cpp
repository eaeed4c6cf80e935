/*
 * Turns system and open errors into fixed input-failure kinds and texts, and reads the bytes of a
 * file. open_regular_file asks the platform for a regular file without following links and builds
 * a FileReader from the descriptor and the size seen at open. FileReader::read compares the bytes
 * it has delivered with that size, so it can tell a file that was cut short from a normal end;
 * status asks the system again through fstat. PrefixedReader hands out bytes it already holds,
 * then passes every later read to the wrapped reader.
 */
#include "read/byte_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // Reached only by a value outside the enumerators, such as one cast from an integer; it gets the
  // same text as uncategorized.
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
  // The system text is added only when it differs from the kind text. For example, what "read
  // failed: ", kind not_found and text "No such file or directory (os error 2)" give "read failed:
  // entity not found: No such file or directory (os error 2)". No separator goes between `what`
  // and the kind text, so `what` must carry its own.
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

Result<std::size_t, IoError> FileReader::read(std::span<char> buffer) {
  // Handled before the system call: ::read of zero bytes returns 0, and the check below would then
  // report a shortened file.
  if (buffer.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // errno is tested right after the failed call, before anything else can change it.
      if (errno == EINTR) continue;
      return Err{io_error_from_errno(errno)};
    }
    // For example, with size_ 1000 and 600 bytes delivered, a 0 from ::read is an error, not the
    // end. Only shortening is checked, so a file that grew goes on being read past size_.
    if (n == 0 && delivered_ < size_) {
      return Err{IoError{IoErrorKind::unexpected_eof, "file became shorter while it was read"}};
    }
    delivered_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

Result<FileStatus, IoError> FileReader::status() const {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return Err{io_error_from_errno(errno)};
  // st_mtim gives the modification time as seconds plus nanoseconds, so two changes within the
  // same second still compare unequal.
  return FileStatus{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

IoError io_error_from_open(const std::error_code& error) {
  // Two platform open errors get fixed kinds. A link on the way is reported as not_a_directory.
  // The value of any other code is taken as an errno number.
  if (error == platform::OpenError::not_regular_file) {
    return IoError{IoErrorKind::not_regular_file, error.message()};
  }
  if (error == platform::OpenError::link_on_path) {
    return IoError{IoErrorKind::not_a_directory, error.message()};
  }
  return io_error_from_errno(error.value());
}

Result<FileReader, IoError> open_regular_file(const platform::Platform& sys,
                                              const std::filesystem::path& path,
                                              const std::filesystem::path& beneath) {
  auto opened =
      sys.open_regular(path, platform::OpenOptions{.follow_links = false, .beneath = beneath});
  if (!opened) return Err{io_error_from_open(opened.error())};
  // The size from the platform's stat of the opened file becomes size_, the bound that read checks
  // against.
  return FileReader(std::move(opened->fd), opened->stat.size);
}

Result<FileReader, IoError> open_regular_file(const std::filesystem::path& path) {
  return open_regular_file(platform::system_platform(), path, {});
}

Result<std::size_t, IoError> PrefixedReader::read(std::span<char> buffer) {
  // Once the prefix is used up, pos_ is 0 and prefix_ is empty, so every later call lands here. A
  // prefix that is empty from the start also lands here at once, and drained_ is then never
  // called.
  if (pos_ >= prefix_.size()) return rest_.read(buffer);
  // A read never mixes prefix bytes with bytes of rest_. With 10 prefix bytes, pos_ 4 and a
  // 100-byte buffer, 6 bytes are copied and the call returns 6.
  const std::size_t n = std::min(buffer.size(), prefix_.size() - pos_);
  std::memcpy(buffer.data(), prefix_.data() + pos_, n);
  pos_ += n;
  if (pos_ == prefix_.size()) {
    // Swapping with an empty string frees the capacity; clear() would keep it.
    std::string().swap(prefix_);
    pos_ = 0;
    // exchange empties drained_ before the call, so the callback runs at most once.
    if (drained_) std::exchange(drained_, nullptr)();
  }
  return n;
}

}  // namespace qvn
