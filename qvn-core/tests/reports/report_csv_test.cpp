// CSV cells: quoting, the guard against spreadsheet formulas, line breaks, and empty values.

#include "report_fixture.hpp"

namespace qvn {
namespace {

TEST(CsvField, QuotesGuardsAndFlattens) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+31", "\"'+31\""},
      {"-hu***42", "\"'-hu***42\""},
      {"@cmd", "\"'@cmd\""},
      {"\tx", "\"'\tx\""},
      {"|pipe", "\"'|pipe\""},
      {"%p", "\"'%p\""},
      {" =1", "\" =1\""},      // only the very first character counts
      {"\n=1", "\" =1\""},     // a leading line break becomes a space first
      {"a\r\nb", "\"a  b\""},  // CR LF gives two spaces
      {"a\rb\nc", "\"a b c\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"a,b;c", "\"a,b;c\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},  // never invalid UTF-8 in the file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_field(c.in), c.out) << c.in;
  }
}

TEST(CsvReport, OneLinePerFindingWithEmptyCellsForAbsentValues) {
  Finding f = test::report_finding();
  f.project.reset();
  f.session_id.reset();
  f.timestamp.reset();
  f.location = {"/p/a.txt", 0, 0, 99, std::nullopt, false};
  f.rule_name = "=HYPERLINK(\"x\")";
  f.masked = "ab\r\ncd";
  std::ostringstream out;
  write_csv_report(out, {f, f});
  const std::string row =
      "\"critical\",\"92\",\"95\",\"aws-access-key-id\",\"'=HYPERLINK(\"\"x\"\")\",\"cloud\","
      "\"ab  cd\",\"claude_code\",\"user_input\",\"possibly_submitted_to_ai\",\"\",\"\",\"\","
      "\"/p/a.txt\",\"0\",\"0\",\"\",\"a1b2c3d4e5f60718\"\r\n";
  const std::string text = out.str();
  ASSERT_GT(text.size(), 2 * row.size());
  EXPECT_EQ(text.substr(text.size() - 2 * row.size()), row + row);
}

}  // namespace
}  // namespace qvn
