// Redacted copies of one file: scan it, replace the spans of its findings by class tokens in a
// private temporary file beside the output, check the copy, and link it into place.
#include "qvn/redact.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "base/platform_fs.hpp"
#include "qvn/discovery.hpp"
#include "qvn/scanfile.hpp"
#include "qvn/timestamp.hpp"
#include "read/position.hpp"
#include "read/utf16.hpp"
#include "read/zstd_reader.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// The copy reads through one chunk buffer and writes through a smaller output buffer.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kWriteBufferBytes = 8 * 1024;
// Attempts at a free temporary name before giving up.
constexpr int kTempNameAttempts = 16;

constexpr std::string_view kSourceChanged = "the file changed while it was being redacted";

RedactError error_of(RedactError::Kind kind, std::string detail) {
  return RedactError{kind, std::move(detail)};
}
RedactError read_source(const IoError& error) {
  return error_of(RedactError::Kind::read_source, error.text);
}
RedactError write_output(const IoError& error) {
  return error_of(RedactError::Kind::write_output, error.text);
}
RedactError unsupported(std::string_view reason) {
  return error_of(RedactError::Kind::unsupported, std::string(reason));
}

std::optional<IoError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error_from_errno(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// A small write buffer in front of a file descriptor that it does not own.
class OutputBuffer {
 public:
  explicit OutputBuffer(int fd) : fd_(fd) {}

  std::optional<IoError> write(std::string_view data) {
    if (data.size() > buffer_.size() - used_) {
      if (auto error = flush()) return error;
    }
    if (data.size() >= buffer_.size()) return write_all(fd_, data);
    std::memcpy(buffer_.data() + used_, data.data(), data.size());
    used_ += data.size();
    return std::nullopt;
  }

  std::optional<IoError> flush() {
    const std::size_t n = std::exchange(used_, 0);
    return write_all(fd_, std::string_view(buffer_.data(), n));
  }

 private:
  int fd_;
  std::array<char, kWriteBufferBytes> buffer_{};
  std::size_t used_ = 0;
};

// Reads up to `n` bytes of `in` through `chunk`, writing them to `out` (or dropping them when
// `out` is null). Fewer than `n` only at the end of the input.
Result<std::uint64_t, IoError> pass_bytes(ByteReader& in, std::span<char> chunk, std::uint64_t n,
                                          OutputBuffer* out) {
  std::uint64_t done = 0;
  while (done < n) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), n - done));
    auto got = in.read(chunk.first(want));
    if (!got) return Err{std::move(got).error()};
    if (*got == 0) break;
    if (out) {
      if (auto error = out->write(std::string_view(chunk.data(), *got))) return Err{*error};
    }
    done += *got;
  }
  return done;
}

// `ascii` as UTF-16 code units in the given byte order.
std::string utf16_units(std::string_view ascii, Utf16Order order) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (const char c : ascii) {
    if (order == Utf16Order::little_endian) {
      out += c;
      out += '\0';
    } else {
      out += '\0';
      out += c;
    }
  }
  return out;
}

// Copies all of `in` to `fd` with every span replaced by its token. Spans are merged (ordered,
// not overlapping). When the scan read the content as UTF-16 (`text_kind` and a byte-order
// mark at its start), the spans lie on whole characters of it and each token is written in
// UTF-16 of the same order, so the copy stays the same encoding.
std::optional<IoError> copy_redacted(ByteReader& source, int fd,
                                     const std::vector<SecretSpan>& spans, bool text_kind) {
  std::vector<char> chunk(kChunkBytes);
  std::array<char, 2> head_bytes{};
  std::size_t head_size = 0;
  while (text_kind && head_size < head_bytes.size()) {
    auto got = source.read(std::span<char>(head_bytes).subspan(head_size));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    head_size += *got;
  }
  const std::string_view head(head_bytes.data(), head_size);
  const std::optional<Utf16Order> order =
      text_kind ? utf16_byte_order(head) : std::optional<Utf16Order>{};
  PrefixedReader in(std::string(head), source);

  OutputBuffer out(fd);
  std::uint64_t pos = 0;
  for (const SecretSpan& span : spans) {
    const std::uint64_t gap = span.start > pos ? span.start - pos : 0;
    auto copied = pass_bytes(in, chunk, gap, &out);
    if (!copied) return std::move(copied).error();
    const std::string token = redaction_token(span.category);
    if (auto error = out.write(order ? utf16_units(token, *order) : token)) return error;
    auto dropped = pass_bytes(in, chunk, span.end - span.start, nullptr);
    if (!dropped) return std::move(dropped).error();
    pos += *copied + *dropped;
  }
  auto rest = pass_bytes(in, chunk, UINT64_MAX, &out);
  if (!rest) return std::move(rest).error();
  return out.flush();
}

// Refuses an output path that is taken: by the source itself, by any other file or folder,
// or by a link (also one whose target is missing).
std::optional<RedactError> refuse_taken_output(const fs::path& output, const fs::path& source) {
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0) {
    if (::lstat(output.c_str(), &st) == 0) {
      return error_of(RedactError::Kind::output_exists, platform::display_path(output));
    }
    return std::nullopt;  // free, or not even reachable: creating it will tell
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(output, ec);
  if (!ec && normalize_path(canonical) == source) {
    return error_of(RedactError::Kind::same_file, {});
  }
  return error_of(RedactError::Kind::output_exists, platform::display_path(output));
}

// The copy while it is written: a private file under a temporary name in the output's folder,
// removed unless it was linked to the output name.
class PendingCopy {
 public:
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;
  PendingCopy(PendingCopy&& other) noexcept
      : dir_fd_(std::exchange(other.dir_fd_, -1)),
        fd_(std::exchange(other.fd_, -1)),
        name_(std::move(other.name_)),
        path_(std::move(other.path_)),
        target_(std::move(other.target_)) {}
  PendingCopy& operator=(PendingCopy&&) = delete;

  ~PendingCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) {
      if (!name_.empty()) ::unlinkat(dir_fd_, name_.c_str(), 0);
      ::close(dir_fd_);
    }
  }

  static Result<PendingCopy, IoError> create(const fs::path& output) {
    const fs::path target = output.filename();
    if (target.empty()) return Err{io_error_from_errno(EISDIR)};
    const fs::path dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
    PendingCopy copy(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (copy.dir_fd_ < 0) return Err{io_error_from_errno(errno)};
    copy.target_ = target.native();

    // The name never ends in ".zst", so the copy is always rescanned as plain bytes.
    const std::size_t tag = std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xFFFFFF;
    for (int round = 0; round < kTempNameAttempts; ++round) {
      std::string name = ".qvn-redact-" + std::to_string(::getpid()) + "-" + std::to_string(tag) +
                         "-" + std::to_string(round) + ".tmp";
      const int fd = ::openat(copy.dir_fd_, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST || errno == EINTR) continue;
        return Err{io_error_from_errno(errno)};
      }
      copy.fd_ = fd;
      copy.name_ = std::move(name);
      copy.path_ = dir / copy.name_;
      // The mode asked for at creation may have been narrowed by the umask.
      if (::fchmod(fd, 0600) != 0) return Err{io_error_from_errno(errno)};
      return copy;
    }
    return Err{io_error_from_errno(EEXIST)};
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // Flushes the copy to disk and gives it the output name, which must still be free.
  std::optional<IoError> publish() {
    if (::fsync(fd_) != 0) return io_error_from_errno(errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return io_error_from_errno(errno);
    if (::linkat(dir_fd_, name_.c_str(), dir_fd_, target_.c_str(), 0) != 0) {
      return io_error_from_errno(errno);
    }
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    name_.clear();
    // The new name is made durable too; a failure here leaves a complete copy in place.
    ::fsync(dir_fd_);
    return std::nullopt;
  }

 private:
  explicit PendingCopy(int dir_fd) : dir_fd_(dir_fd) {}

  int dir_fd_ = -1;
  int fd_ = -1;
  std::string name_;  // the temporary name; empty once published
  fs::path path_;
  std::string target_;
};

}  // namespace

std::string redact_error_text(const RedactError& error) {
  switch (error.kind) {
    case RedactError::Kind::same_file:
      return "output path must differ from the source file";
    case RedactError::Kind::output_exists:
      return "output file already exists: " + error.detail + " (choose another path)";
    case RedactError::Kind::read_source:
      return "cannot read source: " + error.detail;
    case RedactError::Kind::write_output:
      return "cannot write output: " + error.detail;
    case RedactError::Kind::unsupported:
      return "unsupported file: " + error.detail;
  }
  return "cannot read source: " + error.detail;
}

std::string redaction_token(std::string_view category) {
  static constexpr std::pair<std::string_view, std::string_view> kClasses[] = {
      {"api-keys", "API_KEY"},
      {"passwords", "PASSWORD"},
      {"authentication", "TOKEN"},
      {"private-keys", "PRIVATE_KEY"},
      {"cloud", "CLOUD_CREDENTIAL"},
      {"databases", "DATABASE_CREDENTIAL"},
      {"financial", "FINANCIAL"},
      {"personal-data", "PERSONAL_DATA"},
      {"infrastructure", "INFRASTRUCTURE"},
  };
  std::string_view cls = "SECRET";
  for (const auto& [name, value] : kClasses) {
    if (name == category) cls = value;
  }
  std::string token = "[REDACTED_";
  token.append(cls).append("]");
  return token;
}

std::vector<SecretSpan> merge_redaction_spans(std::vector<SecretSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const SecretSpan& a, const SecretSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<SecretSpan> merged;
  for (SecretSpan& span : spans) {
    if (!merged.empty() && span.start < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(std::move(span));
    }
  }
  return merged;
}

Result<RedactionResult, RedactError> write_redacted_copy(const fs::path& source,
                                                         const fs::path& output,
                                                         const RuleSelection& selection,
                                                         const FingerprintKey& key,
                                                         const ScanLimits& limits) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(source, ec);
  if (ec) return Err{read_source(io_error_from_errno(ec.value()))};
  const fs::path path = normalize_path(canonical);

  if (auto refused = refuse_taken_output(output, path)) return Err{std::move(*refused)};

  // Only a regular file is opened: a pipe or a device could block or never end.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Err{read_source(io_error_from_errno(errno))};
  if (!S_ISREG(st.st_mode)) return Err{unsupported(kNotRegularFile)};
  const std::optional<FileKind> kind = classify_file("custom", path);
  if (!kind) return Err{unsupported(kBinaryOrCredentialStore)};

  auto opened = open_regular_file(path);
  if (!opened) {
    const IoErrorKind k = opened.error().kind;
    if (k == IoErrorKind::not_regular_file || k == IoErrorKind::is_a_directory) {
      return Err{unsupported(kNotRegularFile)};
    }
    return Err{read_source(opened.error())};
  }
  auto file = std::make_unique<FileReader>(std::move(opened).value());
  FileReader& source_file = *file;
  const auto before = source_file.status();
  if (!before) return Err{read_source(before.error())};

  // The output's folder is tried before the scan, which can take long.
  auto pending = PendingCopy::create(output);
  if (!pending) return Err{write_output(pending.error())};

  std::atomic<bool> never_cancelled{false};
  PlannedFile planned;
  planned.path = path;
  planned.area = "custom";
  planned.size = before->size;
  planned.mtime = file_time_from_unix(before->mtime_seconds, before->mtime_nanoseconds);
  planned.agent = AgentKind::custom;
  planned.kind = *kind;
  std::vector<SecretSpan> spans =
      merge_redaction_spans(scan_file(planned, selection, key, limits, never_cancelled).spans);

  RedactionResult result;
  result.source = platform::display_path(path);
  result.output = platform::display_path(output);
  result.redactions = spans.size();
  for (const SecretSpan& span : spans) ++result.by_category[span.category];

  std::unique_ptr<ByteReader> reader;
  if (is_zstd_path(path)) {
    auto decompressed = open_zstd_reader(std::move(file), before->size, limits);
    if (!decompressed) return Err{read_source(decompressed.error())};
    reader = std::move(decompressed).value();
  } else {
    reader = std::move(file);
  }
  // Text and JSON documents are the kinds read as UTF-16 when they start with its mark.
  const bool text_kind = *kind == FileKind::text || *kind == FileKind::json;
  const std::optional<IoError> copy_error = copy_redacted(*reader, pending->fd(), spans, text_kind);

  // The spans hold only for the content the scan read: a source that changed since it was
  // first opened (or another file now at its path) gives no copy.
  const auto after = source_file.status();
  if (!after) return Err{read_source(after.error())};
  struct stat now {};
  const bool same_path = ::stat(path.c_str(), &now) == 0 &&
                         static_cast<std::uint64_t>(now.st_dev) == before->device &&
                         static_cast<std::uint64_t>(now.st_ino) == before->inode;
  if (*after != *before || !same_path) {
    return Err{error_of(RedactError::Kind::read_source, std::string(kSourceChanged))};
  }
  if (copy_error) return Err{write_output(*copy_error)};
  reader.reset();

  struct stat copy_st {};
  if (::fstat(pending->fd(), &copy_st) != 0) return Err{read_source(io_error_from_errno(errno))};
  PlannedFile copy;
  copy.path = pending->path();
  copy.area = "custom";
  copy.size = static_cast<std::uint64_t>(copy_st.st_size);
  copy.agent = AgentKind::custom;
  const bool jsonl = *kind <= FileKind::jsonl;
  copy.kind = jsonl ? FileKind::jsonl : *kind;
  result.remaining_findings =
      scan_file(copy, selection, key, limits, never_cancelled).findings.size();
  if (jsonl) {
    auto counted = count_valid_jsonl_records(pending->path());
    if (!counted) return Err{read_source(counted.error())};
    result.valid_jsonl_records = *counted;
  }

  if (auto error = pending->publish()) return Err{write_output(*error)};
  return result;
}

}  // namespace qvn
