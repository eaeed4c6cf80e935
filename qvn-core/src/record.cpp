/*
 * Turns detector matches into findings and scans JSON string values for them, with state shared
 * through FileScanContext: its findings, spans, issues and per-depth scratch. scan_json_value
 * recurses into a value that itself holds JSON and scans each string leaf with an offset mapper
 * chained to the outer one. Values over max_string_bytes go to scan_value_in_chunks instead. Both
 * call record_findings, which maps match offsets to file positions, builds each Finding and its
 * span, and stops at max_findings_per_file.
 */
#include "qvn/record.hpp"

#include <algorithm>
#include <utility>

#include "qvn/rules.hpp"
#include "qvn/timestamp.hpp"
#include "unicode.hpp"

namespace qvn {

namespace {

constexpr std::string_view kCompressedNote =
    "file is zstd-compressed: line/column refer to the decompressed content";
constexpr std::string_view kTooManyFindings =
    "too many findings in one file; remaining findings not recorded";
// Shortest raw string inside JSON held in a value that is worth scanning.
constexpr std::size_t kMinScannedRawBytes = 6;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Each level sits behind a unique_ptr, so a reference returned here stays valid when deeper calls
// grow the vector.
FileScanContext::JsonScratch& scratch_at(FileScanContext& ctx, std::uint64_t depth) {
  while (ctx.json_scratch.size() <= depth) {
    ctx.json_scratch.push_back(std::make_unique<FileScanContext::JsonScratch>());
  }
  return *ctx.json_scratch[depth];
}

// The text from its first character that is not White_Space on (empty when there is none).
std::string_view skip_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!unicode::is_white_space(unicode::decode_next(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

}  // namespace

void push_issue(FileScanContext& ctx, std::optional<std::uint64_t> line, IssueKind kind,
                std::string message) {
  if (ctx.issues.size() >= kMaxIssuesPerFile) return;
  ctx.issues.push_back(ScanIssue{ctx.display_path, line, kind, std::move(message)});
}

void record_findings(FileScanContext& ctx, std::string_view text, std::vector<SecretMatch> matches,
                     Origin origin, std::optional<std::string_view> json_path,
                     std::optional<std::string_view> record_timestamp, PositionMapper& position) {
  const RuleSet& rules = *ctx.selection.rules;
  for (SecretMatch& match : matches) {
    // The cap issue is pushed only once, guarded by findings_capped; this match and the rest of
    // this call's matches are dropped.
    if (ctx.findings.size() >= ctx.limits.max_findings_per_file) {
      if (!ctx.findings_capped) {
        ctx.findings_capped = true;
        push_issue(ctx, std::nullopt, IssueKind::oversized, std::string(kTooManyFindings));
      }
      return;
    }
    const CompiledRule& rule = rules.rules[match.rule];
    const std::string_view secret = text.substr(match.start, match.end - match.start);

    SecretIdentity identity = identify_secret(rule, ctx.key, secret);
    const FilePosition start = position.at(match.start);
    const FilePosition end = position.at(match.end);
    // Each kept match also adds a byte span with its rule's category, and the span's end is kept
    // at or after its start.
    ctx.spans.push_back(
        SecretSpan{start.byte_offset, std::max(start.byte_offset, end.byte_offset), rule.category});

    Finding f;
    // The id depends on the place as well as the secret, so the same secret at two places gets two
    // ids.
    f.id = finding_id_for(ctx.key, identity.fingerprint, ctx.display_path, start.line, start.column,
                          rule.id);
    f.fingerprint = std::move(identity.fingerprint);
    f.masked = std::move(identity.masked);
    f.secret_len = identity.secret_len;
    f.rule_id = rule.id;
    f.rule_name = rule.name;
    f.category = rule.category;
    f.severity = rule.severity;
    f.confidence = match.confidence;
    f.confidence_level = confidence_level_for(match.confidence);
    f.agent = ctx.file.agent;
    f.area = ctx.file.area;
    f.location.path = ctx.display_path;
    if (ctx.file.path.native() != ctx.display_path) f.raw_path = ctx.file.path.native();
    f.location.line = start.line;
    f.location.column = start.column;
    f.location.byte_offset = start.byte_offset;
    if (json_path) f.location.json_path = std::string(*json_path);
    f.location.compressed = ctx.compressed;
    f.origin = origin;
    f.exposure = exposure_for_origin(origin);
    f.session_id = ctx.session_id;
    f.project = ctx.project;
    std::optional<std::string> stamp;
    // A record timestamp that looks_like_timestamp rejects falls back to the file's timestamp.
    if (record_timestamp) stamp = looks_like_timestamp(*record_timestamp);
    f.timestamp = stamp ? std::move(stamp) : ctx.fallback_timestamp;
    f.privacy = rule.privacy;
    f.remediation = rule.remediation;
    f.risk.level = rule.severity;
    f.notes = std::move(match.notes);
    if (ctx.compressed) f.notes.emplace_back(kCompressedNote);
    ctx.findings.push_back(std::move(f));
  }
}

namespace {

// Runs the detector over `value` in chunks of limits.chunk_bytes that overlap by at most
// limits.chunk_overlap_bytes. Each chunk owns the matches that start before the next chunk
// begins (the last chunk owns the rest), so a secret shorter than the overlap is always found
// whole in the chunk that owns its start; a match of a later chunk that starts inside a match
// already recorded is the same secret seen again and is dropped.
void scan_value_in_chunks(FileScanContext& ctx, std::string_view value, const JsonValueSite& site,
                          OffsetMapper& value_offsets, TextPositions& record_line) {
  const std::uint64_t len = value.size();
  // chunk is at least 1 and overlap at most half of it, so `next` lies past `s` and the loop
  // advances.
  const std::uint64_t chunk = std::max<std::uint64_t>(ctx.limits.chunk_bytes, 1);
  const std::uint64_t overlap = std::min(chunk / 2, ctx.limits.chunk_overlap_bytes);
  std::uint64_t s = 0;
  std::uint64_t covered = 0;  // end of the last recorded match, in value offsets
  while (true) {
    // The chunk end is then moved forward off UTF-8 continuation bytes, so no character is split;
    // the start of the next chunk is moved the same way.
    std::uint64_t e = std::min(s + chunk, len);
    while (e < len && is_continuation(value[e])) ++e;
    std::uint64_t next = len;  // where the next chunk starts; len when this is the last
    if (e < len) {
      // E.g. chunk 100, overlap 20 and 250 ASCII bytes give chunks [0,100), [80,180) and
      // [160,250). The first chunk owns matches starting below 80, the second those from 80 to
      // below 160.
      next = e - overlap;
      while (next < len && is_continuation(value[next])) ++next;
    }
    const std::string_view text = value.substr(s, e - s);
    std::vector<SecretMatch> matches = detect(ctx.selection, text);
    std::erase_if(matches, [&](const SecretMatch& m) {
      // Drops a match that starts inside the last recorded one (the same secret seen again in the
      // overlap) or one the next chunk owns.
      return s + m.start < covered || (e < len && s + m.start >= next);
    });
    if (!matches.empty()) covered = s + matches.back().end;
    // The base `s` turns offsets in the chunk into offsets in the value.
    JsonStringPositions positions(value_offsets, record_line, s);
    record_findings(ctx, text, std::move(matches), site.origin, site.json_path,
                    site.record_timestamp, positions);
    if (e >= len) return;
    s = next;
  }
}

}  // namespace

void scan_json_value(FileScanContext& ctx, std::string_view value, const JsonValueSite& site,
                     std::uint64_t depth, OffsetMapper& value_offsets, TextPositions& record_line) {
  const std::string_view rest = skip_white_space(value);
  // A value is tried as JSON only if it starts (after White_Space) with an object or array and is
  // under the depth and size limits.
  if (!rest.empty() && depth < ctx.limits.max_embedded_json_depth &&
      (rest.front() == '{' || rest.front() == '[') && value.size() <= ctx.limits.max_string_bytes) {
    FileScanContext::JsonScratch& scratch = scratch_at(ctx, depth);
    if (parse_json_leaves(value, scratch.leaves) && !scratch.leaves.empty()) {
      std::string path;
      for (const JsonLeaf& leaf : scratch.leaves.leaves()) {
        // Leaves that are not strings, and strings shorter than kMinScannedRawBytes raw bytes, are
        // passed over.
        if (leaf.kind != JsonLeafKind::string || leaf.end - leaf.start < kMinScannedRawBytes) {
          continue;
        }
        const std::string_view raw = value.substr(leaf.start, leaf.end - leaf.start);
        const std::string_view key = json_path_last_key(leaf.path);
        // Leaves under metadata keys are skipped, but a "type" key is still scanned.
        if (key != "type" && is_metadata_key(key)) continue;
        // The decoded leaf lives in the next level's scratch, which deeper calls leave alone.
        const std::string_view inner = unescape_json_string(raw, scratch_at(ctx, depth + 1).value);
        // The path is the outer path, the embedded-path separator, then the leaf's own path; one
        // string is reused across leaves.
        path.assign(site.json_path);
        path.append(kEmbeddedPathSeparator);
        path.append(leaf.path);
        JsonValueSite inner_site = site;
        inner_site.json_path = path;
        OffsetMapper inner_offsets(value_offsets, leaf.start, raw);
        scan_json_value(ctx, inner, inner_site, depth + 1, inner_offsets, record_line);
      }
      // Once the value is parsed, only its leaves are scanned, not the value itself as text.
      return;
    }
  }
  // A value too large to scan whole records an issue and is scanned in overlapping chunks; such a
  // value never took the JSON branch above.
  if (value.size() > ctx.limits.max_string_bytes) {
    push_issue(ctx, site.line_number, IssueKind::oversized,
               "string at " + std::string(site.json_path) + " larger than " +
                   std::to_string(ctx.limits.max_string_bytes) + " bytes; scanned in chunks");
    scan_value_in_chunks(ctx, value, site, value_offsets, record_line);
    return;
  }
  std::vector<SecretMatch> matches = detect(ctx.selection, value);
  // With no matches, no positions object is built.
  if (matches.empty()) return;
  JsonStringPositions positions(value_offsets, record_line);
  record_findings(ctx, value, std::move(matches), site.origin, site.json_path,
                  site.record_timestamp, positions);
}

}  // namespace qvn
