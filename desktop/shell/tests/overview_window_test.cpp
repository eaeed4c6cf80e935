// The Overview in the real window follows new results on screen: after a scan of personal data
// only, a scan of everything started while the page is open draws the new score and totals, not
// the ones the page showed before (what the window paints, compared with the same page drawn
// afresh); and opened again after another page, it starts at its top, as the window draws it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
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

// The Overview's gauge figure and severity total and where they are on screen (after
// kPageHelpers).
constexpr const char* kFigures = R"(
  const gauge = () => document.querySelector('main [data-testid="posture-figure"]');
  const ring = () => document.querySelector('main [data-testid="severity-total"]');
  const figures = () => ({ gauge: gauge().textContent, ring: ring().textContent,
                           boxes: [box(gauge()), box(ring())] });
)";

// Keeps a capture in QVN_OVERVIEW_SHOTS_DIR when it is set, to look at.
void save(GdkPixbuf* shot, const std::string& name) {
  const char* dir = getenv("QVN_OVERVIEW_SHOTS_DIR");
  if (!dir || !*dir) return;
  gdk_pixbuf_save(shot, (fs::path(dir) / name).c_str(), "png", nullptr, nullptr, nullptr);
}
#endif

TEST(OverviewWindow, DrawsTheNewResultsWhenTheNarrowedNoticeClears) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  // Without compositing the web view repaints every change, and the check would say nothing.
  if (getenv("WEBKIT_DISABLE_COMPOSITING_MODE"))
    GTEST_SKIP() << "the window draws without compositing (run as shell.window_composited)";
  Result<TestWindow> win = open_test_window("overview");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  ASSERT_TRUE(resize_window(window, view, 1440, 900));

  // Demo mode with a scan of personal data only as its first scan, the setup done.
  Result<std::string> scanned = scan_demo(view, "privacy", "en");
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_TRUE(reload_to_frame(view));

  // The Overview says the results are narrowed and has no score; its button scans everything.
  Result<std::string> before = run_js(view, std::string(kPageHelpers) + kFigures + R"(
    await until(() => gauge() && ring());
    await settled();
    return figures();)");
  ASSERT_TRUE(before.ok()) << before.error();
  const json was = json::parse(*before);
  EXPECT_EQ(was["gauge"], "\xE2\x80\x94");
  GdkPixbuf* narrowed = capture_still(window, view);
  ASSERT_NE(narrowed, nullptr);
  ASSERT_TRUE(run_js(view, R"(
    [...document.querySelectorAll('main button')]
        .find((b) => b.textContent.trim() === 'Scan for everything').click();
    return 0;)"));

  // Once the full scan's results are in, the page holds the new figures.
  Result<std::string> after = run_js(view, std::string(kPageHelpers) + kFigures + R"(
    await until(() => ![...document.querySelectorAll('main button')]
        .some((b) => b.textContent.trim() === 'Scan for everything') && gauge() &&
        gauge().textContent !== '\u2014');
    await settled();
    return figures();)");
  ASSERT_TRUE(after.ok()) << after.error();
  const json now = json::parse(*after);
  EXPECT_NE(now["ring"], was["ring"]);
  // The window draws the new figures some frames after the page has them, later still on a busy
  // machine: waited for, within a bound, as a change from the narrowed figures it drew.
  const std::array<int, 4> gauge_box = now["boxes"][0], ring_box = now["boxes"][1];
  GdkPixbuf* updated = capture_when(window, view, [&](GdkPixbuf* shot) {
    return pixels_apart(narrowed, shot, window, view, gauge_box) > 20 &&
           pixels_apart(narrowed, shot, window, view, ring_box) > 20;
  });
  ASSERT_NE(updated, nullptr);
  g_object_unref(narrowed);
  save(updated, "overview-updated.png");

  // The same page drawn afresh: opened from another page.
  Result<std::string> fresh = run_js(view, std::string(kPageHelpers) + kFigures + R"(
    const nav = () => document.querySelectorAll('nav[aria-label="Main"] button');
    nav()[3].click();
    await until(() => !gauge());
    nav()[0].click();
    await until(() => gauge() && ring());
    await settled();
    return figures();)");
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  const json again = json::parse(*fresh);
  EXPECT_EQ(again["gauge"], now["gauge"]);
  EXPECT_EQ(again["ring"], now["ring"]);
  ASSERT_EQ(again["boxes"], now["boxes"]);
  GdkPixbuf* redrawn = capture_still(window, view);
  ASSERT_NE(redrawn, nullptr);
  save(redrawn, "overview-redrawn.png");

  EXPECT_LT(
      pixels_apart(updated, redrawn, window, view, now["boxes"][0].get<std::array<int, 4> >()), 20)
      << "the gauge shows " << now["gauge"] << " on the page but the window did not draw it";
  EXPECT_LT(
      pixels_apart(updated, redrawn, window, view, now["boxes"][1].get<std::array<int, 4> >()), 20)
      << "the severity total shows " << now["ring"]
      << " on the page but the window did not draw it";
  g_object_unref(updated);
  g_object_unref(redrawn);
#endif
}

TEST(OverviewWindow, OpensAtItsTopAfterAnotherPage) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  Result<TestWindow> win = open_test_window("overview-top");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  ASSERT_TRUE(resize_window(window, view, 1080, 760));

  // Demo mode after a full scan, the setup done, in Dutch.
  Result<std::string> scanned = scan_demo(view, "full", "nl");
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_TRUE(reload_to_frame(view));

  // The Overview as it first opens: its heading at the top of the main area.
  const std::string heading = std::string(kPageHelpers) + kFigures + R"(
    const main = document.querySelector('main');
    const h1 = () => main.querySelector('h1');
    await until(() => gauge() && ring() && h1());
    await settled();
    return { top: main.scrollTop, end: main.scrollHeight - main.clientHeight,
             box: box(h1()) };)";
  Result<std::string> first = run_js(view, heading);
  ASSERT_TRUE(first.ok()) << first.error();
  const json opened = json::parse(*first);
  ASSERT_EQ(opened["top"], 0);
  ASSERT_GT(opened["end"].get<int>(), 200) << "the Overview does not scroll at this size";
  GdkPixbuf* fresh = capture_still(window, view);
  ASSERT_NE(fresh, nullptr);

  // Scrolled to its end, another page opened by the sidebar, then the Overview again.
  Result<std::string> moved = run_js(view, std::string(kPageHelpers) + kFigures + R"(
    const main = document.querySelector('main');
    main.scrollTop = main.scrollHeight;
    await until(() => main.scrollTop > 200);
    const nav = () => document.querySelectorAll('nav[aria-label="Main"] button');
    nav()[2].click();
    await until(() => !gauge() && main.querySelector('h1'));
    main.scrollTop = main.scrollHeight;
    await frames();
    nav()[0].click();
    return true;)");
  ASSERT_TRUE(moved.ok()) << moved.error();
  Result<std::string> again = run_js(view, heading);
  ASSERT_TRUE(again.ok()) << again.error();
  const json reopened = json::parse(*again);
  EXPECT_EQ(reopened["top"], 0);
  EXPECT_EQ(reopened["box"], opened["box"]);
  // The window draws the reopened page some frames after the page has it, later still when it
  // composites on a busy machine: waited for, within a bound.
  const std::array<int, 4> heading_box = opened["box"];
  const auto drawn_at_top = [&](GdkPixbuf* shot) {
    return pixels_apart(fresh, shot, window, view, heading_box) < 20;
  };
  GdkPixbuf* back = capture_when(window, view, drawn_at_top);
  ASSERT_NE(back, nullptr);
  save(back, "overview-reopened.png");
  EXPECT_TRUE(drawn_at_top(back))
      << "the page is at its top but the window does not draw its heading there";
  g_object_unref(fresh);
  g_object_unref(back);
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
