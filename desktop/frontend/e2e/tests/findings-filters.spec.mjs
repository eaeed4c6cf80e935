// The Findings page's filters in Chromium on a scanned store: every option's count against the
// rows its choice shows, the date range's refusal of a day not in the calendar, its chips in the
// language's order, the filter lists used by keyboard alone, and an open panel kept in the page
// area while ticks move its button between the rows of a wrapped bar.
import { expect, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

const grid = (page) => page.getByRole("grid", { name: /Findings|Bevindingen/ });
const bodyRows = (page) =>
  grid(page)
    .getByRole("row")
    .filter({ has: page.getByRole("gridcell") });
const filters = (page) => page.getByRole("group", { name: "Filters" });
const filterButton = (page, label) =>
  filters(page).getByRole("button", { name: new RegExp(`^${label}`) });
const main = (page) => page.locator("main#main");

async function openFindings(page, name = "Findings") {
  await page.goto("/");
  await page
    .getByRole("navigation")
    .first()
    .getByRole("button", { name: new RegExp(`^${name}`) })
    .click();
  await expect(bodyRows(page).first()).toBeVisible();
}

/** The number the line under the filters shows rows of. */
async function shownRows(page) {
  const text = await page.getByText(/ of \d+ (unique secrets|occurrences)$/).textContent();
  return Number(/^(\d+)/.exec(text ?? "")?.[1] ?? "-1");
}

test("every option's count is the number of rows choosing it shows, in both groupings", async ({
  page,
}) => {
  await openFindings(page);
  for (const grouping of ["One row per unique secret", "Every occurrence"]) {
    await page.getByRole("radio", { name: grouping }).click();
    for (const label of [
      "Severity",
      "AI agent",
      "Category",
      "Origin",
      "Exposure",
      "Status",
      "Project",
      "Rule",
    ]) {
      const button = filterButton(page, label);
      await button.click();
      const panel = page.getByRole("dialog", { name: label });
      const boxes = panel.getByRole("checkbox");
      const n = await boxes.count();
      for (let i = 0; i < n; i++) {
        const option = panel.getByRole("listitem").nth(i);
        const count = Number((await option.locator("span").last().textContent()) ?? "-1");
        await boxes.nth(i).check();
        const shown = await shownRows(page);
        expect({ grouping, label, option: i, count }).toEqual({
          grouping,
          label,
          option: i,
          count: shown,
        });
        await boxes.nth(i).uncheck();
      }
      await page.keyboard.press("Escape");
      await expect(panel).toBeHidden();
    }
  }
});

for (const [lang, findings, range, field, typed, key, said] of [
  ["en", "Findings", "Date range", "To", "30/02/2026", "Tab", "Enter a valid date."],
  ["en", "Findings", "Date range", "From", "31/02/2026", "Enter", "Enter a valid date."],
  ["nl", "Bevindingen", "Periode", "Van", "31-02-2026", "Tab", "Vul een geldige datum in."],
]) {
  test.describe(`${lang}: the date range`, () => {
    test.use({ lang });

    test(`refuses ${typed} in ${field} on ${key}, keeping the text and applying no filter`, async ({
      page,
    }) => {
      await openFindings(page, findings);
      const rows = await bodyRows(page).count();
      await filterButton(page, range).click();
      const panel = page.getByRole("dialog", { name: range });
      const box = panel.getByLabel(field, { exact: true });
      await box.fill(typed);
      await box.press(key);
      await expect(panel.getByRole("alert")).toHaveText(said);
      await expect(panel).toBeVisible();
      await expect(box).toBeFocused();
      await expect(box).toHaveValue(typed);
      await expect(box).toHaveAttribute("aria-invalid", "true");
      // The refused box keeps the refusal's red border while it holds the focus.
      const red = await panel.getByRole("alert").evaluate((e) => getComputedStyle(e).color);
      expect(await box.evaluate((e) => getComputedStyle(e).borderTopColor)).toBe(red);
      await expect(bodyRows(page)).toHaveCount(rows);
      await expect(page.getByRole("button", { name: new RegExp(`${field}:`) })).toHaveCount(0);
    });
  });
}

test("a day of the calendar in From lets Tab move on to To, and is applied", async ({ page }) => {
  await openFindings(page);
  const rows = await bodyRows(page).count();
  await filterButton(page, "Date range").click();
  const panel = page.getByRole("dialog", { name: "Date range" });
  const from = panel.getByLabel("From", { exact: true });
  // A day after every finding: no row is left.
  await from.fill("01/03/2099");
  await from.press("Tab");
  await expect(panel.getByLabel("To", { exact: true })).toBeFocused();
  await expect(from).toHaveAttribute("aria-invalid", "false");
  await expect(panel.getByRole("alert")).toHaveCount(0);
  await expect(page.getByText("From: 01/03/2099", { exact: true })).toBeVisible();
  expect(rows).toBeGreaterThan(0);
  await expect(bodyRows(page)).toHaveCount(0);
});

for (const [lang, findings, range, from, to, chips] of [
  ["en", "Findings", "Date range", "From", "To", ["From: 01/03/2026", "To: 02/03/2026"]],
  [
    "nl",
    "Bevindingen",
    "Periode",
    "Van",
    "Tot en met",
    ["Van: 01-03-2026", "Tot en met: 02-03-2026"],
  ],
]) {
  test.describe(`${lang}: the date chips`, () => {
    test.use({ lang });

    test("show the days in the language's order", async ({ page }) => {
      await openFindings(page, findings);
      await filterButton(page, range).click();
      const panel = page.getByRole("dialog", { name: range });
      const sep = lang === "nl" ? "-" : "/";
      await panel.getByLabel(from, { exact: true }).fill(["01", "03", "2026"].join(sep));
      await panel.getByLabel(to, { exact: true }).fill(["02", "03", "2026"].join(sep));
      for (const chip of chips) await expect(page.getByText(chip, { exact: true })).toBeVisible();
    });
  });
}

test("a filter list is used by keyboard alone, and the page behind does not scroll", async ({
  page,
}) => {
  // A window low enough for the page to scroll, high enough for the open panel to fit.
  await page.setViewportSize({ width: 1080, height: 560 });
  await openFindings(page);
  const button = filterButton(page, "Severity");
  await button.focus();
  await page.keyboard.press("Enter");
  const panel = page.getByRole("dialog", { name: "Severity" });
  const box = (name) => panel.getByRole("checkbox", { name: new RegExp(`^${name}`) });
  await expect(box("Critical")).toBeFocused();
  const scroller = main(page);
  expect(await scroller.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
  expect(
    ((await panel.boundingBox())?.y ?? 0) + ((await panel.boundingBox())?.height ?? 0),
  ).toBeLessThan(560);
  const scrolled = () => scroller.evaluate((el) => el.scrollTop);
  const before = await scrolled();

  await page.keyboard.press("ArrowDown");
  await expect(box("High")).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(box("High")).toBeChecked();
  await page.keyboard.press("End");
  await expect(box("Informational")).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await expect(box("Informational")).toBeFocused();
  await page.keyboard.press("Home");
  await expect(box("Critical")).toBeFocused();
  await page.keyboard.press("Space");
  await expect(box("Critical")).toBeChecked();
  await page.keyboard.press("l");
  await expect(box("Low")).toBeFocused();
  await page.keyboard.press("PageDown");
  await page.keyboard.press("ArrowDown");
  expect(await scrolled()).toBe(before);
  await expect(
    page.getByRole("button", { name: "Remove filter Severity: Critical" }),
  ).toBeVisible();
  await expect(page.getByRole("button", { name: "Remove filter Severity: High" })).toBeVisible();

  await page.keyboard.press("Escape");
  await expect(panel).toBeHidden();
  await expect(button).toBeFocused();
  expect(await scrolled()).toBe(before);
});

// The list filters in the bar's order, by language.
const LIST_FILTERS = {
  en: ["Severity", "AI agent", "Category", "Origin", "Exposure", "Status", "Project", "Rule"],
  nl: ["Ernst", "AI-agent", "Categorie", "Herkomst", "Blootstelling", "Status", "Project", "Regel"],
};

/**
 * Runs in the page: how `panel` lies against the page area, which must hold it whole and not
 * scroll sideways: how far it passes each side, and how far the area's content is wider than it
 * or scrolled. All 0 when it lies right.
 */
function pastPageArea(panel) {
  const area = document.getElementById("main");
  const box = area.getBoundingClientRect();
  const left = box.left + area.clientLeft;
  const p = panel.getBoundingClientRect();
  return {
    pastLeft: Math.max(0, Math.round(left - p.left)),
    pastRight: Math.max(0, Math.round(p.right - (left + area.clientWidth))),
    wider: Math.max(0, area.scrollWidth - area.clientWidth),
    scrollLeft: area.scrollLeft,
  };
}

const IN_PAGE_AREA = { pastLeft: 0, pastRight: 0, wider: 0, scrollLeft: 0 };

for (const lang of ["en", "nl"]) {
  test.describe(`${lang} at 1080 px`, () => {
    test.use({ lang, viewport: { width: 1080, height: 800 } });

    // The bar wraps at this width: a button that gains or loses its count as its panel's option is
    // ticked or unticked can move to the other row, and its open panel goes with it. The ticks
    // build up along the bar and are taken back the other way, in both directions, so that every
    // button also sits where the counts of the others put it.
    test("an open filter panel stays whole in the page area as its ticks move its button", async ({
      page,
    }) => {
      test.slow(); // 32 ticks and unticks
      await openFindings(page, lang === "nl" ? "Bevindingen" : "Findings");
      const labels = LIST_FILTERS[lang];
      const reversed = [...labels].reverse();
      const rounds = [
        ["left to right", labels, reversed],
        ["right to left", reversed, labels],
      ];
      for (const [way, tickOrder, untickOrder] of rounds) {
        for (const [tick, order] of [
          [true, tickOrder],
          [false, untickOrder],
        ]) {
          for (const label of order) {
            const button = filterButton(page, label);
            await button.click();
            const panel = page.getByRole("dialog", { name: label });
            await panel.getByRole("checkbox").first().setChecked(tick);
            await expect(button).toHaveText(tick ? `${label}1` : label);
            await expect.soft
              .poll(() => panel.evaluate(pastPageArea), {
                message: `${label}, ${tick ? "ticked" : "unticked"} in the round ${way}`,
              })
              .toEqual(IN_PAGE_AREA);
            await page.keyboard.press("Escape");
            await expect(panel).toBeHidden();
          }
        }
      }
    });
  });
}
