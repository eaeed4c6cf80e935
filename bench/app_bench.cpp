// Times the commands a user waits for with a large store, through the real dispatcher: a full
// scan from the command to its finished event (scan, save and reload), a second full scan over
// the same files, `snapshot`, `finding_detail`, `export_report` in every format and `set_status`
// of 10,000 fingerprints. For each it prints the wall time and the peak resident memory the
// step added; at the end, the resident memory after ten snapshots and after ten exports.
//
//   qvn-bench-app [findings...]   (default 10000 50000 100000)
//
// A scan's line splits its time into the pipeline (the report's own duration) and the rest of
// the job: reading the fingerprints seen before, saving the run and reading back what the user
// sees now.
//
// The agent history is generated: Claude Code transcripts of 50 records, one finding in every
// record, each secret written five times (20 % distinct fingerprints) over 40 projects.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/dispatcher.hpp"
#include "core/app/shell_port.hpp"
#include "core/app/state.hpp"
#include "qvn/scan.hpp"
#include "rng.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Waits for the end of a scan: its finished or error event.
class Port : public qvn::app::ShellPort {
 public:
  void emit(std::string_view name, std::string payload) override {
    if (name != "scan://finished" && name != "scan://error") return;
    std::lock_guard lock(mutex_);
    ended_ = std::string(name) + " " + payload;
    cv_.notify_all();
  }
  void notify(std::string_view, std::string_view) override {}

  std::string wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !ended_.empty(); });
    return std::exchange(ended_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string ended_;  // guarded by mutex_
};

struct Reply {
  bool ok = false;
  std::string body;
};

Reply call(qvn::app::Dispatcher& d, std::string_view name, const json& args) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  Reply reply;
  d.dispatch(name, args.dump(), [&](qvn::app::Reply r) {
    std::lock_guard lock(m);
    reply = {r.ok, std::move(r.body)};
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
  return reply;
}

// Kilobytes of /proc/self/status's `field` ("VmRSS", "VmHWM").
long status_kb(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0 && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// Starts a new peak: the kernel sets the high-water mark back to the current size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds of processor time of the whole process, every thread included: on a busy machine a
// steadier figure than the wall time.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Times `run()` alone; `describe(result)` makes the note after the figures are taken, so that
// reading a reply back (parsing a snapshot of 100 MiB) counts neither as time nor as memory.
template <class Run, class Describe>
void step(const char* label, Run run, Describe describe) {
  reset_peak();
  const long before = status_kb("VmRSS");
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  auto result = run();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_start;
  const double peak = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
  const std::string note = describe(result);
  std::printf("  %-28s %8.3f s  cpu %8.3f s  peak +%6.1f MiB  %s\n", label, s, cpu, peak,
              note.c_str());
  std::fflush(stdout);
}

std::string token(qvn::bench::Rng& rng) {
  return "ghp_" + rng.chars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 36);
}

// Writes `findings` records, one fake token each, into transcripts under `claude`.
void generate(const fs::path& claude, std::size_t findings) {
  qvn::bench::Rng rng(findings);
  std::vector<std::string> secrets(std::max<std::size_t>(1, findings / 5));
  for (auto& s : secrets) s = token(rng);
  constexpr std::size_t kRecordsPerFile = 50;
  for (std::size_t file = 0; file * kRecordsPerFile < findings; ++file) {
    const std::string project = "/home/dev/project-" + std::to_string(file % 40);
    const fs::path dir = claude / "projects" / ("-home-dev-project-" + std::to_string(file % 40));
    fs::create_directories(dir);
    std::ofstream out(dir / (rng.uuid() + ".jsonl"));
    const std::string session = rng.uuid();
    for (std::size_t r = 0; r < kRecordsPerFile && file * kRecordsPerFile + r < findings; ++r) {
      const std::string& secret = secrets[rng.below(secrets.size())];
      json record = {
          {"type", "user"},
          {"sessionId", session},
          {"cwd", project},
          {"timestamp", "2026-03-0" + std::to_string(1 + r % 9) + "T10:00:00Z"},
          {"message",
           {{"role", "user"},
            {"content", "please deploy with GITHUB_TOKEN=" + secret + " and report back"}}}};
      out << record.dump() << '\n';
    }
  }
}

std::string count_of(const Reply& r, const char* key) {
  if (!r.ok) return "failed: " + r.body.substr(0, 200);
  const json value = json::parse(r.body, nullptr, false);
  if (!value.is_object() || !value.contains(key)) return r.body.substr(0, 80);
  return std::to_string(value[key].size()) + " " + key;
}

void run(std::size_t findings) {
  const fs::path root = fs::temp_directory_path() / ("qvn-bench-app-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* dir : {"data", "home", "claude", "codex"}) fs::create_directories(root / dir);
  setenv("QVN_HOME", (root / "data").c_str(), 1);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("CLAUDE_CONFIG_DIR", (root / "claude").c_str(), 1);
  setenv("CODEX_HOME", (root / "codex").c_str(), 1);
  generate(root / "claude", findings);

  Port port;
  qvn::app::AppState state;
  state.port = &port;
  qvn::app::Dispatcher dispatcher(state);
  std::printf("%zu findings\n", findings);

  // The job's time, and its event: the pipeline's own time is in the event, the rest of the job
  // is mostly the save and the reading back.
  const auto scan = [&] {
    const auto start = Clock::now();
    call(dispatcher, "start_scan", json{{"options", {{"mode", "full"}}}});
    std::string ended = port.wait();
    return std::pair{std::chrono::duration<double>(Clock::now() - start).count(), ended};
  };
  const auto event = [](const std::pair<double, std::string>& ended) {
    const auto& [job, text] = ended;
    const std::size_t space = text.find(' ');
    const json payload = json::parse(text.substr(space + 1), nullptr, false);
    if (!payload.is_object() || !payload.contains("durationMs")) return text.substr(0, 15);
    const double pipeline = payload["durationMs"].get<double>() / 1000.0;
    char note[128];
    std::snprintf(note, sizeof note, "pipeline %.3f s, save and reload %.3f s", pipeline,
                  job - pipeline);
    return text.substr(0, space) + ": " + note;
  };
  step("full scan, first", scan, event);
  step("full scan, second", scan, event);

  Reply snap;
  step(
      "snapshot", [&] { return call(dispatcher, "snapshot", json::object()); },
      [&](Reply& r) {
        snap = std::move(r);
        return count_of(snap, "findings") + ", " + std::to_string(snap.body.size() >> 20) + " MiB";
      });
  std::vector<std::string> fingerprints;
  std::string first_id;
  if (snap.ok) {
    const json value = json::parse(snap.body);
    for (const json& f : value["findings"]) {
      if (first_id.empty()) first_id = f["id"];
      if (fingerprints.size() < 10'000) fingerprints.push_back(f["fingerprint"]);
    }
  }
  snap = {};
  step(
      "finding_detail",
      [&] {
        return call(dispatcher, "finding_detail", json{{"id", first_id}});
      },
      [](const Reply& r) { return count_of(r, "occurrences"); });
  for (const char* format : {"json", "csv", "sarif", "html"}) {
    const std::string label = std::string("export_report ") + format;
    const fs::path out = root / (std::string("report.") + format);
    step(
        label.c_str(),
        [&] {
          return call(dispatcher, "export_report",
                      json{{"format", format}, {"path", out.string()}});
        },
        [&](const Reply& r) {
          if (!r.ok) return "failed: " + r.body;
          return std::to_string(fs::file_size(out) >> 20) + " MiB written";
        });
  }
  const std::size_t distinct = std::min<std::size_t>(10'000, fingerprints.size());
  const std::string status_label = "set_status of " + std::to_string(distinct);
  step(
      status_label.c_str(),
      [&] {
        return call(
            dispatcher, "set_status",
            json{{"fingerprints", fingerprints}, {"status", "investigating"}, {"note", "bench"}});
      },
      [](const Reply& r) { return r.ok ? r.body + " written" : "failed: " + r.body; });

  // Memory kept after repeated large replies: resident size after the first and the tenth, read
  // once the command's thread has handed back what the reply was built from (it does so after
  // the reply is sent).
  const auto at_rest = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return status_kb("VmRSS");
  };
  const auto repeat = [&](const char* label, auto fn) {
    long first = 0;
    for (int i = 0; i < 10; ++i) {
      fn();
      if (i == 0) first = at_rest();
    }
    const long last = at_rest();
    std::printf("  %-28s after 1: %6.1f MiB, after 10: %6.1f MiB\n", label, first / 1024.0,
                last / 1024.0);
  };
  repeat("resident, snapshots", [&] { call(dispatcher, "snapshot", json::object()); });
  repeat("resident, exports", [&] {
    call(dispatcher, "export_report",
         json{{"format", "json"}, {"path", (root / "again.json").string()}});
  });
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  qvn::tune_allocator_for_scans();
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10'000, 50'000, 100'000};
  for (std::size_t n : sizes) run(n);
  return 0;
}
