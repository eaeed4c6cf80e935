/*
 * Maps scan modes and file kinds to the lowercase names written to output; each switch names every
 * enumerator, so the trailing return is reached only for a value outside the enum.
 */
#include "qvn/scan_types.hpp"

namespace qvn {

std::string_view name(ScanMode v) {
  switch (v) {
    case ScanMode::quick: return "quick";
    case ScanMode::full: return "full";
    case ScanMode::deep: return "deep";
    case ScanMode::privacy: return "privacy";
  }
  // An out-of-range mode reads as full, and an out-of-range file kind as text below.
  return "full";
}

std::string_view name(FileKind v) {
  switch (v) {
    case FileKind::claude_transcript: return "claude_transcript";
    case FileKind::claude_history: return "claude_history";
    case FileKind::codex_rollout: return "codex_rollout";
    case FileKind::codex_history: return "codex_history";
    case FileKind::jsonl: return "jsonl";
    case FileKind::json: return "json";
    case FileKind::text: return "text";
    case FileKind::sqlite: return "sqlite";
  }
  return "text";
}

}  // namespace qvn
