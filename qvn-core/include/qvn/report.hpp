// Reports: one `ScanReport` written out as a JSON document, a CSV table, a SARIF 2.1.0 log or a
// self-contained HTML page, for the user to hand to others and to code-scanning services.
//
// A report holds what the findings hold: masked values, keyed fingerprints and metadata, never
// a secret. The writers stream to an output the caller opened (a file, usually), in pieces of
// bounded size: a report of any number of findings never sits in memory whole. They touch no
// file system and no store, keep no state between calls and may run on several threads at
// once, each with its own output.
//
// Stored texts may hold bytes that are not UTF-8 (a path, most often). Every report is valid
// UTF-8 all the same: each ill-formed unit is written as U+FFFD (a file URI percent-encodes
// the bytes instead), and the rest of the report is written as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/result.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

enum class ReportFormat : std::uint8_t { json, sarif, csv, html };

// "json", "sarif", "csv", "html" or "htm" after ASCII lower-casing (no trimming); none for any
// other name, the empty one included. Pure.
std::optional<ReportFormat> parse_report_format(std::string_view name);

// The findings of a report as a writer takes them: walked once, in the report's order, one at
// a time. `source(visit)` calls `visit` with each finding until it returns false (the output
// has failed) or the findings end; a finding need not outlive the call that hands it over. A
// source that can fail (a store read part-way) keeps its own error for its caller to check.
using FindingVisitor = std::function<bool(const Finding&)>;
using FindingSource = std::function<void(const FindingVisitor&)>;

// A list as a source. The list must outlive the source.
FindingSource findings_of(const std::vector<Finding>& findings);

// Writes `report` in `format` to `out` and flushes it. The CSV table holds the findings only.
// Fails with "could not write the report" when the stream fails; writing stops there and what
// reached the output is incomplete (the caller discards it). The stream must not be set to
// throw.
Result<Ok> write_report(std::ostream& out, const ScanReport& report, ReportFormat format);
// The same with the findings taken from `findings` (report.findings is not read), walked once:
// the document equals the one of a report holding those findings.
Result<Ok> write_report(std::ostream& out, const ScanReport& report, const FindingSource& findings,
                        ReportFormat format);

// The four writers. Each writes the whole document to `out`, stops early once the stream has
// failed, and leaves the stream's state for the caller to check. No byte-order mark. Those with
// a source read everything but the findings from `report`.

// The report as one JSON object, two spaces per level, the records' keys in declaration order.
void write_json_report(std::ostream& out, const ScanReport& report);
void write_json_report(std::ostream& out, const ScanReport& report, const FindingSource& findings);
// A header line and one line of 18 quoted cells per finding, every line ending in CR LF.
void write_csv_report(std::ostream& out, const std::vector<Finding>& findings);
void write_csv_report(std::ostream& out, const FindingSource& findings);
// A SARIF 2.1.0 log: one run, one rule per distinct rule id, one result per finding; every
// object's keys in ascending byte order.
void write_sarif_report(std::ostream& out, const ScanReport& report);
void write_sarif_report(std::ostream& out, const ScanReport& report, const FindingSource& findings);
// One English HTML page with an inline style sheet, no script, no external resource and a
// content security policy that allows nothing remote. A count of 0 of the files planned or of
// the records is left unsaid: a report of the stored state keeps neither, and states no figure
// that was not measured. A cancelled scan is said so beside its files.
void write_html_report(std::ostream& out, const ScanReport& report);
void write_html_report(std::ostream& out, const ScanReport& report, const FindingSource& findings);

// One CSV cell: line breaks become spaces, a leading + - = @ tab | or % gets an apostrophe in
// front (so that a spreadsheet never reads the cell as a formula), quotation marks are doubled
// and the whole is quoted. Pure.
std::string csv_field(std::string_view text);

// Text for HTML: & < > " and ' as entities, tab and line feed kept, every other control
// character (C0, DEL, C1) and every ill-formed unit as U+FFFD. Pure.
std::string html_escape(std::string_view text);

// "file://" + the path with backslashes turned into slashes (and a "/" first unless it starts
// with one); every byte other than ASCII letters, digits and - . / : _ ~ as %XX. Pure.
std::string path_to_file_uri(std::string_view path);

}  // namespace qvn
