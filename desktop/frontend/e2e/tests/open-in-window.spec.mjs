// Every list and panel opened from a button lies whole inside the window across its width, and
// opening it makes nothing scroll sideways that did not: on every page, in the finding drawer and
// in the first-run setup, in both languages, in a window 1080 px wide (the smallest) and 1440 px
// wide. Each button in sight that opens a list or panel (aria-haspopup) is opened with a click,
// measured and closed with Escape. At 1080 px the Findings filters wrap and their last buttons sit
// near the window's right edge, where a panel aligned with a button's left edge would pass it.
import { expect, ROUTES, settle, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "demo" });

const LOOKS = [
  { lang: "en", width: 1080 },
  { lang: "nl", width: 1080 },
  { lang: "en", width: 1440 },
  { lang: "nl", width: 1440 },
];

/**
 * Runs in the page: numbers the enabled buttons in `scope` that open a list or panel and lie
 * wholly in sight (inside the window and every area around them that clips), in data-opener,
 * and gives how many there are.
 */
function markOpeners(scope) {
  const inSight = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.left < 0 || r.top < 0) return false;
    if (r.right > innerWidth || r.bottom > innerHeight) return false;
    for (let a = el.parentElement; a !== null && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const v = a.getBoundingClientRect();
      const left = v.left + a.clientLeft;
      const top = v.top + a.clientTop;
      if (r.left < left - 1 || r.right > left + a.clientWidth + 1) return false;
      if (r.top < top - 1 || r.bottom > top + a.clientHeight + 1) return false;
    }
    return true;
  };
  let n = 0;
  for (const el of document.querySelectorAll("[data-opener]")) el.removeAttribute("data-opener");
  for (const button of scope.querySelectorAll("button[aria-haspopup]:not([data-probed])")) {
    if (button.disabled || !inSight(button)) continue;
    button.setAttribute("data-opener", String(n++));
  }
  return n;
}

/**
 * Runs in the page: scrolls the largest area in `scope` (or `scope` itself) that scrolls up and
 * down to `to` ("top", "on" by most of its height, or an offset), and gives where it stands and
 * whether it moved; null when nothing there scrolls.
 */
function scrollThrough(scope, to) {
  const areas = [scope, ...scope.querySelectorAll("*")].filter(
    (a) => /auto|scroll/.test(getComputedStyle(a).overflowY) && a.scrollHeight > a.clientHeight,
  );
  if (areas.length === 0) return null;
  const area = areas.reduce((a, b) =>
    b.clientHeight * b.clientWidth > a.clientHeight * a.clientWidth ? b : a,
  );
  const was = area.scrollTop;
  if (to === "top") area.scrollTop = 0;
  else if (to === "on") area.scrollTop = was + Math.round(area.clientHeight * 0.8);
  else area.scrollTop = to;
  return { at: area.scrollTop, moved: Math.abs(area.scrollTop - was) >= 1 };
}

/** Runs in the page: the name a button is given, else its text. */
function nameOf(button) {
  const by = button.getAttribute("aria-labelledby");
  const named = by === null ? null : document.getElementById(by)?.textContent;
  return (button.getAttribute("aria-label") ?? named ?? button.textContent).trim();
}

/**
 * Runs in the page: how far every area that holds `button` and scrolls or clips sideways is
 * scrolled and how wide its content is, by a key of the area's own.
 */
function sidewaysAreas(button) {
  const areas = {};
  let k = 0;
  for (let a = button.parentElement; a !== null; a = a.parentElement) {
    const s = getComputedStyle(a);
    k += 1;
    if (s.overflowX === "visible" && a !== document.scrollingElement) continue;
    const cls = (a.getAttribute("class") ?? "").trim().split(/\s+/).slice(0, 4).join(".");
    areas[`${k} ${a.tagName.toLowerCase()}${cls ? "." + cls : ""}`] = {
      scrollLeft: Math.round(a.scrollLeft),
      scrollWidth: a.scrollWidth,
    };
  }
  return areas;
}

/** Runs in the page: where the list or panel that `button` opened lies across the window. */
function openedAcross(button) {
  const shown = document.getElementById(button.getAttribute("aria-controls") ?? "");
  if (shown === null || shown.hidden) return null;
  const r = shown.getBoundingClientRect();
  return { left: Math.round(r.left), right: Math.round(r.right), window: innerWidth };
}

/**
 * Opens every button in sight in `scope` that opens a list or panel, in turn, with the largest
 * area in it that scrolls up and down scrolled from its top to its end, and gives how many it
 * opened and what lay outside the window or made an area scroll sideways, as a text per fault:
 * "findings, "Rule": 929–1229 px of a 1080 px window".
 */
async function probe(page, scope, where) {
  const faults = [];
  let count = 0;
  let at = await scope.evaluate(scrollThrough, "top");
  for (;;) {
    await settle(page, scope);
    count += await probeInSight(page, scope, where, faults);
    if (at === null) break;
    // Back where this stretch was: opening a panel may have scrolled the area to show it whole.
    await scope.evaluate(scrollThrough, at.at);
    at = await scope.evaluate(scrollThrough, "on");
    if (!at.moved) break;
  }
  return { faults, count };
}

async function probeInSight(page, scope, where, faults) {
  const count = await scope.evaluate(markOpeners);
  for (let i = 0; i < count; i++) {
    const button = scope.locator(`[data-opener="${i}"]`);
    const name = `${where}, "${await button.evaluate(nameOf)}"`;
    const before = await button.evaluate(sidewaysAreas);
    await button.click();
    await expect(button).toHaveAttribute("aria-expanded", "true");
    await expect
      .poll(() => button.evaluate(openedAcross), { message: `${name} opens something` })
      .not.toBeNull();
    const across = await button.evaluate(openedAcross);
    const after = await button.evaluate(sidewaysAreas);
    if (across.left < 0 || across.right > across.window) {
      faults.push(`${name}: ${across.left}–${across.right} px of a ${across.window} px window`);
    }
    for (const [area, was] of Object.entries(before)) {
      const now = after[area];
      if (now && (now.scrollLeft !== was.scrollLeft || now.scrollWidth > was.scrollWidth + 1)) {
        faults.push(`${name}: ${area} scrolls sideways (${JSON.stringify({ was, now })})`);
      }
    }
    await page.keyboard.press("Escape");
    await expect(button).toHaveAttribute("aria-expanded", "false");
    await button.evaluate((b) => b.setAttribute("data-probed", ""));
  }
  return count;
}

for (const { lang, width } of LOOKS) {
  test.describe(`${lang} at ${width} px`, () => {
    test.use({ lang, viewport: { width, height: 800 } });

    test("every list and panel of every page and the drawer opens inside the window", async ({
      page,
      host,
    }) => {
      test.slow(); // thirteen pages and the drawer
      await page.goto("/");
      const main = page.locator("main#main");
      const faults = [];
      let opened = 0;
      for (const route of ROUTES) {
        await storeAction(page, "navigate", route);
        await expect(main.getByRole("heading", { level: 1 })).toBeVisible();
        await settle(page, main);
        // A row chosen on Findings shows the bulk status change.
        if (route === "findings") await main.getByRole("grid").getByRole("checkbox").nth(1).check();
        const found = await probe(page, main, route);
        faults.push(...found.faults);
        opened += found.count;
      }
      // The drawer of a finding opened over the Findings page.
      const { findings } = await host.call("snapshot");
      await storeAction(page, "openFinding", findings[0].id);
      const drawer = page.getByRole("dialog", { name: findings[0].rule_name });
      await expect(drawer.getByRole("combobox").first()).toBeVisible();
      await settle(page, drawer);
      const inDrawer = await probe(page, drawer, "drawer");
      faults.push(...inDrawer.faults);
      expect(faults).toEqual([]);
      // The Findings' filters, saved views and bulk status, the drop-downs of Settings, Rules, the
      // Exposure Map and Remediation's cards, and the drawer's status were all there to open.
      expect(opened).toBeGreaterThanOrEqual(19);
      expect(inDrawer.count).toBeGreaterThan(0);
    });
  });
}

// The first-run setup's buttons, by language.
const SETUP = {
  en: { start: "Get started", agree: "I understand", next: "Next", step: /^Step (\d) of 7/ },
  nl: { start: "Aan de slag", agree: "Begrepen", next: "Volgende", step: /^Stap (\d) van 7/ },
};

for (const { lang, width } of LOOKS) {
  test.describe(`the first-run setup, ${lang} at ${width} px`, () => {
    test.use({ lang, onboarded: false, store: "empty", viewport: { width, height: 800 } });

    test("every list of its first six steps opens inside the window", async ({ page }) => {
      const texts = SETUP[lang];
      const footer = page.getByRole("contentinfo");
      const body = page.locator("body");
      const faults = [];
      let opened = 0;
      await page.goto("/");
      const steps = [
        () => footer.getByRole("button", { name: texts.start }).click(),
        () => footer.getByRole("button", { name: texts.agree }).click(),
        ...[4, 5, 6].map(() => () => footer.getByRole("button", { name: texts.next }).click()),
      ];
      for (let n = 1; n <= 6; n++) {
        if (n > 1) await steps[n - 2]();
        await expect(page.getByText(texts.step)).toHaveText(new RegExp(`${n} `));
        await settle(page, body);
        const found = await probe(page, body, `step ${n}`);
        faults.push(...found.faults);
        opened += found.count;
      }
      expect(faults).toEqual([]);
      // The resource limit on step 5.
      expect(opened).toBeGreaterThan(0);
    });
  });
}
