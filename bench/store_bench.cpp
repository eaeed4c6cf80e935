// Times the store with a large history: saving a full scan into an empty database, saving it
// again over itself (every file replaced, every first sighting kept), a quick scan that read
// nothing (the vanished-file sweep alone), and loading the current state. For each save it
// also gives how long the save kept the write lock: the longest stretch during which a second
// connection polling for the lock was refused, which is how long another writer (a status
// change, an exception) would have had to wait. Last, the loaded findings scored again as
// loading scores them, written as the text of a reply, and their stored texts read back one by
// one (the reader alone, without SQLite).
//
//   qvn-bench-store [findings] [files]   (default 50000 findings in 5000 files)
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/risk.hpp"
#include "qvn/store.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Polls a database file for the write lock from a connection of its own, without waiting,
// and keeps the longest stretch during which the lock was refused.
class LockWatch {
 public:
  explicit LockWatch(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    thread_ = std::thread([this] { poll(); });
  }
  ~LockWatch() { stop(); }

  // Stops polling; the longest refusal in milliseconds.
  double stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return longest_ms_;
  }

 private:
  void poll() {
    bool refused = false;
    Clock::time_point since;
    while (!stop_.load()) {
      const Clock::time_point now = Clock::now();
      const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (refused) note(std::chrono::duration<double, std::milli>(now - since).count());
        refused = false;
      } else if (!refused) {
        refused = true;
        since = now;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (refused) note(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
  }
  void note(double ms) {
    if (ms > longest_ms_) longest_ms_ = ms;
  }

  sqlite3* db_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  double longest_ms_ = 0;  // written by the polling thread, read after it is joined
};

std::string hex(unsigned long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llx", width, value);
  return buf;
}

// Processor time of the calling thread, in milliseconds: steadier than wall time on a shared
// machine (the lock watch polls on a thread of its own and is not counted).
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class Fn>
void timed(const char* label, Fn&& fn) {
  const auto start = Clock::now();
  const double cpu_start = thread_cpu_ms();
  fn();
  const double cpu = thread_cpu_ms() - cpu_start;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-28s %10.1f ms  cpu %8.1f ms\n", label, ms, cpu);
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
        {path.string(), qvn::AgentKind::claude_code, "claude.projects", 1000, 1'700'000'000, ""});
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
  // Scored as a scan scores its findings before saving them: the stored texts hold the risk.
  qvn::score_findings(report.findings, {});

  auto store = qvn::open_store(dir / "qvn.db");
  if (!store.ok()) {
    std::fprintf(stderr, "%s\n", qvn::store_error_text(store.error()).c_str());
    return 1;
  }
  std::printf("%llu findings in %llu files\n", findings, files);
  bool ok = true;
  // A save, timed, with the write lock watched from a second connection.
  auto save = [&](const char* label, const qvn::ScanReport& r) {
    LockWatch watch(dir / "qvn.db");
    timed(label, [&] { ok &= save_scan_run(*store, r).ok(); });
    std::printf("%-28s %10.1f ms\n", "  write lock held", watch.stop());
  };
  save("save into empty database", report);
  report.finished_at = "2026-01-02T00:10:00Z";
  save("save over itself", report);
  qvn::ScanReport quick = report;
  quick.mode = qvn::ScanMode::quick;
  quick.findings.clear();
  quick.scanned_files.clear();
  save("quick save, sweep only", quick);
  std::size_t loaded = 0;
  qvn::LoadedState state;
  timed("load state", [&] {
    auto read = load_state(*store);
    ok &= read.ok();
    if (read.ok()) state = std::move(*read);
  });
  loaded = state.findings.size();
  // What loading spends on risk: the loaded findings scored again over the risks they hold.
  auto statuses = qvn::status_map(*store);
  ok &= statuses.ok();
  if (statuses.ok()) {
    timed("loaded findings rescored", [&] { qvn::score_findings(state.findings, *statuses); });
  }
  std::size_t reply_bytes = 0;
  timed("findings as reply text",
        [&] { reply_bytes = qvn::serialize_finding_ui("findings", state.findings).size(); });
  std::vector<std::string> texts;
  texts.reserve(state.findings.size());
  for (const qvn::Finding& f : state.findings) texts.push_back(qvn::serialize_finding(f));
  timed("every finding's text read", [&] {
    for (const std::string& text : texts) ok &= qvn::deserialize_finding(text).ok();
  });
  std::printf("loaded %zu findings, %zu bytes of reply text\n", loaded, reply_bytes);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
