// The HTML page: escaping, the sentences and figures built from the report, the advice blocks
// and the scan-error table.

#include "report_fixture.hpp"

namespace qvn {
namespace {

std::string html_of(const ScanReport& report) {
  return test::write_to_text(report, ReportFormat::html);
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The search restarts one byte after each match, so overlapping matches count. For example, "aa"
// is found twice in "aaa".
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The five markup characters are escaped, while tab and LF pass through. CR, NUL, DEL, C1 controls
// and each ill-formed sequence become U+FFFD, so the truncated "\xE2\x82" gives a single U+FFFD.
// Existing entities are escaped again.
TEST(HtmlEscape, EscapesMarkupAndReplacesControls) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
      {"tab\there\nline", "tab\there\nline"},
      {"cr\rx", "cr\xEF\xBF\xBDx"},
      {std::string_view("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"del\x7F", "del\xEF\xBF\xBD"},
      {"c1\xC2\x85x", "c1\xEF\xBF\xBDx"},  // U+0085, a C1 control
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},    // U+00A0 is no control
      {"bad\xFF\xE2\x82", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x94\x91 key", "\xF0\x9F\x94\x91 key"},
      {"&amp;", "&amp;amp;"},
      // Bidirectional controls are shown, never applied: the name keeps its reading order.
      {"rlo\u202Elmth.exe", "rlo\u27E8RLO\u27E9lmth.exe"},
      {"\u202A\u202B\u202C\u202D", "\u27E8LRE\u27E9\u27E8RLE\u27E9\u27E8PDF\u27E9\u27E8LRO\u27E9"},
      {"\u2066a\u2067b\u2068c\u2069",
       "\u27E8LRI\u27E9a\u27E8RLI\u27E9b\u27E8FSI\u27E9c\u27E8PDI\u27E9"},
      {"\u200F\u2065\u206A", "\u200F\u2065\u206A"},  // marks and neighbours stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_escape(c.in), c.out) << c.in;
  }
}

TEST(HtmlReport, EmptyReport) {
  const std::string page = html_of(ScanReport{});
  // An empty report still prints every figure, as 0.
  EXPECT_TRUE(contains(page, "<p>0 possible secrets found (0 unique), 0 critical and 0 high."));
  EXPECT_TRUE(contains(page, "0 files scanned in 0.0 s.</p>"));
  EXPECT_TRUE(contains(page, "aria-label=\"Findings by severity\"></div>"));  // no segment
  // The legend has five entries, one per severity, even when all counts are zero.
  EXPECT_EQ(count(page, "<span><i style="), 5u);
  EXPECT_TRUE(contains(page, "Informational 0</span>"));
  EXPECT_FALSE(contains(page, "<p><b>"));  // no advice block
  EXPECT_TRUE(contains(page, "<div class=\"note\"><ul><li>Deleting"));
  EXPECT_FALSE(contains(page, "Scan errors"));
  // The 31 line feeds all come from the style sheet, so the rest of the page is written without
  // line breaks.
  EXPECT_EQ(count(page, "\n"), 31u);  // only the style sheet's own line feeds
}

TEST(HtmlReport, FindingRowsComeInGroupsAndNoneIsLost) {
  const struct {
    std::size_t findings, groups;
  } cases[] = {{0, 0}, {1, 1}, {200, 1}, {201, 2}, {450, 3}};
  for (const auto& c : cases) {
    ScanReport r;
    r.findings.assign(c.findings, test::report_finding());
    const std::string page = html_of(r);
    EXPECT_EQ(count(page, "<tr><td><span class=\"sev\""), c.findings) << c.findings;
    EXPECT_EQ(count(page, "<div class=\"rows\">"), c.groups) << c.findings;
    // Every group that opens also closes. The header row is written once, not once per group.
    EXPECT_EQ(count(page, "<div class=\"rows\">"), count(page, "</tbody></table></div>"));
    EXPECT_EQ(count(page, "<th>Severity</th>"), 1u) << c.findings;  // one header row
  }
}

TEST(HtmlReport, SentencesAndFigures) {
  const struct {
    std::uint64_t total, files, duration_ms, bytes;
    std::string_view expected[3];
  } cases[] = {
      {1, 1, 12345, 3145728, {"1 possible secret found", "1 file scanned in 12.3 s.", "3.0 MB"}},
      {2, 2, 0, 0, {"2 possible secrets found", "2 files scanned in 0.0 s.", "0.0 MB"}},
      {9, 0, 999, 1572864, {"9 possible secrets found", "0 files scanned in 1.0 s.", "1.5 MB"}},
  };
  for (const auto& c : cases) {
    ScanReport r;
    r.summary.total = c.total;
    r.files_scanned = c.files;
    r.duration_ms = c.duration_ms;
    r.bytes_scanned = c.bytes;
    const std::string page = html_of(r);
    for (std::string_view e : c.expected) EXPECT_TRUE(contains(page, e)) << e;
  }
}

// A count of 0 of the files planned or of the records is one the store did not keep (or one
// with nothing to tell): the page never states it as a figure.
TEST(HtmlReport, ScopeStatesOnlyTheCountsThatWereKept) {
  // A planned count of 0 drops "of N planned", and a record count of 0 drops the records. A
  // cancelled scan adds ", scan cancelled". 65011712 is 62 × 1048576, shown as "62.0 MB".
  const struct {
    const char* name;
    std::uint64_t scanned, planned, unchanged, bytes, records;
    bool cancelled;
    std::string_view files, data;
  } cases[] = {
      {"a scan's own report", 2, 3, 1, 3145728, 812, false, "2 of 3 planned (1 unchanged)",
       "3.0 MB, 812 records"},
      {"stored, read", 2, 3, 1, 3145728, 0, false, "2 of 3 planned (1 unchanged)", "3.0 MB"},
      {"stored, nothing read", 0, 371, 371, 0, 0, false, "0 of 371 planned (371 unchanged)",
       "0.0 MB"},
      {"stored, cancelled", 1, 0, 0, 65011712, 0, true, "1 (0 unchanged), scan cancelled",
       "62.0 MB"},
      {"cancelled, planned counted", 1, 5, 0, 0, 0, true,
       "1 of 5 planned (0 unchanged), scan cancelled", "0.0 MB"},
      {"no scan", 0, 0, 0, 0, 0, false, "0 (0 unchanged)", "0.0 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanReport r;
    r.files_scanned = c.scanned;
    r.files_planned = c.planned;
    r.files_unchanged = c.unchanged;
    r.bytes_scanned = c.bytes;
    r.records = c.records;
    r.cancelled = c.cancelled;
    const std::string page = html_of(r);
    const std::string files = "<td>Files scanned</td><td>" + std::string(c.files) + "</td>";
    EXPECT_TRUE(contains(page, files)) << files;
    const std::string data = "<td>Data scanned</td><td>" + std::string(c.data) + "</td>";
    EXPECT_TRUE(contains(page, data)) << data;
  }
}

// A segment's width is its severity count over the total: 3 of 9 gives 33.33% and 6 of 9 gives
// 66.67%. The zero-count medium gets no segment but keeps its legend entry. The figure just before
// the posture tile shows the critical count of 3.
TEST(HtmlReport, BarSegmentsShowTheSeverityShares) {
  ScanReport r;
  r.summary.total = 9;
  r.summary.by_severity = {{"critical", 3}, {"low", 6}, {"medium", 0}};
  const std::string page = html_of(r);
  EXPECT_TRUE(contains(page,
                       "<div style=\"width:33.33%;background:#EF4444\"></div>"
                       "<div style=\"width:66.67%;background:#60A5FA\"></div></div>"));
  EXPECT_TRUE(contains(page, "<b>3</b></div><div class=\"kpi\"><span>Posture"));
  EXPECT_TRUE(contains(page, "Medium 0</span>"));
}

// Texts come from findings, roots, summary keys and timestamps. Each one must be escaped wherever
// it appears, so no raw tag survives.
TEST(HtmlReport, EveryReportTextIsEscaped) {
  ScanReport r = test::two_finding_report();
  r.findings[0].masked = "<img src=x onerror=alert(1)>";
  r.findings[0].location.path = "/tmp/a'b\"&<c>.txt";
  r.roots = {"<script>"};
  r.summary.by_project = {{"</td><td>", 1}};
  r.finished_at = "<b>";
  const std::string page = html_of(r);
  EXPECT_TRUE(contains(page, "&lt;img src=x onerror=alert(1)&gt;"));
  EXPECT_TRUE(contains(page, "/tmp/a&#39;b&quot;&amp;&lt;c&gt;.txt:12:45"));
  EXPECT_TRUE(contains(page, "&lt;script&gt;"));
  EXPECT_TRUE(contains(page, "&lt;/td&gt;&lt;td&gt;"));
  // The finished time appears twice on the page, in the footer and the scan line, and each copy is
  // escaped.
  EXPECT_EQ(count(page, "Generated locally \u00B7 &lt;b&gt;"), 1u);
  EXPECT_EQ(count(page, "Scan: &lt;b&gt; \u00B7 mode full"), 1u);
  EXPECT_FALSE(contains(page, "<img"));
  EXPECT_FALSE(contains(page, "<script"));
  // The page's own advice text goes through the same escaping, as its apostrophe shows.
  EXPECT_TRUE(contains(page, "Claude Code&#39;s cleanupPeriodDays"));
}

TEST(HtmlReport, OneAdviceBlockPerRemediationKey) {
  ScanReport r;
  // The repeated key yields a single block. The empty key and the unknown key each produce a
  // generic block, which makes three blocks in all, with the specific advice first.
  for (const char* key : {"", "aws", "aws", "no-such-key"}) {
    Finding f = test::report_finding();
    f.remediation = key;
    r.findings.push_back(f);
  }
  const std::string page = html_of(r);
  const auto aws = page.find("<p><b>Deactivate the AWS access key</b></p>");
  const auto generic = page.find("<p><b>Verify and rotate if real</b></p>");
  ASSERT_NE(aws, std::string::npos);
  ASSERT_NE(generic, std::string::npos);
  EXPECT_LT(aws, generic);
  // "generic" and the unknown key each get the generic advice.
  EXPECT_EQ(count(page, "<p><b>Verify and rotate if real</b></p>"), 2u);
  EXPECT_EQ(count(page, "<p><b>"), 3u);
}

// The heading counts all 501 issues, but the table lists only the first 500. A location gets
// ":line" only when a line is set, and in messages CR becomes U+FFFD while LF is kept.
TEST(HtmlReport, ScanErrorsListTheFirst500) {
  ScanReport r;
  for (int i = 0; i < 501; ++i) {
    r.issues.push_back(
        {"/f" + std::to_string(i), std::nullopt, IssueKind::malformed_record, "bad\r\nrecord"});
  }
  r.issues[0].line = 7;
  const std::string page = html_of(r);
  EXPECT_TRUE(contains(page, "<h2>Scan errors and skipped items (501)</h2>"));
  EXPECT_EQ(count(page, "<tr><td>MalformedRecord</td>"), 500u);
  EXPECT_TRUE(contains(page, "<td class=\"mono loc\">/f0:7</td>"));
  EXPECT_TRUE(contains(page, "<td class=\"mono loc\">/f1</td>"));
  EXPECT_FALSE(contains(page, "/f500<"));
  EXPECT_TRUE(contains(page, "bad\xEF\xBF\xBD\nrecord"));
}

}  // namespace
}  // namespace qvn
