// Choosing the page already shown from the command palette leaves the real window showing it: the
// palette opened by a click on the header's search, Down to the page's entry, Enter, on the
// Overview and on AI Sources, in English at 1440 x 900 and in Dutch at 1080 x 800, in both themes.
// The document itself never scrolls, the page stays at its top with its heading where it was, and
// the window draws the sidebar, the header and the heading as it drew them before.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifdef QVN_EMBEDS_FRONTEND
using nlohmann::json;

// Where the frame's parts are, and how far the document and the page area are scrolled.
constexpr const char* kWhere = R"(
  const nav = document.querySelector('nav[aria-label="Main"]');
  const main = document.querySelector('main');
  const where = () => ({
    nav: box(nav), header: box(document.querySelector('header')), heading: box(heading()),
    document: [document.scrollingElement.scrollTop, document.scrollingElement.scrollLeft,
               scrollX, scrollY],
    main: main.scrollTop,
  });
)";

#endif

TEST(PaletteWindow, ChoosingThePageShownKeepsTheWindowDrawingIt) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  Result<TestWindow> win = open_test_window("palette");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  Result<std::string> scanned = scan_demo(view, "full");
  ASSERT_TRUE(scanned.ok()) << scanned.error();

  // The Overview and AI Sources, by their place in the sidebar and in the palette.
  for (const Look& look : kLooks) {
    ASSERT_TRUE(resize_window(window, view, look.width, look.height));
    for (int page : {0, 2}) {
      SCOPED_TRACE(std::string(look.lang) + " " + look.theme + " " + std::to_string(look.width) +
                   ", page " + std::to_string(page));
      ASSERT_TRUE(run_js(view,
                         "localStorage.setItem('qvn.lang', lang); "
                         "localStorage.setItem('qvn.theme', theme); return 0;",
                         {{"lang", look.lang}, {"theme", look.theme}}));
      ASSERT_TRUE(reload_to_frame(view));
      Result<std::string> opened = run_js(view, std::string(kPageHelpers) + kWhere + R"(
        await go(Number(page));
        return { where: where(), search: middle(document.querySelector('header button')) };)",
                                          {{"page", std::to_string(page)}});
      ASSERT_TRUE(opened.ok()) << opened.error();
      const json was = json::parse(*opened);
      ASSERT_EQ(was["where"]["document"], json({0, 0, 0, 0}));
      GdkPixbuf* before = capture_still(window, view);
      ASSERT_NE(before, nullptr);

      ASSERT_TRUE(click_at(window, view, was["search"][0], was["search"][1]))
          << "the window is not the active one";
      ASSERT_TRUE(page_says(view, std::string(kPageHelpers) + R"(
        await until(() => document.activeElement?.getAttribute('role') === 'combobox' &&
                          document.activeElement.closest('[role="dialog"]'));
        return true;)"));
      std::string keys;
      for (int i = 0; i < page; ++i) keys += "Down ";
      ASSERT_TRUE(press_keys(window, view, keys + "Return")) << "the window is not the active one";

      // The palette gone, the focus back where the palette found it.
      Result<std::string> chosen = run_js(view, std::string(kPageHelpers) + kWhere + R"(
        await until(() => !document.querySelector('[role="dialog"]'));
        await settled();
        return where();)");
      ASSERT_TRUE(chosen.ok()) << chosen.error();
      const json now = json::parse(*chosen);
      EXPECT_EQ(now["document"], json({0, 0, 0, 0}))
          << "the document is scrolled past the application's frame";
      EXPECT_EQ(now["main"], 0);
      EXPECT_EQ(now["heading"], was["where"]["heading"]);

      GdkPixbuf* after = capture_still(window, view);
      ASSERT_NE(after, nullptr);
      // Each part drawn as before, but for a figure that moved on meanwhile (the header's "8
      // seconds ago"): a window that went blank differs in several per cent of every part.
      for (const char* part : {"nav", "header", "heading"}) {
        const std::array<int, 4> r = was["where"][part].get<std::array<int, 4> >();
        EXPECT_LT(pixels_apart(before, after, window, view, r), r[2] * r[3] / 100)
            << "the window no longer draws the " << part << " where the page has it";
      }
      g_object_unref(before);
      g_object_unref(after);
    }
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
