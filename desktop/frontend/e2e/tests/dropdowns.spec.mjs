// Every drop-down in Chromium opens against its button: the open list's top edge a few pixels under
// the button's bottom edge (or its bottom edge just above the button's top, when it opens upwards)
// and its left edge under the button's (a panel aligned right: its right edge). A list placed in
// window coordinates lands elsewhere under an ancestor that makes the containing block of fixed
// elements, as the first-run setup's frosted panels and finished step animations did; the list
// lies against its button under any such ancestor.
import { expect, openPage, test } from "../fixtures/index.mjs";

const footer = (page) => page.getByRole("contentinfo");

/** The first-run setup's Resource limit, on its fifth step, reached as a new user reaches it. */
async function setupThreads(page) {
  await page.goto("/");
  await footer(page).getByRole("button", { name: "Get started" }).click();
  await footer(page).getByRole("button", { name: "I understand" }).click();
  await expect(page.getByText(/^Found history from/)).toBeVisible();
  for (let step = 3; step <= 4; step++) {
    await footer(page).getByRole("button", { name: "Next" }).click();
  }
  await expect(page.getByText(/^Step 5 of 7/)).toBeVisible();
  return page.getByRole("combobox", { name: "Resource limit" });
}

const onPage = (name, button) => async (page) => {
  await openPage(page, name);
  return button(page.getByRole("main"));
};

/** The status in the drawer of the first finding in the grid. */
async function drawerStatus(page) {
  await openPage(page, "Findings");
  await page
    .getByRole("grid", { name: "Findings" })
    .getByRole("row")
    .nth(1)
    .getByRole("gridcell")
    .nth(3)
    .click();
  return page.getByRole("dialog").getByRole("combobox", { name: "Set status" });
}

// Each opened with a click unless `keys` names the key that opens it from the focused button.
const CASES = [
  { list: "the setup's Resource limit", onboarded: false, reach: setupThreads },
  {
    list: "the setup's Resource limit by the keys",
    onboarded: false,
    reach: setupThreads,
    keys: "Enter",
  },
  {
    list: "Settings' Live monitor delay",
    reach: onPage("Settings", (main) => main.getByRole("combobox", { name: "Live monitor delay" })),
  },
  {
    list: "Settings' Default scan threads",
    reach: onPage("Settings", (main) =>
      main.getByRole("combobox", { name: "Default scan threads" }),
    ),
  },
  {
    list: "the Rules' severity filter",
    reach: onPage("Rules", (main) => main.getByRole("combobox", { name: "Severity" })),
  },
  {
    list: "the Rules' type filter",
    reach: onPage("Rules", (main) => main.getByRole("combobox", { name: "Type" })),
  },
  {
    list: "a Findings filter",
    store: "scanned",
    reach: onPage("Findings", (main) =>
      main.getByRole("group", { name: "Filters" }).getByRole("button", { name: /^Severity/ }),
    ),
  },
  {
    list: "the Findings' saved views",
    store: "scanned",
    reach: onPage("Findings", (main) => main.getByRole("button", { name: /^Saved views/ })),
    edge: "right",
  },
  {
    list: "the Findings' bulk status",
    store: "scanned",
    reach: async (page) => {
      await openPage(page, "Findings");
      await page.getByRole("checkbox", { name: "Select this secret" }).first().check();
      return page
        .getByRole("region", { name: "Bulk status change" })
        .getByRole("combobox", { name: "Set status to" });
    },
  },
  { list: "the drawer's status", store: "scanned", reach: drawerStatus },
  {
    list: "the drawer's status by the keys",
    store: "scanned",
    reach: drawerStatus,
    keys: "ArrowDown",
  },
  {
    list: "a Remediation card's status",
    store: "scanned",
    reach: onPage("Remediation", (main) =>
      main.getByRole("combobox", { name: /to another status$/ }).first(),
    ),
  },
  {
    list: "the Exposure Map's agent filter",
    store: "scanned",
    reach: onPage("Exposure Map", (main) => main.getByRole("combobox", { name: "AI agent" })),
  },
];

/**
 * How the open list (the element the button's aria-controls names) lies against its button:
 * "against" when the gap between their facing edges is 0 to 8 px, else the gap; and how far its
 * aligned edge is off the button's, 0 within a pixel. Null while no list is shown.
 */
const placement = (button, edge = "left") =>
  button.evaluate((b, edge) => {
    const list = document.getElementById(b.getAttribute("aria-controls") ?? "");
    if (list === null || list.hidden) return null;
    const r = b.getBoundingClientRect();
    const l = list.getBoundingClientRect();
    const gap = l.top >= r.bottom - 1 ? l.top - r.bottom : r.top - l.bottom;
    const off = edge === "right" ? l.right - r.right : l.left - r.left;
    return {
      gap: gap >= 0 && gap <= 8 ? "against" : Math.round(gap),
      off: Math.abs(off) <= 1 ? 0 : Math.round(off),
    };
  }, edge);

const AGAINST = { gap: "against", off: 0 };

async function open(page, button, keys) {
  await expect(button).toBeVisible();
  if (keys) {
    await button.focus();
    await page.keyboard.press(keys);
  } else {
    await button.click();
  }
  await expect(button).toHaveAttribute("aria-expanded", "true");
}

for (const { list, store = "empty", onboarded = true, reach, keys, edge } of CASES) {
  test.describe(list, () => {
    test.use({ store, onboarded });

    test(`${list}: the open list lies against its button`, async ({ page }) => {
      const button = await reach(page);
      await open(page, button, keys);
      await expect.poll(() => placement(button, edge)).toEqual(AGAINST);
    });
  });
}

// [what makes the page around the list the containing block of fixed elements, the property, its
// value]. The animation is the pages' own entrance, held half-way while the list opens and then
// run to its end, after which the page is no containing block any more.
const ANCESTORS = [
  ["a transform", "transform", "translateX(0px)"],
  ["a filter", "filter", "blur(0px)"],
  ["will-change", "will-change", "transform"],
  ["contain", "contain", "paint"],
  ["a running entrance animation", "animation", "qvn-slide-in 2s linear"],
];

for (const [what, property, value] of ANCESTORS) {
  test(`the list lies against its button in a page with ${what}`, async ({ page }) => {
    const button = await onPage("Settings", (main) =>
      main.getByRole("combobox", { name: "Default scan threads" }),
    )(page);
    const pageBox = button.locator("xpath=ancestor::*[contains(@class, 'qvn-page')]");
    await pageBox.evaluate(
      (el, [property, value]) => {
        // Important, to win over the reduced motion the suite runs with.
        el.style.setProperty(property, value, "important");
        for (const a of el.getAnimations()) {
          a.pause();
          a.currentTime = 1000;
        }
      },
      [property, value],
    );
    await open(page, button, "ArrowDown");
    await expect.poll(() => placement(button)).toEqual(AGAINST);
    await pageBox.evaluate((el) => {
      for (const a of el.getAnimations()) a.finish();
    });
    await expect.poll(() => placement(button)).toEqual(AGAINST);
  });
}
