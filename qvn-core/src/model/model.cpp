/*
 * Gives the model's enumerations their text names and back, and turns model records into JSON and
 * back. Writers build an ojson tree per record and dump it compactly or indented, except findings,
 * which CompactWriter writes straight as text matching dump_compact byte for byte. Readers parse
 * text into a json::Tape and walk it with Fields, which maps an object's keys to a record's
 * fields, keeps the first error in a shared string and turns every later getter into a no-op.
 * Nested records such as location, risk and count maps are read by their own functions at a node
 * index in the same tape, writing to the same error string.
 */
#include "qvn/model.hpp"

#include <array>
#include <bitset>

#include "base/json_tape.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "model/finding_text.hpp"
#include "model/model_json.hpp"

namespace qvn {

// ---------------------------------------------------------------------------------------------
// Names

namespace {

// Each table lists names in enumerator order: a name's index is the enumerator's value, which both
// name_of and lookup rely on, so an added or reordered enumerator must be matched here.
constexpr std::array<std::string_view, 5> kSeverityNames = {"info", "low", "medium", "high",
                                                            "critical"};
constexpr std::array<std::string_view, 4> kConfidenceNames = {"low", "medium", "high", "very_high"};
constexpr std::array<std::string_view, 7> kOriginNames = {
    "user_input", "assistant_output", "tool_call", "tool_result",
    "system",     "file_snapshot",    "unknown"};
constexpr std::array<std::string_view, 5> kExposureNames = {
    "possibly_submitted_to_ai", "tool_output_exposure", "assistant_generated", "locally_detected",
    "unknown"};
constexpr std::array<std::string_view, 3> kAgentNames = {"claude_code", "codex", "custom"};
constexpr std::array<std::string_view, 6> kIssueNames = {
    "unreadable", "malformed_record", "partial_record", "oversized", "skipped", "decompression"};
// These names use hyphens where the other tables use underscores; from_name matches them exactly
// as written.
constexpr std::array<std::string_view, 8> kValidatorNames = {
    "none", "luhn", "iban", "bsn", "jwt", "basic-auth", "complex", "token-like"};
// Matched exactly; parse_finding_status folds case and hyphens before looking a status up here.
constexpr std::array<std::string_view, 9> kStatusNames = {
    "new",     "investigating", "confirmed", "false_positive", "accepted_risk", "rotation_required",
    "rotated", "revoked",       "resolved"};

// Linear search; the first matching index is cast back to the enumeration, so unknown or
// differently cased text gives nullopt.
template <class E, std::size_t N>
std::optional<E> lookup(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The name table of each enumeration, by overload.
constexpr const auto& names_of(Severity) { return kSeverityNames; }
constexpr const auto& names_of(ConfidenceLevel) { return kConfidenceNames; }
constexpr const auto& names_of(Origin) { return kOriginNames; }
constexpr const auto& names_of(ExposureKind) { return kExposureNames; }
constexpr const auto& names_of(AgentKind) { return kAgentNames; }
constexpr const auto& names_of(IssueKind) { return kIssueNames; }
constexpr const auto& names_of(ValidatorKind) { return kValidatorNames; }
constexpr const auto& names_of(TriageStatus) { return kStatusNames; }

template <class E>
std::string_view name_of(E v) {
  // The enumerator's value is used directly as the index into its table.
  return names_of(v)[static_cast<std::size_t>(v)];
}

}  // namespace

// Each gives the name that from_name maps back to the same value.
std::string_view name(Severity v) { return name_of(v); }
std::string_view name(ConfidenceLevel v) { return name_of(v); }
std::string_view name(Origin v) { return name_of(v); }
std::string_view name(ExposureKind v) { return name_of(v); }
std::string_view name(AgentKind v) { return name_of(v); }
std::string_view name(IssueKind v) { return name_of(v); }
std::string_view name(ValidatorKind v) { return name_of(v); }
std::string_view name(TriageStatus v) { return name_of(v); }

template <class E>
std::optional<E> from_name(std::string_view text) {
  // E{} only selects the names_of overload; its value is unused.
  return lookup<E>(names_of(E{}), text);
}
// Explicit instantiations, one per enumeration, so callers in other files link against this
// definition.
template std::optional<Severity> from_name(std::string_view);
template std::optional<ConfidenceLevel> from_name(std::string_view);
template std::optional<Origin> from_name(std::string_view);
template std::optional<ExposureKind> from_name(std::string_view);
template std::optional<AgentKind> from_name(std::string_view);
template std::optional<IssueKind> from_name(std::string_view);
template std::optional<ValidatorKind> from_name(std::string_view);
template std::optional<TriageStatus> from_name(std::string_view);

// Display labels, indexed by the same enumerator values as kSeverityNames.
std::string_view severity_label(Severity s) {
  constexpr std::array<std::string_view, 5> labels = {"Informational", "Low", "Medium", "High",
                                                      "Critical"};
  return labels[static_cast<std::size_t>(s)];
}

// For example, 39 gives low, 40 to 64 medium, 65 to 84 high, and 85 or more very_high.
ConfidenceLevel confidence_level_for(std::uint8_t c) {
  if (c < 40) return ConfidenceLevel::low;
  if (c < 65) return ConfidenceLevel::medium;
  if (c < 85) return ConfidenceLevel::high;
  return ConfidenceLevel::very_high;
}

// Indexed in Origin order: user_input and system give possibly_submitted_to_ai, assistant_output
// and tool_call give assistant_generated, tool_result gives tool_output_exposure, file_snapshot
// gives locally_detected, unknown gives unknown.
ExposureKind exposure_for_origin(Origin origin) {
  constexpr std::array<ExposureKind, 7> table = {ExposureKind::possibly_submitted_to_ai,
                                                 ExposureKind::assistant_generated,
                                                 ExposureKind::assistant_generated,
                                                 ExposureKind::tool_output_exposure,
                                                 ExposureKind::possibly_submitted_to_ai,
                                                 ExposureKind::locally_detected,
                                                 ExposureKind::unknown};
  return table[static_cast<std::size_t>(origin)];
}

// Aliases are matched after lower-casing and turning hyphens and spaces into underscores, so
// "Claude Code" and "claude-code" both give claude_code, and "OpenAI-Codex" gives codex.
std::optional<AgentKind> parse_agent_kind(std::string_view text) {
  std::string s = unicode::ascii_lower(text);
  for (char& c : s) {
    if (c == '-' || c == ' ') c = '_';
  }
  if (s == "claude" || s == "claude_code") return AgentKind::claude_code;
  if (s == "codex" || s == "openai_codex") return AgentKind::codex;
  if (s == "custom") return AgentKind::custom;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Writers

ojson to_json(const Location& v) {
  // Optional members are left out rather than written as null, and compressed appears only when
  // true; read_location accepts both omissions.
  ojson o = ojson::object();
  o["path"] = v.path;
  o["line"] = v.line;
  o["column"] = v.column;
  o["byte_offset"] = v.byte_offset;
  if (v.json_path) o["json_path"] = *v.json_path;
  if (v.compressed) o["compressed"] = true;
  return o;
}

ojson to_json(const Risk& v) {
  ojson o = ojson::object();
  o["score"] = v.score;
  o["level"] = name(v.level);
  // Factors are written as an array of label and delta objects in their stored order.
  ojson factors = ojson::array();
  for (const auto& f : v.factors) {
    ojson x = ojson::object();
    x["label"] = f.label;
    x["delta"] = f.delta;
    factors.push_back(std::move(x));
  }
  o["factors"] = std::move(factors);
  return o;
}

// Members go in the same order as in CompactWriter::finding and in read_finding's kNames; ojson
// keeps insertion order, and the reader finds keys in this order with one comparison each.
ojson to_json(const Finding& v) {
  ojson o = ojson::object();
  o["id"] = v.id;
  o["rule_id"] = v.rule_id;
  o["rule_name"] = v.rule_name;
  o["category"] = v.category;
  o["severity"] = name(v.severity);
  o["confidence"] = v.confidence;
  o["confidence_level"] = name(v.confidence_level);
  o["fingerprint"] = v.fingerprint;
  o["masked"] = v.masked;
  o["secret_len"] = v.secret_len;
  o["agent"] = name(v.agent);
  o["area"] = v.area;
  o["location"] = to_json(v.location);
  o["origin"] = name(v.origin);
  o["exposure"] = name(v.exposure);
  if (v.session_id) o["session_id"] = *v.session_id;
  if (v.project) o["project"] = *v.project;
  if (v.timestamp) o["timestamp"] = *v.timestamp;
  o["privacy"] = v.privacy;
  o["remediation"] = v.remediation;
  o["risk"] = to_json(v.risk);
  // Notes are written only when there are any; the reader takes a missing notes member as none.
  if (!v.notes.empty()) o["notes"] = v.notes;
  return o;
}

ojson to_json(const ScanIssue& v) {
  ojson o = ojson::object();
  o["path"] = v.path;
  if (v.line) o["line"] = *v.line;
  o["kind"] = name(v.kind);
  o["message"] = v.message;
  return o;
}

ojson to_json(const ScannedFile& v) {
  ojson o = ojson::object();
  o["path"] = v.path;
  o["agent"] = name(v.agent);
  o["area"] = v.area;
  o["size"] = v.size;
  o["mtime"] = v.mtime;
  return o;
}

ojson to_json(const CountMap& v) {
  // std::map iterates in byte order of its unique keys, so each member is appended as it is:
  // indexing an ordered object looks every key up from the start, which is quadratic in the
  // number of projects.
  ojson o = ojson::object();
  // The object's member list is appended to directly, with room reserved for every key first.
  auto& members = o.get_ref<ojson::object_t&>();
  members.reserve(v.size());
  for (const auto& [k, n] : v) members.emplace_back(k, n);
  return o;
}

ojson to_json(const Summary& v) {
  ojson o = ojson::object();
  o["total"] = v.total;
  o["unique_fingerprints"] = v.unique_fingerprints;
  o["by_severity"] = to_json(v.by_severity);
  o["by_category"] = to_json(v.by_category);
  o["by_agent"] = to_json(v.by_agent);
  o["by_origin"] = to_json(v.by_origin);
  o["by_project"] = to_json(v.by_project);
  o["files_with_findings"] = v.files_with_findings;
  o["sessions_with_findings"] = v.sessions_with_findings;
  o["privacy_findings"] = v.privacy_findings;
  o["posture_score"] = v.posture_score;
  return o;
}

ojson to_json(const RuleInfo& v) {
  ojson o = ojson::object();
  o["id"] = v.id;
  o["name"] = v.name;
  o["category"] = v.category;
  o["severity"] = name(v.severity);
  o["confidence"] = v.confidence;
  // An empty keyword list is written explicitly as an empty array.
  o["keywords"] = v.keywords.empty() ? ojson::array() : ojson(v.keywords);
  o["validator"] = name(v.validator);
  o["privacy"] = v.privacy;
  o["deep_only"] = v.deep_only;
  o["remediation"] = v.remediation;
  o["description"] = v.description;
  o["origin"] = v.origin;
  o["regex"] = v.regex;
  return o;
}

ojson to_json(const FindingStatus& v) {
  ojson o = ojson::object();
  o["fingerprint"] = v.fingerprint;
  o["status"] = name(v.status);
  o["note"] = v.note;
  o["updated_at"] = v.updated_at;
  return o;
}

ojson to_json(const ScanRun& v) {
  ojson o = ojson::object();
  o["id"] = v.id;
  o["started_at"] = v.started_at;
  o["finished_at"] = v.finished_at;
  o["mode"] = v.mode;
  o["files_scanned"] = v.files_scanned;
  o["files_unchanged"] = v.files_unchanged;
  o["bytes"] = v.bytes;
  o["findings"] = v.findings;
  o["duration_ms"] = v.duration_ms;
  o["cancelled"] = v.cancelled;
  o["rules_version"] = v.rules_version;
  o["summary"] = to_json(v.summary);
  return o;
}

namespace {

// Each element goes through the to_json overload for its own type.
template <class T>
ojson array_of(const std::vector<T>& items) {
  ojson a = ojson::array();
  for (const auto& x : items) a.push_back(to_json(x));
  return a;
}

ojson string_array(const std::vector<std::string>& items) {
  ojson a = ojson::array();
  for (const auto& x : items) a.push_back(x);
  return a;
}

}  // namespace

ojson to_json(const ScanReport& v) {
  ojson o = ojson::object();
  o["tool"] = v.tool;
  o["version"] = v.version;
  o["rules_version"] = v.rules_version;
  o["rules_enabled"] = v.rules_enabled;
  o["mode"] = name(v.mode);
  o["started_at"] = v.started_at;
  o["finished_at"] = v.finished_at;
  o["duration_ms"] = v.duration_ms;
  o["cancelled"] = v.cancelled;
  o["roots"] = string_array(v.roots);
  o["areas"] = string_array(v.areas);
  o["files_planned"] = v.files_planned;
  o["files_scanned"] = v.files_scanned;
  o["files_unchanged"] = v.files_unchanged;
  o["bytes_scanned"] = v.bytes_scanned;
  o["records"] = v.records;
  o["skipped_blobs"] = v.skipped_blobs;
  o["findings"] = array_of(v.findings);
  o["issues"] = array_of(v.issues);
  o["summary"] = to_json(v.summary);
  o["scanned_files"] = array_of(v.scanned_files);
  return o;
}

// Texts may hold invalid UTF-8 (paths, agent text): it is written as U+FFFD, never refused.
std::string dump_compact(const ojson& v) {
  return v.dump(-1, ' ', false, ojson::error_handler_t::replace);
}
std::string dump_pretty(const ojson& v) {
  // Two-space indentation, with the same handling of invalid UTF-8 as the compact form.
  return v.dump(2, ' ', false, ojson::error_handler_t::replace);
}

namespace {

// The compact form of a finding written straight into `out`, byte for byte what dump_compact
// gives for its tree: a finding is written for every stored row and every reply, and the tree
// costs more than the text.
class CompactWriter {
 public:
  // Appends to the caller's string and never clears it; the string must outlive the writer.
  explicit CompactWriter(std::string& out) : out_(out) {}

  // finding() never resets first_, so each CompactWriter writes a single finding, and
  // write_finding and serialize_finding_ui make a fresh writer per finding. Members and their
  // conditions must stay in step with to_json(Finding), or the text stops matching dump_compact.
  void finding(const Finding& v) {
    out_ += '{';
    field("id", v.id);
    field("rule_id", v.rule_id);
    field("rule_name", v.rule_name);
    field("category", v.category);
    field("severity", name(v.severity));
    number("confidence", v.confidence);
    field("confidence_level", name(v.confidence_level));
    field("fingerprint", v.fingerprint);
    field("masked", v.masked);
    number("secret_len", v.secret_len);
    field("agent", name(v.agent));
    field("area", v.area);
    // location and risk set first_ on entering their own object and leave it false, so the key
    // after them still gets its comma.
    key("location");
    location(v.location);
    field("origin", name(v.origin));
    field("exposure", name(v.exposure));
    if (v.session_id) field("session_id", *v.session_id);
    if (v.project) field("project", *v.project);
    if (v.timestamp) field("timestamp", *v.timestamp);
    boolean("privacy", v.privacy);
    field("remediation", v.remediation);
    key("risk");
    risk(v.risk);
    if (!v.notes.empty()) {
      key("notes");
      out_ += '[';
      // Notes are separated by commas by index, apart from first_, which only tracks object
      // members.
      for (std::size_t i = 0; i < v.notes.size(); ++i) {
        if (i > 0) out_ += ',';
        string(v.notes[i]);
      }
      out_ += ']';
    }
    out_ += '}';
  }

 private:
  void location(const Location& v) {
    // A nested object starts its own member list, so its first key gets no comma.
    first_ = true;
    out_ += '{';
    field("path", v.path);
    number("line", v.line);
    number("column", v.column);
    number("byte_offset", v.byte_offset);
    if (v.json_path) field("json_path", *v.json_path);
    if (v.compressed) boolean("compressed", true);
    out_ += '}';
  }
  void risk(const Risk& v) {
    first_ = true;
    out_ += '{';
    number("score", v.score);
    field("level", name(v.level));
    key("factors");
    out_ += '[';
    for (std::size_t i = 0; i < v.factors.size(); ++i) {
      if (i > 0) out_ += ',';
      // Each factor is its own object, so first_ is reset for it. After the loop first_ is false,
      // whether set by the last factor's members or by key("factors") when there are none.
      first_ = true;
      out_ += '{';
      field("label", v.factors[i].label);
      number("delta", v.factors[i].delta);
      out_ += '}';
    }
    // Closes the factors array and the risk object together.
    out_ += "]}";
  }

  // Keys are plain ASCII names.
  void key(std::string_view k) {
    // Every member but the first in an object is preceded by a comma.
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += k;
    out_ += "\":";
  }
  void field(std::string_view k, std::string_view v) {
    key(k);
    string(v);
  }
  template <class N>
  void number(std::string_view k, N v) {
    key(k);
    // A std::uint8_t argument resolves to the int overload of std::to_string, so a score of 7
    // prints as 7, not as a character.
    out_ += std::to_string(v);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    out_ += v ? "true" : "false";
  }
  // Text that needs no escape and is valid UTF-8 is written as it is; anything else goes
  // through the library's own writer, which escapes and replaces invalid bytes its own way.
  void string(std::string_view v) {
    // Any control byte, quote or backslash sends the whole text to the library's writer. Otherwise
    // the text is checked as UTF-8 only when it holds a byte of 0x80 or more. For example, a"b
    // goes through dump_compact and comes out escaped.
    bool ascii = true;
    for (const char ch : v) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == '"' || c == '\\') {
        out_ += dump_compact(ojson(std::string(v)));
        return;
      }
      ascii = ascii && c < 0x80;
    }
    if (!ascii && !is_valid_utf8(v)) {
      out_ += dump_compact(ojson(std::string(v)));
      return;
    }
    out_ += '"';
    out_ += v;
    out_ += '"';
  }

  // A reference: everything is appended to the caller's string.
  std::string& out_;
  bool first_ = true;  // no member written yet in the object being written
};

}  // namespace

// Appends to `out`, keeping whatever it already holds.
void write_finding(std::string& out, const Finding& f) { CompactWriter(out).finding(f); }

std::string serialize_finding(const Finding& f) {
  std::string out;
  write_finding(out, f);
  return out;
}
// The indented form is built through the tree, since dump_pretty works from one.
std::string serialize_finding_pretty(const Finding& f) { return dump_pretty(to_json(f)); }
// Produces a member fragment "key":[f1,f2,…], not a whole object; the key goes through
// dump_compact, so it is escaped and quoted.
std::string serialize_finding_ui(std::string_view key, const std::vector<Finding>& findings) {
  std::string out = dump_compact(ojson(std::string(key)));
  out += ":[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i > 0) out += ',';
    const std::size_t before = out.size();
    CompactWriter(out).finding(findings[i]);
    // For example, a first finding of 999 bytes among 1001 findings reserves (999 + 1) × 1000 × 9
    // / 8 + 1 = 1,125,001 more bytes; the + 1 per finding is its comma.
    if (i == 0) {
      // Room for all of them at about the first one's size: a text grown by doubling is
      // copied and its memory touched afresh at every step, which for a reply of 100 MB costs
      // more than writing it.
      out.reserve(out.size() + (out.size() - before + 1) * (findings.size() - 1) * 9 / 8 + 1);
    }
  }
  out += ']';
  return out;
}
// The remaining records are written through their trees with dump_compact or dump_pretty.
std::string serialize_issue(const ScanIssue& issue) { return dump_compact(to_json(issue)); }
std::string serialize_issues(const std::vector<ScanIssue>& issues) {
  return dump_compact(array_of(issues));
}
std::string serialize_scanned_file(const ScannedFile& file) { return dump_compact(to_json(file)); }
std::string serialize_summary(const Summary& s) { return dump_compact(to_json(s)); }
std::string serialize_string_list(const std::vector<std::string>& items) {
  return dump_compact(string_array(items));
}
std::string serialize_rule_info(const RuleInfo& info) { return dump_compact(to_json(info)); }
std::string serialize_finding_status(const FindingStatus& status) {
  return dump_compact(to_json(status));
}
std::string serialize_scan_run(const ScanRun& run) { return dump_compact(to_json(run)); }
std::string serialize_scan_report_pretty(const ScanReport& report) {
  return dump_pretty(to_json(report));
}

// ---------------------------------------------------------------------------------------------
// Readers

namespace {

using json::Node;
using json::Tape;
using Kind = Node::Kind;

// Picks the members of one object that are fields of a record: unknown keys are skipped, a
// field key written twice is an error. Typed getters then read each field; the first problem
// is kept in `error` and every later call is a no-op.
template <std::size_t N>
class Fields {
 public:
  // A constructor that finds `error` already set does nothing and leaves found_ all null; each
  // getter then returns at once. Reading fields after an earlier failure therefore costs nothing
  // and never replaces the first message.
  Fields(const Tape& tape, std::uint32_t at, const std::array<std::string_view, N>& names,
         std::string& error)
      : tape_(tape), error_(error), names_(names) {
    if (!error_.empty()) return;
    const Node& object = tape.nodes[at];
    if (object.kind != Kind::object) {
      error_ = "expected an object";
      return;
    }
    std::size_t hint = 0;  // written records hold their fields in declaration order
    std::uint32_t key = Tape::first(at);
    // Keys and values alternate on the tape: next(key) is a member's value, and next of that is
    // the following key.
    for (std::uint32_t m = 0; m < object.count; ++m, key = tape.next(tape.next(key))) {
      const Node& k = tape.nodes[key];
      // The field after the last one matched is tried first, and the whole name table is searched
      // only when that misses, so keys in declaration order cost one comparison each.
      std::size_t i = hint;
      if (i >= N || !json::string_equals(k, names[i])) {
        for (i = 0; i < N && !json::string_equals(k, names[i]); ++i) {
        }
      }
      if (i == N) continue;  // not a field of the record
      // found_ doubles as a seen flag: a repeated known key fails the whole record, even when both
      // values agree.
      if (found_[i]) {
        error_ = "duplicate field `" + std::string(names[i]) + "`";
        return;
      }
      // A pointer into tape.nodes, valid only while the tape is neither destroyed nor parsed into
      // again.
      found_[i] = &tape.nodes[tape.next(key)];
      hint = i + 1;
    }
  }

  // The field's value, or null when it is missing; a missing required field is an error.
  const Node* get(std::size_t i, bool required) {
    // Once an error is set every getter returns null or its zero value, so the later fields of a
    // failed record stay at their defaults.
    if (!error_.empty()) return nullptr;
    if (!found_[i] && required) error_ = "missing field `" + std::string(names_[i]) + "`";
    return found_[i];
  }
  // The field's index in the tape, for nested records.
  std::uint32_t index_of(const Node* v) const {
    return static_cast<std::uint32_t>(v - tape_.nodes.data());
  }

  // Required: missing, null or a non-string all fail the record.
  std::string text(std::size_t i) {
    const Node* v = get(i, true);
    return v ? as_text(i, *v) : std::string();
  }
  // Missing or null gives none.
  std::optional<std::string> optional_text(std::size_t i) {
    const Node* v = get(i, false);
    if (!v || v->is_null()) return std::nullopt;
    return as_text(i, *v);
  }
  // Missing gives the empty text; null is refused.
  std::string defaulted_text(std::size_t i) {
    const Node* v = get(i, false);
    return v ? as_text(i, *v) : std::string();
  }
  // A present value above `max` fails rather than being clamped; for example, a confidence of 256
  // against a max of 255 is an error.
  std::uint64_t unsigned_(std::size_t i, std::uint64_t max) {
    const Node* v = get(i, true);
    return v ? as_unsigned(i, *v, max) : 0;
  }
  std::optional<std::uint64_t> optional_unsigned(std::size_t i) {
    const Node* v = get(i, false);
    if (!v || v->is_null()) return std::nullopt;
    return as_unsigned(i, *v, UINT64_MAX);
  }
  // Negative and non-negative integers are different node kinds: a negative node is checked
  // against `min`, an unsigned one against `max`. For example, a delta of -5 passes for a 32-bit
  // field, while 3000000000 exceeds INT32_MAX and fails.
  std::int64_t signed_(std::size_t i, std::int64_t min, std::int64_t max) {
    const Node* v = get(i, true);
    if (!v || !error_.empty()) return 0;
    if (v->kind == Kind::negative && v->negative >= min) return v->negative;
    if (v->kind == Kind::unsigned_ && v->unsigned_ <= static_cast<std::uint64_t>(max)) {
      return static_cast<std::int64_t>(v->unsigned_);
    }
    fail(i, "an integer in range");
    return 0;
  }
  // A missing optional boolean reads as false; a present non-boolean fails.
  bool boolean(std::size_t i, bool required) {
    const Node* v = get(i, required);
    if (!v || !error_.empty()) return false;
    if (v->kind != Kind::boolean) {
      fail(i, "a boolean");
      return false;
    }
    return v->boolean;
  }
  // An escaped string is decoded before the lookup, while an unescaped one is compared by its raw
  // text without a copy. A non-string value or unknown name fails and returns E{}, the value zero.
  template <class E>
  E enumeration(std::size_t i) {
    const Node* v = get(i, true);
    if (!v || !error_.empty()) return E{};
    if (v->kind == Kind::string) {
      if (auto e = from_name<E>(v->escaped ? json::string_value(*v) : v->text)) return *e;
    }
    fail(i, "a known name");
    return E{};
  }
  // The node is returned unchecked; the caller tests its kind.
  const Node* nested(std::size_t i, bool required) { return get(i, required); }

  bool ok() const { return error_.empty(); }

 private:
  // Returns the decoded copy of the string.
  std::string as_text(std::size_t i, const Node& v) {
    if (v.kind != Kind::string) {
      fail(i, "a string");
      return {};
    }
    return json::string_value(v);
  }
  // A negative node is never of the unsigned kind, so -1 is refused rather than wrapped.
  std::uint64_t as_unsigned(std::size_t i, const Node& v, std::uint64_t max) {
    if (v.kind != Kind::unsigned_ || v.unsigned_ > max) {
      fail(i, "an unsigned integer in range");
      return 0;
    }
    return v.unsigned_;
  }
  // Only the first failure is kept, so the message names the earliest bad field.
  void fail(std::size_t i, std::string_view expected) {
    if (error_.empty()) {
      error_ =
          "invalid value for `" + std::string(names_[i]) + "`, expected " + std::string(expected);
    }
  }

  const Tape& tape_;
  std::string& error_;
  const std::array<std::string_view, N>& names_;
  // Each field's value node, indexed like `names`; null when the key was not seen.
  std::array<const Node*, N> found_{};
};

// json_path may be missing or null, and compressed reads as false when missing, the two forms the
// writer leaves out.
Location read_location(const Tape& tape, std::uint32_t at, std::string& error) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "path", "line", "column", "byte_offset", "json_path", "compressed"};
  Fields f(tape, at, kNames, error);
  Location l;
  l.path = f.text(0);
  l.line = f.unsigned_(1, UINT64_MAX);
  l.column = f.unsigned_(2, UINT64_MAX);
  l.byte_offset = f.unsigned_(3, UINT64_MAX);
  l.json_path = f.optional_text(4);
  l.compressed = f.boolean(5, false);
  return l;
}

Risk read_risk(const Tape& tape, std::uint32_t at, std::string& error) {
  static constexpr std::array<std::string_view, 3> kNames = {"score", "level", "factors"};
  static constexpr std::array<std::string_view, 2> kFactorNames = {"label", "delta"};
  Fields f(tape, at, kNames, error);
  Risk r;
  // score is limited to 255 before the narrowing cast, so the cast never drops bits.
  r.score = static_cast<std::uint8_t>(f.unsigned_(0, 255));
  r.level = f.enumeration<Severity>(1);
  // f.ok() is tested so that no nested reading starts after an earlier failure.
  if (const Node* factors = f.nested(2, true); factors && f.ok()) {
    if (factors->kind != Kind::array) {
      error = "invalid value for `factors`, expected an array";
      return r;
    }
    // Room is reserved for the array's element count as the tape records it.
    r.factors.reserve(factors->count);
    std::uint32_t item = Tape::first(f.index_of(factors));
    // Array items are consecutive siblings reached by next. Each factor gets its own Fields
    // writing the same error string, and reading stops at the first bad factor with the factors
    // read so far left in r.
    for (std::uint32_t n = 0; n < factors->count; ++n, item = tape.next(item)) {
      Fields ff(tape, item, kFactorNames, error);
      RiskFactor rf;
      rf.label = ff.text(0);
      rf.delta = static_cast<std::int32_t>(ff.signed_(1, INT32_MIN, INT32_MAX));
      if (!error.empty()) return r;
      r.factors.push_back(std::move(rf));
    }
  }
  return r;
}

// Fills a default-constructed finding.
void read_finding(const Tape& tape, std::uint32_t at, std::string& error, Finding& x) {
  // Names follow the writer's order so the constructor's hint finds each key at once; the indices
  // used below must match positions in this table.
  static constexpr std::array<std::string_view, 22> kNames = {"id",
                                                              "rule_id",
                                                              "rule_name",
                                                              "category",
                                                              "severity",
                                                              "confidence",
                                                              "confidence_level",
                                                              "fingerprint",
                                                              "masked",
                                                              "secret_len",
                                                              "agent",
                                                              "area",
                                                              "location",
                                                              "origin",
                                                              "exposure",
                                                              "session_id",
                                                              "project",
                                                              "timestamp",
                                                              "privacy",
                                                              "remediation",
                                                              "risk",
                                                              "notes"};
  Fields f(tape, at, kNames, error);
  // Required fields are settled in declaration order, so the first missing one is reported.
  x.id = f.text(0);
  x.rule_id = f.text(1);
  x.rule_name = f.text(2);
  x.category = f.text(3);
  x.severity = f.enumeration<Severity>(4);
  x.confidence = static_cast<std::uint8_t>(f.unsigned_(5, 255));
  x.confidence_level = f.enumeration<ConfidenceLevel>(6);
  x.fingerprint = f.text(7);
  x.masked = f.text(8);
  x.secret_len = f.unsigned_(9, UINT64_MAX);
  x.agent = f.enumeration<AgentKind>(10);
  x.area = f.text(11);
  // The location's errors land in the same string, which f holds by reference, so the getters
  // after it see the failure and stop.
  if (const Node* loc = f.nested(12, true); loc && f.ok()) {
    x.location = read_location(tape, f.index_of(loc), error);
  }
  x.origin = f.enumeration<Origin>(13);
  x.exposure = f.enumeration<ExposureKind>(14);
  // Missing or null gives none, matching the writer, which omits these when empty.
  x.session_id = f.optional_text(15);
  x.project = f.optional_text(16);
  x.timestamp = f.optional_text(17);
  // privacy must be present; a missing one is an error, not false.
  x.privacy = f.boolean(18, true);
  // A missing remediation reads as empty text, but null is refused.
  x.remediation = f.defaulted_text(19);
  if (const Node* risk = f.nested(20, true); risk && f.ok()) {
    x.risk = read_risk(tape, f.index_of(risk), error);
  }
  // A missing notes member leaves the list empty, as `x` arrives default-constructed.
  if (const Node* notes = f.nested(21, false); notes && f.ok()) {
    if (notes->kind != Kind::array) {
      error = "invalid value for `notes`, expected an array";
    } else {
      x.notes.reserve(notes->count);
      std::uint32_t item = Tape::first(f.index_of(notes));
      for (std::uint32_t n = 0; n < notes->count; ++n, item = tape.next(item)) {
        const Node& note = tape.nodes[item];
        // A non-string note stops the reading, and the notes before it stay in x, whose fields are
        // unspecified on failure.
        if (note.kind != Kind::string) {
          error = "invalid value for `notes`, expected strings";
          break;
        }
        x.notes.push_back(json::string_value(note));
      }
    }
  }
}

ScanIssue read_issue(const Tape& tape, std::uint32_t at, std::string& error) {
  static constexpr std::array<std::string_view, 4> kNames = {"path", "line", "kind", "message"};
  Fields f(tape, at, kNames, error);
  ScanIssue x;
  x.path = f.text(0);
  // line may be missing or null; either gives none.
  x.line = f.optional_unsigned(1);
  x.kind = f.enumeration<IssueKind>(2);
  x.message = f.text(3);
  return x;
}

// Every member must be an unsigned integer; a count of -1 or 1.5 fails the whole map and returns
// the members read before it.
CountMap read_count_map(const Tape& tape, std::uint32_t at, std::string& error) {
  CountMap m;
  const Node& object = tape.nodes[at];
  if (object.kind != Kind::object) {
    error = "expected a count map";
    return m;
  }
  std::uint32_t key = Tape::first(at);
  for (std::uint32_t n = 0; n < object.count; ++n, key = tape.next(tape.next(key))) {
    const Node& value = tape.nodes[tape.next(key)];
    if (value.kind != Kind::unsigned_) {
      error = "expected an unsigned count";
      return m;
    }
    m[json::string_value(tape.nodes[key])] =
        value.unsigned_;  // a repeated key keeps its later count
  }
  return m;
}

Summary read_summary(const Tape& tape, std::uint32_t at, std::string& error) {
  static constexpr std::array<std::string_view, 11> kNames = {"total",
                                                              "unique_fingerprints",
                                                              "by_severity",
                                                              "by_category",
                                                              "by_agent",
                                                              "by_origin",
                                                              "by_project",
                                                              "files_with_findings",
                                                              "sessions_with_findings",
                                                              "privacy_findings",
                                                              "posture_score"};
  Fields f(tape, at, kNames, error);
  Summary s;
  s.total = f.unsigned_(0, UINT64_MAX);
  s.unique_fingerprints = f.unsigned_(1, UINT64_MAX);
  // maps[i] pairs with kNames[2 + i], so the two lists must stay aligned.
  CountMap* maps[] = {&s.by_severity, &s.by_category, &s.by_agent, &s.by_origin, &s.by_project};
  for (std::size_t i = 0; i < 5; ++i) {
    if (const Node* m = f.nested(2 + i, true); m && f.ok()) {
      *maps[i] = read_count_map(tape, f.index_of(m), error);
    }
  }
  s.files_with_findings = f.unsigned_(7, UINT64_MAX);
  s.sessions_with_findings = f.unsigned_(8, UINT64_MAX);
  s.privacy_findings = f.unsigned_(9, UINT64_MAX);
  // The posture score is limited to 255 before the narrowing cast.
  s.posture_score = static_cast<std::uint8_t>(f.unsigned_(10, 255));
  return s;
}

// Parses into a fresh tape per call, with the record at the root, node 0. Unparsable text gives
// one fixed message rather than the parser's own.
template <class T, class ReadFn>
Result<T> read_text(std::string_view text, ReadFn read) {
  auto tape = json::parse_tape(text);
  if (!tape) return Err(std::string("malformed JSON"));
  std::string error;
  T result = read(*tape, 0, error);
  if (!error.empty()) return Err(std::move(error));
  return result;
}

}  // namespace

Result<Ok> FindingTextReader::read(std::string_view text, Finding& out) {
  // Parses into tape_, reusing its storage from the previous text; the finding is the root, node
  // 0.
  if (!json::parse_tape(text, tape_)) return Err(std::string("malformed JSON"));
  std::string error;
  read_finding(tape_, 0, error, out);
  if (!error.empty()) return Err(std::move(error));
  return Ok{};
}

Result<Finding> FindingTextReader::read(std::string_view text) {
  // A local default-constructed finding is what the two-argument form requires.
  Finding finding;
  if (auto read = this->read(text, finding); !read) {
    return Err(std::move(read).error());
  }
  return finding;
}

Result<Finding> deserialize_finding(std::string_view text) {
  // A throwaway reader, so no scratch is kept between calls.
  return FindingTextReader().read(text);
}

Result<std::vector<ScanIssue>> deserialize_issues(std::string_view text) {
  return read_text<std::vector<ScanIssue>>(
      text, [](const Tape& tape, std::uint32_t at, std::string& error) {
        std::vector<ScanIssue> issues;
        const Node& array = tape.nodes[at];
        if (array.kind != Kind::array) {
          error = "expected an array";
          return issues;
        }
        std::uint32_t item = Tape::first(at);
        for (std::uint32_t n = 0; n < array.count; ++n, item = tape.next(item)) {
          // The first bad issue fails the whole call, and read_text drops the issues read before
          // it.
          ScanIssue issue = read_issue(tape, item, error);
          if (!error.empty()) break;
          issues.push_back(std::move(issue));
        }
        return issues;
      });
}

Result<Summary> deserialize_summary(std::string_view text) {
  return read_text<Summary>(text, read_summary);
}

Result<std::vector<std::string>> deserialize_string_list(std::string_view text) {
  return read_text<std::vector<std::string>>(
      text, [](const Tape& tape, std::uint32_t at, std::string& error) {
        std::vector<std::string> items;
        const Node& array = tape.nodes[at];
        if (array.kind != Kind::array) {
          error = "expected an array";
          return items;
        }
        std::uint32_t item = Tape::first(at);
        for (std::uint32_t n = 0; n < array.count; ++n, item = tape.next(item)) {
          const Node& node = tape.nodes[item];
          // Any non-string element fails the whole list.
          if (node.kind != Kind::string) {
            error = "expected strings";
            break;
          }
          items.push_back(json::string_value(node));
        }
        return items;
      });
}

}  // namespace qvn
