// The shell's window under a virtual display: the window itself, the page's policy, commands and
// events through the bridge, navigation, close to tray, the tray menu, local storage kept across
// starts and a page whose process stops.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {
// The contexts of the reply values the shell hands the engine, while a test records them.
std::vector<JSCContext*>* recorded_reply_contexts = nullptr;
}  // namespace
}  // namespace qvn::shell::testing

// Every reply value the shell hands the engine passes here on its way, so that a test can see
// which JavaScript context it was made in.
extern "C" void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply,
                                                         JSCValue* value) {
  using Real = void (*)(WebKitScriptMessageReply*, JSCValue*);
  static const Real real = [] {
    Real found = nullptr;
    void* symbol = dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
    std::memcpy(&found, &symbol, sizeof found);
    return found;
  }();
  if (auto* seen = qvn::shell::testing::recorded_reply_contexts) {
    seen->push_back(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  }
  real(reply, value);
}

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

// Whether the page at the start address has finished loading.
bool page_loaded(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && !webkit_web_view_is_loading(view) && std::string_view(uri).starts_with(kStartUri);
}

// How many of the window's visible texts contain `part`.
int shown(Shell& shell, std::string_view part) {
  int n = 0;
  for (const std::string& text : visible_texts(GTK_WIDGET(shell.window())))
    n += text.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A token the scanner reports, made up here so that no secret-looking text sits in the tree.
std::string fake_github_token() {
  static constexpr std::string_view kAlnum =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out = "ghp_";
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 36; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out += kAlnum[x % kAlnum.size()];
  }
  return out;
}

// Records the context of every reply value the shell hands the engine while it lives.
class ReplyContexts {
 public:
  ReplyContexts() { recorded_reply_contexts = &seen_; }
  ~ReplyContexts() {
    recorded_reply_contexts = nullptr;
    for (JSCContext* context : seen_) g_object_unref(context);
  }
  ReplyContexts(const ReplyContexts&) = delete;
  ReplyContexts& operator=(const ReplyContexts&) = delete;
  const std::vector<JSCContext*>& seen() const { return seen_; }

 private:
  std::vector<JSCContext*> seen_;
};

// The context the engine makes the values of the page's messages and results in now: that of a
// result it makes now. The caller unrefs it; null when the page gives no result.
JSCContext* engine_context(WebKitWebView* view) {
  struct Outcome {
    bool done = false;
    JSCContext* context = nullptr;
  };
  auto out = std::make_shared<Outcome>();
  webkit_web_view_evaluate_javascript(
      view, "0", 1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Outcome>> holder(
            static_cast<std::shared_ptr<Outcome>*>(data));
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr)) {
          (*holder)->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
          g_object_unref(value);
        }
        (*holder)->done = true;
      },
      new std::shared_ptr<Outcome>(out));
  pump_until([&] { return out->done; });
  return out->context;
}

// Whether every recorded reply was made in the context the engine makes values in now. The
// engine copies a reply's value out under that context; a value of another context leaves freed
// strings in the engine's string tables, which ends the process later.
::testing::AssertionResult made_in_engine_context(const ReplyContexts& replies,
                                                  WebKitWebView* view) {
  JSCContext* now = engine_context(view);
  if (!now) return ::testing::AssertionFailure() << "the page gives no result";
  std::size_t other = 0;
  for (JSCContext* context : replies.seen()) other += context != now;
  g_object_unref(now);
  if (replies.seen().empty()) return ::testing::AssertionFailure() << "no reply was made";
  if (other == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << other << " of " << replies.seen().size() << " replies were made in another context";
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
    ASSERT_TRUE(pump_until([] { return page_loaded(shell_->view()); }));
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
  // The prescribed size where the monitor's work area holds it; on a smaller screen, in each
  // direction that does not fit, the whole work area, down to the minimum.
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                             gtk_widget_get_window(GTK_WIDGET(w))),
                           &area);
  const int opened_width = area.width >= 1480 ? 1480 : std::max(area.width, 1080);
  const int opened_height = area.height >= 940 ? 940 : std::max(area.height, 680);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(width, opened_width) << "work area " << area.width << " x " << area.height;
  EXPECT_EQ(height, opened_height) << "work area " << area.width << " x " << area.height;

  // Asked for less than the minimum, the window settles at the minimum.
  gtk_window_resize(w, 400, 300);
  pump_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width == 1080 && height == 680;
  });
  EXPECT_EQ(width, 1080);
  EXPECT_EQ(height, 680);
  gtk_window_resize(w, opened_width, opened_height);
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width == opened_width && height == opened_height;
  }));
}

TEST_F(ShellWindow, PagePolicyRefusesInlineScriptAndEval) {
  EXPECT_EQ(js(view(), "return typeof window.__QVN__.invoke + ' ' + typeof window.__QVN__.emit"),
            "function function");
  // The policy reports the refused script; by then it would have run.
  EXPECT_EQ(js(view(), R"(
    const refused = new Promise((r) => document.addEventListener(
        'securitypolicyviolation', (e) => r(e.effectiveDirective), { once: true }));
    const s = document.createElement('script');
    s.textContent = 'window.inlineRan = true';
    document.head.appendChild(s);
    return [await refused, window.inlineRan === true];)"),
            json({"script-src-elem", false}));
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
  const ReplyContexts replies;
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
  EXPECT_TRUE(made_in_engine_context(replies, view()));
}

// A reply larger than one part reaches the page whole, and other calls are answered while
// its parts travel.
TEST_F(ShellWindow, LargeReplyArrivesWhole) {
  if (core_->real())
    GTEST_SKIP() << "the suite's stand-in build runs it: the core has no such reply";
  const json r = js(view(), R"(
    const big = window.__QVN__.invoke('big', {});
    const small = await window.__QVN__.invoke('echo', { n: 1 });
    const text = await big;
    let expect = '';
    for (let i = 0; i < 450000; i++) expect += 'finding-' + i + '-\u20ac\u{1F511};';
    return [small.n, text.length, text === expect];)");
  EXPECT_EQ(r[0], 1);
  EXPECT_GT(r[1].get<std::size_t>(), 6'000'000u);  // UTF-16 units: several 4 MiB parts
  EXPECT_EQ(r[2], true);
}

// A call that waits for its answer (a save dialog left open) holds nothing of the JavaScript
// context its message came in, and its reply is made in the context the engine uses when it is
// sent. The web engine drops its context once it has been idle for ten seconds and makes a new
// one; a call that held the old one made its reply there afterwards and then tore the dropped
// context down, and a reply made in any context but the engine's current one leaves freed strings
// in the engine's string tables. Either ended the process inside the engine later.
TEST_F(ShellWindow, WaitingCallHoldsNoneOfItsMessagesContext) {
  // Static: the context may go after a failed check has ended the test.
  static bool context_gone, engine_dropped;
  context_gone = engine_dropped = false;
  GObject* context = nullptr;      // the one the save dialog's call came in
  JSCWeakValue* engine = nullptr;  // that context's global object, which goes when it goes
  const GWeakNotify gone = [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
  SignalWatch watch(webkit_web_view_get_user_content_manager(view()),
                    "script-message-with-reply-received", [&](const GValue* params) {
                      JSCValue* message = JSC_VALUE(g_value_get_object(&params[1]));
                      char* text = jsc_value_to_string(message);
                      const bool save = text && std::strstr(text, "plugin:dialog|save");
                      g_free(text);
                      if (!save || context) return;
                      context = G_OBJECT(jsc_value_get_context(message));
                      g_object_weak_ref(context, gone, &context_gone);
                      JSCValue* global = jsc_context_get_global_object(JSC_CONTEXT(context));
                      engine = jsc_weak_value_new(global);
                      g_object_unref(global);
                      g_signal_connect(engine, "cleared",
                                       G_CALLBACK(+[](JSCWeakValue*, gpointer flag) {
                                         *static_cast<bool*>(flag) = true;
                                       }),
                                       &engine_dropped);
                    });
  js(view(), R"(
    window.__qvnSaved = window.__QVN__.invoke('plugin:dialog|save', { options: {} });
    return 0;)");
  const auto open_chooser = []() -> GtkWidget* {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_WIDGET(w->data);
    }
    g_list_free(all);
    return found;
  };
  ASSERT_TRUE(pump_until([&] { return open_chooser() != nullptr; }));
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(pump_until([&] { return context_gone; }))
      << "the waiting call holds the context its message came in";
  // The dialog stays open, with the page quiet, until the engine has dropped that context.
  EXPECT_TRUE(pump_until([&] { return engine_dropped; }))
      << "the engine kept the context the call came in";
  g_object_unref(engine);
  // Answered afterwards, the call still resolves: with no path, as the dialog was cancelled.
  const ReplyContexts replies;
  gtk_dialog_response(GTK_DIALOG(open_chooser()), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(js(view(), "return await window.__qvnSaved;"), json(nullptr));
  EXPECT_TRUE(made_in_engine_context(replies, view()));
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
  std::vector<std::string> asked;
  SignalWatch decisions(view(), "decide-policy", [&](const GValue* params) {
    auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&params[1]));
    if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    asked.emplace_back(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  });
  const auto decided = [&](const std::string& uri) {
    return pump_until([&] { return std::find(asked.begin(), asked.end(), uri) != asked.end(); });
  };
  js(view(), "window.stays = true; window.location.href = 'https://example.com/'; return 0;");
  EXPECT_TRUE(decided("https://example.com/"));
  webkit_web_view_load_uri(view(), "file:///etc/hostname");
  EXPECT_TRUE(decided("file:///etc/hostname"));
  // Refused, the view goes back to the page it shows, which is still the same document.
  EXPECT_TRUE(pump_until([] {
    return page_loaded(view()) && std::string_view(webkit_web_view_get_uri(view())) == kStartUri;
  }));
  EXPECT_EQ(js(view(), "return window.stays === true"), true);
  EXPECT_EQ(js(view(), "return window.open('qvn://app/') === null"), true);
  EXPECT_EQ(js(view(), "return typeof window.__QVN__"), "object");
}

// With no tray host the window cannot be hidden (nothing would bring it back): closing it asks
// for it to be minimised and leaves it open.
TEST_F(ShellWindow, CloseToTrayWithoutTrayHostKeepsTheWindow) {
  ASSERT_FALSE(shell_->tray_visible());  // no tray host on the virtual display
  core_->set_close_to_tray(true);
  SignalWatch closes(shell_->window(), "delete-event");
  shell_->request_close();
  ASSERT_TRUE(pump_until([&] { return closes.count() == 1; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shell_->window())));
  EXPECT_EQ(js(view(), "return typeof window.__QVN__"), "object");
  shell_->activate_menu_item("show");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shell_->window())));
  core_->set_close_to_tray(false);
}

// The tray's Quick Scan scans the suite's own agent homes (never this machine's) and the page
// hears it finish; one whose thread cannot start leaves the application running.
TEST_F(ShellWindow, TrayQuickScanRunsAndOneThatCannotStartLeavesTheAppRunning) {
  const fs::path transcript = fs::path(getenv("CLAUDE_CONFIG_DIR")) / "projects/p/s.jsonl";
  fs::create_directories(transcript.parent_path());
  std::ofstream(transcript) << R"({"type":"user","cwd":"/w/p","timestamp":"2026-03-01T10:00:00Z",)"
                            << R"("message":{"role":"user","content":"key )" << fake_github_token()
                            << "\"}}\n";
  js(view(), R"(
    window.finished = [];
    await window.__QVN__.invoke('plugin:event|listen',
        { event: 'scan://finished', handler: (e) => window.finished.push(e.payload) });
    return 0;)");

  const int before = core_->quick_scans();
  shell_->activate_menu_item("quick");
  EXPECT_EQ(core_->quick_scans(), before + 1);
  ASSERT_TRUE(pump_until([] { return page_says(view(), "return window.finished.length > 0"); }));
  const json finished = js(view(), "return window.finished");
  ASSERT_EQ(finished.size(), 1u) << finished.dump();
  EXPECT_EQ(finished[0]["cancelled"], false);
  EXPECT_GE(finished[0]["findings"].get<int>(), 1) << finished.dump();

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
  const auto probe = [](const std::string& body) { return page_says(view(), body); };
  const std::string nav_shown =
      "return document.querySelector('nav[aria-label=\"Main\"]') !== null";
  // A fresh profile starts with the first-run setup and no frame.
  ASSERT_TRUE(pump_until([] {
    return js(view(), "return document.getElementById('root').childElementCount > 0") == true;
  }));
  EXPECT_EQ(js(view(), nav_shown), false);

  js(view(), "localStorage.setItem('qvn.onboarded', '1'); return 0;");
  webkit_web_view_reload(view());
  ASSERT_TRUE(pump_until([&] { return probe(nav_shown); }));
  // The scan buttons are enabled once the application's first answers arrived.
  if (core_->real()) {
    EXPECT_TRUE(pump_until([&] {
      return probe(R"(return [...document.querySelectorAll('header button')]
              .some((b) => b.textContent.trim() === 'Full Scan' && !b.disabled))");
    }));
  }
  const json frame = js(view(), R"(
    const nav = document.querySelector('nav[aria-label="Main"]');
    return {
      // The page names without the count of open findings that Findings may carry.
      pages: [...nav.querySelectorAll('button')].map((b) => b.querySelector('span').textContent),
      current: nav.querySelector('[aria-current="page"]')?.textContent.trim() ?? null,
      header: [...document.querySelectorAll('header button')].map((b) => b.textContent.trim()),
      main: document.getElementById('main') !== null,
    };)");
  EXPECT_EQ(frame["pages"], json({"Overview", "Live Monitor", "AI Sources", "Findings",
                                  "Exposure Map", "Projects", "Privacy Center", "Remediation",
                                  "Reports", "Rules", "Diagnostics", "Settings", "About"}));
  EXPECT_EQ(frame["current"], "Overview");
  EXPECT_THAT(frame["header"].get<std::vector<std::string>>(),
              ::testing::IsSupersetOf({"Quick Scan", "Full Scan"}));
  EXPECT_EQ(frame["main"], true);
#endif
}

TEST_F(ShellWindow, Screenshot) {
  // The stand-in page and the front end both render into #root.
  ASSERT_TRUE(pump_until([] {
    return page_says(view(),
                     "return document.readyState === 'complete' && "
                     "document.getElementById('root').childElementCount > 0");
  }));
  // The corner shows the window's dark background, and the page drew something on it.
  GdkPixbuf* shot = capture_window(shell_->window(), view());
  ASSERT_NE(shot, nullptr);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), step = gdk_pixbuf_get_n_channels(shot);
  const int corner = px[0] + px[1] + px[2];
  int drawn = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
      const guchar* p = px + y * stride + x * step;
      if (std::abs(p[0] - 9) + std::abs(p[1] - 14) + std::abs(p[2] - 23) > 90) ++drawn;
    }
  }
  const char* out = getenv("QVN_SCREENSHOT");
  const std::string path =
      out && *out ? out : (fs::path(getenv("QVN_HOME")) / "window.png").string();
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
  EXPECT_LT(corner, 3 * 48);
  EXPECT_GT(drawn, 50);
  g_object_unref(shot);
}

// A page whose process stops is reloaded with a note saying so; when it stops again right after,
// a plain message takes its place instead of a reload loop.
TEST(ShellPageStops, ReloadsOnceThenShowsAMessage) {
  Result<std::unique_ptr<Shell>> created = Shell::create(ShellOptions{{}, {}, false});
  ASSERT_TRUE(created.ok());
  Shell& shell = **created;
  auto core = make_test_core(shell);
  shell.start(core->hooks());
  WebKitWebView* view = shell.view();
  ASSERT_TRUE(pump_until([&] { return page_loaded(view); }));
  ASSERT_EQ(js(view, "window.before = true; return typeof window.__QVN__"), "object");
  EXPECT_EQ(shown(shell, "stopped unexpectedly"), 0);

  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(pump_until([&] {
    return page_loaded(view) &&
           page_says(view, "return window.before === undefined && !!window.__QVN__");
  }));
  EXPECT_EQ(shown(shell, "stopped unexpectedly and was reloaded"), 1);
  EXPECT_EQ(shown(shell, "stopped unexpectedly"), 1);
  EXPECT_TRUE(gtk_widget_is_visible(GTK_WIDGET(view)));
  const TestCore::Call call = core->resolving_call();
  EXPECT_EQ(js(view, "return await window.__QVN__.invoke(cmd, JSON.parse(args))",
               {{"cmd", call.cmd}, {"args", call.args_json}}),
            json::parse(call.value));

  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_is_visible(GTK_WIDGET(view)); }));
  EXPECT_EQ(shown(shell, "not reloaded again"), 1);
  EXPECT_EQ(shown(shell, "stopped unexpectedly"), 1);
  EXPECT_TRUE(gtk_widget_is_visible(GTK_WIDGET(shell.window())));
}

// Runs this program again as one start of the window on the website data folder `dir` (see
// storage_run); its output, or the reason it failed.
std::string run_window_once(const fs::path& dir, const char* value) {
  std::vector<const char*> argv = {"/proc/self/exe", "--storage-run", dir.c_str()};
  if (value) argv.push_back(value);
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                    nullptr, &out, nullptr, &status, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return "cannot start: " + text;
  }
  std::string text = out ? out : "";
  g_free(out);
  if (!g_spawn_check_wait_status(status, &error)) {
    text += error->message;
    g_error_free(error);
  }
  return text;
}

// What the page keeps in local storage is there when the application starts again on the same
// data folder.
TEST(ShellStorage, LocalStoragePersistsAcrossStarts) {
  const fs::path dir = fs::path(getenv("QVN_HOME")) / "storage" / "webview";
  EXPECT_EQ(run_window_once(dir, "kept \u00fc \U0001F511"), "null\n");
  EXPECT_EQ(run_window_once(dir, nullptr), "\"kept \u00fc \U0001F511\"\n");
  EXPECT_EQ(run_window_once(fs::path(getenv("QVN_HOME")) / "storage" / "other", nullptr), "null\n");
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

namespace qvn::shell::testing {
namespace {

// One start of the window on the website data folder `dir`, ended as the application ends it:
// prints what the page held in local storage (JSON, null when nothing), then stores `value`
// there when one is given.
int storage_run(const char* dir, const char* value) {
  ShellOptions options;
  options.website_data_dir = dir;
  options.tray = false;
  Result<std::unique_ptr<Shell>> created = Shell::create(options);
  if (!created) return 3;
  Shell& shell = *std::move(created).value().release();
  shell.start(ShellHooks{});
  if (!pump_until([&] { return page_loaded(shell.view()); })) return 4;
  Result<std::string> held = run_js(shell.view(), "return localStorage.getItem('qvn.test')");
  if (!held) return 5;
  if (value && !run_js(shell.view(), "localStorage.setItem('qvn.test', value); return 0",
                       {{"value", value}})) {
    return 6;
  }
  std::printf("%s\n", held->c_str());
  shell.close_window();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace
}  // namespace qvn::shell::testing

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--storage-run") == 0) {
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    return qvn::shell::testing::storage_run(argv[2], argc > 3 ? argv[3] : nullptr);
  }
  ::testing::InitGoogleTest(&argc, argv);
  char home[] = "/tmp/qvn-window-XXXXXX";
  if (!mkdtemp(home)) return 2;
  // The data folder and the agent homes are the suite's own: no test reads or scans this
  // machine's.
  setenv("QVN_HOME", home, 1);
  setenv("CLAUDE_CONFIG_DIR", (std::string(home) + "/claude").c_str(), 1);
  setenv("CODEX_HOME", (std::string(home) + "/codex").c_str(), 1);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  const int code = RUN_ALL_TESTS();
  std::error_code ec;
  if (!getenv("QVN_KEEP_HOME")) std::filesystem::remove_all(home, ec);
  return code;
}
