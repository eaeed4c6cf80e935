// Redacted copies: a new file holding one source file with every secret that a scan of it
// finds replaced by a class token such as "[REDACTED_PASSWORD]", checked by scanning the copy
// again. The source is never changed and no existing file is ever overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/scanfile.hpp"
#include "read/byte_reader.hpp"

namespace qvn {

// The fixed warning of every redaction result.
inline constexpr std::string_view kRedactionWarning =
    "A redacted copy can still contain sensitive data that was not detected. Review it before "
    "sharing.";

// What one successful redaction did.
struct RedactionResult {
  std::string source;            // the source's canonical path, display text
  std::string output;            // the output path as the caller gave it, display text
  std::uint64_t redactions = 0;  // merged spans, one token each
  std::map<std::string, std::uint64_t> by_category;  // merged spans per category
  std::uint64_t remaining_findings = 0;              // findings of the rescan of the copy
  // JSON Lines sources only: (lines of the copy that parse as one JSON value, non-blank lines).
  std::optional<std::pair<std::uint64_t, std::uint64_t>> valid_jsonl_records;
  std::string warning{kRedactionWarning};

  friend bool operator==(const RedactionResult&, const RedactionResult&) = default;
};

// Why a redaction was refused or failed. Nothing is left at the output path in any case.
struct RedactError {
  enum class Kind : std::uint8_t {
    same_file,      // the output names the source
    output_exists,  // detail: the output path as given, display text
    read_source,    // detail: the system's or the decoder's error text
    write_output,   // detail: the system's or the decoder's error text
    unsupported,    // detail: kNotRegularFile or kBinaryOrCredentialStore
  };

  Kind kind = Kind::read_source;
  std::string detail;

  friend bool operator==(const RedactError&, const RedactError&) = default;
};

// The reasons of RedactError::Kind::unsupported.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kBinaryOrCredentialStore = "binary or credential store";

// The one-line English text of an error: "output path must differ from the source file",
// "output file already exists: PATH (choose another path)", "cannot read source: TEXT",
// "cannot write output: TEXT", "unsupported file: REASON".
std::string redact_error_text(const RedactError& error);

// Writes a redacted copy of `source` to the new file `output`.
//
// The source is resolved through links to its canonical path; it must then be a regular file
// (opened without following a link and without blocking) of a kind a custom scan reads (not a
// credential store, database, archive or media file). A name ending in ".zst" is read as its
// decompressed content under the decompression budget of `limits`; the copy is never
// compressed. An existing output path (also a dangling link) is refused before the source is
// looked at.
//
// The source is scanned with `selection`, `key` and `limits`; problems of that scan only leave
// secrets unredacted. The copy is written to a private temporary file (mode 0600) beside the
// output, rescanned as plain bytes whatever the output's name, flushed to disk and then linked
// to the output name, which must still be free. If the source changes (identity, size or
// modification time) between the scan and the end of the copy, the call fails with
// read_source. On any failure nothing is left at the output path or beside it.
//
// Runs on the calling thread; cannot be cancelled.
Result<RedactionResult, RedactError> write_redacted_copy(const std::filesystem::path& source,
                                                         const std::filesystem::path& output,
                                                         const RuleSelection& selection,
                                                         const FingerprintKey& key,
                                                         const ScanLimits& limits);

// The token that replaces a secret of `category`: "[REDACTED_" and the category's class
// (API_KEY, PASSWORD, TOKEN, PRIVATE_KEY, CLOUD_CREDENTIAL, DATABASE_CREDENTIAL, FINANCIAL,
// PERSONAL_DATA, INFRASTRUCTURE; SECRET for any other category) and "]".
std::string redaction_token(std::string_view category);

// Orders spans by start, the longer first at equal starts (stable otherwise), and merges each
// run of overlapping spans into one span carrying the category of its first span. Touching
// spans ([a,b) and [b,c)) stay apart.
std::vector<SecretSpan> merge_redaction_spans(std::vector<SecretSpan> spans);

// Counts the lines of a JSON Lines file: lines split at LF only; a line of nothing but space,
// tab, form feed and carriage return is passed over; every other line counts in `second` and,
// when it is exactly one JSON value (RFC 8259, UTF-8, paired surrogate escapes) with only JSON
// white space around it, in `first`. Streams the file: memory does not grow with line length
// (beyond one bit per nesting level). The path is opened as open_regular_file does.
Result<std::pair<std::uint64_t, std::uint64_t>, IoError> count_valid_jsonl_records(
    const std::filesystem::path& path);

}  // namespace qvn
