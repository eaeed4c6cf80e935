// Drives the shell's page from a test on the GTK main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qvn/result.hpp"

namespace qvn::shell::testing {

// How long a wait may last before it counts as a hang. Every wait ends as soon as what it waits
// for has happened, so on a slow or busy machine it only lasts longer; the limit turns a hang into
// a failure of its own test, well within the time the whole suite is given.
inline constexpr int kHangMs = 120'000;

// Turns the main loop until `done` holds or `timeout_ms` passes; whether it held.
bool pump_until(const std::function<bool()>& done, int timeout_ms = kHangMs);

// Turns the main loop for `ms` milliseconds.
void pump_for(int ms);

// Whether `body` (as for run_js) returns true; false on any error, for waiting on the page.
bool page_says(WebKitWebView* view, const std::string& body);

// The texts of the labels in `root` that are visible on screen, in widget order.
std::vector<std::string> visible_texts(GtkWidget* root);

// Calls `seen` with the parameters of every emission of `signal` on `instance` while it lives,
// before any handler runs (so also for emissions that a handler stops). Main thread only.
class SignalWatch {
 public:
  SignalWatch(gpointer instance, const char* signal,
              std::function<void(const GValue* params)> seen = {});
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  int count() const { return count_; }

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* params, gpointer data);
  gpointer instance_;
  guint signal_id_ = 0;
  gulong hook_ = 0;
  std::function<void(const GValue*)> seen_;
  int count_ = 0;
};

// The window as it shows the page now: waits until the page has painted a frame of what it holds
// and the window has drawn that frame, then captures the window. A new pixbuf (the caller
// unrefs it), or null when the page or the window did not draw within a hang.
GdkPixbuf* capture_window(GtkWindow* window, WebKitWebView* view);

// Presses and releases each of `keys`, separated by spaces, on the web view, through GTK as the
// keyboard's own events come: one character is typed as itself, a longer word is a GDK key name
// ("Return", "Down", "space"). False for a key GDK has no name for, and when the window is not the
// active one: the page would then take the keys but draw no focus.
bool press_keys(GtkWindow* window, WebKitWebView* view, const std::string& keys);

// Moves the mouse to (`x`, `y`) in the page and presses and releases its first button there,
// through GTK as the mouse's own events come. False when the window is not the active one.
bool click_at(GtkWindow* window, WebKitWebView* view, int x, int y);

// Runs `body` as an async function in the page with the text arguments `args` and returns its
// result as JSON ("null" for undefined), or the page's error message. Waits for the page's answer
// however long it takes, up to a hang (kHangMs): a page whose process stops answers with an error.
Result<std::string> run_js(WebKitWebView* view, const std::string& body,
                           const std::map<std::string, std::string>& args = {});

// Switches the application to demo mode, runs a scan of `mode` on its history to the end and
// marks the first-run setup done, in the language `lang` when it is not empty: the scan's number
// of findings as JSON, or the page's error.
Result<std::string> scan_demo(WebKitWebView* view, const std::string& mode,
                              const std::string& lang = "");

// Reloads the page and waits until it has loaded and shows its frame (the sidebar); whether it
// did within a hang.
bool reload_to_frame(WebKitWebView* view);

}  // namespace qvn::shell::testing
