// Reports for the report tests: a small two-finding report with every part filled in, the
// documents written into memory, and the golden files beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "qvn/report.hpp"

namespace qvn::test {

// Every field is filled in, including the optional session id, project, timestamp and JSON path.
// Tests can then reset single parts to see how a writer shows an absent value. The CSV test
// expects this finding's severity, scores, rule id, category, agent, origin, exposure and
// fingerprint as its cells.
inline Finding report_finding() {
  Finding f;
  f.id = "3f9a1c0b7d2e4a6b8c01";
  f.rule_id = "aws-access-key-id";
  f.rule_name = "AWS access key ID";
  f.category = "cloud";
  f.severity = Severity::critical;
  f.confidence = 95;
  f.confidence_level = ConfidenceLevel::very_high;
  f.fingerprint = "a1b2c3d4e5f60718";
  f.masked = "AKIA************WXYZ";
  f.secret_len = 20;
  f.agent = AgentKind::claude_code;
  f.area = "claude.projects";
  // The fields run in the order path, line, column, byte offset, JSON path, compressed. The HTML
  // page shows this location as "path:12:45", and the CSV row of a reset location gives line and
  // column as "0".
  f.location = {"/home/dev/.claude/projects/-work-shop/5d1e.jsonl",
                12,
                45,
                4096,
                "message.content[0].text",
                false};
  f.origin = Origin::user_input;
  f.exposure = ExposureKind::possibly_submitted_to_ai;
  f.session_id = "5d1e";
  f.project = "/work/shop";
  f.timestamp = "2026-11-20T14:03:11.512Z";
  f.remediation = "aws";
  // The risk holds a score, a level and named factor points. The points add up to the score: 80 +
  // 12 = 92, and for the second finding 60 + 11 = 71.
  f.risk = {92, Severity::critical, {{"Critical severity", 80}, {"Sent to the AI provider", 12}}};
  return f;
}

// Two findings of two rules, an issue, and a summary that matches them.
inline ScanReport two_finding_report() {
  // The counts agree with each other: 2 scanned plus 1 unchanged gives the 3 planned. The HTML
  // page states them as "2 of 3 planned (1 unchanged)".
  ScanReport r;
  r.rules_enabled = 96;
  r.mode = ScanMode::full;
  r.started_at = "2026-11-21T09:04:48Z";
  r.finished_at = "2026-11-21T09:05:00Z";
  r.duration_ms = 12345;
  r.roots = {"/home/dev/.claude", "/home/dev/.codex"};
  r.areas = {"claude.projects", "codex.sessions"};
  r.files_planned = 3;
  r.files_scanned = 2;
  r.files_unchanged = 1;
  // 3145728 is 3 × 1048576, which the HTML page states as "3.0 MB".
  r.bytes_scanned = 3145728;
  r.records = 812;

  r.findings.push_back(report_finding());
  Finding pw;
  pw.id = "c0ffee00112233445566";
  pw.rule_id = "generic-password";
  // A quote and angle brackets in the name make every golden file show its format's escaping.
  pw.rule_name = "Password \"assignment\" <env>";
  pw.category = "passwords";
  pw.severity = Severity::high;
  pw.confidence = 70;
  pw.confidence_level = ConfidenceLevel::high;
  pw.fingerprint = "0f1e2d3c4b5a6978";
  // The leading '-' makes the CSV writer put a quote before the cell, as the CSV field cases show.
  pw.masked = "-hu******42";
  pw.secret_len = 11;
  pw.agent = AgentKind::codex;
  pw.area = "codex.sessions";
  // Line and column 0 stand for a position known only by byte offset. The space in the path is
  // percent-encoded in SARIF file URIs.
  pw.location = {
      "/home/dev/.codex/sessions/2026/11/rollout one.txt", 0, 0, 2048, std::nullopt, false};
  pw.origin = Origin::tool_result;
  pw.exposure = ExposureKind::tool_output_exposure;
  // An empty remediation key gets the generic advice on the HTML page.
  pw.remediation = "";
  pw.risk = {71, Severity::high, {{"High severity", 60}, {"Tool output", 11}}};
  r.findings.push_back(pw);

  // The CR LF inside the message makes each writer flatten or replace line breaks in issue texts.
  r.issues = {{"/home/dev/.codex/sessions/2026/11/big.jsonl", 7, IssueKind::oversized,
               "record larger than 64 MiB\r\nread in chunks"}};
  // The summary is set by hand to match the two findings. Only the first finding has a project, so
  // by_project has one entry.
  r.summary.total = 2;
  r.summary.unique_fingerprints = 2;
  r.summary.by_severity = {{"critical", 1}, {"high", 1}};
  r.summary.by_category = {{"cloud", 1}, {"passwords", 1}};
  r.summary.by_agent = {{"claude_code", 1}, {"codex", 1}};
  r.summary.by_origin = {{"tool_result", 1}, {"user_input", 1}};
  r.summary.by_project = {{"/work/shop", 1}};
  r.summary.files_with_findings = 2;
  r.summary.sessions_with_findings = 1;
  r.summary.posture_score = 41;
  r.scanned_files = {{"/home/dev/.claude/projects/-work-shop/5d1e.jsonl", AgentKind::claude_code,
                      "claude.projects", 3000000, 1795165488, ""},
                     {"/home/dev/.codex/sessions/2026/11/rollout one.txt", AgentKind::codex,
                      "codex.sessions", 145728, 1795165400, ""}};
  return r;
}

// A failed write is flagged through EXPECT_TRUE, but the bytes written so far are still returned.
inline std::string write_to_text(const ScanReport& report, ReportFormat format) {
  std::ostringstream out;
  const auto written = write_report(out, report, format);
  EXPECT_TRUE(written.ok());
  return out.str();
}

inline std::filesystem::path test_data_path(const std::string& rel) {
  // QVN_REPORTS_TEST_DIR has to be defined when the tests are compiled. Golden files and schema
  // data are found relative to it.
  return std::filesystem::path(QVN_REPORTS_TEST_DIR) / rel;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  // Binary mode keeps CR LF line ends as they are, so CSV golden files compare byte for byte.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  // When the file cannot be opened this returns an empty string, so the golden comparison fails as
  // well as the read check.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares `actual` with the golden file byte for byte. With QVN_UPDATE_GOLDEN=1 in the
// environment the golden file is rewritten instead (review the difference before committing).
inline void expect_golden(const std::string& actual, const std::string& name) {
  const auto path = test_data_path("golden/" + name);
  const char* update = std::getenv("QVN_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file. Returning here skips the comparison, so an update
  // run always passes.
  if (update && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string expected = read_bytes(path);
  EXPECT_EQ(actual, expected) << "differs from golden/" << name;
}

}  // namespace qvn::test
