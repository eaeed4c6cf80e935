// The option the keys reach in a list carries the focus ring (2 px, accent colour) in Chromium:
// each list is opened with the mouse and then moved by the keys, and the mouse over an option
// tints it without the ring. In a list longer than its box, the entry the keys reach is scrolled
// wholly into sight.
import { expect, openPage, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

/** The outline an element is drawn with: style, width and colour. */
const outline = (locator) =>
  locator.evaluate((e) => {
    const s = getComputedStyle(e);
    return [s.outlineStyle, s.outlineWidth, s.outlineColor];
  });

/** The theme's accent colour as the page computes colours. */
const accent = (page) =>
  page.evaluate(() => {
    const probe = document.createElement("span");
    probe.style.color = "var(--qvn-accent)";
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  });

/** The rows of the Rules page's first category: buttons, a tab stop each. */
const ruleRows = (page) =>
  page
    .getByRole("list", { name: /^Rules in the category/ })
    .first()
    .getByRole("button");

/** Opens the Rules page and clicks its first row, as a user would before going on by Tab. */
async function openRules(page) {
  await openPage(page, "Rules");
  await ruleRows(page).first().click();
}

/** Opens the Findings page and the filter list named `name` with a click. */
async function openFilter(page, name) {
  await openPage(page, "Findings");
  await page
    .getByRole("group", { name: "Filters" })
    .getByRole("button", { name: new RegExp(`^${name}`) })
    .click();
}

const CASES = [
  {
    list: "a Findings filter list",
    open: (page) => openFilter(page, "Severity"),
    keys: ["ArrowDown", "ArrowDown"],
    options: (page) => page.getByRole("dialog", { name: "Severity" }).getByRole("listitem"),
    // Opened on its first option.
    from: async () => 0,
  },
  {
    list: "a single-choice list",
    open: async (page) => {
      await openPage(page, "Settings");
      await page.getByRole("main").getByRole("combobox").first().click();
    },
    keys: ["ArrowDown", "ArrowDown"],
    options: (page) => page.getByRole("listbox").getByRole("option"),
    // Opened on the chosen option.
    from: (options) =>
      options.evaluateAll((all) =>
        all.findIndex((o) => o.getAttribute("aria-selected") === "true"),
      ),
  },
  {
    list: "the command palette",
    open: async (page) => {
      await page.goto("/");
      await page.getByRole("button", { name: /^Type a command or page/ }).click();
    },
    keys: ["ArrowDown", "ArrowDown"],
    options: (page) =>
      page.getByRole("listbox", { name: "Type a command or page…" }).getByRole("option"),
    from: async () => 0,
  },
  {
    list: "the Rules list",
    open: openRules,
    keys: ["Tab", "Tab"],
    options: ruleRows,
    from: async () => 0,
  },
];

for (const { list, open, keys, options, from } of CASES) {
  test(`${list}: the option two keys reach carries the focus ring, the one they left does not`, async ({
    page,
  }) => {
    await open(page);
    const all = options(page);
    await expect(all.nth(2)).toBeVisible();
    const start = await from(all);
    expect(start).toBeGreaterThanOrEqual(0);
    for (const key of keys) await page.keyboard.press(key);
    const ring = ["solid", "2px", await accent(page)];
    await expect.poll(() => outline(all.nth(start + 2))).toEqual(ring);
    expect((await outline(all.nth(start)))[0]).not.toBe("solid");
  });
}

test("the mouse over an option of a single-choice list or the palette tints it, without the ring", async ({
  page,
}) => {
  await openPage(page, "Settings");
  const box = page.getByRole("main").getByRole("combobox").first();
  await box.focus();
  await page.keyboard.press("ArrowDown");
  const choices = page.getByRole("listbox").getByRole("option");
  await page.keyboard.press("Home");
  await expect.poll(() => outline(choices.nth(0)).then((o) => o[0])).toBe("solid");
  await choices.nth(1).hover();
  await expect(box).toHaveAttribute(
    "aria-activedescendant",
    (await choices.nth(1).getAttribute("id")) ?? "",
  );
  expect((await outline(choices.nth(1)))[0]).toBe("none");
  expect((await outline(choices.nth(0)))[0]).toBe("none");
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: /^Type a command or page/ }).click();
  const entries = page
    .getByRole("listbox", { name: "Type a command or page…" })
    .getByRole("option");
  await expect.poll(() => outline(entries.nth(0)).then((o) => o[0])).toBe("solid");
  await entries.nth(3).hover();
  await expect(entries.nth(3)).toHaveAttribute("aria-selected", "true");
  expect((await outline(entries.nth(3)))[0]).toBe("none");
  await page.keyboard.press("ArrowDown");
  await expect(entries.nth(4)).toHaveAttribute("aria-selected", "true");
  await expect.poll(() => outline(entries.nth(4)).then((o) => o[0])).toBe("solid");
});

// A control whose colours ease in (a Rules row, a text field) must not ease its focus ring in from
// the text colour: its outline is in the accent before the focus comes, on every page.
test("every control's outline is in the accent before it takes the focus", async ({ page }) => {
  test.slow(); // several pages
  for (const name of ["Overview", "Findings", "Rules", "Settings"]) {
    await openPage(page, name);
    const colour = await accent(page);
    const easing = await page.evaluate(() =>
      [...document.querySelectorAll("button, a[href], input, select, textarea, [tabindex]")]
        .filter((e) => /outline-color|all/.test(getComputedStyle(e).transitionProperty))
        .map((e) => [e.outerHTML.slice(0, 80), getComputedStyle(e).outlineColor]),
    );
    expect(easing.length, name).toBeGreaterThan(0);
    expect(
      easing.filter(([, c]) => c !== colour),
      name,
    ).toEqual([]);
  }
});

/**
 * Runs in the page: how far `el` reaches past the visible box of each ancestor that scrolls or
 * clips, and of the window, by name (none when it lies wholly inside all of them).
 */
function pastEdges(el) {
  const r = el.getBoundingClientRect();
  const boxes = [["window", { top: 0, left: 0, bottom: innerHeight, right: innerWidth }]];
  for (let a = el.parentElement; a !== null; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.overflowX === "visible" && s.overflowY === "visible") continue;
    const b = a.getBoundingClientRect();
    const top = b.top + a.clientTop;
    const left = b.left + a.clientLeft;
    boxes.push([
      `${a.tagName.toLowerCase()}.${(a.getAttribute("class") ?? "").split(" ").slice(0, 4).join(".")}`,
      { top, left, bottom: top + a.clientHeight, right: left + a.clientWidth },
    ]);
  }
  const past = {};
  for (const [name, b] of boxes) {
    const by = Math.max(b.top - r.top, r.bottom - b.bottom, b.left - r.left, r.right - b.right);
    if (by > 1) past[name] = Math.round(by);
  }
  return past;
}

/** Runs in the page: how far the areas around `el` are scrolled, added up. */
function scrolledAround(el) {
  let sum = 0;
  for (let a = el.parentElement; a !== null; a = a.parentElement) sum += a.scrollTop;
  return sum;
}

// Lists longer than their box, moved by the keys from their first entry to the last and back.
// `reached(entry, page)` waits until the keys have reached `entry`. (The palette,
// whose highlight also must not follow the mouse, has its own test with the frame.)
const LONG_LISTS = [
  {
    list: "the Findings' Rule filter",
    store: "demo",
    open: (page) => openFilter(page, "Rule"),
    entries: (page) => page.getByRole("dialog", { name: "Rule" }).getByRole("listitem"),
    forward: "ArrowDown",
    back: "ArrowUp",
    reached: async (entry) => {
      await expect(entry.getByRole("checkbox")).toBeFocused();
    },
  },
  {
    list: "the drawer's status drop-down",
    store: "demo",
    open: async (page, host) => {
      const { findings } = await host.call("snapshot");
      await page.goto("/");
      await storeAction(page, "openFinding", findings[0].id);
      const status = page
        .getByRole("dialog", { name: findings[0].rule_name })
        .getByRole("combobox", { name: "Set status" });
      await status.focus();
      await page.keyboard.press("Home");
    },
    entries: (page) => page.getByRole("listbox").getByRole("option"),
    forward: "ArrowDown",
    back: "ArrowUp",
    reached: async (entry, page) => {
      await expect(page.getByRole("combobox", { name: "Set status" })).toHaveAttribute(
        "aria-activedescendant",
        (await entry.getAttribute("id")) ?? "",
      );
    },
  },
  {
    list: "the Rules list",
    store: "demo",
    open: openRules,
    entries: ruleRows,
    forward: "Tab",
    back: "Shift+Tab",
    reached: async (entry) => {
      await expect(entry).toBeFocused();
    },
  },
];

for (const { list, store, open, entries, forward, back, reached } of LONG_LISTS) {
  test.describe(() => {
    test.use({ store });

    test(`${list}: the entry the keys reach is wholly in sight, all the way down and back`, async ({
      page,
      host,
    }) => {
      await open(page, host);
      const all = entries(page);
      await expect(all.first()).toBeVisible();
      const count = await all.count();
      await reached(all.first(), page);
      const steps = [
        ...Array.from({ length: count - 1 }, (_, i) => [forward, i + 1]),
        ...Array.from({ length: count - 1 }, (_, i) => [back, count - 2 - i]),
      ];
      let scrolled = 0;
      for (const [key, i] of steps) {
        await page.keyboard.press(key);
        const entry = all.nth(i);
        await reached(entry, page);
        await expect.poll(() => entry.evaluate(pastEdges), `${key} to entry ${i + 1}`).toEqual({});
        scrolled = Math.max(scrolled, await entry.evaluate(scrolledAround));
      }
      // The list is longer than its box: the keys had something to scroll.
      expect(scrolled).toBeGreaterThan(0);
    });
  });
}
