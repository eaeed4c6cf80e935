// The page bridge under load, in the real window:
//  1. a snapshot-sized reply (50,000 findings as JSON, built on a task thread) from the page's
//     invoke through the dispatcher to the value in the page;
//  2. 1,000 progress events emitted from a scan-like thread while the page is busy for a
//     second.
// For each it prints the time the page saw, the longest stall of the GTK main thread and which
// thread built the JSON.
//
//   qvn-bench-bridge [findings]     (needs a display; see tests/under_xvfb.sh)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "stall_meter.hpp"

namespace {

using namespace qvn::shell;
using bench::Clock;
using bench::ms_since;
using bench::StallMeter;
using ordered = nlohmann::ordered_json;

std::string snapshot_json(int count) {
  ordered findings = ordered::array();
  for (int i = 0; i < count; ++i) {
    char id[32], fp[32];
    // The product is unsigned and wraps. Both fields fit in 32 bytes, and for i=0 they are all
    // zeros.
    std::snprintf(id, sizeof id, "%020x", i * 2654435761u);
    std::snprintf(fp, sizeof fp, "%016x", i * 40503u);
    findings.push_back({
        {"id", id},
        {"rule_id", "aws-access-key-id"},
        {"rule_name", "AWS access key ID"},
        {"category", "cloud"},
        {"severity", "critical"},
        {"confidence", 92},
        {"confidence_level", "very_high"},
        {"fingerprint", fp},
        {"masked", "AKIA************MPLE"},
        {"secret_len", 20},
        {"agent", "claude_code"},
        {"area", "session_transcripts"},
        {"location",
         {{"path", "/home/user/.claude/projects/-home-user-src-app/5f1c2a3e-session.jsonl"},
          {"line", 1200 + i % 500},
          {"column", 37},
          {"byte_offset", 1048576 + i},
          {"json_path", "$.message.content[0].text"},
          {"compressed", false}}},
        {"origin", "user_input"},
        {"exposure", "possibly_submitted_to_ai"},
        {"session_id", "5f1c2a3e-7b9d-4c1e-9a8f-0123456789ab"},
        {"project", "/home/user/src/app"},
        {"timestamp", "2025-11-02T14:03:27.512Z"},
        {"privacy", false},
        {"remediation", "aws"},
        {"risk",
         {{"score", 88},
          {"level", "critical"},
          {"factors",
           {{{"label", "severity critical"}, {"delta", 40}},
            {{"label", "possibly submitted to the AI provider"}, {"delta", 25}},
            {{"label", "seen in 3 places"}, {"delta", 10}}}}}},
        {"notes", {"validated by token shape"}},
    });
  }
  ordered snap = {{"findings", std::move(findings)},
                  {"summary", {{"total", count}, {"posture_score", 41}}},
                  {"hidden", 0},
                  {"demo", false}};
  return snap.dump();
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0, which produces an empty findings array.
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("qvn-bench-bridge: no display\n", stderr);
    return 1;
  }
  qvn::Result<std::unique_ptr<Shell>> created = Shell::create(ShellOptions{{}, {}, false});
  if (!created) return 1;
  Shell& shell = **created;

  // Recorded so the task can tell whether the JSON was built off the main thread.
  const std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> built_on_main{false};
  // These are atomic because the task thread writes them while the main thread reads them after
  // run_js.
  std::atomic<double> build_ms{0};
  std::atomic<std::size_t> reply_bytes{0};
  std::atomic<Clock::time_point> replied{};
  std::vector<std::thread> tasks;
  ShellHooks hooks;
  // For "snapshot" the hook starts a thread per call that builds the reply and responds. Any other
  // name returns false and is not handled here.
  hooks.dispatch = [&](std::string_view name, std::string, qvn::app::Responder respond) {
    if (name != "snapshot") return false;
    // respond is copied because the thread outlives this call. The values taken by reference live
    // until the join below.
    tasks.emplace_back([&, respond] {
      const auto t = Clock::now();
      std::string body = snapshot_json(count);
      build_ms = ms_since(t);
      reply_bytes = body.size();
      built_on_main = std::this_thread::get_id() == main_thread;
      // Stamped just before respond, so bridge_ms measures from handing over the reply to the page
      // having the value.
      replied = Clock::now();
      respond(qvn::app::Reply{true, std::move(body)});
    });
    return true;
  };
  shell.start(hooks);
  // Waits until the page has loaded and the bridge object exists. run_js returns JSON text, hence
  // the quoted "object".
  testing::pump_until([&] {
    return !webkit_web_view_is_loading(shell.view()) &&
           testing::run_js(shell.view(), "return typeof window.__QVN__").value() == "\"object\"";
  });

  StallMeter stall;
  for (int round = 0; round < 3; ++round) {
    stall.start();
    qvn::Result<std::string> r = testing::run_js(shell.view(), R"(
      const t = performance.now();
      const v = await window.__QVN__.invoke('snapshot', {});
      return [performance.now() - t, v.findings.length];)");
    const double bridge_ms = ms_since(replied.load());
    stall.stop();
    // A failed run_js parses "[0,0]", so the round prints zeros instead of throwing.
    const auto got = nlohmann::json::parse(r.ok() ? r.value() : "[0,0]");
    std::printf(
        "snapshot: %d findings, %.1f MB: invoke to value %.0f ms, of which JSON built %.0f ms "
        "on %s and reply to value in the page %.0f ms; longest main-thread stall %.1f ms\n",
        got[1].get<int>(), reply_bytes.load() / 1e6, got[0].get<double>(), build_ms.load(),
        built_on_main ? "the MAIN thread" : "a task thread", bridge_ms, stall.worst_ms);
  }
  // Each of the three rounds started one task thread, and all of them are joined here.
  for (std::thread& t : tasks) t.join();

  (void)testing::run_js(shell.view(), R"(
      window.got = [];
      const id = await window.__QVN__.invoke('plugin:event|listen', { event: 'scan://progress' });
      window.__QVN__.listeners.set(id, { event: 'scan://progress',
          handler: (e) => window.got.push(e.payload.files_done) });
      return 0;)");
  for (int round = 0; round < 3; ++round) {
    (void)testing::run_js(shell.view(), "window.got = []; return 0;");
    // Keep the page busy for a second; the events arrive meanwhile.
    webkit_web_view_call_async_javascript_function(
        shell.view(), "const end = performance.now() + 1000; while (performance.now() < end) {}",
        -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Gives the busy script time to start before emitting.
    testing::pump_for(50);
    stall.start();
    const auto t0 = Clock::now();
    // Emits from another thread, as a scan would. emit_ms only measures how long it takes to queue
    // all 1000 events.
    std::thread emitter([&] {
      for (int i = 0; i < 1000; ++i) {
        shell.emit("scan://progress",
                   "{\"files_done\":" + std::to_string(i) +
                       ",\"files_total\":1000,\"bytes_done\":123456789,\"bytes_total\":"
                       "987654321,\"findings\":42,\"elapsed_ms\":1234}");
      }
    });
    emitter.join();
    const double emit_ms = ms_since(t0);
    // Waits up to 60000 ms for the page to count 1000 payloads. The result is ignored, so all_ms
    // is taken either way.
    testing::pump_until(
        [&] { return testing::run_js(shell.view(), "return window.got.length").value() == "1000"; },
        60000);
    const double all_ms = ms_since(t0);
    stall.stop();
    // Checks that got[i] equals i, meaning files_done values 0 to 999 arrived in the order they
    // were emitted.
    const bool in_order =
        testing::run_js(shell.view(), "return window.got.every((v, i) => v === i)").value() ==
        "true";
    std::printf(
        "events: 1000 progress events while the page is busy: emitted in %.2f ms, all in the "
        "page after %.0f ms, %s, longest main-thread stall %.1f ms\n",
        emit_ms, all_ms, in_order ? "in order" : "OUT OF ORDER", stall.worst_ms);
  }
  return 0;
}
