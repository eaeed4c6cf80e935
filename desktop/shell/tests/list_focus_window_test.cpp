// The option the keys reach in a list is marked on screen in the real window: a Findings filter
// list, a single-choice list and the command palette moved by two Down keys, and the Rules list by
// two Tabs, pressed on the window, in Dutch at 1080 px in both themes. The page must give the
// option the 2 px accent ring as soon as the keys reach it, and the window must draw it (its
// pixels, captured from the window as it shows the page).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifdef QVN_EMBEDS_FRONTEND
namespace fs = std::filesystem;
using nlohmann::json;

// What an option looks like: its box, its outline and the accent colour of the theme, all as the
// page computes them (after kPageHelpers).
constexpr const char* kOptionLooks = R"(
  const named = (box) => document.getElementById(box.getAttribute('aria-activedescendant'));
  const accent = () => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--qvn-accent)';
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  };
  const look = (option) => {
    const s = getComputedStyle(option);
    return { box: box(option), outline: [s.outlineStyle, s.outlineWidth, s.outlineColor],
             offset: parseFloat(s.outlineOffset) || 0 };
  };
)";

struct ListCase {
  const char* name;
  // An async body after kPageHelpers and kOptionLooks: opens the page and returns the point of what
  // to click, as a user would with the mouse before going on with the keys.
  const char* open;
  // A condition in the page that holds once the click has opened the list (or chosen the row), so
  // that the keys come to what the click opened.
  const char* opened;
  // Keys pressed on the window after the click (as press_keys reads them).
  const char* keys;
  // An async body after kPageHelpers and kOptionLooks: waits for the keys' effect, then returns the
  // options of the list in order and the index of the one the keys reached.
  const char* reached;
};

// Each list is opened with the mouse and then used with the keys, the way that left the option the
// keys reached unmarked: the web view gives a focus moved by a script the look of the focus before
// it, and the focus a click gives has no ring.
const ListCase kCases[] = {
    // A click opens the Severity list on its first option; two Downs reach the third, unticked.
    {"filter list", R"(
      await go(3);
      return middle(document.querySelector(
          'main [role="group"][aria-label="Filters"] button[aria-haspopup="dialog"]'));)",
     "document.activeElement?.closest('main [role=\"dialog\"] ul')", "Down Down", R"(
      const panel = await until(() => document.querySelector('main [role="dialog"] ul'));
      const options = [...panel.querySelectorAll('li')];
      await until(() => document.activeElement === options[2]?.querySelector('input'));
      return { options, at: 2 };)"},
    // The first drop-down of Settings: a click opens it on the chosen option, two Downs move on.
    {"single-choice list", R"(
      await go(11);
      return middle(document.querySelector('main [role="combobox"]'));)",
     "document.querySelector('main [role=\"combobox\"]').getAttribute('aria-expanded') === 'true'",
     "Down Down", R"(
      const box = document.querySelector('main [role="combobox"]');
      const list = await until(() => document.getElementById(box.getAttribute('aria-controls')));
      const options = [...list.querySelectorAll('[role="option"]')];
      await until(() => box.getAttribute('aria-expanded') === 'true' && named(box));
      return { options, at: options.indexOf(named(box)) };)"},
    // The palette from the header's button: two Downs from its first entry.
    {"command palette", R"(
      await settled();
      return middle(document.querySelector('header button'));)",
     "document.activeElement?.getAttribute('role') === 'combobox' && "
     "document.activeElement.closest('[role=\"dialog\"]')",
     "Down Down", R"(
      const input = await until(() => document.activeElement?.getAttribute('role') === 'combobox' &&
                                      document.activeElement.closest('[role="dialog"]') &&
                                      document.activeElement);
      const list = document.getElementById(input.getAttribute('aria-controls'));
      const options = [...list.querySelectorAll('[role="option"]')];
      await until(() => named(input) === options[2]);
      return { options, at: 2 };)"},
    // The Rules list's rows are buttons, one tab stop each: a click chooses the first, two Tabs
    // reach the third.
    {"rules list", R"(
      await go(9);
      return middle(document.querySelector('main ul button[aria-pressed]'));)",
     "document.querySelector('main ul button[aria-pressed]').getAttribute('aria-pressed') === "
     "'true'",
     "Tab Tab", R"(
      const list = document.querySelector('main ul button[aria-pressed]').closest('ul');
      const options = [...list.querySelectorAll('button')];
      await until(() => document.activeElement === options[2]);
      return { options, at: 2 };)"},
};

// The share of the pixels of an outline around `box` ([x, y, width, height] in the page, grown by
// `offset` and then `width`) that have the colour `rgb`. The corners are left out, where the
// outline is rounded.
double ring_share(GdkPixbuf* shot, GtkWindow* window, WebKitWebView* view, const json& box,
                  int offset, int width, const std::array<int, 3>& rgb) {
  int left = 0, top = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &left, &top);
  const int x = left + box[0].get<int>(), y = top + box[1].get<int>();
  const int w = box[2].get<int>(), h = box[3].get<int>();
  const int out = offset + width;  // how far the outline's outer edge lies outside the box
  const int stride = gdk_pixbuf_get_rowstride(shot), step = gdk_pixbuf_get_n_channels(shot);
  int seen = 0, matched = 0;
  const auto take = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= gdk_pixbuf_get_width(shot) || py >= gdk_pixbuf_get_height(shot))
      return;
    const guchar* p = gdk_pixbuf_get_pixels(shot) + py * stride + px * step;
    const int d = std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]);
    ++seen;
    matched += d <= 60 ? 1 : 0;
  };
  for (int i = 0; i < width; ++i) {
    for (int py = y + h / 4; py < y + h - h / 4; ++py) {
      take(x - out + i, py);
      take(x + w + out - 1 - i, py);
    }
    for (int px = x + w / 4; px < x + w - w / 4; ++px) {
      take(px, y - out + i);
      take(px, y + h + out - 1 - i);
    }
  }
  return seen == 0 ? 0.0 : static_cast<double>(matched) / seen;
}

std::array<int, 3> read_rgb(const std::string& css) {
  std::array<int, 3> rgb{-1, -1, -1};
  std::sscanf(css.c_str(), "rgb(%d, %d, %d)", &rgb[0], &rgb[1], &rgb[2]);
  return rgb;
}

// Keeps a capture in QVN_LIST_FOCUS_SHOTS_DIR when it is set, to look at.
void save(GdkPixbuf* shot, const std::string& name) {
  const char* dir = getenv("QVN_LIST_FOCUS_SHOTS_DIR");
  if (!dir || !*dir) return;
  std::string file = name;
  std::replace(file.begin(), file.end(), ' ', '-');
  gdk_pixbuf_save(shot, (fs::path(dir) / (file + ".png")).c_str(), "png", nullptr, nullptr,
                  nullptr);
}
#endif

TEST(ListFocusWindow, DrawsTheRingOnTheOptionTheArrowsReach) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  Result<TestWindow> win = open_test_window("list-focus");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  ASSERT_TRUE(resize_window(window, view, 1080, 760));

  Result<std::string> scanned = scan_demo(view, "full", "nl");
  ASSERT_TRUE(scanned.ok()) << scanned.error();

  for (const char* theme : {"dark", "light"}) {
    for (const ListCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + theme);
      ASSERT_TRUE(
          run_js(view, "localStorage.setItem('qvn.theme', theme); return 0;", {{"theme", theme}}));
      ASSERT_TRUE(reload_to_frame(view));
      Result<std::string> opened = run_js(view, std::string(kPageHelpers) + kOptionLooks + c.open);
      ASSERT_TRUE(opened.ok()) << opened.error();
      const json at = json::parse(*opened);
      ASSERT_TRUE(click_at(window, view, at[0], at[1])) << "the window is not the active one";
      ASSERT_TRUE(page_says(
          view, std::string(kPageHelpers) + "await until(() => " + c.opened + "); return true;"))
          << "the click did not open the list";
      ASSERT_TRUE(press_keys(window, view, c.keys)) << "the window is not the active one";
      // The reached option and the first one, which the keys left, read as soon as the keys have
      // moved: the ring is there at once, in the accent, with no colour easing in.
      Result<std::string> read = run_js(view, std::string(kPageHelpers) + kOptionLooks +
                                                  "const r = await (async () => {" + c.reached +
                                                  R"(
        })();
        r.options[r.at].setAttribute('data-qvn-reached', '');
        r.options[0].setAttribute('data-qvn-left', '');
        return { accent: accent(), at: r.at, reached: look(r.options[r.at]),
                 left: look(r.options[0]) };)");
      ASSERT_TRUE(read.ok()) << read.error();
      const json seen = json::parse(*read);
      ASSERT_GT(seen["at"].get<int>(), 0) << "the keys did not move";
      const std::string accent = seen["accent"];
      EXPECT_EQ(seen["reached"]["outline"], json({"solid", "2px", accent}));
      EXPECT_NE(seen["left"]["outline"][0], "solid");

      // And drawn so by the window.
      const std::array<int, 3> rgb = read_rgb(accent);
      const int offset = static_cast<int>(seen["reached"]["offset"].get<double>());
      // Where the two options lie now: a list whose button the page moves after it opened follows
      // it, so their boxes are read again with every capture.
      json boxes = {{"reached", seen["reached"]["box"]}, {"left", seen["left"]["box"]}};
      const auto share = [&](GdkPixbuf* shot, const char* option) {
        Result<std::string> now = run_js(view, std::string(kPageHelpers) + R"(
          return { reached: box(document.querySelector('[data-qvn-reached]')),
                   left: box(document.querySelector('[data-qvn-left]')) };)");
        if (now.ok()) boxes = json::parse(*now);
        return ring_share(shot, window, view, boxes[option], offset, 2, rgb);
      };
      GdkPixbuf* shot = capture_when(window, view, [&](GdkPixbuf* p) {
        return share(p, "reached") > 0.75 && share(p, "left") < 0.25;
      });
      ASSERT_NE(shot, nullptr);
      save(shot, std::string("list-focus-") + theme + "-" + c.name);
      EXPECT_GT(share(shot, "reached"), 0.75)
          << "the page rings the option but the window does not draw the ring";
      EXPECT_LT(share(shot, "left"), 0.25) << "the option the keys left still looks reached";
      g_object_unref(shot);
    }
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
