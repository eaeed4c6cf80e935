// Reading the bytes of one agent file: the error kinds of file input, the general byte reader
// that plain and compressed files share, and the opening of a regular file for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/platform_fs.hpp"
#include "qvn/result.hpp"

namespace qvn {

// What kind of input failure happened. Each kind has one fixed lower-case text
// (`kind_description`), which is what scan issues show.
enum class IoErrorKind : std::uint8_t {
  not_found,
  permission_denied,
  is_a_directory,
  not_a_directory,
  not_regular_file,
  invalid_filename,
  resource_busy,
  invalid_input,
  invalid_data,
  unexpected_eof,
  out_of_memory,
  other,
  uncategorized,
};

// "entity not found", "permission denied", "is a directory", "not a directory",
// "not a regular file", "invalid filename", "resource busy", "invalid input parameter",
// "invalid data", "unexpected end of file", "out of memory", "other error",
// "uncategorized error".
std::string_view kind_description(IoErrorKind kind);

// One input failure: its kind and a full description (the system's or the decoder's text, or
// a fixed text of ours). Never holds file content.
struct IoError {
  IoErrorKind kind = IoErrorKind::other;
  std::string text;

  friend bool operator==(const IoError&, const IoError&) = default;
};

// The issue text of an input failure: `what`, the kind's fixed text, then the system's or the
// decoder's own text (never file content) when it says more than that, after ": ".
std::string io_error_issue_text(std::string_view what, const IoError& error);

// The kind that a system error number falls into.
IoErrorKind io_error_kind_from_errno(int error_number);
// The kind of the error number with the system's text, e.g. "No such file or directory
// (os error 2)".
IoError io_error_from_errno(int error_number);

// A source of bytes read front to back. Not thread-safe; one owner at a time.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills the front of `buffer` and returns how many bytes were placed: 0 only at the end of
  // the input (or for an empty buffer). A failure leaves the reader in an unspecified state.
  virtual Result<std::size_t, IoError> read(std::span<char> buffer) = 0;
};

// Bytes already taken from a reader, handed out again, then the rest of that reader. Once the
// last of them has been read out they are freed and `drained` (when given) is called, once.
class PrefixedReader final : public ByteReader {
 public:
  PrefixedReader(std::string prefix, ByteReader& rest, std::function<void()> drained = {})
      : prefix_(std::move(prefix)), rest_(rest), drained_(std::move(drained)) {}

  Result<std::size_t, IoError> read(std::span<char> buffer) override;

 private:
  std::string prefix_;
  std::size_t pos_ = 0;
  ByteReader& rest_;
  std::function<void()> drained_;
};

// What the system says of an open file now: enough to tell whether it changed since an
// earlier look (same file, same size, same modification time).
struct FileStatus {
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;      // since 1970
  std::int64_t mtime_nanoseconds = 0;  // within the second
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// A regular file opened for reading. Others may keep reading, writing, renaming and deleting
// it meanwhile.
class FileReader final : public ByteReader {
 public:
  FileReader(FileReader&& other) noexcept = default;
  FileReader& operator=(FileReader&& other) noexcept = default;

  // Reads on from the current position; an interrupted read is repeated. When the file ends
  // before the size it had when it was opened (it was cut short meanwhile), the read fails
  // with kind unexpected_eof instead of reporting the end.
  Result<std::size_t, IoError> read(std::span<char> buffer) override;

  // The size of the file when it was opened.
  std::uint64_t size() const { return size_; }

  // The open file's status as it is now (it may have changed since it was opened).
  Result<FileStatus, IoError> status() const;

 private:
  friend Result<FileReader, IoError> open_regular_file(const platform::Platform& sys,
                                                       const std::filesystem::path& path,
                                                       const std::filesystem::path& beneath);
  FileReader(platform::FileDescriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  platform::FileDescriptor fd_;
  std::uint64_t size_ = 0;
  std::uint64_t delivered_ = 0;
};

// The input failure of a failed Platform::open_regular: the kind and text of the system error,
// "not a regular file" of that kind, and a link on the way as kind not_a_directory.
IoError io_error_from_open(const std::error_code& error);

// Opens `path` for reading without following a link in its last component and without ever
// blocking: only a regular file is accepted. A directory fails with kind is_a_directory; a
// link, pipe, socket or device with kind not_regular_file; other failures with the kind of
// the system error. When `beneath` is not empty it is a folder that begins `path`, and no link
// below it is followed (Platform::open_regular). Any thread.
Result<FileReader, IoError> open_regular_file(const platform::Platform& sys,
                                              const std::filesystem::path& path,
                                              const std::filesystem::path& beneath);
// The same on the real system, with no folder below which links are refused.
Result<FileReader, IoError> open_regular_file(const std::filesystem::path& path);

}  // namespace qvn
