// Reports of a real scan hold none of the secrets planted in the scanned files, whatever the
// format; stored texts that are not UTF-8 leave every report whole and valid.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>

#include "qvn/fingerprint.hpp"
#include "read/position.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "report_fixture.hpp"
#include "support/rule_cases.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

struct ScannedPlants {
  std::vector<test::RuleHit> plants;
  ScanReport report;
};

// Every built-in rule's sample, one per line, in one file.
ScannedPlants scan_planted(const test::TempDir& dir) {
  ScannedPlants out;
  std::string text;
  for (const auto& hit : test::built_in_rule_hits()) {
    if (hit.deep) continue;
    text += hit.before + hit.secret + hit.after + "\n";
    out.plants.push_back(hit);
  }
  dir.write("agent/notes.txt", text);

  auto rules = load_rules({});
  EXPECT_TRUE(rules.ok());
  ScanConfig config;
  config.agent_roots = std::vector<AgentRoot>{};
  config.custom_paths = {dir / "agent"};
  config.threads = 2;
  std::atomic<bool> cancel{false};
  const FingerprintKey key(std::array<std::uint8_t, 32>{7, 7, 7});
  out.report = run_scan(config, rules.value(), key, {}, {}, cancel);
  return out;
}

TEST(ReportSecrets, NoReportHoldsAPlantedSecret) {
  test::TempDir dir;
  const ScannedPlants plants = scan_planted(dir);
  ASSERT_GT(plants.report.findings.size(), 50u);
  // Informational findings (addresses, host names) show their value by design: not secrets.
  std::map<std::string, Severity> severity_of;
  for (const Finding& f : plants.report.findings) severity_of[f.rule_id] = f.severity;
  std::size_t checked = 0;
  for (const ReportFormat format :
       {ReportFormat::json, ReportFormat::csv, ReportFormat::sarif, ReportFormat::html}) {
    const std::string bytes = test::write_to_text(plants.report, format);
    for (const auto& plant : plants.plants) {
      const auto severity = severity_of.find(plant.rule_id);
      if (severity == severity_of.end() || severity->second == Severity::info) continue;
      ++checked;
      EXPECT_EQ(bytes.find(plant.secret), std::string::npos)
          << "report " << static_cast<int>(format) << " holds " << plant.secret << " of "
          << plant.rule_id;
    }
  }
  EXPECT_GT(checked, 4 * 50u);
}

// A scan writes paths as UTF-8, but a database written by another version or edited by hand
// may hold any bytes.
TEST(ReportSecrets, TextsThatAreNotUtf8LeaveEveryReportWhole) {
  const std::string odd = "bad\xFF\xFE name\xC3";
  const std::string shown = "bad\xEF\xBF\xBD\xEF\xBF\xBD name\xEF\xBF\xBD";
  ScanReport report = test::two_finding_report();
  for (Finding& f : report.findings) {
    f.location.path = "/home/" + odd + ".txt";
    f.project = odd;
    f.rule_name += odd;
    f.masked += "\xE2\x82";
  }
  report.roots.push_back(odd);
  report.issues[0].path = odd;
  report.summary.by_project = {{odd, 2}};

  const std::string json = test::write_to_text(report, ReportFormat::json);
  const std::string sarif = test::write_to_text(report, ReportFormat::sarif);
  const std::string csv = test::write_to_text(report, ReportFormat::csv);
  const std::string html = test::write_to_text(report, ReportFormat::html);
  for (const std::string* doc : {&json, &sarif, &csv, &html}) {
    EXPECT_TRUE(is_valid_utf8(*doc));
    EXPECT_NE(doc->find(shown), std::string::npos);
  }
  EXPECT_EQ(nlohmann::json::parse(json)["findings"].size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(sarif)["runs"][0]["results"].size(), 2u);
  EXPECT_NE(sarif.find("file:///home/bad%FF%FE%20name%C3.txt"), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
  EXPECT_EQ(html.substr(html.size() - 7), "</html>");
}

}  // namespace
}  // namespace qvn
