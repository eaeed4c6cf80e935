#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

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

sjson region_object(const Location& loc) {
  if (loc.line == 0) return {{"byteOffset", loc.byte_offset}};
  return {{"startColumn", loc.column == 0 ? 1 : loc.column}, {"startLine", loc.line}};
}

sjson result_object(const Finding& f) {
  std::string message = "Possible ";
  message += f.rule_name;
  message += " (";
  message += f.masked;
  message += ") in ";
  message += report_detail::origin_label(f.origin);
  message += '.';
  sjson physical = {
      {"artifactLocation", {{"uri", path_to_file_uri(f.location.path)}}},
      {"region", region_object(f.location)},
  };
  sjson result;
  result["level"] = severity_form(f.severity).level;
  result["locations"] = sjson::array({{{"physicalLocation", std::move(physical)}}});
  result["message"] = {{"text", std::move(message)}};
  result["partialFingerprints"] = {{"qvnSecretFingerprint/v1", f.fingerprint}};
  result["properties"] = {
      {"agent", name(f.agent)},
      {"confidence", f.confidence},
      {"exposure", name(f.exposure)},
      {"jsonPath", f.location.json_path ? sjson(*f.location.json_path) : sjson(nullptr)},
      {"origin", name(f.origin)},
      {"riskScore", f.risk.score},
      {"severity", name(f.severity)},
  };
  result["ruleId"] = f.rule_id;
  return result;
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
  bool written = true;
  findings([&](const Finding& f) {
    if (!rules.contains(f.rule_id)) rules.emplace(f.rule_id, rule_object(f));
    json.element();
    json.value(dump(result_object(f)));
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
