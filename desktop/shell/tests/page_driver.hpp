// Drives the shell's page from a test on the GTK main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qvn/result.hpp"

namespace qvn::shell::testing {

// How long a wait may last before it counts as a hang. Every wait ends as soon as what it waits
// for has happened, so on a slow or busy machine it only lasts longer; the limit turns a hang into
// a failure of its own test, well within the time the whole suite is given.
inline constexpr int kHangMs = 120'000;

// Script helpers for the page, to put in front of a body given to run_js: waiting for a state and
// for the page to come to rest, opening a page of the sidebar by its place, and an element's box.
//   until(what, ms)  resolves with what() once it is truthy; throws after `ms` (90 s by default)
//   frames(n)        resolves after `n` animation frames (2 by default)
//   heading()        the heading of the page shown
//   moving()         whether a transition or an animation that ends is still running
//   settled()        waits until the page shows its heading, loads nothing and moves nothing
//   go(n)            opens the n-th page of the sidebar (Overview 0, Live Monitor 1, AI Sources 2,
//                    Findings 3, Exposure Map 4, Projects 5, Privacy Center 6, Remediation 7,
//                    Reports 8, Rules 9, Diagnostics 10, Settings 11, About 12) and lets it settle
//   box(e)           [left, top, width, height] of an element, rounded
//   middle(e)        [x, y] of its middle, rounded
extern const char* const kPageHelpers;

// A language, theme and window size that the window checks look at the window in.
struct Look {
  const char* lang;
  const char* theme;
  int width, height;
};
// As users meet it: English at 1440 x 900 and Dutch at 1080 x 800, each in both themes.
inline constexpr Look kLooks[] = {{"en", "dark", 1440, 900},
                                  {"en", "light", 1440, 900},
                                  {"nl", "dark", 1080, 800},
                                  {"nl", "light", 1080, 800}};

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

// The window as it shows the page once it has come to rest: captures until two captures in a row
// are the same, so that a chart still drawing its entrance or a page still fading in is not taken
// for what it shows. Only `rect` ([x, y, width, height] in the page) is held still when it is
// given, for a page with a lasting animation elsewhere. Null as capture_window, or when the window
// keeps changing for a hang.
GdkPixbuf* capture_still(GtkWindow* window, WebKitWebView* view,
                         const std::optional<std::array<int, 4>>& rect = std::nullopt);

// Captures the window until `shows` holds of a capture, for up to `timeout_ms`: with compositing
// the window draws what the page painted some frames later, and later still on a busy machine.
// The last capture (the caller unrefs it), or null when the page or the window did not draw.
GdkPixbuf* capture_when(GtkWindow* window, WebKitWebView* view,
                        const std::function<bool(GdkPixbuf*)>& shows, int timeout_ms = 20'000);

// How many pixels of `rect` ([x, y, width, height] in the page, as box() gives it) differ clearly
// between two captures of the window holding `view`: a changed figure makes hundreds, smoothing a
// few.
int pixels_apart(GdkPixbuf* a, GdkPixbuf* b, GtkWindow* window, WebKitWebView* view,
                 const std::array<int, 4>& rect);

// How many pixels of `rect` ([x, y, width, height] in the page) in a capture of the window holding
// `view` differ clearly from the one at `at` ([x, y] in the page): the text and edges of what is
// drawn on a plain ground, none where that ground is all there is.
int pixels_unlike(GdkPixbuf* shot, GtkWindow* window, WebKitWebView* view,
                  const std::array<int, 4>& rect, const std::array<int, 2>& at);

// Resizes the window and waits until it has that size and the page has seen it; whether it did
// within a hang.
bool resize_window(GtkWindow* window, WebKitWebView* view, int width, int height);

// Presses and releases each of `keys`, separated by spaces, on the web view, through GTK as the
// keyboard's own events come: one character is typed as itself, a longer word is a GDK key name
// ("Return", "Down", "space"), either after modifiers held with it ("Control+k"; Control, Shift,
// Alt). False for a key GDK has no name for, and when the window is not the active one: the page
// would then take the keys but draw no focus.
bool press_keys(GtkWindow* window, WebKitWebView* view, const std::string& keys);

// Moves the display's own pointer to (`x`, `y`) in the page, where it then rests, as a user's
// hand moves it, and waits until the page has taken the move (the element there is hovered). The
// web view then knows where the pointer rests, as it does for a user, beyond the events sent to it.
// False when the window is not the active one, or the page takes no move within a hang.
bool move_pointer(GtkWindow* window, WebKitWebView* view, int x, int y);

// Puts the display's pointer back where it was when made, for the checks after the one that
// moved it with move_pointer.
class PointerPutBack {
 public:
  PointerPutBack();
  ~PointerPutBack();
  PointerPutBack(const PointerPutBack&) = delete;
  PointerPutBack& operator=(const PointerPutBack&) = delete;

 private:
  GdkDevice* mouse_;
  GdkScreen* screen_ = nullptr;
  int x_ = 0, y_ = 0;
};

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

// Reloads the page and waits until the new document has loaded and shows its frame (the sidebar);
// whether it did within a hang. The old document answers for a while after the reload is asked
// for, and a script run in it is cut off when it goes, so the old one is marked and waited out.
bool reload_to_frame(WebKitWebView* view);

}  // namespace qvn::shell::testing
