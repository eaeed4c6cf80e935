// Times the four report writers on a large current state and measures their memory: each
// format is written to a file in a child process of its own, so that its peak resident set is
// its own. The peak is shown whole and above the child's resident set before writing (the
// report held in memory), which is what the writer itself needs.
//
//   qvn-bench-report [findings] [DIR]   (default 50000 findings, 100 rules, 5000 files; with
//   DIR the four reports are written there and kept, to open them elsewhere)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qvn/report.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string hex(unsigned long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llx", width, value);
  return buf;
}

qvn::ScanReport big_report(unsigned long long findings) {
  qvn::ScanReport r;
  r.started_at = "2026-01-01T00:00:00Z";
  r.finished_at = "2026-01-01T00:10:00Z";
  r.roots = {"/home/dev/.claude", "/home/dev/.codex"};
  r.areas = {"claude.projects", "codex.sessions"};
  constexpr qvn::Severity severities[] = {qvn::Severity::info, qvn::Severity::low,
                                          qvn::Severity::medium, qvn::Severity::high,
                                          qvn::Severity::critical};
  for (unsigned long long i = 0; i < findings; ++i) {
    qvn::Finding f;
    f.id = hex(i, 20);
    f.rule_id = "rule-" + std::to_string(i % 100);
    f.rule_name = "Rule number " + std::to_string(i % 100);
    f.category = "category-" + std::to_string(i % 9);
    f.severity = severities[i % 5];
    f.confidence = static_cast<std::uint8_t>(50 + i % 50);
    f.fingerprint = hex(i * 2654435761ull, 16);
    f.masked = "sk_l****************" + hex(i % 4096, 4);
    f.secret_len = 32;
    f.agent = qvn::AgentKind::claude_code;
    f.area = "claude.projects";
    f.location = {
        "/home/dev/.claude/projects/-work-app/session-" + std::to_string(i % 5000) + ".jsonl",
        i % 800 + 1,
        i % 120 + 1,
        i * 97,
        "message.content[0].text",
        false};
    f.origin = qvn::Origin::user_input;
    f.exposure = qvn::ExposureKind::possibly_submitted_to_ai;
    f.session_id = "session-" + std::to_string(i % 5000);
    f.project = "/work/app";
    f.timestamp = "2026-01-01T00:00:00Z";
    f.remediation = i % 3 == 0 ? "api-key" : "generic";
    f.risk = {static_cast<std::uint8_t>(i % 101), f.severity, {{"Severity", 40}, {"Seen", 5}}};
    ++r.summary.by_severity[std::string(qvn::name(f.severity))];
    ++r.summary.by_category[f.category];
    r.findings.push_back(std::move(f));
  }
  r.summary.total = findings;
  r.summary.unique_fingerprints = findings;
  r.summary.by_project = {{"/work/app", findings}};
  r.files_scanned = r.files_planned = 5000;
  return r;
}

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// In the child: writes one format and prints its line; the exit status tells success.
int write_one(const qvn::ScanReport& report, qvn::ReportFormat format, const char* label,
              const std::filesystem::path& file) {
  const long before = rss_kib();
  const auto start = Clock::now();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const auto written = qvn::write_report(out, report, format);
  out.close();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (!written.ok() || !out) return 1;
  std::printf("%-6s %10.1f ms %10.1f MiB file %10.1f MiB peak RSS %8.1f MiB above the report\n",
              label, ms, static_cast<double>(std::filesystem::file_size(file)) / 1048576.0,
              usage.ru_maxrss / 1024.0, (usage.ru_maxrss - before) / 1024.0);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long findings = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000;
  char templ[] = "/tmp/qvn-bench-report-XXXXXX";
  const bool keep = argc > 2;
  if (!keep && mkdtemp(templ) == nullptr) return 1;
  const std::filesystem::path dir = keep ? argv[2] : templ;
  if (keep) std::filesystem::create_directories(dir);

  const qvn::ScanReport report = big_report(findings);
  std::printf("%llu findings; report in memory: %.1f MiB RSS\n", findings, rss_kib() / 1024.0);
  const struct {
    qvn::ReportFormat format;
    const char* label;
  } formats[] = {{qvn::ReportFormat::json, "json"},
                 {qvn::ReportFormat::csv, "csv"},
                 {qvn::ReportFormat::sarif, "sarif"},
                 {qvn::ReportFormat::html, "html"}};
  int failures = 0;
  for (const auto& f : formats) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) _exit(write_one(report, f.format, f.label, dir / f.label));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-6s failed\n", f.label);
      ++failures;
    }
  }
  if (!keep) std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
