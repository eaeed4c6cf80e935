// The format names, the dispatch to the four writers and what the documents look like whole:
// golden files of a two-finding report, byte for byte.

#include <sstream>

#include "report_fixture.hpp"

namespace qvn {
namespace {

// Case folding is ASCII only, and "htm" is also accepted. A non-ASCII letter, surrounding spaces
// or a longer name give no format.
TEST(ReportFormat, ParsesTheFourNamesInAnyAsciiCase) {
  const struct {
    std::string_view name;
    std::optional<ReportFormat> format;
  } cases[] = {
      {"json", ReportFormat::json},   {"JSON", ReportFormat::json},
      {"Json", ReportFormat::json},   {"sarif", ReportFormat::sarif},
      {"SARIF", ReportFormat::sarif}, {"csv", ReportFormat::csv},
      {"CSV", ReportFormat::csv},     {"html", ReportFormat::html},
      {"HTML", ReportFormat::html},   {"htm", ReportFormat::html},
      {"Htm", ReportFormat::html},    {" json", std::nullopt},
      {"json ", std::nullopt},        {"jsonl", std::nullopt},
      {"xml", std::nullopt},          {"", std::nullopt},
      {"ht\xC3\x8Dml", std::nullopt}, {"j\0son", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_report_format(c.name), c.format) << c.name;
  }
}

struct GoldenCase {
  ReportFormat format;
  const char* file;
};
// Each of the four formats appears once. The failing-output test reuses this table to loop over
// every writer.
constexpr GoldenCase kGoldens[] = {{ReportFormat::json, "two-findings.json"},
                                   {ReportFormat::csv, "two-findings.csv"},
                                   {ReportFormat::sarif, "two-findings.sarif"},
                                   {ReportFormat::html, "two-findings.html"}};

TEST(ReportGolden, TwoFindingsInEveryFormat) {
  const ScanReport report = test::two_finding_report();
  for (const auto& g : kGoldens) {
    test::expect_golden(test::write_to_text(report, g.format), g.file);
  }
}

// An empty report has equal start and finish times. Its CSV is only the unquoted header.
TEST(ReportGolden, EmptyReportInEveryFormat) {
  ScanReport report;
  report.started_at = report.finished_at = "2026-11-21T09:05:00Z";
  const std::string empty_csv = test::write_to_text(report, ReportFormat::csv);
  EXPECT_EQ(empty_csv,
            "severity,risk_score,confidence,rule_id,rule_name,category,masked,agent,origin,"
            "exposure,project,session_id,timestamp,path,line,column,json_path,fingerprint\r\n");
  // There are 18 column names of 137 letters in total, plus 17 commas, which makes 154. The CR LF
  // brings it to 156.
  EXPECT_EQ(empty_csv.size(), 156u);
  test::expect_golden(test::write_to_text(report, ReportFormat::json), "empty.json");
  test::expect_golden(test::write_to_text(report, ReportFormat::sarif), "empty.sarif");
  test::expect_golden(test::write_to_text(report, ReportFormat::html), "empty.html");
}

// The JSON report is the report's own pretty form, only streamed: both agree on every report,
// also with texts that are not UTF-8 and records with optional parts left out.
TEST(JsonReport, EqualsTheReportsPrettyForm) {
  // The changes give the JSON writer invalid UTF-8, control characters and JSON punctuation inside
  // texts. They also add a cleared factor list, an issue without a line, and non-default mode and
  // cancel flags.
  ScanReport odd = test::two_finding_report();
  odd.findings[1].location.path = "/home/dev/bad\xFF\xFEname\xC3.txt";
  odd.findings[1].notes = {"entropy low", "tab\there"};
  odd.findings[0].location.compressed = true;
  // JSON's own punctuation, escapes and control characters inside texts, and an empty list.
  odd.findings[0].rule_name = "{\"a\":[1,{}],\"b\":\"\\\"\"}, \\\x01\x1F end\\";
  odd.findings[0].masked = "[]{},:\"\"";
  odd.findings[1].risk.factors.clear();
  odd.cancelled = true;
  odd.mode = ScanMode::deep;
  odd.issues.push_back({"/x", std::nullopt, IssueKind::skipped, "no line"});
  // The fixture, the altered report and a default report must each stream exactly as the pretty
  // serializer prints them.
  for (const ScanReport& report : {test::two_finding_report(), odd, ScanReport{}}) {
    EXPECT_EQ(test::write_to_text(report, ReportFormat::json),
              serialize_scan_report_pretty(report));
  }
  const std::string text = test::write_to_text(odd, ReportFormat::json);
  // The 11 characters are the opening brace, a line feed, two spaces and the quoted key with its
  // colon.
  EXPECT_EQ(text.substr(0, 11), "{\n  \"tool\":");
  // The document ends at the closing brace, with no final line feed.
  EXPECT_EQ(text.substr(text.size() - 2), "\n}");
  EXPECT_NE(text.find("\"cancelled\": true,"), std::string::npos);
  EXPECT_NE(text.find("\"mode\": \"deep\","), std::string::npos);
  // Each ill-formed byte, \xFF, \xFE and the lone \xC3, becomes its own U+FFFD in the path.
  EXPECT_NE(text.find("\"path\": \"/home/dev/bad\xEF\xBF\xBD\xEF\xBF\xBDname\xEF\xBF\xBD.txt\""),
            std::string::npos);
}

// A stream buffer that takes `room` bytes and then refuses every write.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  std::size_t taken = 0;

 protected:
  // It accepts only as many bytes as room remains and reports that shorter count. A short count
  // makes the ostream set badbit, so later writes stop.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto k = std::min<std::size_t>(room_ - taken, static_cast<std::size_t>(n));
    taken += k;
    return static_cast<std::streamsize>(k);
  }
  // The single-character path obeys the same limit and answers eof once the room is used up.
  int_type overflow(int_type c) override {
    if (taken == room_) return traits_type::eof();
    ++taken;
    return c;
  }

 private:
  std::size_t room_;
};

TEST(WriteReport, AFailingOutputIsAnErrorAndStopsTheWriter) {
  ScanReport big = test::two_finding_report();
  // Twenty thousand copies of the finding make every format's output far longer than the 1000
  // bytes of room.
  big.findings.resize(20000, test::report_finding());
  for (const auto& g : kGoldens) {
    FullDisk disk(1000);
    std::ostream out(&disk);
    const auto written = write_report(out, big, g.format);
    ASSERT_FALSE(written.ok()) << g.file;
    EXPECT_EQ(written.error(), "could not write the report");
    // The buffer takes exactly its room and no more.
    EXPECT_EQ(disk.taken, 1000u);
  }
  std::ostringstream fine;
  // The same large report written to a string stream succeeds, so the failures above come from the
  // buffer alone.
  EXPECT_TRUE(write_report(fine, big, ReportFormat::csv).ok());
}

}  // namespace
}  // namespace qvn
