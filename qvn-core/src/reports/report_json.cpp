#include <ostream>
#include <string>

#include "model/finding_text.hpp"
#include "model/model_json.hpp"
#include "qvn/report.hpp"
#include "report_output.hpp"

namespace qvn {

using report_detail::PrettyJson;
using report_detail::ReportSink;

namespace {

// One member whose value is a record, a list of texts or a number: dumped whole.
void member(PrettyJson& json, std::string_view key, const ojson& value) {
  json.key(key);
  json.value(dump_pretty(value));
}

// One member holding a list of records, streamed record by record. False once the stream failed.
template <class T>
bool list_member(PrettyJson& json, ReportSink& sink, std::string_view key,
                 const std::vector<T>& items) {
  json.key(key);
  json.open_array();
  for (const T& item : items) {
    json.element();
    json.value(dump_pretty(to_json(item)));
    if (!sink.spill()) return false;
  }
  json.close();
  return true;
}

ojson texts(const std::vector<std::string>& items) {
  ojson a = ojson::array();
  for (const auto& x : items) a.push_back(x);
  return a;
}

}  // namespace

void write_json_report(std::ostream& out, const ScanReport& report) {
  write_json_report(out, report, findings_of(report.findings));
}

// The members and their values are the record forms of the finding model, written one record
// at a time, so that the document equals the report's pretty JSON form byte for byte.
void write_json_report(std::ostream& out, const ScanReport& report, const FindingSource& findings) {
  ReportSink sink(out);
  PrettyJson json(sink.buffer());
  json.open_object();
  member(json, "tool", report.tool);
  member(json, "version", report.version);
  member(json, "rules_version", report.rules_version);
  member(json, "rules_enabled", report.rules_enabled);
  member(json, "mode", name(report.mode));
  member(json, "started_at", report.started_at);
  member(json, "finished_at", report.finished_at);
  member(json, "duration_ms", report.duration_ms);
  member(json, "cancelled", report.cancelled);
  member(json, "roots", texts(report.roots));
  member(json, "areas", texts(report.areas));
  member(json, "files_planned", report.files_planned);
  member(json, "files_scanned", report.files_scanned);
  member(json, "files_unchanged", report.files_unchanged);
  member(json, "bytes_scanned", report.bytes_scanned);
  member(json, "records", report.records);
  member(json, "skipped_blobs", report.skipped_blobs);
  json.key("findings");
  json.open_array();
  bool written = true;
  std::string text;  // a finding's compact text, as the store keeps it
  findings([&](const Finding& f) {
    text.clear();
    write_finding(text, f);
    json.element();
    json.compact_value(text);
    written = sink.spill();
    return written;
  });
  if (!written) return;
  json.close();
  if (!list_member(json, sink, "issues", report.issues)) return;
  member(json, "summary", to_json(report.summary));
  if (!list_member(json, sink, "scanned_files", report.scanned_files)) return;
  json.close();
  sink.finish();
}

}  // namespace qvn
