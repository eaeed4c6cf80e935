// Layout from the smallest window up, on a scanned store: the columns a secret is triaged by are
// in view without scrolling sideways, no label that says what something is or does is cut in
// Dutch, keyboard focus on the findings grid is visible, and drop-downs are drawn by the page.
import { expect, ROUTES, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

const TRIAGE_COLUMNS = ["Severity", "Risk", "Secret type", "Masked value", "Status"];

async function open(page, route) {
  await storeAction(page, "navigate", route);
  await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
}

/** Runs in the page: the labels that are cut short (overflowing text that is clipped). */
function cutLabels() {
  // What says what a thing is or does: headings, buttons, form labels, column headers, choices
  // and the key-figure tiles. Values taken from the data (paths, rule names in a list, masked
  // values) may be cut with their full text as tooltip; they sit in grid cells and list rows.
  const LABELS = 'h1, h2, h3, button, label, legend, [role="columnheader"], [role="radio"]';
  const DATA = '[role="gridcell"], li, [role="option"], [data-value]';
  const cut = [];
  for (const label of document.querySelectorAll(LABELS)) {
    if (label.closest(DATA) || label.closest('[aria-hidden="true"]')) continue;
    if (label.getClientRects().length === 0) continue;
    for (const element of [label, ...label.querySelectorAll("*")]) {
      const style = getComputedStyle(element);
      const clips = style.overflowX !== "visible" || style.textOverflow === "ellipsis";
      // Text for screen readers only is clipped to a pixel on purpose.
      const screenReaderOnly = element.clientWidth <= 1;
      if (clips && !screenReaderOnly && element.scrollWidth > element.clientWidth + 1) {
        cut.push(element.textContent.trim());
      }
    }
  }
  return [...new Set(cut)];
}

for (const width of [1080, 1440]) {
  test.describe(`a window ${width} px wide`, () => {
    test.use({ viewport: { width, height: 900 } });

    test("shows the triage columns of the findings grid without scrolling", async ({ page }) => {
      await page.goto("/");
      await open(page, "findings");
      const grid = page.getByRole("grid", { name: "Findings" });
      await expect(grid.getByRole("row")).toHaveCount(8);
      const view = await grid.evaluate((el) => {
        const box = el.getBoundingClientRect();
        return { left: box.left, right: box.left + el.clientLeft + el.clientWidth };
      });
      for (const column of TRIAGE_COLUMNS) {
        const header = grid
          .getByRole("columnheader")
          .filter({ has: page.getByRole("button", { name: `Sort by ${column}`, exact: true }) });
        const box = await header.boundingBox();
        expect(box.x, column).toBeGreaterThanOrEqual(view.left);
        expect(box.x + box.width, column).toBeLessThanOrEqual(view.right);
      }
      // A row's status is in view too, and the page itself does not scroll sideways.
      await expect(grid.getByRole("row").nth(1).getByText("New")).toBeInViewport({ ratio: 1 });
      const main = page.getByRole("main");
      expect(await main.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    });
  });
}

test.describe("in Dutch at 1080 px", () => {
  test.use({ lang: "nl", theme: "light", viewport: { width: 1080, height: 800 } });

  test("no page cuts a label short", async ({ page }) => {
    await page.goto("/");
    for (const route of ROUTES) {
      await open(page, route);
      // Pages that load their data show it before their labels are measured.
      await expect(page.getByRole("main").locator('[aria-busy="true"]')).toHaveCount(0);
      expect(await page.evaluate(cutLabels), route).toEqual([]);
    }
  });
});

test("keyboard focus on the findings grid shows a ring that nothing clips", async ({ page }) => {
  await page.goto("/");
  await open(page, "findings");
  const grid = page.getByRole("grid", { name: "Findings" });
  await expect(grid.getByRole("row")).toHaveCount(8);
  // The grid comes just before its own select-all box in the tab order.
  await grid.getByRole("checkbox", { name: "Select all secrets in view" }).focus();
  await page.keyboard.press("Shift+Tab");
  await expect(grid).toBeFocused();
  const ring = await grid.evaluate((el) => {
    const style = getComputedStyle(el);
    const outside = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
    const box = el.getBoundingClientRect();
    const outer = {
      left: box.left - outside,
      top: box.top - outside,
      right: box.right + outside,
      bottom: box.bottom + outside,
    };
    // Every ancestor that clips its content must hold the whole ring.
    const clippedBy = [];
    for (let a = el.parentElement; a !== null; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const r = a.getBoundingClientRect();
      const inner = {
        left: r.left + a.clientLeft,
        top: r.top + a.clientTop,
        right: r.left + a.clientLeft + a.clientWidth,
        bottom: r.top + a.clientTop + a.clientHeight,
      };
      // Only the sides the ring is not scrolled past: the page area scrolls vertically.
      if (outer.left < inner.left || outer.right > inner.right) clippedBy.push(a.className);
    }
    return {
      visible: el.matches(":focus-visible"),
      style: style.outlineStyle,
      width: style.outlineWidth,
      clippedBy,
    };
  });
  expect(ring).toEqual({ visible: true, style: "solid", width: "2px", clippedBy: [] });
});

test("drop-downs are drawn by the page and show the focus ring", async ({ page }) => {
  await page.goto("/");
  await open(page, "settings");
  const delay = page.getByRole("combobox", { name: "Live monitor delay" });
  await expect(delay).toBeVisible();
  // No native select, whose opened list the desktop web view draws in its own white: a button
  // with the page's border and chevron, and a list the page draws in the theme's surface.
  const look = (el) => {
    const s = getComputedStyle(el);
    return {
      tag: el.tagName,
      border: `${s.borderTopWidth} ${s.borderTopStyle}`,
      arrow: el.querySelector("svg") !== null,
      outline: `${s.outlineStyle} ${s.outlineWidth}`,
    };
  };
  for (const name of ["Live monitor delay", "Default scan threads"]) {
    expect(await page.getByRole("combobox", { name }).evaluate(look), name).toMatchObject({
      tag: "BUTTON",
      border: "1px solid",
      arrow: true,
    });
  }
  expect(await page.locator("select").count()).toBe(0);
  await delay.click();
  const list = page.getByRole("listbox");
  await expect(list).toBeVisible();
  const surface = await list.evaluate((el) => {
    const probe = document.createElement("div");
    probe.style.backgroundColor = "var(--qvn-surface)";
    document.body.append(probe);
    const theme = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return { list: getComputedStyle(el).backgroundColor, theme };
  });
  expect(surface.list).toBe(surface.theme);
  await page.keyboard.press("Escape");
  await expect(list).toBeHidden();
  // Reached with Tab, a drop-down shows the same ring as a button.
  await page.getByRole("combobox", { name: "Default scan threads" }).focus();
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  expect(
    (await page.getByRole("combobox", { name: "Default scan threads" }).evaluate(look)).outline,
  ).toBe("solid 2px");
});

test("toasts stand clear of the open finding drawer", async ({ page }) => {
  await page.goto("/");
  await open(page, "findings");
  await page.getByRole("grid", { name: "Findings" }).getByRole("row").nth(1).click();
  const drawer = page.getByRole("dialog");
  await expect(drawer).toBeVisible();
  await storeAction(page, "toast", "Visual Studio Code was not found", "error");
  await storeAction(page, "toast", "Visual Studio Code was not found", "error");
  const toast = page.getByText("Visual Studio Code was not found");
  await expect(toast).toHaveCount(1);
  const [t, d] = [await toast.boundingBox(), await drawer.boundingBox()];
  expect(t.x + t.width).toBeLessThanOrEqual(d.x);
});

test.describe("a window 1440 px wide", () => {
  test.use({ viewport: { width: 1440, height: 900 } });

  test("the remediation board says how many lanes are out of view and scrolls to them", async ({
    page,
  }) => {
    await page.goto("/");
    await open(page, "remediation");
    const right = page.getByRole("button", { name: /^\d+ more lanes?$/ });
    await expect(right).toBeVisible();
    const hidden = Number((await right.textContent()).split(" ")[0]);
    expect(hidden).toBeGreaterThan(0);
    await right.click();
    // The last lane has come into the board's view, and the cue now points back.
    const last = page.getByRole("region", { name: "False positive / accepted risk" });
    await expect
      .poll(() =>
        last.evaluate((lane) => {
          const board = lane.parentElement.getBoundingClientRect();
          return Math.round(board.right - lane.getBoundingClientRect().right);
        }),
      )
      .toBeGreaterThanOrEqual(0);
    await expect(page.getByRole("button", { name: /^\d+ more lanes?$/ })).toHaveCount(1);
  });
});
