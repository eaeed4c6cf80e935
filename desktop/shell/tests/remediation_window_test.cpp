// The Remediation page draws its lanes every time it opens, in the window drawn with compositing
// as users have it, while another window draws beside it: opened from Live Monitor by a click in
// the sidebar, the pointer then moved onto each lane in sight, as a user looks the board over,
// each lane's body shows its cards or its dashed "No secrets here" box. A body left blank shows
// only its ground.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifdef QVN_EMBEDS_FRONTEND
using nlohmann::json;

// Openings of the page in one run of the check.
constexpr int kOpenings = 12;
// What a drawn lane body holds in its first 200 px beyond its ground: a card's text and edges, or
// the dashed box and its text, a few hundred pixels at least; a blank one holds none.
constexpr int kBodyTop = 200, kDrawn = 100;

// Another window whose page keeps drawing, as the windows beside the application do: a small one
// in the screen's corner, clear of the application's window, which opens in the middle.
GtkWidget* drawing_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  std::string page =
      "<!doctype html><style>i { display: inline-block; width: 48px; height: 48px; margin: 4px;"
      " border-radius: 10px; background: teal; animation: a .7s linear infinite alternate }"
      " @keyframes a { to { margin-left: 36px; background: orange } }</style>";
  for (int i = 0; i < 24; ++i) page += "<i></i>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), nullptr);
  gtk_widget_show_all(window);
  return window;
}
#endif

TEST(RemediationWindow, DrawsItsLanesInEveryOpening) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  if (getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr)
    GTEST_SKIP() << "drawn without compositing: the lanes' layers are what this checks";
  Result<TestWindow> win = open_test_window("remediation");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  const PointerPutBack put_back;
  Result<std::string> scanned = scan_demo(view, "full", "en");
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_TRUE(resize_window(window, view, 1440, 900));
  ASSERT_TRUE(reload_to_frame(view));

  // Closed however the check ends, so that it draws beside no later check.
  const std::unique_ptr<GtkWidget, decltype(&gtk_widget_destroy)> beside(drawing_window(),
                                                                         gtk_widget_destroy);
  gtk_window_present(window);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(window); }))
      << "the window did not become the active one again";

  for (int opening = 0; opening < kOpenings; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening + 1));
    // Live Monitor first, then a click on Remediation in the sidebar.
    Result<std::string> live = run_js(view, std::string(kPageHelpers) + R"(
      await go(1);
      return middle(document.querySelectorAll('nav[aria-label="Main"] button')[7]);)");
    ASSERT_TRUE(live.ok()) << live.error();
    const json entry = json::parse(*live);
    ASSERT_TRUE(click_at(window, view, entry[0], entry[1])) << "the window is not the active one";

    // The lanes in sight once the page has come to rest: each body's box, a point of its ground.
    Result<std::string> opened = run_js(view, std::string(kPageHelpers) + R"(
      // The board: the area that scrolls sideways through the six lanes.
      const board = await until(() => [...document.querySelectorAll('main .overflow-x-auto')]
          .find((b) => b.children.length === 6 &&
                       [...b.children].every((lane) => lane.matches('section'))));
      await settled();
      const sight = board.getBoundingClientRect();
      return [...board.children]
          .filter((lane) => lane.getBoundingClientRect().right <= sight.right + 1)
          .map((lane) => {
            // The body's box down to the window's bottom, less its scroll bar, and the middle.
            const body = box(lane.children[1]);
            body[2] = lane.children[1].clientWidth;
            body[3] = Math.min(body[3], innerHeight - body[1]);
            return { name: lane.getAttribute('aria-label'), body, ground: [body[0] + 3, body[1] + 3],
                     at: [body[0] + Math.round(body[2] / 2), body[1] + Math.round(body[3] / 2)] };
          });)");
    ASSERT_TRUE(opened.ok()) << opened.error();
    const json lanes = json::parse(*opened);
    ASSERT_GE(lanes.size(), 2u) << "fewer than two lanes in sight";
    for (const json& lane : lanes)
      ASSERT_TRUE(move_pointer(window, view, lane["at"][0], lane["at"][1]))
          << "the window is not the active one, or the page took no move";

    const auto unlike = [&](GdkPixbuf* shot, const json& lane) {
      std::array<int, 4> top = lane["body"];
      top[3] = std::min(top[3], kBodyTop);
      return pixels_unlike(shot, window, view, top, lane["ground"]);
    };
    const auto all_drawn = [&](GdkPixbuf* shot) {
      return std::all_of(lanes.begin(), lanes.end(),
                         [&](const json& lane) { return unlike(shot, lane) >= kDrawn; });
    };
    GdkPixbuf* shot = capture_when(window, view, all_drawn);
    ASSERT_NE(shot, nullptr);
    for (const json& lane : lanes)
      EXPECT_GE(unlike(shot, lane), kDrawn)
          << "the " << lane["name"] << " lane's body is blank in the window";
    g_object_unref(shot);
    if (::testing::Test::HasFailure()) break;
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
