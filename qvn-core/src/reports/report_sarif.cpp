#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/utf8.hpp"
#include "qvn/remediation.hpp"
#include "qvn/report.hpp"
#include "report_output.hpp"

namespace qvn {

using report_detail::PrettyJson;
using report_detail::ReportSink;

namespace {

// Objects keep their keys in ascending byte order, as the log's layout asks.
using sjson = nlohmann::json;

constexpr std::string_view kSchemaUri = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr std::string_view kInformationUri = "https://kaldrune.com/quorvane";

struct SeverityForm {
  std::string_view level;
  std::string_view security_severity;
};

SeverityForm severity_form(Severity s) {
  constexpr std::array<SeverityForm, 5> forms = {
      {{"note", "1.0"}, {"note", "3.0"}, {"warning", "5.5"}, {"error", "8.0"}, {"error", "9.5"}}};
  return forms[static_cast<std::size_t>(s)];
}

// Invalid UTF-8 in a text becomes U+FFFD when dumped; the document is never refused.
std::string dump(const sjson& v) { return v.dump(2, ' ', false, sjson::error_handler_t::replace); }

sjson rule_object(const Finding& f) {
  const RemediationAdvice& advice =
      remediation_for_category(f.remediation.empty() ? "generic" : f.remediation);
  std::string help;
  for (std::string_view step : advice.steps_en) {
    if (!help.empty()) help += ' ';
    help += step;
  }
  // A property bag's tags must be distinct: a category named like a fixed tag is listed once.
  sjson tags = {"security", "secret"};
  if (f.category != "security" && f.category != "secret") tags.push_back(f.category);
  sjson rule;
  rule["help"] = {{"text", help}};
  rule["id"] = f.rule_id;
  rule["name"] = f.rule_name;
  rule["properties"] = {
      {"category", f.category},
      {"security-severity", severity_form(f.severity).security_severity},
      {"tags", std::move(tags)},
  };
  rule["shortDescription"] = {{"text", f.rule_name}};
  return rule;
}

// A text as the library dumps it: copied as it is when nothing in it needs an escape or a
// repair (valid UTF-8 without control characters, quotation marks or backslashes), else
// through the library.
void append_string(std::string& out, std::string_view text) {
  const bool plain = std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\';
  });
  if (plain && is_valid_utf8(text)) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += sjson(text).dump(-1, ' ', false, sjson::error_handler_t::replace);
  }
}

void append_number(std::string& out, std::uint64_t n) {
  std::array<char, 24> digits;
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr);
}

// One result's compact text, its keys in byte order at every level, written without a JSON tree
// of it: a log holds one per finding.
void append_result(std::string& out, const Finding& f) {
  const Location& loc = f.location;
  out += "{\"level\":";
  append_string(out, severity_form(f.severity).level);
  out += ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
  append_string(out, path_to_file_uri(loc.path));
  if (loc.line == 0) {
    out += "},\"region\":{\"byteOffset\":";
    append_number(out, loc.byte_offset);
  } else {
    out += "},\"region\":{\"startColumn\":";
    append_number(out, loc.column == 0 ? 1 : loc.column);
    out += ",\"startLine\":";
    append_number(out, loc.line);
  }
  out += "}}}],\"message\":{\"text\":";
  std::string message = "Possible ";
  message += f.rule_name;
  message += " (";
  message += f.masked;
  message += ") in ";
  message += report_detail::origin_label(f.origin);
  message += '.';
  append_string(out, message);
  out += "},\"partialFingerprints\":{\"qvnSecretFingerprint/v1\":";
  append_string(out, f.fingerprint);
  out += "},\"properties\":{\"agent\":";
  append_string(out, name(f.agent));
  out += ",\"confidence\":";
  append_number(out, f.confidence);
  out += ",\"exposure\":";
  append_string(out, name(f.exposure));
  out += ",\"jsonPath\":";
  if (loc.json_path) {
    append_string(out, *loc.json_path);
  } else {
    out += "null";
  }
  out += ",\"origin\":";
  append_string(out, name(f.origin));
  out += ",\"riskScore\":";
  append_number(out, f.risk.score);
  out += ",\"severity\":";
  append_string(out, name(f.severity));
  out += "},\"ruleId\":";
  append_string(out, f.rule_id);
  out += '}';
}

bool is_uri_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_' || c == '~';
}

}  // namespace

std::string path_to_file_uri(std::string_view path) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string uri = "file://";
  const char first = path.empty() ? '\0' : path.front();
  if (first != '/' && first != '\\') uri += '/';
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
    if (is_uri_safe(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  return uri;
}

void write_sarif_report(std::ostream& out, const ScanReport& report) {
  write_sarif_report(out, report, findings_of(report.findings));
}

// The log's keys in byte order put the results before the tool, so the results stream out
// first, one finding at a time; the rules (one per distinct id, from the first finding that
// carries it) are gathered on the way and follow inside the tool's driver.
void write_sarif_report(std::ostream& out, const ScanReport& report,
                        const FindingSource& findings) {
  ReportSink sink(out);
  PrettyJson json(sink.buffer());
  const auto text = [&](std::string_view key, std::string_view value) {
    json.key(key);
    json.value(dump(sjson(value)));
  };

  json.open_object();
  text("$schema", kSchemaUri);
  json.key("runs");
  json.open_array();
  json.element();
  json.open_object();
  json.key("automationDetails");
  json.value(dump({{"id", "qvn/" + std::string(name(report.mode)) + "/" + report.started_at}}));
  json.key("properties");
  json.value(dump({{"rulesVersion", report.rules_version}}));

  json.key("results");
  json.open_array();
  std::map<std::string, sjson, std::less<>> rules;
  std::string result;  // one result's compact text
  bool written = true;
  findings([&](const Finding& f) {
    if (!rules.contains(f.rule_id)) rules.emplace(f.rule_id, rule_object(f));
    result.clear();
    append_result(result, f);
    json.element();
    json.compact_value(result);
    written = sink.spill();
    return written;
  });
  if (!written) return;
  json.close();

  json.key("tool");
  json.open_object();
  json.key("driver");
  json.open_object();
  text("informationUri", kInformationUri);
  text("name", kToolName);
  json.key("rules");
  json.open_array();
  for (const auto& [id, rule] : rules) {
    json.element();
    json.value(dump(rule));
    if (!sink.spill()) return;
  }
  json.close();
  text("semanticVersion", report.version);
  text("version", report.version);
  json.close();  // driver
  json.close();  // tool
  json.close();  // run
  json.close();  // runs
  text("version", "2.1.0");
  json.close();
  sink.finish();
}

}  // namespace qvn
