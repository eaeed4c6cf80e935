// Times the store with a large history: saving a full scan into an empty database, saving it
// again over itself (every file replaced, every first sighting kept), a quick scan that read
// nothing (the vanished-file sweep alone), and loading the current state.
//
//   qvn-bench-store [findings] [files]   (default 50000 findings in 5000 files)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qvn/store.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string hex(unsigned long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llx", width, value);
  return buf;
}

template <class Fn>
void timed(const char* label, Fn&& fn) {
  const auto start = Clock::now();
  fn();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-28s %10.1f ms\n", label, ms);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long findings = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000;
  const unsigned long long files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5'000;
  if (files == 0) return 2;

  char templ[] = "/tmp/qvn-bench-store-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 1;
  const std::filesystem::path dir = templ;

  qvn::ScanReport report;
  report.started_at = "2026-01-01T00:00:00Z";
  report.finished_at = "2026-01-01T00:10:00Z";
  for (unsigned long long i = 0; i < files; ++i) {
    const auto path = dir / ("session-" + std::to_string(i) + ".jsonl");
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f != nullptr) std::fclose(f);
    report.scanned_files.push_back(
        {path.string(), qvn::AgentKind::claude_code, "claude.projects", 1000, 1'700'000'000});
  }
  for (unsigned long long i = 0; i < findings; ++i) {
    qvn::Finding f;
    f.id = hex(i, 20);
    f.rule_id = "aws-access-key-id";
    f.rule_name = "AWS access key id";
    f.category = "cloud";
    f.severity = qvn::Severity::high;
    f.confidence = 90;
    f.fingerprint = hex(i % 997, 16);
    f.masked = "AKIA************WXYZ";
    f.secret_len = 20;
    f.area = "claude.projects";
    f.location.path = report.scanned_files[i % files].path;
    f.location.line = i + 1;
    f.location.column = 3;
    f.session_id = "session-" + std::to_string(i % files);
    f.project = "/work/project-" + std::to_string(i % 40);
    f.timestamp = "2026-01-01T00:00:00Z";
    report.findings.push_back(std::move(f));
  }

  auto store = qvn::open_store(dir / "qvn.db");
  if (!store.ok()) {
    std::fprintf(stderr, "%s\n", qvn::store_error_text(store.error()).c_str());
    return 1;
  }
  std::printf("%llu findings in %llu files\n", findings, files);
  bool ok = true;
  timed("save into empty database", [&] { ok &= save_scan_run(*store, report).ok(); });
  report.finished_at = "2026-01-02T00:10:00Z";
  timed("save over itself", [&] { ok &= save_scan_run(*store, report).ok(); });
  qvn::ScanReport quick = report;
  quick.mode = qvn::ScanMode::quick;
  quick.findings.clear();
  quick.scanned_files.clear();
  timed("quick save, sweep only", [&] { ok &= save_scan_run(*store, quick).ok(); });
  std::size_t loaded = 0;
  timed("load state", [&] {
    auto state = load_state(*store);
    ok &= state.ok();
    if (state.ok()) loaded = state->findings.size();
  });
  std::printf("loaded %zu findings\n", loaded);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
