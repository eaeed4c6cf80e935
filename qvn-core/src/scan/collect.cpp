/*
 * Turns the text pieces of one scanned file into findings. take runs detection on each piece,
 * skips texts already seen with no match, and trims matches that overlap between the pieces of a
 * cut text; collect_findings then builds one Finding per remaining match into the context.
 * json_path writes a piece's JSON path with any key that holds a secret masked. The remembered
 * texts, the cut-text coverage and the findings cap all live in the context and carry over between
 * calls; a piece at offset 0 resets the coverage.
 */
#include "scan/collect.hpp"

#include <algorithm>
#include <utility>

#include "qvn/mask.hpp"
#include "qvn/rules.hpp"
#include "qvn/timestamp.hpp"

namespace qvn {

namespace {

constexpr std::string_view kCompressedNote =
    "file is zstd-compressed: line/column refer to the decompressed content";
constexpr std::string_view kTooManyFindings =
    "too many findings in one file; remaining findings not recorded";

}  // namespace

void FileScanContext::take(const TextPiece& piece) {
  // Detection is a function of the text alone (under one selection), so a text seen before
  // without a match has none now either.
  const bool rememberable = !piece.cut && piece.text.size() <= kRememberedTextBytes;
  // Cut pieces are never remembered, and texts too long for no_match_texts_ go into a separate set
  // instead.
  const bool recent = !piece.cut && !rememberable;
  if (rememberable && no_match_texts_.contains(piece.text)) return;
  if (recent && recent_no_match_texts_.contains(piece.text)) return;
  std::vector<SecretMatch> matches = detect(selection, piece.text, scratch_);
  if (rememberable && matches.empty()) no_match_texts_.insert(piece.text);
  if (recent && matches.empty()) recent_no_match_texts_.insert(piece.text);
  if (piece.cut) {
    const PieceCut& cut = *piece.cut;
    if (cut.offset == 0) cut_text_covered_ = 0;  // the first piece of a cut text
    // Drops matches that start at or past keep_below, and those whose start in the whole text lies
    // before the end of the last kept match. For example, with offset 100 and coverage 130, a
    // match at 20 (whole-text 120) goes, while one at 40 (whole-text 140) stays.
    std::erase_if(matches, [&](const SecretMatch& m) {
      return m.start >= cut.keep_below || cut.offset + m.start < cut_text_covered_;
    });
    // Coverage becomes the whole-text end of the last kept match; offset 100 and end 60 give 160.
    if (!matches.empty()) cut_text_covered_ = cut.offset + matches.back().end;
  }
  if (matches.empty()) return;
  std::optional<std::string> path;
  if (piece.json_path != nullptr) path = json_path(*piece.json_path);
  collect_findings(*this, piece.text, std::move(matches), piece.origin.get(), path,
                   piece.record_timestamp, piece.positions);
}

std::string FileScanContext::json_path(const JsonPlace& place) {
  const JsonKeyWriter mask_key = [&](std::string_view key, std::string& out) {
    const bool long_key = key.size() > kMaxJsonPathKeyChars;
    // A long key equal to the previous long key reuses that key's written form, so detection is
    // not run on it again.
    if (long_key && last_long_key_ == key) {
      out.append(last_long_key_form_);
      return;
    }
    const std::size_t from = out.size();
    const std::vector<SecretMatch> matches = detect(selection, key, scratch_);
    if (matches.empty()) {
      // A key with no secret in it is written only up to kMaxJsonPathKeyChars * 4 + 1 bytes.
      out.append(key.substr(0, kMaxJsonPathKeyChars * 4 + 1));
    } else {
      const CompiledRule& rule = selection.rules->rules[matches.front().rule];
      out.append(mask_secret(rule.mask, rule.reveal, rule.severity, rule.category, key));
    }
    // Keeps the text just appended for this key, from `from` onward, for the reuse check above.
    if (long_key) {
      last_long_key_.assign(key);
      last_long_key_form_.assign(out, from);
    }
  };
  return json_place_path(place, &mask_key);
}

void collect_findings(FileScanContext& ctx, std::string_view text, std::vector<SecretMatch> matches,
                      Origin origin, std::optional<std::string_view> json_path,
                      std::optional<std::string_view> record_timestamp, PositionMapper& position) {
  const RuleSet& rules = *ctx.selection.rules;
  for (SecretMatch& match : matches) {
    // At the cap, one oversized issue is pushed the first time only. This match and all later
    // ones, in this call and in later calls, are dropped.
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
    // The span end is clamped so it never lies before the start.
    ctx.spans.push_back(
        SecretSpan{start.byte_offset, std::max(start.byte_offset, end.byte_offset), rule.category});

    Finding f;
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
    // raw_path is set only when the file's real path differs from the path shown.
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
    // The record's own timestamp is used when looks_like_timestamp accepts it; otherwise the
    // context's fallback timestamp applies.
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

}  // namespace qvn
