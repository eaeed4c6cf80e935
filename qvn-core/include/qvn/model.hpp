// The finding model: the records that describe what a scan found and how it went, their
// enumerations with fixed names, and their JSON forms.
//
// All records are plain values. JSON writers cannot fail; readers return an error text and
// never a partial record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/result.hpp"

namespace qvn {

// ---------------------------------------------------------------------------------------------
// Enumerations. Each has a fixed order (its index) and one text form, its name.

enum class Severity : std::uint8_t { info, low, medium, high, critical };
enum class ConfidenceLevel : std::uint8_t { low, medium, high, very_high };
enum class Origin : std::uint8_t {
  user_input,
  assistant_output,
  tool_call,
  tool_result,
  system,
  file_snapshot,
  unknown,
};
enum class ExposureKind : std::uint8_t {
  possibly_submitted_to_ai,
  tool_output_exposure,
  assistant_generated,
  locally_detected,
  unknown,
};
enum class AgentKind : std::uint8_t { claude_code, codex, custom };
enum class IssueKind : std::uint8_t {
  unreadable,
  malformed_record,
  partial_record,
  oversized,
  skipped,
  decompression,
};
// The value check a rule asks for. Text form: "none", "luhn", "iban", "bsn", "jwt",
// "basic-auth", "complex", "token-like".
enum class ValidatorKind : std::uint8_t {
  none,
  luhn,
  iban,
  bsn,
  jwt,
  basic_auth,
  complex,
  token_like
};
// The user's triage of one secret (one fingerprint).
enum class TriageStatus : std::uint8_t {
  new_,
  investigating,
  confirmed,
  false_positive,
  accepted_risk,
  rotation_required,
  rotated,
  revoked,
  resolved,
};

// The name of a value: its only text form outside the process.
std::string_view name(Severity v);
std::string_view name(ConfidenceLevel v);
std::string_view name(Origin v);
std::string_view name(ExposureKind v);
std::string_view name(AgentKind v);
std::string_view name(IssueKind v);
std::string_view name(ValidatorKind v);
std::string_view name(TriageStatus v);

// The value whose name is exactly `text` (byte for byte), or none.
template <class E>
std::optional<E> from_name(std::string_view text);

// "Informational", "Low", "Medium", "High", "Critical".
std::string_view severity_label(Severity s);
// Band of a confidence: below 40 low, below 65 medium, below 85 high, else very_high.
ConfidenceLevel confidence_level_for(std::uint8_t confidence);
// The exposure class that an origin fixes.
ExposureKind exposure_for_origin(Origin origin);
// Lenient agent name: ASCII lower-casing, '-' and ' ' read as '_'; "claude", "claude_code",
// "codex", "openai_codex", "custom". No trimming.
std::optional<AgentKind> parse_agent_kind(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Records.

struct Location {
  std::string path;
  std::uint64_t line = 0;    // from 1; 0 when the content has no line structure
  std::uint64_t column = 0;  // in characters, from 1; 0 together with line 0
  std::uint64_t byte_offset = 0;
  std::optional<std::string> json_path;
  bool compressed = false;  // positions then refer to the decompressed content

  friend bool operator==(const Location&, const Location&) = default;
};

struct RiskFactor {
  std::string label;
  std::int32_t delta = 0;

  friend bool operator==(const RiskFactor&, const RiskFactor&) = default;
};

struct Risk {
  std::uint8_t score = 0;
  Severity level = Severity::info;
  std::vector<RiskFactor> factors;

  friend bool operator==(const Risk&, const Risk&) = default;
};

// One detected secret or piece of personal data at one place. Never holds the secret itself.
struct Finding {
  std::string id;  // 20 lower-case hex characters
  std::string rule_id;
  std::string rule_name;
  std::string category;
  Severity severity = Severity::info;
  std::uint8_t confidence = 0;
  ConfidenceLevel confidence_level = ConfidenceLevel::low;
  std::string fingerprint;  // 16 lower-case hex characters
  std::string masked;
  std::uint64_t secret_len = 0;  // in Unicode scalar values
  AgentKind agent = AgentKind::custom;
  std::string area;
  Location location;
  Origin origin = Origin::unknown;
  ExposureKind exposure = ExposureKind::unknown;
  std::optional<std::string> session_id;
  std::optional<std::string> project;
  std::optional<std::string> timestamp;
  bool privacy = false;
  std::string remediation;
  Risk risk;
  std::vector<std::string> notes;
  // The file's name as the file system holds it, when that is not valid UTF-8 (and so not
  // `location.path`, which shows it with U+FFFD); empty otherwise. Not part of the JSON form;
  // the store keeps it in a column.
  std::string raw_path;

  friend bool operator==(const Finding&, const Finding&) = default;
};

struct ScanIssue {
  std::string path;
  std::optional<std::uint64_t> line;
  IssueKind kind = IssueKind::unreadable;
  std::string message;

  friend bool operator==(const ScanIssue&, const ScanIssue&) = default;
};

struct ScannedFile {
  std::string path;
  AgentKind agent = AgentKind::custom;
  std::string area;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // Unix seconds; 0 when unknown or before 1970
  // As Finding::raw_path: the name's own bytes when they differ from `path`, else empty.
  // Not part of the JSON form.
  std::string raw_path;

  friend bool operator==(const ScannedFile&, const ScannedFile&) = default;
};

// Text key to count, ordered by the keys' bytes.
using CountMap = std::map<std::string, std::uint64_t>;

struct Summary {
  std::uint64_t total = 0;
  std::uint64_t unique_fingerprints = 0;
  CountMap by_severity;
  CountMap by_category;
  CountMap by_agent;
  CountMap by_origin;
  CountMap by_project;
  std::uint64_t files_with_findings = 0;
  std::uint64_t sessions_with_findings = 0;
  std::uint64_t privacy_findings = 0;
  std::uint8_t posture_score = 0;

  friend bool operator==(const Summary&, const Summary&) = default;
};

// The public view of a loaded rule.
struct RuleInfo {
  std::string id;
  std::string name;
  std::string category;
  Severity severity = Severity::info;
  std::uint8_t confidence = 0;
  std::vector<std::string> keywords;
  ValidatorKind validator = ValidatorKind::none;
  bool privacy = false;
  bool deep_only = false;
  std::string remediation;
  std::string description;
  std::string origin;  // "builtin:<pack file>" or the user file's path
  std::string regex;   // as written in the rule file

  friend bool operator==(const RuleInfo&, const RuleInfo&) = default;
};

// The triage state of one fingerprint, as stored.
struct FindingStatus {
  std::string fingerprint;
  TriageStatus status = TriageStatus::new_;
  std::string note;
  std::string updated_at;

  friend bool operator==(const FindingStatus&, const FindingStatus&) = default;
};

// One stored scan run as listed in the history.
struct ScanRun {
  std::int64_t id = 0;
  std::string started_at;
  std::string finished_at;
  std::string mode;
  std::uint64_t files_scanned = 0;
  std::uint64_t files_unchanged = 0;
  std::uint64_t bytes = 0;
  std::uint64_t findings = 0;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
  std::string rules_version;
  Summary summary;

  friend bool operator==(const ScanRun&, const ScanRun&) = default;
};

// ---------------------------------------------------------------------------------------------
// JSON forms. "compact" has no whitespace; "pretty" indents by two spaces. Both write the
// records' keys in declaration order and leave absent optional fields out.

std::string serialize_finding(const Finding& f);
std::string serialize_finding_pretty(const Finding& f);
// `"key":[finding,...]` — a member of a command reply holding findings.
std::string serialize_finding_ui(std::string_view key, const std::vector<Finding>& findings);

std::string serialize_issue(const ScanIssue& issue);
std::string serialize_issues(const std::vector<ScanIssue>& issues);
std::string serialize_scanned_file(const ScannedFile& file);
std::string serialize_summary(const Summary& s);
std::string serialize_string_list(const std::vector<std::string>& items);
std::string serialize_rule_info(const RuleInfo& info);
std::string serialize_finding_status(const FindingStatus& status);
std::string serialize_scan_run(const ScanRun& run);

// Readers: exactly one JSON value with only whitespace around it; unknown keys skipped; a
// repeated field key, a missing required key, a wrong type or range, an unknown enumeration
// name or nesting beyond 127 levels fail with an error text.
Result<Finding> deserialize_finding(std::string_view text);
Result<std::vector<ScanIssue>> deserialize_issues(std::string_view text);
Result<Summary> deserialize_summary(std::string_view text);
Result<std::vector<std::string>> deserialize_string_list(std::string_view text);

}  // namespace qvn
