/*
 * Drives a WebKit page inside a GTK window for tests that run on the thread owning the default
 * main context. Every wait goes through pump_until, which turns that context against a deadline.
 * run_js is the base that page_says, resize_window, move_pointer, scan_demo and reload_to_frame
 * build on. Key and mouse input is built as GDK events and handed to gtk_main_do_event, and the
 * input functions give up unless the window is active. Captures run from capture_window through
 * capture_still and capture_when, and the pixel counters turn page rectangles into window pixels
 * by the view's offset in the window.
 */
#include "page_driver.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace qvn::shell::testing {

// Each body passed to run_js runs as a function body, so these const declarations stay local to
// that call and can be prepended to every script. until's 90 s default ends before run_js's 120 s
// limit, so the page's own timeout message comes back instead of a bare hang. moving() skips
// animations whose end time is Infinity, so a looping shimmer never holds settled() open. In go(),
// `before` is null when the button is already current, so choosing the shown page waits only for a
// heading, not a new one.
const char* const kPageHelpers = R"(
  const until = async (what, ms = 90000) => {
    const end = Date.now() + ms;
    for (;;) {
      const v = what();
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const frames = (n = 2) => new Promise((done) => {
    const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  });
  const heading = () => document.querySelector('main h1');
  const moving = () => document.getAnimations().some((a) => a.playState === 'running' &&
      a.effect?.getComputedTiming().endTime !== Infinity);
  const settled = async () => {
    await until(() => heading() && !document.querySelector('main [aria-busy="true"]') &&
                      !moving());
    await frames();
  };
  const go = async (n) => {
    const button = document.querySelectorAll('nav[aria-label="Main"] button')[n];
    const before = button.getAttribute('aria-current') === 'page' ? null : heading();
    button.click();
    await until(() => heading() && heading() !== before &&
                      button.getAttribute('aria-current') === 'page');
    await settled();
  };
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
  };
  const middle = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  };
)";

// done is checked before the deadline, so a condition that already holds returns true even with a
// zero timeout.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The iteration does not block; when nothing was ready it returns FALSE, and the 1 ms sleep
    // keeps the loop from spinning a core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump_for(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second keeps pump_until's own limit from ending the wait before `end`; the result is
  // not needed.
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

bool page_says(WebKitWebView* view, const std::string& body) {
  Result<std::string> r = run_js(view, body);
  // Only a boolean true matches, because the text is JSON: a returned string "true" arrives as
  // "\"true\"". Errors count as false, so polling goes on through a reload.
  return r.ok() && r.value() == "true";
}

std::vector<std::string> visible_texts(GtkWidget* root) {
  std::vector<std::string> texts;
  // gtk_widget_is_visible also requires every ancestor to be visible, so a hidden container cuts
  // off its whole subtree.
  if (!gtk_widget_is_visible(root)) return texts;
  if (GTK_IS_LABEL(root)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(root)));
  if (GTK_IS_CONTAINER(root)) {
    // forall also visits internal children. The lambda captures nothing, so it converts to a plain
    // GtkCallback and receives the vector through `out`.
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* child, gpointer out) {
          for (std::string& t : visible_texts(child))
            static_cast<std::vector<std::string>*>(out)->push_back(std::move(t));
        },
        &texts);
  }
  return texts;
}

SignalWatch::SignalWatch(gpointer instance, const char* signal,
                         std::function<void(const GValue*)> seen)
    : instance_(instance),
      signal_id_(g_signal_lookup(signal, G_OBJECT_TYPE(instance))),
      seen_(std::move(seen)) {
  // An emission hook fires for the signal on every instance, so on_emission filters by the
  // emitter. The hook holds `this`, so the watch must stay where it was made; deleting the copy
  // also leaves the class without a move.
  hook_ = g_signal_add_emission_hook(signal_id_, 0, on_emission, this, nullptr);
}

SignalWatch::~SignalWatch() { g_signal_remove_emission_hook(signal_id_, hook_); }

gboolean SignalWatch::on_emission(GSignalInvocationHint*, guint, const GValue* params,
                                  gpointer data) {
  auto* watch = static_cast<SignalWatch*>(data);
  // params[0] is the emitting instance.
  if (g_value_get_object(&params[0]) == watch->instance_) {
    ++watch->count_;
    if (watch->seen_) watch->seen_(params);
  }
  // Returning FALSE would remove the hook after its first call.
  return TRUE;
}

GdkPixbuf* capture_window(GtkWindow* window, WebKitWebView* view) {
  // A second animation frame starts only after the first one's rendering, which hands the painted
  // frame to the web view before the answer to this call arrives; a draw of the web view queued
  // after that puts it in the window. Polling captures instead can wait forever: each turn of the
  // main loop runs only the ready sources of the highest priority, and while the page animates
  // (placeholders shimmer while no answer comes) its frames are always ready before the window's
  // redraw, so the window never draws between two captures.
  if (!page_says(view, R"(
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;)")) {
    return nullptr;
  }
  int draws = 0;
  // Connected after the view's own handler and returning FALSE, so the count rises only once the
  // view has drawn, without blocking other handlers.
  const gulong on_draw = g_signal_connect_after(
      view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, int* n) -> gboolean {
        ++*n;
        return FALSE;
      }),
      &draws);
  gtk_widget_queue_draw(GTK_WIDGET(view));
  const bool drew = pump_until([&] { return draws > 0; });
  // Disconnected before any return, because the handler points at the local `draws`.
  g_signal_handler_disconnect(view, on_draw);
  if (!drew) return nullptr;
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  // The toplevel's GdkWindow is captured whole, so callers' rectangles are offsets from the view's
  // origin in it.
  return gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
}

namespace {
// Whether two captures of the window holding `view` are the same, in `rect` of the page or whole.
bool same_pixels(GdkPixbuf* a, GdkPixbuf* b, GtkWindow* window, WebKitWebView* view,
                 const std::optional<std::array<int, 4>>& rect) {
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
  const int step = gdk_pixbuf_get_n_channels(a);
  if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b) ||
      step != gdk_pixbuf_get_n_channels(b))
    return false;
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (rect) {
    // The view's origin in window pixels shifts the page rect. Example: view at (220, 56) and rect
    // [10, 20, 100, 30] give columns 230..330 and rows 76..106, clipped to the pixbuf.
    gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &x0, &y0);
    x0 += (*rect)[0];
    y0 += (*rect)[1];
    x1 = std::min(x0 + (*rect)[2], w);
    y1 = std::min(y0 + (*rect)[3], h);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
  }
  // An empty range counts as equal; so do no rows when y1 <= y0, since the loop then never runs.
  if (x1 <= x0) return true;
  const size_t row = static_cast<size_t>(x1 - x0) * step;
  for (int y = y0; y < y1; ++y) {
    // Each row is addressed by its own rowstride, so padding at row ends is never compared.
    if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a) + x0 * step,
                    gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b) + x0 * step,
                    row) != 0)
      return false;
  }
  return true;
}
}  // namespace

GdkPixbuf* capture_still(GtkWindow* window, WebKitWebView* view,
                         const std::optional<std::array<int, 4>>& rect) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
  // Each pass frees the older capture exactly once, whether it then returns the newer one or keeps
  // it for the next comparison.
  GdkPixbuf* last = capture_window(window, view);
  while (last) {
    GdkPixbuf* next = capture_window(window, view);
    if (next && same_pixels(last, next, window, view, rect)) {
      g_object_unref(last);
      return next;
    }
    g_object_unref(last);
    last = next;
    // The deadline is checked only after a mismatch, so at least two captures are always taken.
    if (last && std::chrono::steady_clock::now() > end) {
      g_object_unref(last);
      return nullptr;
    }
  }
  return nullptr;
}

GdkPixbuf* capture_when(GtkWindow* window, WebKitWebView* view,
                        const std::function<bool(GdkPixbuf*)>& shows, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    GdkPixbuf* shot = capture_window(window, view);
    // Past the deadline the last capture is returned even when shows() rejects it, so callers must
    // test it again. Each capture can itself wait up to kHangMs.
    if (!shot || shows(shot) || std::chrono::steady_clock::now() > end) return shot;
    g_object_unref(shot);
  }
}

int pixels_apart(GdkPixbuf* a, GdkPixbuf* b, GtkWindow* window, WebKitWebView* view,
                 const std::array<int, 4>& rect) {
  int left = 0, top = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &left, &top);
  const int x0 = left + rect[0], y0 = top + rect[1];
  // The bounds are clipped to the smaller of the two captures; the starts are clipped at zero in
  // the loops.
  const int x1 = std::min({x0 + rect[2], gdk_pixbuf_get_width(a), gdk_pixbuf_get_width(b)});
  const int y1 = std::min({y0 + rect[3], gdk_pixbuf_get_height(a), gdk_pixbuf_get_height(b)});
  const int stride_a = gdk_pixbuf_get_rowstride(a), step_a = gdk_pixbuf_get_n_channels(a);
  const int stride_b = gdk_pixbuf_get_rowstride(b), step_b = gdk_pixbuf_get_n_channels(b);
  int apart = 0;
  for (int y = std::max(y0, 0); y < y1; ++y) {
    for (int x = std::max(x0, 0); x < x1; ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(a) + y * stride_a + x * step_a;
      const guchar* q = gdk_pixbuf_get_pixels(b) + y * stride_b + x * step_b;
      // Only the first three channels are summed, so alpha is ignored. Example: (255,255,255)
      // against (180,180,180) sums 225 > 192 and counts; against (200,200,200) it sums 165 and
      // does not.
      const int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      apart += d > 192 ? 1 : 0;
    }
  }
  return apart;
}

int pixels_unlike(GdkPixbuf* shot, GtkWindow* window, WebKitWebView* view,
                  const std::array<int, 4>& rect, const std::array<int, 2>& at) {
  int left = 0, top = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &left, &top);
  const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), step = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  const int gx = left + at[0], gy = top + at[1];
  // A reference point outside the capture yields zero, not a failure.
  if (gx < 0 || gy < 0 || gx >= w || gy >= h) return 0;
  const guchar* ground = pixels + gy * stride + gx * step;
  int unlike = 0;
  for (int y = std::max(top + rect[1], 0); y < std::min(top + rect[1] + rect[3], h); ++y) {
    for (int x = std::max(left + rect[0], 0); x < std::min(left + rect[0] + rect[2], w); ++x) {
      const guchar* p = pixels + y * stride + x * step;
      const int d =
          std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]);
      // Example: ground (30,30,40) and pixel (60,70,80) differ by 30+40+40 = 110 > 100, so the
      // pixel counts.
      unlike += d > 100 ? 1 : 0;
    }
  }
  return unlike;
}

bool resize_window(GtkWindow* window, WebKitWebView* view, int width, int height) {
  // This is only a request; the window manager applies it later, hence the wait.
  gtk_window_resize(window, width, height);
  return pump_until([&] {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    if (w != width || h != height) return false;
    GtkAllocation at;
    gtk_widget_get_allocation(GTK_WIDGET(view), &at);
    // The page must report exactly the view's allocation, which can differ from the window's size;
    // run_js turns the main loop itself, nested inside this wait.
    return page_says(view, "return innerWidth === " + std::to_string(at.width) +
                               " && innerHeight === " + std::to_string(at.height) + ";");
  });
}

bool press_keys(GtkWindow* window, WebKitWebView* view, const std::string& keys) {
  if (!gtk_window_is_active(window)) return false;
  GtkWidget* widget = GTK_WIDGET(view);
  // Key events sent to the toplevel go to its focus widget, so the view takes focus first.
  gtk_widget_grab_focus(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  std::istringstream words(keys);
  for (std::string key; words >> key;) {
    // Modifiers held for the key: "Control+k".
    guint state = 0;
    // A '+' in last place stops the split, so "Control++" yields Control with the key "+". An
    // unknown modifier returns false after the earlier keys were already sent.
    for (size_t plus; (plus = key.find('+')) != std::string::npos && plus + 1 < key.size();) {
      const std::string modifier = key.substr(0, plus);
      if (modifier == "Control")
        state |= GDK_CONTROL_MASK;
      else if (modifier == "Shift")
        state |= GDK_SHIFT_MASK;
      else if (modifier == "Alt")
        state |= GDK_MOD1_MASK;
      else
        return false;
      key.erase(0, plus + 1);
    }
    // Only the first byte is converted, so a one-character key means an ASCII character; anything
    // longer is looked up as a name.
    const guint keyval = key.size() == 1 ? gdk_unicode_to_keyval(static_cast<guchar>(key[0]))
                                         : gdk_keyval_from_name(key.c_str());
    if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) return false;
    // GTK takes a key event whose hardware code does not fit its key value badly.
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries,
                                          &count) &&
        count > 0)
      code = static_cast<guint16>(entries[0].keycode);
    g_free(entries);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free drops the event's window reference, so one is taken here.
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.state = state;
      event->key.hardware_keycode = code;
      gdk_event_set_device(event, keyboard);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    // Each key gets time for the page to handle it before the next.
    pump_for(100);
  }
  return true;
}

namespace {
// Where (`x`, `y`) in the page lies in the GDK window that takes the web view's events (the
// widget's own, or its parent's), that window, and the mouse.
struct MouseTarget {
  GdkWindow* window;
  GdkDevice* mouse;
  double x, y;
};

MouseTarget mouse_target(WebKitWebView* view, int x, int y) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  const bool own = gtk_widget_get_has_window(widget);
  // A view without its own GdkWindow receives events in its parent's window, so the allocation
  // offset is added. Example: allocation at (220, 56) and page point (100, 40) give (320, 96).
  return {gtk_widget_get_window(widget),
          gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))),
          x + (own ? 0.0 : box.x), y + (own ? 0.0 : box.y)};
}

void send_motion(const MouseTarget& at) {
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(at.window));
  motion->motion.send_event = TRUE;
  motion->motion.time = GDK_CURRENT_TIME;
  motion->motion.x = at.x;
  motion->motion.y = at.y;
  gdk_event_set_device(motion, at.mouse);
  gtk_main_do_event(motion);
  gdk_event_free(motion);
  // The motion comes before any button, so the view knows where the pointer is when it is pressed.
  pump_for(50);
}
}  // namespace

PointerPutBack::PointerPutBack()
    : mouse_(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()))) {
  // The real pointer's place and screen at construction; the destructor warps it back there.
  gdk_device_get_position(mouse_, &screen_, &x_, &y_);
}

PointerPutBack::~PointerPutBack() { gdk_device_warp(mouse_, screen_, x_, y_); }

bool move_pointer(GtkWindow* window, WebKitWebView* view, int x, int y) {
  if (!gtk_window_is_active(window)) return false;
  const MouseTarget at = mouse_target(view, x, y);
  int ox = 0, oy = 0;
  gdk_window_get_origin(at.window, &ox, &oy);
  // Warping needs screen coordinates: the event window's origin plus the point within it.
  gdk_device_warp(at.mouse, gdk_window_get_screen(at.window), ox + static_cast<int>(at.x),
                  oy + static_cast<int>(at.y));
  // Flushing hands the warp to the display server now rather than when GDK next flushes.
  gdk_display_flush(gdk_window_get_display(at.window));
  // Until the page has taken the move: the element under the point is the one it marks hovered.
  return pump_until([&] {
    return page_says(view, "const e = document.elementFromPoint(" + std::to_string(x) + ", " +
                               std::to_string(y) + "); return e !== null && e.matches(':hover');");
  });
}

bool click_at(GtkWindow* window, WebKitWebView* view, int x, int y) {
  if (!gtk_window_is_active(window)) return false;
  const MouseTarget at = mouse_target(view, x, y);
  send_motion(at);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(at.window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = at.x;
    event->button.y = at.y;
    event->button.button = 1;
    // At release the first button is still held, so its mask is set; at press it is not yet.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event, at.mouse);
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump_for(50);
  }
  return true;
}

namespace {
// Shared by pointer so the callback still has a live Outcome when run_js has already given up and
// returned.
struct Outcome {
  bool done = false;
  bool ok = false;
  std::string text;
};
}  // namespace

Result<std::string> run_js(WebKitWebView* view, const std::string& body,
                           const std::map<std::string, std::string>& args) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  // Each argument is passed as a string value, so a body that needs a number converts it itself.
  for (const auto& [k, v] : args)
    g_variant_dict_insert_value(&dict, k.c_str(), g_variant_new_string(v.c_str()));
  auto out = std::make_shared<Outcome>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* holder = static_cast<std::shared_ptr<Outcome>*>(data);
        Outcome* o = holder->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          // Undefined, or a value with no JSON text, becomes the text "null".
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          o->text = json ? json : "null";
          o->ok = true;
          g_free(json);
          g_object_unref(value);
        } else {
          o->text = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        }
        o->done = true;
        // The heap-held shared_ptr given as user data is freed here, once, whether the call
        // succeeded or failed.
        delete holder;
      },
      new std::shared_ptr<Outcome>(out));
  if (!pump_until([&] { return out->done; })) return Err(std::string("no answer: the page hangs"));
  if (!out->ok) return Err(out->text);
  return out->text;
}

Result<std::string> scan_demo(WebKitWebView* view, const std::string& mode,
                              const std::string& lang) {
  // The listener is asked for before the scan starts, so a scan that finishes quickly is still
  // heard.
  return run_js(view, R"(
    const finished = new Promise((resolve) => window.__QVN__.invoke('plugin:event|listen',
        { event: 'scan://finished', handler: (e) => resolve(e.payload) }));
    await window.__QVN__.invoke('set_demo', { enabled: true });
    await window.__QVN__.invoke('start_scan', { options: { mode } });
    const end = await finished;
    localStorage.setItem('qvn.onboarded', '1');
    if (lang) localStorage.setItem('qvn.lang', lang);
    return end.findings;)",
                {{"mode", mode}, {"lang", lang}});
}

bool reload_to_frame(WebKitWebView* view) {
  // The marker lives only in the old document; the wait below holds until a document without it
  // shows the sidebar.
  if (!run_js(view, "window.__qvnOldPage = true; return 0;")) return false;
  webkit_web_view_reload(view);
  return pump_until([&] {
    // Loading must also be over, so a new document that has not finished loading is not taken for
    // loaded.
    return !webkit_web_view_is_loading(view) &&
           page_says(view,
                     "return !window.__qvnOldPage && "
                     "document.querySelector('nav[aria-label=\"Main\"]') !== null");
  });
}

}  // namespace qvn::shell::testing
