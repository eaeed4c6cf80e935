/*
 * Renders a scan report as one self-contained HTML page, appended through Page into the buffer of
 * a ReportSink that is spilled to the stream as the page grows. write_html_report writes the head,
 * summary and scope sections, then streams the findings in groups of separate tables while
 * gathering their distinct remediation keys, and then writes the remediation advice, the scan
 * issues, the limitations note and the footer. Each text taken from the report goes through
 * append_escaped, which escapes HTML metacharacters, replaces control bytes and ill-formed UTF-8,
 * and makes bidirectional controls visible. A failed spill stops the findings loop and ends the
 * page early.
 */
#include <array>
#include <charconv>
#include <ostream>
#include <set>

#include "qvn/remediation.hpp"
#include "qvn/report.hpp"
#include "read/position.hpp"
#include "report_output.hpp"

namespace qvn {

using report_detail::ReportSink;

namespace {

// The page's whole style sheet, line feeds at both ends.
constexpr std::string_view kStyle = R"css(
:root{--bg:#ffffff;--fg:#0f172a;--muted:#475569;--line:#e2e8f0;--soft:#f8fafc;--accent:#0d9488}
*{box-sizing:border-box}
body{margin:0;font:14px/1.55 "Segoe UI",system-ui,-apple-system,Roboto,Arial,sans-serif;color:var(--fg);background:var(--bg)}
.wrap{max-width:1080px;margin:0 auto;padding:40px 48px}
header{display:flex;justify-content:space-between;align-items:flex-end;border-bottom:3px solid var(--accent);padding-bottom:18px;margin-bottom:28px}
h1{font-size:26px;margin:0;letter-spacing:-.02em}
h1 small{display:block;font-size:13px;font-weight:500;color:var(--muted);letter-spacing:0}
h2{font-size:17px;margin:34px 0 12px;letter-spacing:-.01em}
.meta{text-align:right;color:var(--muted);font-size:12px}
.kpis{display:grid;grid-template-columns:repeat(4,1fr);gap:12px}
.kpi{border:1px solid var(--line);border-radius:10px;padding:14px 16px;background:var(--soft)}
.kpi b{display:block;font-size:26px;letter-spacing:-.02em}
.kpi span{color:var(--muted);font-size:12px;text-transform:uppercase;letter-spacing:.06em}
.bar{display:flex;height:12px;border-radius:6px;overflow:hidden;background:var(--line);margin:8px 0 6px}
.legend{display:flex;flex-wrap:wrap;gap:16px;font-size:12px;color:var(--muted)}
.legend i{display:inline-block;width:10px;height:10px;border-radius:2px;margin-right:5px;vertical-align:-1px}
table{width:100%;border-collapse:collapse;font-size:12.5px}
th{text-align:left;font-weight:600;color:var(--muted);text-transform:uppercase;font-size:11px;letter-spacing:.05em;border-bottom:1px solid var(--line);padding:8px 6px}
td{border-bottom:1px solid var(--line);padding:8px 6px;vertical-align:top}
table.findings{table-layout:fixed}
table.findings td{overflow-wrap:anywhere}
.rows{content-visibility:auto;contain-intrinsic-size:auto 9000px}
code,.mono{font-family:"Cascadia Mono",Consolas,Menlo,monospace;font-size:12px}
.loc{word-break:break-all;color:var(--muted)}
.sev{display:inline-block;padding:1px 8px;border-radius:999px;font-size:11px;font-weight:600;color:#fff;white-space:nowrap}
.note{border-left:3px solid var(--accent);background:var(--soft);padding:10px 14px;border-radius:0 8px 8px 0;color:var(--muted);font-size:13px}
ol,ul{margin:6px 0 0 18px;padding:0}
li{margin:3px 0}
footer{margin-top:40px;border-top:1px solid var(--line);padding-top:14px;color:var(--muted);font-size:12px;display:flex;justify-content:space-between}
@media print{.wrap{padding:0}h2{break-after:avoid}tr{break-inside:avoid}.kpi{background:none}}
)css";

// Pairs a severity with the colour used for its badge, its bar segment and its legend swatch.
struct SeverityStyle {
  Severity severity;
  std::string_view colour;
};

// In the order of the risk bar and its legend.
constexpr std::array<SeverityStyle, 5> kSeverities = {{{Severity::critical, "#EF4444"},
                                                       {Severity::high, "#F97316"},
                                                       {Severity::medium, "#EAB308"},
                                                       {Severity::low, "#60A5FA"},
                                                       {Severity::info, "#94A3B8"}}};

// Linear search over the five entries; a severity missing from the table gets the last entry's
// colour.
std::string_view colour_of(Severity s) {
  for (const auto& style : kSeverities) {
    if (style.severity == s) return style.colour;
  }
  return kSeverities.back().colour;
}

// issues() indexes this by the numeric value of ScanIssue::kind, so the order of these names has
// to follow that enum's order.
constexpr std::array<std::string_view, 6> kIssueKindNames = {
    "Unreadable", "MalformedRecord", "PartialRecord", "Oversized", "Skipped", "Decompression"};

// Appended unescaped near the end of every page, so it must stay well-formed markup on its own.
constexpr std::string_view kLimitations =
    "<h2>Known limitations</h2><div class=\"note\"><ul><li>Detection is heuristic: Quorvane "
    "cannot guarantee that every secret is found, and some findings are false positives.</li>"
    "<li>A finding is not proof that a credential is valid or that a third party received it. "
    "Credentials are never validated online.</li><li>Confidence and risk scores are "
    "transparent heuristics, not calibrated probabilities.</li><li>This report contains only "
    "masked values and metadata. File paths and project names can themselves be "
    "confidential.</li></ul></div>";

// Only the first 500 issues get rows, while the heading still shows the full count: 730 issues
// give "(730)" above 500 rows.
constexpr std::size_t kMaxIssueRows = 500;

// Rows of the findings table laid out together, and the table's column widths.
constexpr std::size_t kRowsPerGroup = 200;
// Six widths that sum to 100% (11+6+20+19+13+31), one per cell of finding_row; the header table
// and every group repeat them so that the separate tables line up column for column.
constexpr std::string_view kFindingColumns =
    "<colgroup><col style=\"width:11%\"><col style=\"width:6%\"><col style=\"width:20%\">"
    "<col style=\"width:19%\"><col style=\"width:13%\"><col style=\"width:31%\"></colgroup>";

// The page is appended piece by piece to the sink's buffer.
class Page {
 public:
  // Holds a reference, so the string must outlive the Page; every operation only appends.
  explicit Page(std::string& out) : out_(out) {}

  // Raw text with no escaping, for markup and for values from fixed tables only.
  Page& operator<<(std::string_view text) {
    out_ += text;
    return *this;
  }
  // The largest 64-bit value has 20 decimal digits, so 24 bytes always suffice; to_chars writes
  // plain digits with no grouping.
  Page& operator<<(std::uint64_t n) {
    std::array<char, 24> digits;
    out_.append(digits.data(), std::to_chars(digits.data(), digits.data() + 24, n).ptr);
    return *this;
  }
  // Escaped text.
  Page& text(std::string_view t) {
    append_escaped(t);
    return *this;
  }
  // `value` with exactly `digits` digits after the point, whatever the process's locale.
  Page& fixed(double value, int digits) {
    std::array<char, 64> buf;
    out_.append(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                          std::chars_format::fixed, digits)
                                .ptr);
    return *this;
  }
  void append_escaped(std::string_view t);

 private:
  std::string& out_;
};

// The visible stand-in of a bidirectional embedding, override or isolate control, which would
// otherwise reorder the text around it (a file named "rlo\u202Elmth.exe" shown as
// "rloexe.html"); empty for every other code point.
std::string_view bidi_marker(char32_t c) {
  // The names between U+27E8 and U+27E9, as the application shows them.
  constexpr std::array<std::string_view, 5> kEmbeddings = {"\u27E8LRE\u27E9", "\u27E8RLE\u27E9",
                                                           "\u27E8PDF\u27E9", "\u27E8LRO\u27E9",
                                                           "\u27E8RLO\u27E9"};
  constexpr std::array<std::string_view, 4> kIsolates = {"\u27E8LRI\u27E9", "\u27E8RLI\u27E9",
                                                         "\u27E8FSI\u27E9", "\u27E8PDI\u27E9"};
  // U+202A to U+202E are LRE, RLE, PDF, LRO and RLO in that order, so the offset indexes
  // kEmbeddings directly: U+202E gives index 4, the RLO marker.
  if (c >= 0x202A && c <= 0x202E) return kEmbeddings[c - 0x202A];
  // U+2066 to U+2069 map to LRI, RLI, FSI and PDI the same way; any code point outside both ranges
  // gets the empty view and is left as it is.
  if (c >= 0x2066 && c <= 0x2069) return kIsolates[c - 0x2066];
  return {};
}

// Copies unchanged bytes in runs: replace() flushes the bytes since `run`, appends the substitute
// and moves `run` past the replaced unit, and the final append copies the tail. For "a<b" it
// appends "a", then "&lt;", then "b".
void Page::append_escaped(std::string_view t) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t run = 0;  // start of the bytes not yet copied
  const auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
    out_.append(t.substr(run, at - run));
    out_ += with;
    run = at + length;
  };
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    // An ASCII byte is a unit of its own. Tab and line feed are kept, while every other C0
    // control, including carriage return, and DEL become kReplacement.
    if (c < 0x80) {
      switch (c) {
        case '&':
          replace(i, 1, "&amp;");
          break;
        case '<':
          replace(i, 1, "&lt;");
          break;
        case '>':
          replace(i, 1, "&gt;");
          break;
        case '"':
          replace(i, 1, "&quot;");
          break;
        // The apostrophe is escaped as well, so the output is usable inside attributes quoted
        // either way.
        case '\'':
          replace(i, 1, "&#39;");
          break;
        case '\t':
        case '\n':
          break;
        default:
          if (c < 0x20 || c == 0x7F) replace(i, 1, kReplacement);
      }
      ++i;
      continue;
    }
    // A non-ASCII unit is handled as a whole: its u.length bytes are either copied, replaced or
    // swapped for a marker, and the loop then skips all of them.
    const Utf8Unit u = next_utf8_unit(t, i);
    // ASCII was handled above, so a valid code point of 0x9F or less here lies in 0x80 to 0x9F.
    if (!u.valid || u.code_point <= 0x9F) {
      replace(i, u.length, kReplacement);  // or C1 control
    } else if (const std::string_view marker = bidi_marker(u.code_point); !marker.empty()) {
      replace(i, u.length, marker);
    }
    i += u.length;
  }
  out_.append(t.substr(run));
}

// A key missing from the map counts as 0, so a severity with no findings still shows 0 in the
// legend.
std::uint64_t count_of(const CountMap& counts, std::string_view key) {
  const auto it = counts.find(std::string(key));
  return it == counts.end() ? 0 : it->second;
}

// The security policy lets the page load nothing and run no script; only inline styles, which the
// style element and the colour and width attributes need, and data: images are allowed, and no
// referrer is sent.
void head(Page& page, const ScanReport& r) {
  page << "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
          "name=\"viewport\" content=\"width=device-width,initial-scale=1\"><meta "
          "http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
          "'unsafe-inline'; img-src data:\"><meta name=\"referrer\" "
          "content=\"no-referrer\"><title>Quorvane report</title><style>"
       << kStyle << "</style></head><body><div class=\"wrap\">";
  page << "<header><h1>Quorvane<small>AI Session Security &amp; Privacy Report</small></h1>"
          "<div class=\"meta\">Scan: ";
  // Every report field in the header is escaped; the middle dots are fixed separators.
  page.text(r.finished_at) << " \u00B7 mode ";
  page.text(name(r.mode)) << "<br>Rules ";
  page.text(r.rules_version) << " \u00B7 v";
  page.text(r.version) << "</div></header>";
}

// Fields narrower than 64 bits are widened with std::uint64_t{...} so they select the numeric
// operator<<, the only one Page has for numbers. "s" is dropped only when a count is exactly 1.
void summary(Page& page, const ScanReport& r) {
  const Summary& s = r.summary;
  const std::uint64_t critical = count_of(s.by_severity, "critical");
  const std::uint64_t high = count_of(s.by_severity, "high");
  page << "<h2>Executive summary</h2><p>" << s.total << " possible secret"
       << (s.total == 1 ? "" : "s") << " found (" << s.unique_fingerprints << " unique), "
       << critical << " critical and " << high << " high. Security posture score: <b>"
       << std::uint64_t{s.posture_score} << "/100</b>. " << r.files_scanned << " file"
       << (r.files_scanned == 1 ? "" : "s") << " scanned in ";
  // Milliseconds become seconds with one decimal: 12345 ms gives "12.3 s".
  page.fixed(static_cast<double>(r.duration_ms) / 1000.0, 1) << " s.</p>";

  page << "<div class=\"kpis\"><div class=\"kpi\"><span>Findings</span><b>" << s.total
       << "</b></div><div class=\"kpi\"><span>Unique secrets</span><b>" << s.unique_fingerprints
       << "</b></div><div class=\"kpi\"><span>Critical + high</span><b>" << critical + high
       << "</b></div><div class=\"kpi\"><span>Posture</span><b>" << std::uint64_t{s.posture_score}
       << "</b></div></div>";

  page << "<h2>Risk distribution</h2><div class=\"bar\" role=\"img\" aria-label=\"Findings by "
          "severity\">";
  // Each segment is the severity's share of the total with two decimals, so 3 of 8 gives "37.50%".
  // Empty severities get no segment, and a total of 0 leaves the bar empty with no division by
  // zero.
  for (const auto& style : kSeverities) {
    const std::uint64_t n = count_of(s.by_severity, name(style.severity));
    if (s.total == 0 || n == 0) continue;
    page << "<div style=\"width:";
    page.fixed(static_cast<double>(n) * 100.0 / static_cast<double>(s.total), 2)
        << "%;background:" << style.colour << "\"></div>";
  }
  page << "</div><div class=\"legend\">";
  // Unlike the bar, the legend lists all five severities, including those with a count of 0.
  for (const auto& style : kSeverities) {
    page << "<span><i style=\"background:" << style.colour << "\"></i>"
         << severity_label(style.severity) << " " << count_of(s.by_severity, name(style.severity))
         << "</span>";
  }
  page << "</div>";
}

void scope(Page& page, const ScanReport& r) {
  page << "<h2>Scan scope &amp; coverage</h2><table><tr><th>Item</th><th>Value</th></tr><tr>"
          "<td>Sources</td><td class=\"mono loc\">";
  for (std::size_t i = 0; i < r.roots.size(); ++i) {
    if (i > 0) page << "<br>";
    page.text(r.roots[i]);
  }
  // The area names are joined first and escaped once as a whole text.
  std::string areas;
  for (std::size_t i = 0; i < r.areas.size(); ++i) {
    if (i > 0) areas += ", ";
    areas += r.areas[i];
  }
  page << "</td></tr><tr><td>Areas</td><td>";
  // A count of 0 for the files planned or the records is one that was not kept (a report of
  // the stored state keeps neither), or one with nothing to tell: it is left unsaid rather than
  // stated as a figure that may not have been measured.
  page.text(areas) << "</td></tr><tr><td>Files scanned</td><td>" << r.files_scanned;
  if (r.files_planned > 0) page << " of " << r.files_planned << " planned";
  // The count of unchanged files is always shown, even when it is 0.
  page << " (" << r.files_unchanged << " unchanged)";
  if (r.cancelled) page << ", scan cancelled";
  page << "</td></tr><tr><td>Data scanned</td><td>";
  // 1048576 is 2^20, so 5242880 bytes print as "5.0 MB".
  page.fixed(static_cast<double>(r.bytes_scanned) / 1048576.0, 1) << " MB";
  if (r.records > 0) page << ", " << r.records << " records";
  page << "</td></tr><tr><td>Rules enabled</td><td>" << r.rules_enabled
       << "</td></tr><tr><td>Started</td><td>";
  page.text(r.started_at) << "</td></tr></table>";

  page << "<h2>Detection categories</h2><table><tr><th>Category</th><th>Findings</th></tr>";
  // Rows follow the map's own iteration order; category and project names are escaped, and counts
  // are printed as numbers.
  for (const auto& [category, n] : r.summary.by_category) {
    page << "<tr><td>";
    page.text(category) << "</td><td>" << n << "</td></tr>";
  }
  page << "</table><h2>Projects</h2><table><tr><th>Project</th><th>Findings</th></tr>";
  for (const auto& [project, n] : r.summary.by_project) {
    page << "<tr><td class=\"mono loc\">";
    page.text(project) << "</td><td>" << n << "</td></tr>";
  }
  page << "</table>";
}

// Writes the six cells in the order of kFindingColumns. The severity label and colour are inserted
// unescaped; the rule name, masked value, origin and location are escaped. `scratch` is reused
// from row to row to build "path:line:column", for example "a.txt:12:5".
void finding_row(Page& page, std::string& scratch, const Finding& f) {
  page << "<tr><td><span class=\"sev\" style=\"background:" << colour_of(f.severity) << "\">"
       << severity_label(f.severity) << "</span></td><td>" << std::uint64_t{f.risk.score}
       << "</td><td>";
  page.text(f.rule_name) << "<br><span class=\"loc\">" << std::uint64_t{f.confidence}
                         << "% confidence</span></td><td class=\"mono\">";
  page.text(f.masked) << "</td><td>";
  page.text(report_detail::origin_label(f.origin)) << "</td><td class=\"mono loc\">";
  scratch = f.location.path;
  scratch += ':';
  scratch += std::to_string(f.location.line);
  scratch += ':';
  scratch += std::to_string(f.location.column);
  page.text(scratch) << "</td></tr>";
}

// `keys`: the distinct remediation keys of the findings.
void remediation(Page& page, const std::set<std::string, std::less<>>& keys) {
  page << "<h2>Remediation recommendations</h2>";
  // The set orders keys by byte value, so the sections come in ascending key order whatever order
  // the findings had; each key's advice gives a title and a numbered list of steps.
  for (std::string_view key : keys) {
    const RemediationAdvice& advice = remediation_for_category(key);
    page << "<p><b>";
    page.text(advice.title_en) << "</b></p><ol>";
    for (std::string_view step : advice.steps_en) {
      page << "<li>";
      page.text(step) << "</li>";
    }
    page << "</ol>";
  }
  page << "<div class=\"note\"><ul>";
  // Steps that are always advised follow in a note box after the per-category sections.
  for (std::string_view note : remediation_always_steps_en()) {
    page << "<li>";
    page.text(note) << "</li>";
  }
  page << "</ul></div>";
}

void issues(Page& page, ReportSink& sink, const std::vector<ScanIssue>& list) {
  // With no issues the whole section, heading included, is left out.
  if (list.empty()) return;
  page << "<h2>Scan errors and skipped items (" << std::uint64_t{list.size()}
       << ")</h2><table><tr><th>Kind</th><th>Location</th><th>Detail</th></tr>";
  const std::size_t rows = std::min(list.size(), kMaxIssueRows);
  for (std::size_t i = 0; i < rows; ++i) {
    const ScanIssue& issue = list[i];
    page << "<tr><td>" << kIssueKindNames[static_cast<std::size_t>(issue.kind)]
         << "</td><td class=\"mono loc\">";
    page.text(issue.path);
    // The line number is optional and is appended as ":n" only when it is present.
    if (issue.line) page << ":" << *issue.line;
    page << "</td><td>";
    page.text(issue.message) << "</td></tr>";
    // The rows stop at the first failed spill, and the table is then left unclosed.
    if (!sink.spill()) return;
  }
  page << "</table>";
}

}  // namespace

// Runs the page's escaping on its own and returns the result as a new string.
std::string html_escape(std::string_view text) {
  std::string out;
  Page(out).append_escaped(text);
  return out;
}

// Passes the report's own findings, through findings_of, to the streaming overload.
void write_html_report(std::ostream& out, const ScanReport& report) {
  write_html_report(out, report, findings_of(report.findings));
}

void write_html_report(std::ostream& out, const ScanReport& report, const FindingSource& findings) {
  ReportSink sink(out);
  Page page(sink.buffer());
  head(page, report);
  summary(page, report);
  scope(page, report);
  // The first spill comes after the three fixed sections; if the stream has already failed,
  // nothing more is written.
  if (!sink.spill()) return;

  // A long list opens quickly: the rows come in groups of tables of their own with the same
  // fixed column widths, so no row has to be measured before the first ones are shown, and a
  // group is laid out only when it scrolls into view (a browser lays out one table whole).
  page << "<h2>Findings</h2><table class=\"findings\">" << kFindingColumns
       << "<thead><tr><th>Severity</th><th>Risk</th><th>Type</th><th>Masked value</th>"
          "<th>Origin</th><th>Location</th></tr></thead></table>";
  // `rows` counts the findings written so far, and `written` keeps the latest spill result so that
  // the code after the loop can tell whether to stop.
  std::string scratch;
  std::size_t rows = 0;
  std::set<std::string, std::less<>> remediation_keys;
  bool written = true;
  findings([&](const Finding& f) {
    // A group opens at every multiple of kRowsPerGroup, and the previous group closes first: 450
    // findings give groups of 200, 200 and 50 rows.
    if (rows % kRowsPerGroup == 0) {
      if (rows > 0) page << "</tbody></table></div>";
      page << "<div class=\"rows\"><table class=\"findings\">" << kFindingColumns << "<tbody>";
    }
    ++rows;
    finding_row(page, scratch, f);
    // A finding without a remediation key is filed under "generic", so its advice appears once in
    // the remediation section.
    const std::string_view key =
        f.remediation.empty() ? std::string_view("generic") : std::string_view(f.remediation);
    // The check runs first so that a std::string is built only for a key not yet in the set.
    if (!remediation_keys.contains(key)) remediation_keys.emplace(key);
    written = sink.spill();
    return written;
  });
  if (!written) return;
  // The last group is still open here, unless there were no findings at all.
  if (rows > 0) page << "</tbody></table></div>";

  remediation(page, remediation_keys);
  issues(page, sink, report.issues);
  // The footer's time is escaped; finish() then writes whatever is left in the buffer.
  page << kLimitations
       << "<footer><span>Quorvane \u00B7 made by Kaldrune</span><span>Generated locally \u00B7 ";
  page.text(report.finished_at) << "</span></footer></div></body></html>";
  sink.finish();
}

}  // namespace qvn
