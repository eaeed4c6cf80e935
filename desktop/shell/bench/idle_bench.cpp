// The window at rest: what the shell and its web processes cost while nothing happens. Opens the
// real window with the application core in a data folder of its own, scans the demo history,
// opens a page, waits until it has settled, puts the X pointer on it (warped on the display, so
// that the web view gets the pointer's real crossing and motion events) and reads the CPU time of
// the shell and of every process below it (the web and network processes) over a few rounds in
// which nothing is done. Prints, per round, the cost in % of one core, each process's share and
// how often the shell drew the web view: with the pointer over the Overview's cards in the first
// minute after the scan (while the relative times count seconds), and once they count minutes,
// over the Overview's cards, on the Reports page, over the Findings table, and with Findings left
// open and the pointer outside the window.
//
//   desktop/shell/tests/under_xvfb.sh build/release/desktop/shell/bench/qvn-bench-idle [rounds] [s]
//
// (3 rounds of 10 s unless told; QVN_WINDOW_COMPOSITING=1 in front keeps the page composited, as
// the application has it).
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/app/dispatcher.hpp"
#include "core/app/state.hpp"
#include "core_hooks.hpp"
#include "page_driver.hpp"
#include "shell.hpp"

namespace {

using namespace qvn::shell;
namespace fs = std::filesystem;

// The CPU time (user and system, in clock ticks) of `root` and of every process below it, summed
// per command name; `root` itself is "shell".
std::map<std::string, unsigned long long> cpu_ticks(pid_t root) {
  struct Proc {
    std::string name;
    pid_t parent = 0;
    unsigned long long ticks = 0;
  };
  std::map<pid_t, Proc> procs;
  DIR* dir = opendir("/proc");
  if (!dir) return {};
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // The name stands in parentheses and may hold spaces and parentheses itself.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    unsigned long long skip = 0, utime = 0, stime = 0;
    fields >> state >> parent;
    for (int field = 5; field < 14; ++field) fields >> skip;
    fields >> utime >> stime;
    procs[pid] = {line.substr(open + 1, close - open - 1), parent, utime + stime};
  }
  closedir(dir);
  std::map<std::string, unsigned long long> out;
  for (const auto& [pid, proc] : procs) {
    for (pid_t up = pid; up > 0;) {
      if (up == root) {
        out[pid == root ? std::string("shell") : proc.name] += proc.ticks;
        break;
      }
      const auto it = procs.find(up);
      up = it == procs.end() ? 0 : it->second.parent;
    }
  }
  return out;
}

// Lets the main loop run for `ms`, sleeping while nothing is due, as the application's own loop
// does (the tests' pump polls, which would weigh on the shell's figure).
void rest(int ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      ms,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Counts the draws of the web view. GTK emits "draw" only while a handler is connected (else it
// calls the widget's own drawing), so an emission hook would see none.
gboolean count_draw(GtkWidget*, cairo_t*, int* draws) {
  ++*draws;
  return FALSE;
}

// After the window tests' page helpers: a page opened from the navigation by its name, and the
// page settled once `ready` holds: its data shown, no placeholder left and every animation that
// ends has ended.
constexpr const char* kHelpers = R"(
  const open = async (name) => {
    [...document.querySelectorAll('nav[aria-label="Main"] button')]
        .find((b) => b.textContent.trim().startsWith(name)).click();
    await until(() => heading()?.textContent.trim().startsWith(name));
  };
  const settledWhen = async (ready) => {
    await until(() => ready() &&
        !document.querySelector('main [aria-busy="true"], main .qvn-skeleton') && !moving());
    await frames();
  };
)";

// The header's "Last scan …" counts minutes: the relative times on the pages no longer change
// every second.
constexpr const char* kMinutesOld = R"(
  return [...document.querySelectorAll('header span')]
      .some((s) => /^Last scan .*(minute|hour)/.test(s.textContent));)";

struct Scenario {
  const char* label;
  // The page to open, by its name in the navigation; null to stay on the page.
  const char* page;
  // Holds once the page shows its data.
  const char* ready;
  // What the pointer rests on (its middle); null to rest outside the window.
  const char* target;
  // Waits until the relative times count minutes before the page is opened.
  bool minutes_old;
};

constexpr const char* kCards = "document.querySelector('main .qvn-card')";
constexpr const char* kRows = "document.querySelector('[role=\"grid\"] [role=\"gridcell\"]')";

constexpr Scenario kScenarios[] = {
    {"Overview, pointer over the cards, first minute after the scan", "Overview", kCards,
     "main .qvn-card", false},
    {"Overview, pointer over the cards", "Overview", kCards, "main .qvn-card", true},
    {"Reports, pointer over the page", "Reports", kCards, "main .qvn-card", true},
    {"Findings, pointer over the table", "Findings", kRows, "[role=\"grid\"]", true},
    {"Findings, pointer outside the window", nullptr, kRows, nullptr, true},
};

// Puts the X pointer at (`x`, `y`) of the page, or beside the window when `inside` is false.
void warp(Shell& shell, bool inside, int x, int y) {
  GtkWidget* widget = GTK_WIDGET(shell.view());
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkScreen* screen = gdk_display_get_default_screen(display);
  int ox = 0, oy = 0;
  if (inside) {
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    if (!gtk_widget_get_has_window(widget)) {
      GtkAllocation box;
      gtk_widget_get_allocation(widget, &box);
      ox += box.x;
      oy += box.y;
    }
  } else {
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(shell.window()));
    gdk_window_get_origin(top, &x, &y);
    x += gdk_window_get_width(top) + 20;
    y += gdk_window_get_height(top) + 20;
    // Past the screen's edge X keeps the pointer on it: the corner on the other side then.
    GdkWindow* root = gdk_screen_get_root_window(screen);
    if (x >= gdk_window_get_width(root) || y >= gdk_window_get_height(root)) x = y = 0;
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, screen, ox + x, oy + y);
  gdk_display_flush(display);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  // A data folder and agent homes of its own: the demo history is scanned, never this machine's.
  char home[] = "/tmp/qvn-idle-XXXXXX";
  if (!mkdtemp(home)) return 2;
  setenv("QVN_HOME", home, 1);
  setenv("CLAUDE_CONFIG_DIR", (std::string(home) + "/claude").c_str(), 1);
  setenv("CODEX_HOME", (std::string(home) + "/codex").c_str(), 1);
  const auto finish = [&](int code) {
    std::error_code ec;
    fs::remove_all(home, ec);
    return code;
  };
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return finish(2);
  }
  ShellOptions options;
  options.website_data_dir = fs::path(home) / "webview";
  options.icon_dir = fs::path(home) / "icons";
  options.tray = false;
  auto created = Shell::create(options);
  if (!created.ok()) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    return finish(1);
  }
  Shell& shell = **created;
  qvn::app::AppState state;
  state.port = &shell;
  qvn::app::Dispatcher dispatcher(state, 0);
  // The commands the page has asked and the core not yet answered: a settled page has none.
  ShellHooks hooks = core_hooks(state, dispatcher);
  auto outstanding = std::make_shared<std::atomic<int>>(0);
  hooks.dispatch = [dispatch = hooks.dispatch, outstanding](std::string_view name, std::string args,
                                                            qvn::app::Responder respond) {
    ++*outstanding;
    return dispatch(name, std::move(args), [respond, outstanding](qvn::app::Reply reply) {
      --*outstanding;
      respond(std::move(reply));
    });
  };
  shell.start(std::move(hooks));
  WebKitWebView* view = shell.view();
  namespace t = testing;
  if (!t::pump_until([&] { return !webkit_web_view_is_loading(view); })) return finish(1);
  const auto scanned = t::scan_demo(view, "full", "en");
  if (!scanned.ok() || !t::reload_to_frame(view)) {
    std::fprintf(stderr, "the demo scan or the reload failed: %s\n",
                 scanned.ok() ? "reload" : scanned.error().c_str());
    return finish(1);
  }
  std::printf(
      "%s, %d rounds of %d s, demo history (%s findings)\n",
      std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") ? "without compositing" : "with compositing",
      rounds, seconds, scanned.value().c_str());
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  int code = 0;
  for (const Scenario& s : kScenarios) {
    std::printf("%s\n", s.label);
    if (s.minutes_old && !t::pump_until([&] { return t::page_says(view, kMinutesOld); })) {
      std::printf("  the relative times did not come to count minutes\n");
      return finish(1);
    }
    const std::string open = std::string(t::kPageHelpers) + kHelpers +
                             (s.page ? "await open(page);\n" : "") + "await settledWhen(() => " +
                             s.ready + ");\nreturn true;";
    if (!t::run_js(view, open, {{"page", s.page ? s.page : ""}}).ok() ||
        !t::pump_until([&] { return outstanding->load() == 0; })) {
      std::printf("  the page did not settle\n");
      code = 1;
      continue;
    }
    int x = 0, y = 0;
    if (s.target) {
      const auto at = t::run_js(view, R"(
          const r = document.querySelector(target).getBoundingClientRect();
          return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];)",
                                {{"target", s.target}});
      if (!at.ok() || std::sscanf(at.value().c_str(), "[%d,%d]", &x, &y) != 2) {
        std::printf("  nothing to point at\n");
        code = 1;
        continue;
      }
    }
    warp(shell, s.target != nullptr, x, y);
    // The page has taken the pointer in, or seen it leave.
    const std::string arrived = std::string("return document.querySelector('") +
                                (s.target ? s.target : "main") +
                                "').matches(':hover') === " + (s.target ? "true" : "false");
    if (!t::pump_until([&] { return t::page_says(view, arrived); }, 10000))
      std::printf("  (the page does not say it has the pointer where it was put)\n");
    const auto animating = t::run_js(view, R"(
        return document.getAnimations().filter((a) => a.playState === 'running')
            .map((a) => a.animationName ?? a.constructor.name);)");
    std::printf("  CSS animations running: %s\n",
                animating.ok() ? animating.value().c_str() : animating.error().c_str());
    for (int round = 1; round <= rounds; ++round) {
      int draws = 0;
      const gulong on_draw = g_signal_connect_after(view, "draw", G_CALLBACK(count_draw), &draws);
      const auto before = cpu_ticks(getpid());
      rest(seconds * 1000);
      const auto after = cpu_ticks(getpid());
      g_signal_handler_disconnect(view, on_draw);
      double total = 0;
      std::string parts;
      for (const auto& [name, ticks] : after) {
        const auto was = before.find(name);
        const double used = static_cast<double>(ticks - (was == before.end() ? 0 : was->second));
        const double percent = 100.0 * used / tick / seconds;
        total += percent;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", parts.empty() ? "" : ", ", name.c_str(),
                      percent);
        parts += part;
      }
      std::printf("  round %d: %5.1f %% of one core (%s); web view drawn %.1f times a second\n",
                  round, total, parts.c_str(), static_cast<double>(draws) / seconds);
      std::fflush(stdout);
    }
  }
  return finish(code);
}
