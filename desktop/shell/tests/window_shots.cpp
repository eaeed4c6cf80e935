// Screenshots of the real window for docs/screenshots: the application core on its demo history
// after a full scan, each page in the web view that users see. Taken only when QVN_WINDOW_SHOTS
// names what to take (scripts/window-shots sets it); otherwise the test is skipped.
//
// QVN_WINDOW_SHOTS: comma-separated sets lang-theme-width ("en-dark-1440"), each optionally
// followed by ":" and the shots to take joined by "+" ("nl-light-1080:drawer+exception+select");
// "all" is every language, theme and width with every shot. QVN_WINDOW_SHOTS_DIR: the folder
// the PNGs go to, named window-<lang>-<theme>-<width>-<shot>.png.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "page_driver.hpp"
#include "shell.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

#ifdef QVN_EMBEDS_FRONTEND
namespace fs = std::filesystem;

// Helpers every step has besides kPageHelpers: waiting for the heading to change, the Findings
// page's filter buttons (the list filters, Severity first, then the date range last) and
// the panel one has open.
constexpr const char* kHelpers = R"(
  const changes = async (act) => {
    const before = heading();
    const text = before?.textContent;
    act();
    await until(() => heading() && (heading() !== before || heading().textContent !== text));
  };
  const filterButtons = () => document.querySelectorAll(
      'main [role="group"][aria-label="Filters"] button[aria-haspopup="dialog"]');
  const filterPanel = (button) => button.getAttribute('aria-expanded') === 'true' &&
      document.getElementById(button.getAttribute('aria-controls'));
  const pageRadios = () => document.querySelector('main [role="radiogroup"]').querySelectorAll('[role="radio"]');
)";

struct Shot {
  const char* name;
  // An async body after kPageHelpers and kHelpers: brings the window to what the shot shows.
  const char* steps;
  // When set, `steps` returns keys to press, separated by spaces: one character is typed as
  // itself, a longer word is a GDK key name ("Return", "Down", "space"). They are pressed on the
  // real window, as a user would, and then this body (after the helpers) waits for what they do.
  const char* after = nullptr;
};

// The sidebar's order: Overview 0, Live Monitor 1, AI Sources 2, Findings 3, Exposure Map 4,
// Projects 5, Privacy Center 6, Remediation 7, Reports 8, Rules 9, Diagnostics 10, Settings 11,
// About 12.
const Shot kShots[] = {
    {"overview", "await go(0);"},
    // The top finding of the demo history is a secret with remediation steps: its drawer, scrolled
    // to the checklist with the first step ticked, and the status picker under it.
    {"drawer", R"(
      await go(3);
      document.querySelector('[role="row"][aria-rowindex="2"]').click();
      await until(() => document.querySelector('[role="dialog"] ol input[type="checkbox"]'));
      await settled();
      const box = () => document.querySelector('[role="dialog"] ol input[type="checkbox"]');
      if (!box().checked) box().click();
      await until(() => box().checked);
      box().closest('section').scrollIntoView({ block: 'start' });
      await settled();)"},
    {"sessions", "await go(5); await changes(() => pageRadios()[1].click()); await settled();"},
    {"projects", "await go(5);"},
    {"ai-sources", "await go(2);"},
    {"diagnostics", "await go(10);"},
    {"rules", R"(
      await go(9);
      document.querySelector('main button[aria-pressed]').click();
      await settled();)"},
    // The exception form, its date field empty and showing the language's order.
    {"exception", R"(
      await go(9);
      pageRadios()[2].click();
      const form = await until(() => document.querySelector('main form'));
      await settled();
      form.scrollIntoView({ block: 'end' });
      await settled();)"},
    {"select", R"(
      await go(11);
      document.querySelector('main [role="combobox"]').click();
      await until(() => document.querySelector('[role="listbox"]:not([hidden]) [role="option"]'));
      await settled();)"},
    // Findings with the Severity list opened by keyboard: Enter opens it on its first option and
    // two Downs move to the third, unticked, so the ring on the option the keys reached and the
    // counts of what each choice would show are in sight.
    {"filters", R"(
      await go(3);
      const button = filterButtons()[0];
      button.focus();
      await until(() => document.activeElement === button);
      return 'Return Down Down';)",
     R"(
      const panel = await until(() => filterPanel(filterButtons()[0]));
      const boxes = () => panel.querySelectorAll('input[type="checkbox"]');
      await until(() => document.activeElement === boxes()[2] &&
                        boxes()[2].closest('[data-active]'));
      await settled();)"},
    // Findings with the date range open and a day not in the calendar, 31 February, typed into
    // its first box in the order the box's placeholder shows (dd-mm-jjjj, dd/mm/yyyy): on Enter
    // it is refused in words and the text stays.
    {"dates", R"(
      await go(3);
      const button = [...filterButtons()].pop();
      button.click();
      const box = (await until(() => filterPanel(button))).querySelector('input[type="text"]');
      box.focus();
      await until(() => document.activeElement === box);
      const day = box.placeholder.replace(/d+/i, '31').replace(/m+/i, '02').replace(/[yj]+/i, '2026');
      return [...day, 'Return'].join(' ');)",
     R"(
      const panel = await until(() => filterPanel([...filterButtons()].pop()));
      const box = panel.querySelector('input[type="text"]');
      await until(() => panel.querySelector('[role="alert"]') && /^31\D02\D2026$/.test(box.value) &&
                        box.getAttribute('aria-invalid') === 'true');
      await settled();)"},
    {"live", "await go(1);"},
    {"reports", "await go(8);"},
    {"privacy", "await go(6);"},
};

struct ShotSet {
  std::string lang, theme;
  int width = 0;
  std::vector<std::string> shots;  // empty: every shot
};

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, sep);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The sets QVN_WINDOW_SHOTS names; an error text for one it cannot read.
std::vector<ShotSet> read_sets(const std::string& text, std::string& error) {
  std::vector<ShotSet> sets;
  for (const std::string& item : split(text, ',')) {
    if (item == "all") {
      for (const char* lang : {"en", "nl"})
        for (const char* theme : {"dark", "light"})
          for (int width : {1080, 1440}) sets.push_back({lang, theme, width, {}});
      continue;
    }
    const std::vector<std::string> head_and_shots = split(item, ':');
    const std::vector<std::string> head =
        split(head_and_shots.empty() ? "" : head_and_shots[0], '-');
    ShotSet set;
    if (head.size() == 3) {
      set.lang = head[0];
      set.theme = head[1];
      set.width = std::atoi(head[2].c_str());
    }
    if ((set.lang != "en" && set.lang != "nl") || (set.theme != "dark" && set.theme != "light") ||
        set.width < 1080) {
      error = "cannot read the set \"" + item + "\" (lang-theme-width, e.g. en-dark-1440)";
      return {};
    }
    if (head_and_shots.size() > 1) set.shots = split(head_and_shots[1], '+');
    for (const std::string& name : set.shots) {
      bool known = false;
      for (const Shot& shot : kShots) known = known || name == shot.name;
      if (!known) {
        error = "no shot named \"" + name + "\"";
        return {};
      }
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

bool wanted(const ShotSet& set, const std::string& name) {
  if (set.shots.empty()) return true;
  for (const std::string& s : set.shots)
    if (s == name) return true;
  return false;
}

#endif

TEST(WindowShots, DocumentationScreenshots) {
  const char* asked = getenv("QVN_WINDOW_SHOTS");
  if (!asked || !*asked) GTEST_SKIP() << "set QVN_WINDOW_SHOTS to take the screenshots";
#ifndef QVN_EMBEDS_FRONTEND
  GTEST_SKIP() << "the stand-in page is embedded, not the front end";
#else
  std::string error;
  const std::vector<ShotSet> sets = read_sets(asked, error);
  ASSERT_TRUE(error.empty()) << error;
  const char* dir_env = getenv("QVN_WINDOW_SHOTS_DIR");
  const fs::path dir = dir_env && *dir_env ? fs::path(dir_env) : fs::current_path();
  fs::create_directories(dir);

  Result<TestWindow> win = open_test_window("shots");
  ASSERT_TRUE(win.ok()) << win.error();
  if (!win->core->real()) GTEST_SKIP() << "the stand-in core has no demo history";
  WebKitWebView* view = win->view();
  GtkWindow* window = win->window();

  // Demo mode, scanned in full, with the first-run setup done.
  Result<std::string> scanned = scan_demo(view, "full");
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_NE(*scanned, "0");

  std::vector<std::string> written;
  for (const ShotSet& set : sets) {
    const int height = set.width >= 1440 ? 900 : 760;
    ASSERT_TRUE(resize_window(window, view, set.width, height)) << set.width;
    for (const Shot& shot : kShots) {
      if (!wanted(set, shot.name)) continue;
      // Each shot starts from a fresh page in the set's language and theme.
      ASSERT_TRUE(run_js(view,
                         "localStorage.setItem('qvn.lang', lang); "
                         "localStorage.setItem('qvn.theme', theme); return 0;",
                         {{"lang", set.lang}, {"theme", set.theme}}));
      ASSERT_TRUE(reload_to_frame(view));
      Result<std::string> done =
          run_js(view, std::string(kPageHelpers) + kHelpers + shot.steps + "\nreturn true;");
      ASSERT_TRUE(done.ok()) << shot.name << ": " << done.error();
      if (shot.after) {
        // The keys come back as a JSON string: a word list without quotes or escapes.
        const std::string keys = *done;
        ASSERT_TRUE(keys.size() >= 2 && keys.front() == '"' && keys.back() == '"')
            << shot.name << ": " << keys;
        ASSERT_TRUE(press_keys(window, view, keys.substr(1, keys.size() - 2)))
            << shot.name << ": a key without a name in " << keys << ", or an inactive window";
        done = run_js(view, std::string(kPageHelpers) + kHelpers + shot.after + "\nreturn true;");
        ASSERT_TRUE(done.ok()) << shot.name << ": " << done.error();
      }
      GdkPixbuf* pixels = capture_still(window, view);
      ASSERT_NE(pixels, nullptr) << shot.name;
      const fs::path file = dir / ("window-" + set.lang + "-" + set.theme + "-" +
                                   std::to_string(set.width) + "-" + shot.name + ".png");
      const bool saved = gdk_pixbuf_save(pixels, file.c_str(), "png", nullptr, nullptr);
      g_object_unref(pixels);
      ASSERT_TRUE(saved) << file;
      written.push_back(file.string());
    }
  }
  for (const std::string& file : written) std::printf("wrote %s\n", file.c_str());
  std::fflush(stdout);
#endif
}

}  // namespace
}  // namespace qvn::shell::testing
