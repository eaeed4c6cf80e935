#include "qvn/scanfile.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "base/platform_fs.hpp"
#include "qvn/discovery.hpp"
#include "qvn/timestamp.hpp"
#include "read/byte_reader.hpp"
#include "read/jsonscan.hpp"
#include "read/origin.hpp"
#include "read/position.hpp"
#include "read/readers.hpp"
#include "read/zstd_reader.hpp"
#include "scan/collect.hpp"

namespace qvn {
namespace {

// Length of a UUID in text form.
constexpr std::size_t kSessionIdBytes = 36;

bool is_hex_or_dash(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The file's own bytes, counted as they are read: tells `told` the count each time it has
// grown by another step, and once more when the reading ends. One reader of one file; a read
// costs an addition and a comparison.
class CountingReader final : public ByteReader {
 public:
  CountingReader(FileReader file, const ReadProgressFn& told)
      : file_(std::move(file)), told_(told) {}

  Result<std::size_t, IoError> read(std::span<char> buffer) override {
    auto got = file_.read(buffer);
    if (got.ok()) {
      read_ += *got;
      if (read_ >= next_) tell();
    }
    return got;
  }

  // Tells the count read since the last step, if any: the reading has ended (to the end of the
  // file, or where a cancel or a failure stopped it).
  void finish() {
    if (read_ > told_count_) tell();
  }

 private:
  void tell() {
    next_ = read_ + kReadProgressStepBytes;
    told_count_ = read_;
    told_(read_);
  }

  FileReader file_;
  const ReadProgressFn& told_;
  std::uint64_t read_ = 0;
  std::uint64_t told_count_ = 0;
  std::uint64_t next_ = kReadProgressStepBytes;
};

}  // namespace

std::optional<std::string> file_name_session_id(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  const std::string_view whole = name;
  const std::string_view stem = whole.substr(0, whole.find(".jsonl"));
  if (stem.size() < kSessionIdBytes) return std::nullopt;
  const std::string_view tail = stem.substr(stem.size() - kSessionIdBytes);
  // Only ASCII is accepted below, so a tail that starts inside a character fails there.
  if (!std::all_of(tail.begin(), tail.end(), is_hex_or_dash)) return std::nullopt;
  if (std::count(tail.begin(), tail.end(), '-') != 4) return std::nullopt;
  return std::string(tail);
}

FileScanResult scan_file(const PlannedFile& file, const RuleSelection& selection,
                         const FingerprintKey& key, const ScanLimits& limits,
                         const std::atomic<bool>& cancel, const ReadProgressFn& read_progress) {
  FileScanContext ctx(file, selection, key, limits);
  ctx.display_path = platform::display_path(file.path);
  ctx.compressed = is_zstd_path(file.path);
  ctx.session_id = file_name_session_id(file.path);
  if (file.mtime)
    ctx.fallback_timestamp = format_utc_timestamp(unix_seconds_from_file_time(*file.mtime));

  try {
    if (limits.max_file_bytes != 0 && file.size > limits.max_file_bytes) {
      ctx.read_failed = true;
      push_issue(ctx, std::nullopt, IssueKind::skipped,
                 "file larger than limit (" + std::to_string(file.size) + " bytes)");
    } else if (auto opened = open_regular_file(platform::system_platform(), file.path, file.root);
               !opened) {
      ctx.read_failed = true;
      push_issue(ctx, std::nullopt, IssueKind::unreadable,
                 io_error_issue_text("cannot open: ", opened.error()));
    } else if (!read_progress && !ctx.compressed) {
      read_source(ctx, *opened, cancel);
    } else if (!ctx.compressed) {
      CountingReader counted(std::move(opened).value(), read_progress);
      read_source(ctx, counted, cancel);
      counted.finish();
    } else {
      std::unique_ptr<ByteReader> plain;
      CountingReader* counted = nullptr;  // owned by the decompressor once it is set up
      if (read_progress) {
        auto counting = std::make_unique<CountingReader>(std::move(opened).value(), read_progress);
        counted = counting.get();
        plain = std::move(counting);
      } else {
        plain = std::make_unique<FileReader>(std::move(opened).value());
      }
      auto decompressed = open_zstd_reader(std::move(plain), file.size, limits);
      if (!decompressed) {
        ctx.read_failed = true;
        push_issue(ctx, std::nullopt, IssueKind::decompression,
                   "zstd: " + decompressed.error().text);
      } else {
        read_source(ctx, **decompressed, cancel);
        if (counted) counted->finish();
      }
    }
  } catch (const std::bad_alloc&) {
    ctx.read_failed = true;
    push_issue(ctx, std::nullopt, IssueKind::unreadable, "scan failed: out of memory");
  } catch (const std::exception&) {
    // The exception's own text is not used: it could quote the content being read.
    ctx.read_failed = true;
    push_issue(ctx, std::nullopt, IssueKind::unreadable, "scan failed: internal error");
  } catch (...) {
    ctx.read_failed = true;
    push_issue(ctx, std::nullopt, IssueKind::unreadable, "scan failed: internal error");
  }

  FileScanResult result;
  result.findings = std::move(ctx.findings);
  result.issues = std::move(ctx.issues);
  result.spans = std::move(ctx.spans);
  result.records = ctx.records;
  result.bytes = ctx.bytes;
  result.skipped_blobs = ctx.skipped_blobs;
  result.findings_capped = ctx.findings_capped;
  result.read_whole = !ctx.read_failed;
  return result;
}

}  // namespace qvn
