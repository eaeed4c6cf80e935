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

// Runs `body` as an async function in the page with the text arguments `args` and returns its
// result as JSON ("null" for undefined), or the page's error message. Waits for the page's answer
// however long it takes, up to a hang (kHangMs): a page whose process stops answers with an error.
Result<std::string> run_js(WebKitWebView* view, const std::string& body,
                           const std::map<std::string, std::string>& args = {});

}  // namespace qvn::shell::testing
