// Collecting findings: the per-file state of a scan, which is the sink of the file's readers,
// and the step that turns the detector's matches in one text into findings with exact file
// positions, masked values and keyed fingerprints, within the file's limits on findings and
// issues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/scanfile.hpp"
#include "read/position.hpp"
#include "read/text_sink.hpp"
#include "scan/text_set.hpp"

namespace qvn {

// The state of one file while it is scanned: what its readers gather, and the findings that
// the texts they hand on give. Created by the per-file scanner, owned by the one worker that
// scans the file; nothing in it is locked. The references are read only and must outlive the
// context.
struct FileScanContext final : TextSink, FileReadState {
  FileScanContext(const PlannedFile& file, const RuleSelection& selection,
                  const FingerprintKey& key, const ScanLimits& limits)
      : FileReadState(file, limits, *this),
        selection(selection),
        key(key),
        scratch_(selection.scratch_pool ? selection.scratch_pool->take() : DetectScratch{}) {}
  ~FileScanContext() override {
    try {
      if (selection.scratch_pool) selection.scratch_pool->give(std::move(scratch_));
    } catch (...) {  // memory ran short: the next file makes a scratch of its own
    }
  }
  FileScanContext(const FileScanContext&) = delete;
  FileScanContext& operator=(const FileScanContext&) = delete;

  // Runs the detector over the piece and collects the matches it keeps. Of a cut text, a
  // piece keeps the matches that start before its `keep_below`, except one that starts inside
  // the match last kept from the pieces before (the same secret, seen again in the overlap):
  // so a secret shorter than the overlap that runs across a cut is found once, whole.
  void take(const TextPiece& piece) override;
  // The path of `place` with every key in which a rule of the selection matches written masked
  // (under that rule's mask), long keys and paths cut.
  std::string json_path(const JsonPlace& place) override;

  std::vector<Finding> findings;
  std::vector<SecretSpan> spans;                  // one per finding, same order
  bool findings_capped = false;                   // the "too many findings" issue was pushed
  std::optional<std::string> fallback_timestamp;  // the file's modification time
  const RuleSelection& selection;
  const FingerprintKey& key;

  // Texts up to this many bytes that gave no match are remembered (at most
  // kMaxRememberedTexts per file): agent records repeat the same short keys and values in
  // every line, and each would otherwise go through every rule's screen again.
  static constexpr std::size_t kRememberedTextBytes = 64;
  static constexpr std::size_t kMaxRememberedTexts = 4096;
  // The last few longer texts that gave no match, up to this many bytes each, are remembered
  // too: agent records keep many texts twice, one right after the other (a tool's output in the
  // message and in the tool's result, a reply in its response and in its event).
  static constexpr std::size_t kRecentTextBytes = 256 * 1024;
  static constexpr std::size_t kRecentTexts = 3;

 private:
  DetectScratch scratch_;  // from the selection's pool, given back at the end
  ShortTextSet no_match_texts_{kRememberedTextBytes, kMaxRememberedTexts};
  RecentTexts recent_no_match_texts_{kRecentTextBytes, kRecentTexts};
  std::uint64_t cut_text_covered_ = 0;  // end of the last match kept from a cut text
  // The last long key written in a path, and how: the findings under one long key read it once.
  std::string last_long_key_;
  std::string last_long_key_form_;
};

// Turns the matches that `detect` returned for exactly `text` into findings and spans, in
// order, with `origin` (and the exposure it fixes), `json_path`, the record's timestamp when it
// has the shape of an ISO 8601 date-time (else the file's), the context's session and
// project, and the positions that `position` gives for each match's first byte and end.
// Once the file holds limits.max_findings_per_file findings, the rest are dropped and one
// "too many findings" issue is pushed for the whole file. Never fails.
void collect_findings(FileScanContext& ctx, std::string_view text, std::vector<SecretMatch> matches,
                      Origin origin, std::optional<std::string_view> json_path,
                      std::optional<std::string_view> record_timestamp, PositionMapper& position);

}  // namespace qvn
