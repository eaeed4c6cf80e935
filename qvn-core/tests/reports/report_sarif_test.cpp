// The SARIF log: one rule per rule id, the result fields, file URIs, and validity against the
// official SARIF 2.1.0 schema (shipped in data/).

#include <nlohmann/json.hpp>

#include "json_schema_check.hpp"
#include "report_fixture.hpp"

namespace qvn {
namespace {

using nlohmann::json;

// Output that is not valid JSON makes json::parse throw, which fails the test.
json sarif_of(const ScanReport& report) {
  return json::parse(test::write_to_text(report, ReportFormat::sarif));
}

const test::JsonSchemaCheck& sarif_schema() {
  // The function-local static parses the schema once, and every test in the program shares it.
  static const test::JsonSchemaCheck check(
      json::parse(test::read_bytes(test::test_data_path("data/sarif-schema-2.1.0.json"))));
  return check;
}

// With no errors the result is an empty string, so EXPECT_EQ against "" prints every message when
// the check fails.
std::string joined(const std::vector<std::string>& errors) {
  std::string out;
  for (const auto& e : errors) out += e + "\n";
  return out;
}

// The findings are replaced while the fixture's scan fields and summary are kept.
ScanReport report_of(std::vector<Finding> findings) {
  ScanReport r = test::two_finding_report();
  r.findings = std::move(findings);
  return r;
}

// The rule entry is built from the first finding with that id. The second finding's name, category
// and remediation do not change it, yet both results are listed, each with its own line.
TEST(SarifReport, TwoFindingsOfOneRuleGiveOneRuleFromTheFirst) {
  Finding first = test::report_finding();
  Finding second = first;
  second.category = "other";
  second.remediation = "github";
  second.rule_name = "Renamed";
  second.location.line = 30;
  const json log = sarif_of(report_of({first, second}));

  const json& run = log["runs"][0];
  ASSERT_EQ(run["tool"]["driver"]["rules"].size(), 1u);
  const json& rule = run["tool"]["driver"]["rules"][0];
  EXPECT_EQ(rule["id"], "aws-access-key-id");
  EXPECT_EQ(rule["name"], "AWS access key ID");
  EXPECT_EQ(rule["properties"]["category"], "cloud");
  // The tags are two fixed ones followed by the category.
  EXPECT_EQ(rule["properties"]["tags"], json({"security", "secret", "cloud"}));
  EXPECT_EQ(rule["help"]["text"].get<std::string>().substr(0, 20), "In IAM, deactivate a");
  ASSERT_EQ(run["results"].size(), 2u);
  EXPECT_EQ(run["results"][1]["locations"][0]["physicalLocation"]["region"]["startLine"], 30);
  EXPECT_EQ(joined(sarif_schema().check(log)), "");
}

// Every log the writer produces passes the schema: the fixture, no findings, positions
// without a line, odd paths and texts, a category named like a fixed tag.
TEST(SarifReport, LogsPassTheSarifSchema) {
  Finding no_line = test::report_finding();
  // This Windows path has no line, no column and a zero byte offset, so only a byte offset can
  // make up the region.
  no_line.location = {"C:\\Users\\me\\My Files\\a.jsonl", 0, 0, 0, std::nullopt, false};
  Finding odd = test::report_finding();
  odd.rule_id = "secret-rule";
  odd.category = "secret";
  odd.location.path = "rel/\xFF\xFE path?#[x]%.txt";
  odd.location.column = 0;
  odd.masked = "\xC3(\x01";
  odd.rule_name = "Name \"quoted\" \\ back";
  const ScanReport reports[] = {test::two_finding_report(), ScanReport{},
                                report_of({no_line, odd, no_line})};
  for (const ScanReport& r : reports) {
    EXPECT_EQ(joined(sarif_schema().check(sarif_of(r))), "");
  }
  // When the category equals a fixed tag, the tag is not repeated. The checker refuses repeated
  // tags.
  const json odd_rule = sarif_of(report_of({odd}))["runs"][0]["tool"]["driver"]["rules"][0];
  EXPECT_EQ(odd_rule["properties"]["tags"], json({"security", "secret"}));
}

// Results whose texts need escaping or repair, against a log written from JSON trees of them:
// every string escape, control characters, DEL, multi-byte and ill-formed UTF-8, a region of
// each kind and a JSON path of each kind.
TEST(SarifReport, OddTextsAreWrittenAsTheLibraryWritesThem) {
  // This case takes string escapes, control characters, DEL, the U+202E override and valid
  // multi-byte text. Ill-formed and surrogate-encoded bytes reach the texts and the JSON path.
  Finding a = test::report_finding();
  a.rule_name = "q\"b\\s/\b\f\n\r\t\x01\x1F\x7F caf\xC3\xA9 \xE2\x80\xAE end";
  a.masked = "\xC3(\xFF\xF0\x9F\x98\x80\xED\xA0\x80";
  a.location.json_path = "a[\"k\"].b\x02";
  Finding b = a;
  // Finding b uses the byte-offset region form, and c keeps a line but has column 0, giving each
  // region kind.
  b.location = {"C:\\w\\\xFF.txt", 0, 0, 77, std::nullopt, false};
  b.severity = Severity::info;
  b.rule_name = "Plain name";
  b.masked = "\xFF\xC3( plain";
  b.origin = Origin::unknown;
  Finding c = a;
  c.location.column = 0;
  c.agent = AgentKind::custom;
  test::expect_golden(test::write_to_text(report_of({a, b, c}), ReportFormat::sarif),
                      "odd-texts.sarif");
}

// The checker itself: each broken variant of a valid log is refused.
TEST(SarifReport, SchemaCheckRefusesBrokenLogs) {
  const json valid = sarif_of(test::two_finding_report());
  // The unchanged log must pass first, so each refusal below comes from the one change made to it.
  ASSERT_EQ(joined(sarif_schema().check(valid)), "");
  const json::json_pointer result("/runs/0/results/0");
  const json::json_pointer rule("/runs/0/tool/driver/rules/0");
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"no version", [](json& j) { j.erase("version"); }},
      {"other version", [](json& j) { j["version"] = "2.0.0"; }},
      {"no driver name", [](json& j) { j["runs"][0]["tool"]["driver"].erase("name"); }},
      {"column 0",
       [&](json& j) {
         j[result]["locations"][0]["physicalLocation"]["region"]["startColumn"] = 0;
       }},
      {"empty region",
       [&](json& j) { j[result]["locations"][0]["physicalLocation"]["region"] = json::object(); }},
      {"unknown level", [&](json& j) { j[result]["level"] = "fatal"; }},
      {"unknown result key", [&](json& j) { j[result]["secret"] = "x"; }},
      {"message without text", [&](json& j) { j[result]["message"] = json::object(); }},
      {"uri with a space",
       [&](json& j) {
         j[result]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] = "file:///a b";
       }},
      {"repeated tag",
       [&](json& j) {
         j[rule]["properties"]["tags"] = {"secret", "secret"};
       }},
      {"rule without id", [&](json& j) { j[rule].erase("id"); }},
      {"fingerprint not a text", [&](json& j) { j[result]["partialFingerprints"]["x"] = 1; }},
  };
  for (const auto& c : cases) {
    json broken = valid;
    c.change(broken);
    EXPECT_FALSE(sarif_schema().check(broken).empty()) << c.what;
  }
}

// Ids are compared as bytes, so uppercase 'Z' (0x5A) sorts before lowercase 'a' (0x61) and
// "aws-key" comes before "aws-key-2". The repeated "Zeta" gives one rule but two results.
TEST(SarifReport, RulesOrderedByIdBytes) {
  std::vector<Finding> findings;
  for (const char* id : {"aws-key-2", "Zeta", "aws-key", "Zeta"}) {
    Finding f = test::report_finding();
    f.rule_id = id;
    findings.push_back(f);
  }
  const json log = sarif_of(report_of(findings));
  std::vector<std::string> ids;
  for (const auto& r : log["runs"][0]["tool"]["driver"]["rules"]) ids.push_back(r["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"Zeta", "aws-key", "aws-key-2"}));
  EXPECT_EQ(log["runs"][0]["results"].size(), 4u);
}

TEST(SarifReport, RegionFromTheLocation) {
  const struct {
    std::uint64_t line, column, byte_offset;
    json region;
  } cases[] = {
      {0, 0, 977, {{"byteOffset", 977}}},
      {0, 5, 0, {{"byteOffset", 0}}},
      {3, 0, 40, {{"startColumn", 1}, {"startLine", 3}}},
      {3, 17, 40, {{"startColumn", 17}, {"startLine", 3}}},
  };
  for (const auto& c : cases) {
    Finding f = test::report_finding();
    f.location.line = c.line;
    f.location.column = c.column;
    f.location.byte_offset = c.byte_offset;
    const json log = sarif_of(report_of({f}));
    EXPECT_EQ(log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"], c.region)
        << c.line << ":" << c.column;
  }
}

TEST(SarifReport, LevelAndSecuritySeverityFollowTheFindingsSeverity) {
  const struct {
    Severity severity;
    const char* level;
    const char* security_severity;
  } cases[] = {{Severity::info, "note", "1.0"},
               {Severity::low, "note", "3.0"},
               {Severity::medium, "warning", "5.5"},
               {Severity::high, "error", "8.0"},
               {Severity::critical, "error", "9.5"}};
  for (const auto& c : cases) {
    Finding f = test::report_finding();
    f.severity = c.severity;
    f.risk.level = Severity::info;  // the risk level plays no part
    const json run = sarif_of(report_of({f}))["runs"][0];
    EXPECT_EQ(run["results"][0]["level"], c.level);
    EXPECT_EQ(run["results"][0]["properties"]["severity"], name(c.severity));
    EXPECT_EQ(run["tool"]["driver"]["rules"][0]["properties"]["security-severity"],
              c.security_severity);
  }
}

TEST(SarifReport, ResultDescribesTheFinding) {
  Finding f = test::report_finding();
  f.location.json_path.reset();
  f.origin = Origin::system;
  // A finding without a JSON path has jsonPath null. The system origin is worded as "system /
  // metadata" in the message.
  const json result = sarif_of(report_of({f}))["runs"][0]["results"][0];
  EXPECT_EQ(result["message"]["text"],
            "Possible AWS access key ID (AKIA************WXYZ) in system / metadata.");
  EXPECT_TRUE(result["properties"]["jsonPath"].is_null());
  EXPECT_EQ(result["partialFingerprints"]["qvnSecretFingerprint/v1"], "a148faa8d76b100a");
  EXPECT_EQ(result["ruleId"], "aws-access-key-id");
}

TEST(FileUri, EscapesEveryByteOutsideTheSafeSet) {
  const struct {
    std::string_view path, uri;
  } cases[] = {
      {"C:\\Users\\me\\My Files\\a.jsonl", "file:///C:/Users/me/My%20Files/a.jsonl"},
      {"/home/me/a.jsonl", "file:///home/me/a.jsonl"},
      {"/home/caf\xC3\xA9/x", "file:///home/caf%C3%A9/x"},
      {"relative/p~a_t-h.txt", "file:///relative/p~a_t-h.txt"},
      {"", "file:///"},
      {"\\\\server\\share\\f", "file:////server/share/f"},
      {"/a?b#c%d+e&f", "file:///a%3Fb%23c%25d%2Be%26f"},
      {"/bad\xFF", "file:///bad%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_to_file_uri(c.path), c.uri) << c.path;
  }
}

}  // namespace
}  // namespace qvn
