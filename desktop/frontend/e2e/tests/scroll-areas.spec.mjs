// Every area that scrolls ends with its content, on a store with many findings: the page area is
// as tall as the page it shows (no blank space to scroll into, nothing to scroll sideways), and
// the scroll areas of the drawer, the palette, a filter panel and the first-run setup's steps end
// with their last row. What an area places absolutely (a visually hidden label in a long list)
// must be placed against that area or something inside it: placed against an ancestor further
// out, it sits at its place deep in the list and stretches that ancestor's scroll height.
import { expect, settle, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "demo" });

const LOOKS = [
  { look: "English at 1440 × 900", lang: "en", viewport: { width: 1440, height: 900 } },
  { look: "Dutch at 1080 × 800", lang: "nl", viewport: { width: 1080, height: 800 } },
];

const sidebar = (page) => page.getByRole("navigation", { name: "Main" });
const main = (page) => page.locator("main#main");

/**
 * Runs in the page: the absolutely placed elements that lie in an area which scrolls or clips
 * (overflow other than visible) without that area being their containing block, each with the
 * area that holds it.
 */
function strayPlaced() {
  const name = (el) => {
    const cls = (el.getAttribute("class") ?? "").trim().split(/\s+/).slice(0, 6).join(".");
    return el.tagName.toLowerCase() + (cls ? `.${cls}` : "");
  };
  // What makes an element the containing block of the absolutely placed elements inside it.
  const holds = (s) =>
    s.position !== "static" ||
    s.transform !== "none" ||
    s.perspective !== "none" ||
    s.filter !== "none" ||
    s.backdropFilter !== "none" ||
    /transform|perspective|filter/.test(s.willChange) ||
    /paint|layout|strict|content/.test(s.contain) ||
    s.contentVisibility === "auto";
  const stray = [];
  for (const el of document.querySelectorAll("*")) {
    if (getComputedStyle(el).position !== "absolute" || el.getClientRects().length === 0) continue;
    for (let a = el.parentElement; a !== null && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (holds(s)) break;
      if (s.overflowX !== "visible" || s.overflowY !== "visible") {
        stray.push(`${name(el)} "${el.textContent.trim().slice(0, 40)}" in ${name(a)}`);
        break;
      }
    }
  }
  return stray;
}

/**
 * Runs in the page: each area inside `root` that scrolls vertically, scrolled to its end, with
 * the blank space left under its in-flow content (0 when it ends with its content).
 */
function scrollEnds(root) {
  const ends = [];
  for (const area of root.querySelectorAll("*")) {
    const s = getComputedStyle(area);
    if (!/auto|scroll/.test(s.overflowY) || area.scrollHeight <= area.clientHeight) continue;
    if (area.matches("input, textarea, select")) continue;
    area.scrollTop = area.scrollHeight;
    const box = area.getBoundingClientRect();
    const end = box.top + area.clientTop + area.clientHeight - parseFloat(s.paddingBottom);
    let content = -Infinity;
    for (const child of area.children) {
      const c = getComputedStyle(child);
      if (c.position === "absolute" || c.position === "fixed") continue;
      if (child.getClientRects().length === 0) continue;
      content = Math.max(
        content,
        child.getBoundingClientRect().bottom + Math.max(0, parseFloat(c.marginBottom)),
      );
    }
    const blank = Math.round(end - content);
    const cls = (area.getAttribute("class") ?? "").trim().split(/\s+/).slice(0, 6).join(".");
    ends.push({
      area: `${area.tagName.toLowerCase()}.${cls}`,
      blank: Math.abs(blank) <= 1 ? 0 : blank,
    });
  }
  return ends;
}

/**
 * The page area against the page it shows: how far it scrolls past the page (with the heights
 * when it does), and how far sideways.
 */
const pageAreaFit = (page) =>
  main(page).evaluate((el) => {
    const shown = el.firstElementChild.getBoundingClientRect().height;
    const over = el.scrollHeight - Math.max(el.clientHeight, shown);
    const sideways = Math.max(0, el.scrollWidth - el.clientWidth);
    if (Math.abs(over) <= 1) return { pastPage: 0, sideways };
    return {
      pastPage: Math.round(over),
      scrollHeight: el.scrollHeight,
      pageHeight: Math.round(shown),
      areaHeight: el.clientHeight,
      sideways,
    };
  });

/**
 * Checks what `scope` shows, once settled: nothing in the document placed absolutely in an area
 * that is not its containing block, and each scroll area inside `scope` ending with its content.
 * Soft, so that every page and step is measured whichever fails. Gives the scroll areas.
 */
async function expectAreasEnd(page, scope, what) {
  await settle(page, scope);
  expect.soft(await page.evaluate(strayPlaced), what).toEqual([]);
  const ends = await scope.evaluate(scrollEnds);
  const blanks = ends.filter((e) => e.blank !== 0);
  expect.soft(blanks, what).toEqual([]);
  return ends;
}

for (const { look, lang, viewport } of LOOKS) {
  test.describe(look, () => {
    test.use({ lang, viewport });

    test("every page's area is as tall as its page, and its areas end with their content", async ({
      page,
    }) => {
      test.slow(); // thirteen pages
      await page.goto("/");
      const entries = sidebar(page).getByRole("button");
      await expect(entries).toHaveCount(13);
      for (let i = 0; i < 13; i++) {
        const entry = entries.nth(i);
        const label = (await entry.textContent()).trim();
        await entry.click();
        await expect(entry).toHaveAttribute("aria-current", "page");
        await expect(main(page).getByRole("heading", { level: 1 })).toBeVisible();
        await settle(page, main(page));
        // Soft, as below: every page is measured, whichever fails.
        await expect.soft
          .poll(() => pageAreaFit(page), { message: label })
          .toEqual({ pastPage: 0, sideways: 0 });
        // The areas inside the page, each scrolled to its end.
        await expectAreasEnd(page, main(page), label);
      }
    });
  });
}

// The overlays, each opened as a user opens it: `check(scope, what)` checks what it shows and
// gives its scroll areas.
const OVERLAYS = [
  {
    overlay: "the finding drawer",
    visit: async (page, check, host) => {
      await page.goto("/");
      const { findings } = await host.call("snapshot");
      await storeAction(page, "openFinding", findings[0].id);
      const drawer = page.getByRole("dialog", { name: findings[0].rule_name });
      await expect(
        drawer.getByRole("button", { name: "Add exception for this secret" }),
      ).toBeVisible();
      return check(drawer, "drawer");
    },
  },
  {
    overlay: "the command palette",
    visit: async (page, check) => {
      await page.goto("/");
      await expect(sidebar(page).getByRole("button").first()).toBeVisible();
      await page.keyboard.press("Control+k");
      const palette = page.getByRole("dialog", { name: "Type a command or page…" });
      await expect(palette.getByRole("option")).toHaveCount(22);
      return check(palette, "palette");
    },
  },
  {
    overlay: "a Findings filter panel",
    visit: async (page, check) => {
      await page.goto("/");
      await sidebar(page)
        .getByRole("button", { name: /^Findings/ })
        .click();
      await page
        .getByRole("group", { name: "Filters" })
        .getByRole("button", { name: /^Rule/ })
        .click();
      const panel = page.getByRole("dialog", { name: "Rule" });
      await expect(panel.getByRole("listitem").first()).toBeVisible();
      return check(panel, "filter panel");
    },
  },
  {
    overlay: "the first-run setup's steps",
    onboarded: false,
    visit: async (page, check) => {
      const footer = page.getByRole("contentinfo");
      const stepOf = page.getByText(/^Step \d of 7/);
      const ends = [];
      const step = async (n, go) => {
        await go();
        await expect(stepOf).toHaveText(new RegExp(`^Step ${n} of 7`));
        ends.push(...(await check(page.locator("body"), `step ${n}`)));
      };
      await page.goto("/");
      await step(1, async () => {});
      await step(2, () => footer.getByRole("button", { name: "Get started" }).click());
      await step(3, () => footer.getByRole("button", { name: "I understand" }).click());
      for (let n = 4; n <= 6; n++) {
        await step(n, () => footer.getByRole("button", { name: "Next" }).click());
      }
      await page.getByRole("button", { name: "Start scan" }).click();
      await expect(page.getByText("Scan complete")).toBeVisible({ timeout: 60_000 });
      await step(7, () => footer.getByRole("button", { name: "View results" }).click());
      return ends;
    },
  },
];

test.describe("in a window 1080 × 800", () => {
  test.use({ viewport: { width: 1080, height: 800 } });

  for (const { overlay, onboarded = true, visit } of OVERLAYS) {
    test.describe(() => {
      test.use({ onboarded });

      test(`${overlay}: nothing misplaced in a scroll area, and each ends with its content`, async ({
        page,
        host,
      }) => {
        const ends = await visit(page, (scope, what) => expectAreasEnd(page, scope, what), host);
        // Each has something to scroll here, so the checks had an area to measure.
        expect(ends.length).toBeGreaterThan(0);
      });
    });
  }
});
