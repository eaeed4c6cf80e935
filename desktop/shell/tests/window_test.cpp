// The shell's window under a virtual display: the window itself, the page's policy, commands and
// events through the bridge, navigation, close to tray and the tray menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json js(WebKitWebView* view, const std::string& body,
        const std::map<std::string, std::string>& args = {}) {
  Result<std::string> r = run_js(view, body, args);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()) << "\nin: " << body;
  return r.ok() ? json::parse(r.value()) : json();
}

class ShellWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ShellOptions options;
    options.website_data_dir = fs::path(getenv("QVN_HOME")) / "webview";
    options.icon_dir = fs::path(getenv("QVN_HOME")) / "icons";
    Result<std::unique_ptr<Shell>> created = Shell::create(options);
    ASSERT_TRUE(created.ok()) << created.error();
    shell_ = std::move(created).value().release();
    core_ = make_test_core(*shell_).release();
    shell_->start(core_->hooks());
    ASSERT_TRUE(pump_until([] {
      const char* uri = webkit_web_view_get_uri(shell_->view());
      return uri && !webkit_web_view_is_loading(shell_->view()) &&
             std::string_view(uri).starts_with(kStartUri);
    }));
    ASSERT_TRUE(pump_until([] { return gtk_widget_get_mapped(GTK_WIDGET(shell_->window())); }));
  }
  static void TearDownTestSuite() {
    delete core_;
    delete shell_;
  }
  static WebKitWebView* view() { return shell_->view(); }

  static Shell* shell_;
  static TestCore* core_;
};
Shell* ShellWindow::shell_ = nullptr;
TestCore* ShellWindow::core_ = nullptr;

TEST_F(ShellWindow, OpensWithTitleSizeAndMinimum) {
  GtkWindow* w = shell_->window();
  EXPECT_STREQ(gtk_window_get_title(w),
               "Quorvane \xE2\x80\x94 AI Session Security & Privacy Intelligence");
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(width, 1480);
  EXPECT_EQ(height, 940);

  gtk_window_resize(w, 400, 300);
  pump_for(300);
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(width, 1080);
  EXPECT_EQ(height, 680);
  gtk_window_resize(w, 1480, 940);
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width == 1480 && height == 940;
  }));
}

TEST_F(ShellWindow, PagePolicyRefusesInlineScriptAndEval) {
  EXPECT_EQ(js(view(), "return typeof window.__QVN__.invoke + ' ' + typeof window.__QVN__.emit"),
            "function function");
  EXPECT_EQ(js(view(), R"(
    const s = document.createElement('script');
    s.textContent = 'window.inlineRan = true';
    document.head.appendChild(s);
    await new Promise((r) => setTimeout(r, 100));
    return window.inlineRan === true;)"),
            false);
  EXPECT_EQ(js(view(), "try { eval('1 + 1'); return 'ran'; } catch (e) { return e.name; }"),
            "EvalError");
  EXPECT_EQ(
      js(view(), "try { new Function('return 1')(); return 'ran'; } catch (e) { return e.name; }"),
      "EvalError");
  // Styles written by the front end still apply.
  EXPECT_EQ(js(view(), R"(
    const d = document.createElement('div');
    d.setAttribute('style', 'width: 123px');
    document.body.appendChild(d);
    const w = getComputedStyle(d).width;
    d.remove();
    return w;)"),
            "123px");
}

TEST_F(ShellWindow, CommandsResolveAndRejectWithTheirText) {
  const std::string invoke = R"(
    try {
      return { ok: true, value: await window.__QVN__.invoke(cmd, JSON.parse(args)) };
    } catch (e) {
      return { ok: false, type: typeof e, error: e };
    })";
  const TestCore::Call good = core_->resolving_call();
  json r = js(view(), invoke, {{"cmd", good.cmd}, {"args", good.args_json}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["value"], json::parse(good.value));

  const TestCore::Call bad = core_->failing_call();
  const struct {
    std::string cmd, args, error;
  } failures[] = {
      {bad.cmd, bad.args_json, bad.error},
      {"no_such_command", "{}", "Command no_such_command not found"},
      {"Scan_running", "{}", "Command Scan_running not found"},
      {"plugin:window|close", "{}", "Command plugin:window|close not allowed"},
      {"plugin:dialog|open", R"({"options":{"multiple":"yes"}})",
       "plugin:dialog|open: option multiple has the wrong type"},
  };
  for (const auto& f : failures) {
    r = js(view(), invoke, {{"cmd", f.cmd}, {"args", f.args}});
    EXPECT_EQ(r["ok"], false) << f.cmd;
    EXPECT_EQ(r["type"], "string") << f.cmd;
    EXPECT_EQ(r["error"], f.error) << f.cmd;
  }
}

// A reply larger than one part reaches the page whole, and other calls are answered while
// its parts travel.
TEST_F(ShellWindow, LargeReplyArrivesWhole) {
  if (core_->real()) GTEST_SKIP() << "needs the stand-in core's large reply";
  const json r = js(view(), R"(
    const big = window.__QVN__.invoke('big', {});
    const small = await window.__QVN__.invoke('echo', { n: 1 });
    const text = await big;
    let expect = '';
    for (let i = 0; i < 150000; i++) expect += 'finding-' + i + '-\u20ac\u{1F511};';
    return [small.n, text.length, text === expect];)");
  EXPECT_EQ(r[0], 1);
  EXPECT_GT(r[1].get<std::size_t>(), 2'000'000u);  // UTF-16 units: several 1 MiB parts
  EXPECT_EQ(r[2], true);
}

TEST_F(ShellWindow, EventsReachListenersInOrder) {
  const json id = js(view(), R"(
    window.progress = [];
    window.other = 0;
    await window.__QVN__.invoke('plugin:event|listen',
        { event: 'monitor://scan', handler: () => { window.other++; } });
    return await window.__QVN__.invoke('plugin:event|listen', { event: 'scan://progress',
        handler: (e) => window.progress.push([e.event, e.id, e.payload.files_done]) });)");
  ASSERT_TRUE(id.is_number());

  std::thread emitter([] {
    for (int i = 0; i < 50; ++i) {
      shell_->emit("scan://progress", R"({"files_done":)" + std::to_string(i) + "}");
    }
    shell_->emit("scan://finished", R"({"cancelled":false})");  // nobody listens
  });
  emitter.join();
  ASSERT_TRUE(pump_until([] { return js(view(), "return window.progress.length") == 50; }));
  const json got = js(view(), "return window.progress");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], json({"scan://progress", id, i})) << i;
  EXPECT_EQ(js(view(), "return window.other"), 0);

  js(view(),
     "await window.__QVN__.invoke('plugin:event|unlisten', "
     "{ event: 'scan://progress', eventId: JSON.parse(id) })",
     {{"id", id.dump()}});
  shell_->emit("scan://progress", R"({"files_done":50})");
  shell_->emit("monitor://scan", R"({"scans":1})");
  ASSERT_TRUE(pump_until([] { return js(view(), "return window.other") == 1; }));
  EXPECT_EQ(js(view(), "return window.progress.length"), 50);
}

TEST_F(ShellWindow, NavigationAwayAndNewWindowsAreRefused) {
  js(view(), "window.location.href = 'https://example.com/'; return 0;");
  pump_for(300);
  webkit_web_view_load_uri(view(), "file:///etc/hostname");
  pump_for(300);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), kStartUri);
  EXPECT_EQ(js(view(), "return window.open('qvn://app/') === null"), true);
  EXPECT_EQ(js(view(), "return typeof window.__QVN__"), "object");
}

// With no tray host the window cannot be hidden (nothing would bring it back): closing it asks
// for it to be minimised and leaves it open.
TEST_F(ShellWindow, CloseToTrayWithoutTrayHostKeepsTheWindow) {
  ASSERT_FALSE(shell_->tray_visible());  // no tray host on the virtual display
  core_->set_close_to_tray(true);
  shell_->request_close();
  pump_for(300);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shell_->window())));
  EXPECT_EQ(js(view(), "return typeof window.__QVN__"), "object");
  shell_->activate_menu_item("show");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shell_->window())));
  core_->set_close_to_tray(false);
}

TEST_F(ShellWindow, TrayQuickScanThatCannotStartLeavesTheAppRunning) {
  if (core_->real()) GTEST_SKIP() << "a real quick scan would scan this machine's agent homes";
  const int before = core_->quick_scans();
  shell_->activate_menu_item("quick");
  EXPECT_EQ(core_->quick_scans(), before + 1);
  core_->fail_quick_scan(true);
  shell_->activate_menu_item("quick");
  core_->fail_quick_scan(false);
  EXPECT_EQ(core_->quick_scans(), before + 1);
  EXPECT_EQ(js(view(), "return 1"), 1);
}

// With the first-run setup done, the window shows the application frame: the sidebar with every
// page, the header with its scan control, and the page area.
TEST_F(ShellWindow, ShowsTheApplicationFrame) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  const auto probe = [](const std::string& body) {
    Result<std::string> r = run_js(view(), body);
    return r.ok() && r.value() == "true";
  };
  const std::string nav_shown =
      "return document.querySelector('nav[aria-label=\"Main\"]') !== null";
  // A fresh profile starts with the first-run setup and no frame.
  ASSERT_TRUE(pump_until([] {
    return js(view(), "return document.getElementById('root').childElementCount > 0") == true;
  }));
  EXPECT_EQ(js(view(), nav_shown), false);

  js(view(), "localStorage.setItem('qvn.onboarded', '1'); return 0;");
  webkit_web_view_reload(view());
  ASSERT_TRUE(pump_until([&] { return probe(nav_shown); }, 30000));
  // The scan buttons are enabled once the application's first answers arrived.
  if (core_->real()) {
    EXPECT_TRUE(pump_until(
        [&] {
          return probe(R"(return [...document.querySelectorAll('header button')]
              .some((b) => b.textContent.trim() === 'Full Scan' && !b.disabled))");
        },
        30000));
  }
  const json frame = js(view(), R"(
    const nav = document.querySelector('nav[aria-label="Main"]');
    return {
      pages: [...nav.querySelectorAll('button')].map((b) => b.textContent.trim()),
      current: nav.querySelector('[aria-current="page"]')?.textContent.trim() ?? null,
      header: [...document.querySelectorAll('header button')].map((b) => b.textContent.trim()),
      main: document.getElementById('main') !== null,
    };)");
  EXPECT_EQ(frame["pages"],
            json({"Overview", "Live Monitor", "AI Sources", "Findings", "Exposure Map", "Projects",
                  "Privacy Center", "Remediation", "Reports", "Rules", "Diagnostics", "Settings",
                  "About"}));
  EXPECT_EQ(frame["current"], "Overview");
  EXPECT_THAT(frame["header"].get<std::vector<std::string>>(),
              ::testing::IsSupersetOf({"Quick Scan", "Full Scan"}));
  EXPECT_EQ(frame["main"], true);
#endif
}

TEST_F(ShellWindow, Screenshot) {
  // The stand-in page and the front end both render into #root.
  ASSERT_TRUE(pump_until([] {
    return js(view(),
              "return document.readyState === 'complete' && "
              "document.getElementById('root').childElementCount > 0") == true;
  }));
  pump_for(500);
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(shell_->window()));
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
  ASSERT_NE(shot, nullptr);
  const char* out = getenv("QVN_SCREENSHOT");
  const std::string path =
      out && *out ? out : (fs::path(getenv("QVN_HOME")) / "window.png").string();
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
  // The corner shows the window's dark background, and the page drew something on it.
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), step = gdk_pixbuf_get_n_channels(shot);
  EXPECT_LT(px[0] + px[1] + px[2], 3 * 48);
  int drawn = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
      const guchar* p = px + y * stride + x * step;
      if (std::abs(p[0] - 9) + std::abs(p[1] - 14) + std::abs(p[2] - 23) > 90) ++drawn;
    }
  }
  EXPECT_GT(drawn, 50);
  g_object_unref(shot);
}

// Closing the window with close to tray off ends the application with exit code 0.
TEST(ShellExit, CloseWithoutTrayEndsWithCodeZero) {
  Result<std::unique_ptr<Shell>> created = Shell::create(ShellOptions{{}, {}, false});
  ASSERT_TRUE(created.ok());
  Shell& shell = **created;
  auto core = make_test_core(shell);
  shell.start(core->hooks());
  pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(shell.window())); });
  g_timeout_add(
      200,
      [](gpointer s) -> gboolean {
        static_cast<Shell*>(s)->request_close();
        return G_SOURCE_REMOVE;
      },
      &shell);
  EXPECT_EQ(shell.run(), 0);
}

}  // namespace
}  // namespace qvn::shell::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char home[] = "/tmp/qvn-window-XXXXXX";
  if (!mkdtemp(home)) return 2;
  setenv("QVN_HOME", home, 1);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  const int code = RUN_ALL_TESTS();
  std::error_code ec;
  if (!getenv("QVN_KEEP_HOME")) std::filesystem::remove_all(home, ec);
  return code;
}
