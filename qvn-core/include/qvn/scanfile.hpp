// Scanning one planned file: open it (through the size-limited decompressor for a ".zst"
// name), read it by its kind within the scan's limits, run the detector on every text taken
// from it, and return its findings, issues, secret spans and counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// The byte range of one recorded secret in the file's content (the decompressed content of a
// compressed file), for redacted copies.
struct SecretSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive, never below start
  std::string category;   // the rule's category

  friend bool operator==(const SecretSpan&, const SecretSpan&) = default;
};

// What scanning one planned file yields. The caller owns it.
struct FileScanResult {
  std::vector<Finding> findings;  // in recording order
  std::vector<ScanIssue> issues;  // at most kMaxIssuesPerFile
  std::vector<SecretSpan> spans;  // one per finding, same order
  // JSON Lines: lines read whole (blank and invalid ones included, over-long ones not); text:
  // lines whose end was read; 1 for a JSON document parsed whole; 0 for a database file and
  // for a file that was not read.
  std::uint64_t records = 0;
  // Bytes of the content consumed (after decompression).
  std::uint64_t bytes = 0;
  // String values of JSON Lines records passed over as metadata or embedded data.
  std::uint64_t skipped_blobs = 0;
  bool findings_capped = false;  // the per-file findings cap was reached
  // The whole content was read (or the reading was cancelled). False when the file was
  // skipped for its size, could not be opened or decompressed, failed part-way or its scan
  // failed: then what the file held before is not known to be gone.
  bool read_whole = true;
};

// Told, while a file is read, how many of its bytes as stored on disk (the compressed bytes of
// a compressed file) have been read so far: a count that only grows.
using ReadProgressFn = std::function<void(std::uint64_t)>;

// Reads `file` and scans everything taken from it with `selection`, fingerprints under `key`.
// Never fails: a file above `limits.max_file_bytes` (when not 0), one that cannot be opened
// (only regular files are opened, never following a link and never blocking), a compressed
// file whose frame cannot be set up, a read error part-way and an internal failure each become
// one issue of the result and clear `read_whole`; what was recorded before a failure stays.
// `cancel` is only read: once set, the reader stops at its next test point (each line, each piece
// of an over-long line, each chunk, each block of a database file, the wait for the right to
// hold a line or document of more than 8 MiB, which one file at a time of the process has) and
// the result holds what was gathered, without an issue. A JSON document read whole is not
// interrupted once read.
//
// `read_progress`, when given, is called on the calling thread each time another MiB of the
// file has been read (kReadProgressStepBytes), so that the progress of a large file shows
// before the file ends, and once more with the whole count when the reading ends (at the end
// of the file or where a cancel stopped it) if it grew since; it must not throw.
//
// Safe to call from many threads at once, each on its own file; `selection`, `key` and
// `limits` are only read.
FileScanResult scan_file(const PlannedFile& file, const RuleSelection& selection,
                         const FingerprintKey& key, const ScanLimits& limits,
                         const std::atomic<bool>& cancel, const ReadProgressFn& read_progress = {});

// How many more bytes of a file are read between two calls of a scan_file's `read_progress`.
inline constexpr std::uint64_t kReadProgressStepBytes = std::uint64_t{1} << 20;

// The session id in a file name: the last 36 bytes of the name's part before the first
// ".jsonl" (or of the whole name), when they are hexadecimal digits and exactly four "-";
// letters as they stand. None otherwise, or when the name is not valid UTF-8.
std::optional<std::string> file_name_session_id(const std::filesystem::path& path);

}  // namespace qvn
