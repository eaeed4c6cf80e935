// The first drop-down a new user meets, the first-run setup's resource limit, opens against its
// button in the real window: opened by a click, its list lies just under (or just above) the
// button with their left edges together, and the window draws it there; in English at 1440 x 900
// and in Dutch at 1080 x 800, in both themes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifdef QVN_EMBEDS_FRONTEND
using nlohmann::json;

// Walks the setup on with its Next button until a step shows a drop-down, and returns where the
// drop-down's button is.
constexpr const char* kToTheDropDown = R"(
  const step = () => document.querySelector('[aria-current="step"]')?.textContent;
  const dropDown = () => document.querySelector('main [role="combobox"]');
  await until(() => step());
  for (let n = 0; n < 7 && !dropDown(); n++) {
    const before = step();
    const next = await until(() => {
      const b = document.querySelector('footer button:last-of-type');
      return b && !b.disabled && b;
    });
    next.click();
    await until(() => step() !== before);
  }
  await until(() => dropDown() && !moving());
  dropDown().scrollIntoView({ block: 'nearest' });
  await frames();
  return box(dropDown());)";

// Once the list is open and still: the button's box and the list's.
constexpr const char* kOpened = R"(
  const button = document.querySelector('main [role="combobox"]');
  const list = () => document.getElementById(button.getAttribute('aria-controls'));
  await until(() => button.getAttribute('aria-expanded') === 'true' && !list().hidden &&
                    !moving());
  await frames();
  return { button: box(button), list: box(list()) };)";

#endif

TEST(SetupWindow, ResourceLimitListOpensAgainstItsButton) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  Result<TestWindow> win = open_test_window("setup");
  ASSERT_TRUE(win.ok()) << win.error();
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();

  for (const Look& look : kLooks) {
    SCOPED_TRACE(std::string(look.lang) + " " + look.theme + " " + std::to_string(look.width));
    ASSERT_TRUE(resize_window(window, view, look.width, look.height));
    ASSERT_TRUE(run_js(view,
                       "localStorage.removeItem('qvn.onboarded'); "
                       "localStorage.setItem('qvn.lang', lang); "
                       "localStorage.setItem('qvn.theme', theme); return 0;",
                       {{"lang", look.lang}, {"theme", look.theme}}));
    webkit_web_view_reload(view);
    ASSERT_TRUE(pump_until([&] {
      return !webkit_web_view_is_loading(view) &&
             page_says(view, "return document.querySelector('[aria-current=\"step\"]') !== null");
    }));
    Result<std::string> reached = run_js(view, std::string(kPageHelpers) + kToTheDropDown);
    ASSERT_TRUE(reached.ok()) << reached.error();
    const json button = json::parse(*reached);
    // The setup's backdrop drifts for as long as it shows: the button's part is held still.
    GdkPixbuf* closed = capture_still(window, view, std::array<int, 4>(button));
    ASSERT_NE(closed, nullptr);

    ASSERT_TRUE(click_at(window, view, button[0].get<int>() + button[2].get<int>() / 2,
                         button[1].get<int>() + button[3].get<int>() / 2))
        << "the window is not the active one";
    Result<std::string> opened = run_js(view, std::string(kPageHelpers) + kOpened);
    ASSERT_TRUE(opened.ok()) << opened.error();
    const json at = json::parse(*opened);
    const std::array<int, 4> b = at["button"], l = at["list"];
    EXPECT_LE(std::abs(l[0] - b[0]), 1) << "left edges apart: " << at.dump();
    const int under = l[1] - (b[1] + b[3]), above = b[1] - (l[1] + l[3]);
    EXPECT_TRUE((under >= 0 && under <= 8) || (above >= 0 && above <= 8))
        << "the list is not against its button: " << at.dump();

    // The window draws the list where the page has it: its box changed from the window before
    // it opened.
    const auto drawn = [&](GdkPixbuf* shot) {
      return pixels_apart(closed, shot, window, view, l) * 50 > l[2] * l[3];
    };
    GdkPixbuf* open = capture_when(window, view, drawn);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(drawn(open)) << "the window does not draw the list where the page has it";
    g_object_unref(closed);
    g_object_unref(open);
    ASSERT_TRUE(press_keys(window, view, "Escape"));
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
