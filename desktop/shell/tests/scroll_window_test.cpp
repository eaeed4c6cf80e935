// What opens or moves inside a scroll area of the real window stays in that area's sight, and a
// scroll area ends where its content ends, after a scan of the demo history, in English at
// 1440 x 900 (dark) and in Dutch at 1080 x 800 (light):
// - the finding drawer scrolled to its end, a click on its button for an exception opens the form
//   with its Reason field focused, and the field and both of the form's buttons lie wholly in the
//   drawer's visible box, where the window draws the buttons;
// - the command palette moved by Down and Up keys past the entries in sight keeps the highlighted
//   entry wholly in the list's visible box;
// - the page area of every page scrolls exactly as far as its page reaches, and the End key on the
//   Remediation page brings the end of its board into sight, not a blank area below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifndef QVN_EMBEDS_FRONTEND
// The stand-in page has none of the scroll areas these checks look at.
class ScrollWindow : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_SKIP() << "the stand-in page is embedded, not the front end"; }
};
#else
using nlohmann::json;

// English in the dark theme at the larger size, Dutch in the light one at the smaller.
const Look kScrollLooks[] = {kLooks[0], kLooks[3]};

std::string named(const Look& look) {
  return std::string(look.lang) + " " + look.theme + " " + std::to_string(look.width) + "x" +
         std::to_string(look.height);
}

// How long something already on its way (a scroll that eases, a frame still to come) may take to
// end where it should, before the figures are taken as they are and checked.
constexpr int kSightMs = 10'000;

// Boxes and waits after kPageHelpers.
//   sight(e)          the box of a scroll area that shows its content: its client box
//   within(a, b)      whether box `a` lies wholly in box `b`, a pixel of rounding apart
//   soon(ok)          until(ok) within kSightMs; whether it came
//   scroller(e)       the nearest ancestor of `e` that scrolls its content up and down
constexpr const char* kSightHelpers = R"(
  const sight = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left + e.clientLeft), Math.round(r.top + e.clientTop), e.clientWidth,
            e.clientHeight];
  };
  const within = (a, b) => a[0] >= b[0] - 1 && a[1] >= b[1] - 1 &&
      a[0] + a[2] <= b[0] + b[2] + 1 && a[1] + a[3] <= b[1] + b[3] + 1;
  const soon = (ok) => until(ok, Number(sightMs)).then(() => true, () => false);
  const scroller = (e) => {
    for (let p = e.parentElement; p; p = p.parentElement) {
      if (/auto|scroll/.test(getComputedStyle(p).overflowY)) return p;
    }
    return null;
  };
)";

std::string helpers() { return std::string(kPageHelpers) + kSightHelpers; }

// Whether box `inner` ([x, y, width, height]) lies wholly in box `outer`, a pixel apart.
::testing::AssertionResult lies_within(const json& inner, const json& outer) {
  const std::array<int, 4> a = inner, b = outer;
  if (a[0] >= b[0] - 1 && a[1] >= b[1] - 1 && a[0] + a[2] <= b[0] + b[2] + 1 &&
      a[1] + a[3] <= b[1] + b[3] + 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "box " << inner.dump() << " (bottom " << a[1] + a[3] << ") is not wholly within "
         << outer.dump() << " (bottom " << b[1] + b[3] << ")";
}

// One window for the suite, with the demo history scanned once: each check reloads the page in
// its look and starts from there.
class ScrollWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<TestWindow> opened = open_test_window("scroll");
    if (!opened.ok()) {
      unready_ = opened.error();
      return;
    }
    win_ = std::make_unique<TestWindow>(std::move(opened).value());
    if (!win_->core->real()) return;
    Result<std::string> scanned = scan_demo(win_->view(), "full");
    if (!scanned.ok()) unready_ = "the demo scan failed: " + scanned.error();
  }
  static void TearDownTestSuite() {
    win_.reset();
    unready_.clear();
  }

  void SetUp() override {
    ASSERT_NE(win_, nullptr) << unready_;
    ASSERT_EQ(unready_, "");
    if (!win_->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  }

  static WebKitWebView* view() { return win_->view(); }
  static GtkWindow* window() { return win_->window(); }

  // The page reloaded in `look`, in a window of its size.
  static ::testing::AssertionResult show(const Look& look) {
    if (!resize_window(window(), view(), look.width, look.height))
      return ::testing::AssertionFailure() << "the window did not take the size of " << named(look);
    const Result<std::string> set = run_js(view(),
                                           "localStorage.setItem('qvn.lang', lang); "
                                           "localStorage.setItem('qvn.theme', theme); return 0;",
                                           {{"lang", look.lang}, {"theme", look.theme}});
    if (!set.ok()) return ::testing::AssertionFailure() << "the page did not take the look";
    if (!reload_to_frame(view())) return ::testing::AssertionFailure() << "the page did not reload";
    return ::testing::AssertionSuccess();
  }

  // Runs `body` after the page and sight helpers, with kSightMs at hand as `sightMs`.
  static Result<std::string> in_page(const std::string& body,
                                     std::map<std::string, std::string> args = {}) {
    args["sightMs"] = std::to_string(kSightMs);
    return run_js(view(), helpers() + body, args);
  }

  static inline std::unique_ptr<TestWindow> win_;
  static inline std::string unready_;  // why the window is not ready for the checks
};

// The drawer's texts a user reads, by language.
struct DrawerTexts {
  const char* lang;
  const char* add_exception;  // the button that opens the form
  const char* reason;         // the form's field
  const char* confirm;        // its buttons
  const char* cancel;
};
const DrawerTexts kDrawerTexts[] = {
    {"en", "Add exception for this secret", "Reason", "Add exception", "Cancel"},
    {"nl", "Uitzondering toevoegen voor dit geheim", "Reden", "Uitzondering toevoegen",
     "Annuleren"},
};
#endif

TEST_F(ScrollWindow, ExceptionFormOpensInSightAtTheDrawersEnd) {
#ifdef QVN_EMBEDS_FRONTEND
  for (const Look& look : kScrollLooks) {
    SCOPED_TRACE(named(look));
    const DrawerTexts* texts = nullptr;
    for (const DrawerTexts& d : kDrawerTexts)
      if (std::string(d.lang) == look.lang) texts = &d;
    ASSERT_NE(texts, nullptr);
    ASSERT_TRUE(show(look));

    // The first finding of the Findings page opened, its drawer scrolled to its end.
    Result<std::string> opened = in_page(R"(
      await go(3);
      const row = await until(() =>
          document.querySelector('main [role="grid"] [role="row"][aria-rowindex="2"]'));
      row.click();
      const dialog = await until(() =>
          document.querySelector('[role="dialog"][aria-modal="true"]'));
      const button = await until(() => [...dialog.querySelectorAll('button')]
          .find((b) => b.textContent.trim() === addException));
      await settled();
      const area = scroller(button);
      area.scrollTop = area.scrollHeight;
      await until(() => area.scrollTop > 0 &&
                        area.scrollTop >= area.scrollHeight - area.clientHeight - 1);
      await frames();
      return { area: sight(area), button: box(button), at: middle(button) };)",
                                         {{"addException", texts->add_exception}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    const json before = json::parse(*opened);
    ASSERT_TRUE(lies_within(before["button"], before["area"])) << "the button is not in sight";

    ASSERT_TRUE(click_at(window(), view(), before["at"][0], before["at"][1]))
        << "the window is not the active one";
    // The form opened with its field focused; then, within a bound, in the drawer's sight.
    Result<std::string> form = in_page(R"(
      const dialog = document.querySelector('[role="dialog"][aria-modal="true"]');
      const form = await until(() => dialog.querySelector('form'));
      const field = form.querySelector('input');
      const buttons = [...form.querySelectorAll('button')];
      const confirmButton = buttons.find((b) => b.textContent.trim() === confirm);
      const cancelButton = buttons.find((b) => b.textContent.trim() === cancel);
      const area = scroller(form);
      const parts = [field, confirmButton, cancelButton];
      await until(() => document.activeElement === field);
      await soon(() => parts.every((p) => within(box(p), sight(area))));
      await frames();
      return { area: sight(area), scrolled: [area.scrollTop, area.scrollHeight],
               label: field.labels[0]?.textContent.trim() ?? '',
               focused: document.activeElement === field,
               field: box(field), confirm: box(confirmButton), cancel: box(cancelButton),
               ground: [box(form)[0] + Math.round(box(form)[2] / 2), box(form)[1] + 5] };)",
                                       {{"confirm", texts->confirm}, {"cancel", texts->cancel}});
    ASSERT_TRUE(form.ok()) << form.error();
    const json shown = json::parse(*form);
    SCOPED_TRACE("drawer area " + shown["area"].dump() + " scrolled to " +
                 shown["scrolled"].dump());
    EXPECT_EQ(shown["label"], texts->reason);
    EXPECT_TRUE(shown["focused"]);
    bool in_sight = true;
    for (const char* part : {"field", "confirm", "cancel"}) {
      const ::testing::AssertionResult placed = lies_within(shown[part], shown["area"]);
      EXPECT_TRUE(placed) << "the " << part << " is out of sight";
      in_sight = in_sight && placed;
    }
    if (in_sight) {
      // And the window draws both buttons there: their labels and edges on the form's ground.
      const std::array<int, 2> ground = shown["ground"];
      const auto drawn = [&](GdkPixbuf* shot, const char* part) {
        return pixels_unlike(shot, window(), view(), shown[part].get<std::array<int, 4>>(), ground);
      };
      GdkPixbuf* shot = capture_when(window(), view(), [&](GdkPixbuf* p) {
        return drawn(p, "confirm") > 20 && drawn(p, "cancel") > 20;
      });
      ASSERT_NE(shot, nullptr);
      EXPECT_GT(drawn(shot, "confirm"), 20) << "the window does not draw the confirm button";
      EXPECT_GT(drawn(shot, "cancel"), 20) << "the window does not draw the cancel button";
      g_object_unref(shot);
    }

    // Escape closes the drawer, with the focus in its form, as a user leaves it, before the next
    // look reloads the page: reloaded with the form's field focused, the web engine's process
    // ended (a crash) shortly after in about one run in three on a busy machine.
    ASSERT_TRUE(press_keys(window(), view(), "Escape")) << "the window is not the active one";
    Result<std::string> closed = in_page(R"(
      await until(() => !document.querySelector('[role="dialog"]'));
      await settled();
      return true;)");
    ASSERT_TRUE(closed.ok()) << closed.error();
  }
#endif
}

TEST_F(ScrollWindow, PaletteKeepsTheHighlightedEntryInSight) {
#ifdef QVN_EMBEDS_FRONTEND
  for (const Look& look : kScrollLooks) {
    SCOPED_TRACE(named(look));
    ASSERT_TRUE(show(look));
    Result<std::string> search = in_page(R"(
      await settled();
      return middle(document.querySelector('header button'));)");
    ASSERT_TRUE(search.ok()) << search.error();
    const json at = json::parse(*search);
    ASSERT_TRUE(click_at(window(), view(), at[0], at[1])) << "the window is not the active one";
    Result<std::string> counted = in_page(R"(
      const input = await until(() => document.activeElement?.getAttribute('role') === 'combobox' &&
                                      document.activeElement.closest('[role="dialog"]') &&
                                      document.activeElement);
      const list = document.getElementById(input.getAttribute('aria-controls'));
      const options = [...list.querySelectorAll('[role="option"]')];
      return { entries: options.length,
               inSight: options.filter((o) => within(box(o), sight(list))).length };)");
    ASSERT_TRUE(counted.ok()) << counted.error();
    const json palette = json::parse(*counted);
    const int last = palette["entries"].get<int>() - 1;
    ASSERT_GT(last, std::max(12, palette["inSight"].get<int>()))
        << "the palette's list shows all its entries at once: the keys would not scroll it";

    // Past the entries in sight, on to the last, and back to the first.
    struct Step {
      const char* key;
      int presses, reaches;
    };
    const Step steps[] = {{"Down", 12, 12}, {"Down", last - 12, last}, {"Up", last, 0}};
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.presses) + " x " + step.key + " to entry " +
                   std::to_string(step.reaches));
      std::string keys;
      for (int i = 0; i < step.presses; ++i) keys += std::string(step.key) + " ";
      ASSERT_TRUE(press_keys(window(), view(), keys)) << "the window is not the active one";
      Result<std::string> reached = in_page(R"(
        const list = document.querySelector('[role="dialog"] [role="listbox"]');
        const options = [...list.querySelectorAll('[role="option"]')];
        const highlighted = () =>
            options.findIndex((o) => o.getAttribute('aria-selected') === 'true');
        await until(() => highlighted() === Number(wanted));
        const option = options[highlighted()];
        await soon(() => within(box(option), sight(list)));
        return { at: highlighted(), option: box(option), list: sight(list),
                 scrolled: list.scrollTop };)",
                                            {{"wanted", std::to_string(step.reaches)}});
      ASSERT_TRUE(reached.ok()) << reached.error();
      const json seen = json::parse(*reached);
      EXPECT_TRUE(lies_within(seen["option"], seen["list"]))
          << "the highlighted entry " << seen["at"] << " is out of the list's sight, scrolled to "
          << seen["scrolled"];
    }
  }
#endif
}

TEST_F(ScrollWindow, PageAreaEndsWithItsPage) {
#ifdef QVN_EMBEDS_FRONTEND
  constexpr int kPages = 13, kRemediation = 7;
  for (const Look& look : kScrollLooks) {
    SCOPED_TRACE(named(look));
    ASSERT_TRUE(show(look));
    for (int page = 0; page < kPages; ++page) {
      Result<std::string> measured = in_page(R"(
        await go(Number(page));
        const main = document.querySelector('main');
        return { heading: heading().textContent.trim(), scroll: main.scrollHeight,
                 client: main.clientHeight,
                 content: main.firstElementChild.getBoundingClientRect().height };)",
                                             {{"page", std::to_string(page)}});
      ASSERT_TRUE(measured.ok()) << measured.error();
      const json m = json::parse(*measured);
      SCOPED_TRACE("page " + std::to_string(page) + " " + m["heading"].get<std::string>());
      EXPECT_NEAR(m["scroll"].get<double>(),
                  std::max(m["client"].get<double>(), m["content"].get<double>()), 1.0)
          << "the page area shows " << m["client"] << " px of a page " << m["content"]
          << " px high";
    }

    // A click on the Remediation page's heading, then the End key.
    Result<std::string> opened = in_page(R"(
      await go(Number(page));
      const main = document.querySelector('main');
      return { scrolls: main.scrollHeight - main.clientHeight, heading: middle(heading()) };)",
                                         {{"page", std::to_string(kRemediation)}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    const json remediation = json::parse(*opened);
    ASSERT_GT(remediation["scrolls"].get<int>(), 0) << "the Remediation page does not scroll";
    ASSERT_TRUE(click_at(window(), view(), remediation["heading"][0], remediation["heading"][1]))
        << "the window is not the active one";
    ASSERT_TRUE(press_keys(window(), view(), "End")) << "the window is not the active one";
    Result<std::string> ended = in_page(R"(
      const main = document.querySelector('main');
      await until(() => main.scrollTop > 0 &&
                        main.scrollTop >= main.scrollHeight - main.clientHeight - 1);
      await frames();
      // The page's own outermost element, and its last part that takes room.
      const root = main.firstElementChild.lastElementChild;
      const last = [...root.children].reverse().find((e) => e.getBoundingClientRect().height > 0);
      return { area: sight(main), scrolled: main.scrollTop, page: box(main.firstElementChild),
               last: box(last) };)");
    ASSERT_TRUE(ended.ok()) << ended.error();
    const json end = json::parse(*ended);
    SCOPED_TRACE("page area " + end["area"].dump() + " scrolled to " + end["scrolled"].dump());
    const int area_bottom = end["area"][1].get<int>() + end["area"][3].get<int>();
    const int page_bottom = end["page"][1].get<int>() + end["page"][3].get<int>();
    EXPECT_NEAR(page_bottom, area_bottom, 1) << "the page ends " << area_bottom - page_bottom
                                             << " px above the page area's end: a blank area";
    // The board, the page's last part, ends in sight.
    const int last_bottom = end["last"][1].get<int>() + end["last"][3].get<int>();
    EXPECT_GT(last_bottom, end["area"][1].get<int>()) << "the board is above the page area's sight";
    EXPECT_LE(last_bottom, area_bottom + 1) << "the board reaches below the page area's sight";
  }
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
