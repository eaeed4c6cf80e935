// Choosing the page already shown from the command palette leaves the real window showing it: the
// palette opened by a click on the header's search, Down to the page's entry, Enter, on the
// Overview and on AI Sources, in English at 1440 x 900 and in Dutch at 1080 x 800, in both themes.
// The document itself never scrolls, the page stays at its top with its heading where it was, and
// the window draws the sidebar, the header and the heading as it drew them before.
// And the palette runs the entry the keys chose while the pointer rests where its list appears:
// the list scrolling under the still pointer makes the web view send a mouse move there, which
// must not move the highlight to the row under it.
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

TEST(PaletteWindow, KeysRunTheirEntryUnderARestingPointer) {
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  Result<TestWindow> win = open_test_window("palette-rest");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();
  const PointerPutBack put_back;

  // [look, Down presses from the first entry, what the chosen entry leaves in the page]: the
  // Settings page (the twelfth entry), or the other language (the twentieth or the twenty-first).
  struct Case {
    Look look;
    int downs;
    const char* check;
  };
  const Case cases[] = {
      {kLooks[0], 11, "document.querySelector('main h1')?.textContent.trim() === 'Settings'"},
      {kLooks[3], 11, "document.querySelector('main h1')?.textContent.trim() === 'Instellingen'"},
      {kLooks[0], 20, "document.documentElement.lang === 'nl'"},
      {kLooks[3], 19, "document.documentElement.lang === 'en'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.look.lang) + " " + std::to_string(c.look.width) + ", " +
                 std::to_string(c.downs) + " x Down");
    ASSERT_TRUE(resize_window(window, view, c.look.width, c.look.height));
    ASSERT_TRUE(run_js(view,
                       "localStorage.setItem('qvn.onboarded', '1'); "
                       "localStorage.setItem('qvn.lang', lang); "
                       "localStorage.setItem('qvn.theme', theme); return 0;",
                       {{"lang", c.look.lang}, {"theme", c.look.theme}}));
    ASSERT_TRUE(reload_to_frame(view));
    ASSERT_TRUE(page_says(view, std::string(kPageHelpers) + "await settled(); return true;"));

    // The pointer comes to rest in the middle of the window, where the palette's list appears.
    ASSERT_TRUE(move_pointer(window, view, c.look.width / 2, c.look.height / 2))
        << "the window is not the active one, or the page took no move";
    ASSERT_TRUE(press_keys(window, view, "Control+k")) << "the window is not the active one";
    Result<std::string> under = run_js(view, std::string(kPageHelpers) + R"(
      const list = await until(() => document.querySelector('[role="dialog"] [role="listbox"]'));
      await frames();
      const r = list.getBoundingClientRect();
      return r.top < Number(y) && r.bottom > Number(y) && list.scrollHeight > list.clientHeight;)",
                                       {{"y", std::to_string(c.look.height / 2)}});
    ASSERT_TRUE(under.ok()) << under.error();
    ASSERT_EQ(*under, "true") << "the palette's list is not under the pointer, or does not scroll";

    // The web view sends its move at the resting pointer a moment after the list last scrolled:
    // the keys pause for it, as a user's hand does before Enter. The page notes the keys it took,
    // and how far the list was scrolled at each move.
    ASSERT_TRUE(run_js(view, R"(
      const list = document.querySelector('[role="dialog"] [role="listbox"]');
      window.__qvnKeys = 0;
      window.__qvnMovesAt = [];
      addEventListener('keydown', () => { window.__qvnKeys += 1; }, true);
      addEventListener('mousemove', () => { window.__qvnMovesAt.push(list.scrollTop); }, true);
      return 0;)"));
    std::string keys;
    for (int i = 0; i < c.downs; ++i) keys += "Down ";
    ASSERT_TRUE(press_keys(window, view, keys)) << "the window is not the active one";
    Result<std::string> held = run_js(view, std::string(kPageHelpers) + R"(
      const list = document.querySelector('[role="dialog"] [role="listbox"]');
      await until(() => window.__qvnKeys === Number(downs));
      await frames();
      const moved = await until(() => window.__qvnMovesAt.includes(list.scrollTop), 10000)
          .then(() => true, () => false);
      const options = [...document.querySelectorAll('[role="dialog"] [role="option"]')];
      return { moved,
               highlighted: options.findIndex((o) => o.getAttribute('aria-selected') === 'true') };)",
                                      {{"downs", std::to_string(c.downs)}});
    ASSERT_TRUE(held.ok()) << held.error();
    const json keyed = json::parse(*held);
    ASSERT_TRUE(keyed["moved"].get<bool>())
        << "the web view sent no mouse move at the resting pointer after the list scrolled";
    EXPECT_EQ(keyed["highlighted"], c.downs) << "the highlight left the entry the keys reached";
    ASSERT_TRUE(press_keys(window, view, "Return")) << "the window is not the active one";
    // What the entry does, waited for within a bound: another entry leaves the page elsewhere.
    Result<std::string> ran =
        run_js(view, std::string(kPageHelpers) + "const chosen = () => " + c.check + R"(;
      await until(() => !document.querySelector('[role="dialog"]'));
      const ok = await until(chosen, 10000).then(() => true, () => false);
      return { chosen: ok, heading: heading()?.textContent.trim() ?? '',
               lang: document.documentElement.lang };)");
    ASSERT_TRUE(ran.ok()) << ran.error();
    const json seen = json::parse(*ran);
    EXPECT_TRUE(seen["chosen"].get<bool>()) << "the keys' entry did not run: the page shows "
                                            << seen["heading"] << " in " << seen["lang"];
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
