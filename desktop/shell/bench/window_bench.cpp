// The real window with the application core on the store of the data folder it is given, timed
// as a user meets it after a scan: from the start of the page to the frame with its navigation,
// and to the first rows of the Findings page (the snapshot asked for, carried over the bridge,
// parsed and drawn); then a search typed into the Findings page. Prints each time with the
// longest stall of the GTK main thread meanwhile, and every command the page sends with the time
// the core took to answer it; saves a screenshot of the Findings page.
//
//   desktop/shell/tests/under_xvfb.sh build/release/desktop/shell/bench/qvn-bench-window [png]
//
// with QVN_HOME, CLAUDE_CONFIG_DIR and CODEX_HOME set as for the application. Fill the data folder
// first with a scan (for example through qvn-e2e-host, whose store is the same folder's).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app/dispatcher.hpp"
#include "core/app/state.hpp"
#include "core_hooks.hpp"
#include "page_driver.hpp"
#include "shell.hpp"
#include "stall_meter.hpp"

namespace {

using namespace qvn::shell;
using bench::Clock;
using bench::ms_since;
using bench::StallMeter;
namespace fs = std::filesystem;

// Whether `body` holds in the reloaded page. Until the reload replaces the document the old one
// still answers, marked, and it may already show the frame or the count that is waited for.
bool says(WebKitWebView* view, const char* body) {
  const std::string fresh = std::string("if (window.__qvnOldPage) return false;\n") + body;
  return testing::page_says(view, fresh.c_str());
}

// Waits for `body` to hold in the page and prints how long it took since `start`.
bool timed(WebKitWebView* view, const char* label, const char* body, Clock::time_point start,
           StallMeter& stall, int timeout_ms = 120000) {
  stall.start();
  const bool held = testing::pump_until([&] { return says(view, body); }, timeout_ms);
  stall.stop();
  if (!held) {
    std::printf("  %-36s did not happen within %d s\n", label, timeout_ms / 1000);
    return false;
  }
  std::printf("  %-36s %8.0f ms   longest main-thread stall %6.0f ms\n", label, ms_since(start),
              stall.worst_ms);
  return true;
}

constexpr const char* kFrameShown =
    "return document.querySelector('nav[aria-label=\"Main\"]') !== null";
constexpr const char* kRowsShown =
    "return document.querySelector('[role=\"grid\"] [role=\"gridcell\"]') !== null";

bool save_screenshot(Shell& shell, const std::string& path) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(shell.window()));
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
  if (!shot) return false;
  const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* home = std::getenv("QVN_HOME");
  if (!home || !*home) {
    std::fprintf(stderr, "set QVN_HOME to a data folder filled by a scan\n");
    return 2;
  }
  ShellOptions options;
  options.website_data_dir = fs::path(home) / "webview-bench";
  options.icon_dir = fs::path(home) / "icons";
  options.tray = false;
  auto created = Shell::create(options);
  if (!created.ok()) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    return 1;
  }
  Shell& shell = **created;
  qvn::app::AppState state;
  state.port = &shell;
  qvn::app::Dispatcher dispatcher(state, 0);
  // Every command the page sends, with the time the core took to answer it and the reply's size,
  // printed as it is answered.
  ShellHooks hooks = core_hooks(state, dispatcher);
  auto outstanding = std::make_shared<std::atomic<int>>(0);
  hooks.dispatch = [dispatch = hooks.dispatch, origin = Clock::now(), outstanding](
                       std::string_view name, std::string args, qvn::app::Responder respond) {
    const auto asked = Clock::now();
    ++*outstanding;
    return dispatch(
        name, std::move(args),
        [name = std::string(name), asked, origin, respond, outstanding](qvn::app::Reply reply) {
          --*outstanding;
          std::printf("    %8.0f ms  %-22s answered in %6.0f ms, %zu bytes\n", ms_since(origin),
                      name.c_str(), ms_since(asked), reply.body.size());
          std::fflush(stdout);
          respond(std::move(reply));
        });
  };
  shell.start(std::move(hooks));
  WebKitWebView* view = shell.view();
  testing::pump_until([&] { return !webkit_web_view_is_loading(view); }, 30000);
  // Past the first-run setup, as a returning user; the first page's calls answered first, so
  // that they do not weigh on the timed start.
  (void)testing::run_js(view, "localStorage.setItem('qvn.onboarded', '1'); return 0;");
  testing::pump_for(1000);
  testing::pump_until([&] { return outstanding->load() == 0; }, 120000);
  // And read by the page: a large reply takes it seconds after the core's answer, and a reload
  // asked meanwhile waits for that.
  testing::pump_for(6000);

  StallMeter stall;
  std::printf("the window on %s\n", home);
  const auto start = Clock::now();
  (void)testing::run_js(view, "window.__qvnOldPage = true; return 0;");
  webkit_web_view_reload(view);
  const std::string shot = argc > 1 ? argv[1] : (fs::path(home) / "window-bench.png").string();
  // The window as it stands, also when a step did not happen.
  const auto finish = [&](int code) {
    testing::pump_for(500);
    std::printf("  screenshot %s: %s\n", shot.c_str(),
                save_screenshot(shell, shot) ? "saved" : "failed");
    return code;
  };
  if (!timed(view, "start to frame", kFrameShown, start, stall)) return finish(1);
  // The open findings' count beside Findings in the navigation: the snapshot has arrived.
  if (!timed(view, "start to the findings' count", R"(
      return [...document.querySelectorAll('nav[aria-label="Main"] button')]
          .some((b) => /^Findings\s*[0-9]/.test(b.textContent.trim())))",
             start, stall))
    return finish(1);
  const auto opened = testing::run_js(view, R"(
      const button = [...document.querySelectorAll('nav[aria-label="Main"] button')]
          .find((b) => b.textContent.trim().startsWith('Findings'));
      button.click();
      return button.textContent;)");
  if (!opened.ok()) std::printf("  Findings did not open: %s\n", opened.error().c_str());
  if (!timed(view, "start to first Findings rows", kRowsShown, start, stall)) return finish(1);

  // A search typed at once: the rows of one project.
  const auto typed = Clock::now();
  (void)testing::run_js(view, R"(
      const box = document.querySelector('input[type="search"], [role="searchbox"]');
      // As typed: through the element's own setter, so that the page's handler sees it.
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, 'project-17');
      box.dispatchEvent(new Event('input', { bubbles: true }));
      window.__rowsBefore = document.querySelector('[role="grid"]').getAttribute('aria-rowcount');
      return 0;)");
  timed(view, "search to changed rows", R"(
      return document.querySelector('[role="grid"]').getAttribute('aria-rowcount')
          !== window.__rowsBefore)",
        typed, stall, 30000);

  // The command alone, from the page: asked, answered by the core, carried over the bridge and
  // parsed into the value the page gets.
  for (int round = 0; round < 2; ++round) {
    stall.start();
    const auto asked = testing::run_js(view, R"(
        const t0 = performance.now();
        const value = await window.__QVN__.invoke('snapshot', {});
        return [performance.now() - t0, value.findings.length];)");
    stall.stop();
    std::printf("  snapshot invoke to value in the page %s ms, findings; longest stall %.0f ms\n",
                asked.ok() ? asked.value().c_str() : asked.error().c_str(), stall.worst_ms);
  }
  return finish(0);
}
