/*
 * Scans one planned file for secrets and packs what it found into a FileScanResult. scan_file
 * checks the size limit, opens the file, lays a zstd decoder over it when the path says so, and
 * hands the stream to scan_source, which picks the reader for the file's kind. Every step writes
 * into one FileScanContext: findings, issues, counts and read_failed, which becomes read_whole.
 * Failures, thrown exceptions included, are recorded as issues rather than passed up. A JSON
 * document too large to parse falls back to the text reader through PrefixedReader, which replays
 * the bytes already read.
 */
#include "qvn/scanfile.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "platform_fs.hpp"
#include "qvn/byte_reader.hpp"
#include "qvn/discovery.hpp"
#include "qvn/jsonscan.hpp"
#include "qvn/origin.hpp"
#include "qvn/position.hpp"
#include "qvn/timestamp.hpp"
#include "qvn/zstd_reader.hpp"
#include "scanfile_internal.hpp"

namespace qvn {
namespace {

// A document too large to parse is handed to the text reader through a smaller buffer.
constexpr std::size_t kLargeDocumentBufferBytes = 8192;
// Length of a UUID in text form.
constexpr std::size_t kSessionIdBytes = 36;

// The bytes already read, then the rest of the reader.
class PrefixedReader final : public ByteReader {
 public:
  PrefixedReader(std::string prefix, ByteReader& rest) : prefix_(std::move(prefix)), rest_(rest) {}

  Result<std::size_t, IoError> read(std::span<char> buffer) override {
    // A read never mixes the prefix and the rest: the read that ends the prefix may return short,
    // and the next one goes to rest_.
    if (pos_ < prefix_.size()) {
      const std::size_t n = std::min(buffer.size(), prefix_.size() - pos_);
      std::memcpy(buffer.data(), prefix_.data() + pos_, n);
      pos_ += n;
      return n;
    }
    return rest_.read(buffer);
  }

 private:
  std::string prefix_;
  std::size_t pos_ = 0;
  // Borrowed: the reader it wraps must outlive this one.
  ByteReader& rest_;
};

// The issue text of an input failure: the kind's fixed text, then the system's or the
// decoder's own text (never file content) when it says more than that.
std::string io_issue_text(std::string_view what, const IoError& error) {
  const std::string_view kind = kind_description(error.kind);
  std::string out(what);
  out += kind;
  // When the error's own text equals the kind's fixed text, it is not repeated.
  if (!error.text.empty() && error.text != kind) {
    out += ": ";
    out += error.text;
  }
  return out;
}

bool is_hex_or_dash(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> file_name_session_id(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  const std::string_view whole = name;
  // Without ".jsonl", find gives npos and the whole name is the stem; with it, everything from the
  // first ".jsonl" on (such as ".jsonl.zst") is cut.
  const std::string_view stem = whole.substr(0, whole.find(".jsonl"));
  if (stem.size() < kSessionIdBytes) return std::nullopt;
  // The id is the last 36 bytes of the stem, so text before it in the name is allowed.
  const std::string_view tail = stem.substr(stem.size() - kSessionIdBytes);
  // Only ASCII is accepted below, so a tail that starts inside a character fails there.
  if (!std::all_of(tail.begin(), tail.end(), is_hex_or_dash)) return std::nullopt;
  // Exactly four dashes, as in the 8-4-4-4-12 form; where they stand is not checked.
  if (std::count(tail.begin(), tail.end(), '-') != 4) return std::nullopt;
  return std::string(tail);
}

std::optional<IoError> scan_json_document(FileScanContext& ctx, BufferedReader& reader,
                                          const std::atomic<bool>& cancel) {
  std::string doc;
  // One byte past the limit is reserved, the most the loop below can read.
  doc.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(ctx.file.size, kMaxJsonDocumentBytes) + 1));
  std::vector<char> buf(kScanBufferBytes);
  // At most kMaxJsonDocumentBytes + 1 bytes are read: the extra byte is enough to show the
  // document is too large without holding more of it.
  while (doc.size() <= kMaxJsonDocumentBytes) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buf.size(), kMaxJsonDocumentBytes + 1 - doc.size()));
    auto got = reader.read(std::span<char>(buf.data(), want));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    doc.append(buf.data(), *got);
  }
  // The bytes already read are replayed ahead of the rest, so the text reader sees the stream from
  // its first byte.
  if (doc.size() > kMaxJsonDocumentBytes) {
    PrefixedReader whole(std::move(doc), reader);
    BufferedReader small(whole, kLargeDocumentBufferBytes);
    return scan_text_chunks(ctx, small, cancel);
  }

  ctx.bytes = doc.size();
  // The whole document counts as one record, whether it parses or not.
  ctx.records = 1;
  const Origin origin = area_origin(ctx.file.area);
  JsonLeafList leaves;
  // Input that does not parse as JSON is scanned as one text, with positions counted over that
  // text and no JSON path.
  if (!parse_json_leaves(doc, leaves)) {
    DecodedText text;
    text.append(doc);
    std::vector<SecretMatch> matches = detect(ctx.selection, text.view());
    if (matches.empty()) return std::nullopt;
    TextPositions positions(text, TextOrigin{});
    record_findings(ctx, text.view(), std::move(matches), origin, std::nullopt, std::nullopt,
                    positions);
    return std::nullopt;
  }
  // Leaves are offsets in the raw document; positions are counted in it directly.
  TextPositions document(doc, TextOrigin{});
  std::string scratch;
  for (const JsonLeaf& leaf : leaves.leaves()) {
    if (leaf.kind != JsonLeafKind::string) continue;
    const std::string_view content =
        std::string_view(doc).substr(leaf.start, leaf.end - leaf.start);
    // Leaves shorter than 6 raw bytes are skipped; the length is that of the escaped content,
    // before unescaping.
    if (content.size() < 6) continue;
    const std::string_view value = unescape_json_string(content, scratch);
    const std::string_view key = json_path_last_key(leaf.path);
    // Metadata keys are skipped, except "id", which is scanned.
    if (key != "id" && is_metadata_key(key)) continue;
    std::vector<SecretMatch> matches = detect(ctx.selection, value);
    if (matches.empty()) continue;
    // Match offsets are in the unescaped value; OffsetMapper leads them back into the escaped
    // content at leaf.start, and JsonStringPositions turns those into positions in the document.
    OffsetMapper offsets(leaf.start, content);
    JsonStringPositions positions(offsets, document);
    record_findings(ctx, value, std::move(matches), origin, leaf.path, std::nullopt, positions);
  }
  return std::nullopt;
}

void scan_source(FileScanContext& ctx, ByteReader& source, const std::atomic<bool>& cancel) {
  BufferedReader reader(source, kScanBufferBytes);
  std::optional<IoError> error;
  switch (ctx.file.kind) {
    case FileKind::claude_transcript:
    case FileKind::claude_history:
    case FileKind::codex_rollout:
    case FileKind::codex_history:
    case FileKind::jsonl:
      error = scan_jsonl_records(ctx, reader, cancel);
      break;
    case FileKind::json:
      error = scan_json_document(ctx, reader, cancel);
      break;
    case FileKind::text:
      error = scan_text_chunks(ctx, reader, cancel);
      break;
    case FileKind::sqlite:
      error = scan_sqlite_strings(ctx, reader, cancel);
      break;
  }
  if (error) {
    ctx.read_failed = true;
    // A read error of a compressed file is reported as a decompression issue, of a plain one as
    // unreadable; findings recorded before it stay.
    push_issue(ctx, std::nullopt, ctx.compressed ? IssueKind::decompression : IssueKind::unreadable,
               io_issue_text("read error: ", *error));
  }
}

FileScanResult scan_file(const PlannedFile& file, const RuleSelection& selection,
                         const FingerprintKey& key, const ScanLimits& limits,
                         const std::atomic<bool>& cancel) {
  FileScanContext ctx(file, selection, key, limits);
  ctx.display_path = platform::display_path(file.path);
  ctx.compressed = is_zstd_path(file.path);
  ctx.session_id = file_name_session_id(file.path);
  if (file.mtime)
    ctx.fallback_timestamp = format_utc_timestamp(unix_seconds_from_file_time(*file.mtime));

  try {
    // A limit of 0 means no limit; the size compared is file.size from the plan.
    if (limits.max_file_bytes != 0 && file.size > limits.max_file_bytes) {
      ctx.read_failed = true;
      push_issue(ctx, std::nullopt, IssueKind::skipped,
                 "file larger than limit (" + std::to_string(file.size) + " bytes)");
    } else if (auto opened = open_regular_file(file.path); !opened) {
      ctx.read_failed = true;
      push_issue(ctx, std::nullopt, IssueKind::unreadable,
                 io_issue_text("cannot open: ", opened.error()));
    } else if (!ctx.compressed) {
      scan_source(ctx, *opened, cancel);
    } else {
      auto plain = std::make_unique<FileReader>(std::move(opened).value());
      // The decoder takes ownership of the file reader and gets the planned size and the limits.
      auto decompressed = open_zstd_reader(std::move(plain), file.size, limits);
      if (!decompressed) {
        ctx.read_failed = true;
        push_issue(ctx, std::nullopt, IssueKind::decompression,
                   "zstd: " + decompressed.error().text);
      } else {
        scan_source(ctx, **decompressed, cancel);
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory gets its own fixed text; every catch marks the file as not read whole.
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
  // False whenever any step above set read_failed, including a skipped or unopened file.
  result.read_whole = !ctx.read_failed;
  return result;
}

}  // namespace qvn
