// The finding drawer in Chromium, opened other than by a click on the grid: in demo mode a ticked
// checklist step is kept for the demo secret, apart from a real secret's checklist of the same
// fingerprint; opened from another page reached through the command palette while a Findings
// cell's tooltip showed, or by another page's link while the grid stays, the drawer is usable and
// no tooltip is left. The exception form opened at the drawer's end opens in sight, buttons too.
import { expect, storeAction, test } from "../fixtures/index.mjs";

const grid = (page) => page.getByRole("grid", { name: "Findings" });
const checklistOf = (page, demo, fingerprint) =>
  page.evaluate(
    (key) => localStorage.getItem(key),
    `${demo ? "qvn.demo.checklist." : "qvn.checklist."}${fingerprint}`,
  );

/** The scanned store's finding of its GitLab token. */
async function gitlabFinding(host) {
  const { findings } = await host.call("snapshot");
  return findings.find((f) => f.rule_id === "gitlab-token");
}

async function openFindings(page) {
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Findings/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
}

/** The fingerprint the open drawer shows. */
async function drawerFingerprint(drawer) {
  const value = drawer.locator("dt", { hasText: /^Fingerprint$/ }).locator("xpath=../dd");
  const text = (await value.textContent()).trim();
  expect(text).toMatch(/^[0-9a-f]{16}$/);
  return text;
}

test.describe("in demo mode", () => {
  test.use({ store: "demo" });

  test("a ticked checklist step is kept for the demo secret, apart from the real one's", async ({
    page,
  }) => {
    await page.goto("/");
    await openFindings(page);
    await grid(page).getByRole("row").nth(1).getByRole("gridcell").nth(3).click();
    const drawer = page.getByRole("dialog");
    await expect(drawer).toBeVisible();
    const fingerprint = await drawerFingerprint(drawer);
    const steps = drawer.getByRole("checkbox");
    await expect(steps.first()).not.toBeChecked();

    // The first opening wrote the demo secret's record; a real secret of the same fingerprint
    // gets a record of its own with the second step ticked.
    await expect.poll(() => checklistOf(page, true, fingerprint)).toContain('"done":[]');
    const created = JSON.parse(await checklistOf(page, true, fingerprint));
    const real = JSON.stringify({ ...created, done: ["a1"] });
    await page.evaluate(
      ([key, text]) => localStorage.setItem(key, text),
      [`qvn.checklist.${fingerprint}`, real],
    );
    await page.reload();
    await openFindings(page);
    await grid(page).getByRole("row").nth(1).getByRole("gridcell").nth(3).click();
    await expect(drawer).toBeVisible();
    expect(await drawerFingerprint(drawer)).toBe(fingerprint);
    await expect(steps.nth(1)).not.toBeChecked();

    await steps.first().check();
    await expect(drawer.getByText(/^1 of \d+ steps$/)).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
    expect(JSON.parse(await checklistOf(page, true, fingerprint)).done).toEqual(["a0"]);
    expect(await checklistOf(page, false, fingerprint)).toBe(real);

    // Kept: on the next opening, and after a reload.
    for (const again of [false, true]) {
      if (again) {
        await page.reload();
        await openFindings(page);
      }
      await grid(page).getByRole("row").nth(1).getByRole("gridcell").nth(3).click();
      await expect(drawer).toBeVisible();
      await expect(steps.first()).toBeChecked();
      await expect(steps.nth(1)).not.toBeChecked();
      await page.keyboard.press("Escape");
      await expect(drawer).toBeHidden();
    }
    expect(await checklistOf(page, false, fingerprint)).toBe(real);
  });
});

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("opened from another page through the palette while a cell's tooltip showed, it is usable and no tooltip is left", async ({
    page,
    host,
  }) => {
    const { findings } = await host.call("snapshot");
    const best = findings.reduce((a, b) => (b.risk.score > a.risk.score ? b : a));
    await page.goto("/");
    await openFindings(page);
    const cell = grid(page).getByRole("row").nth(1).getByRole("gridcell").nth(3);
    await cell.hover();
    const tip = page.getByRole("tooltip");
    await expect(tip).toBeVisible();

    // The pointer stays where the cell was; the keyboard leads to the Overview.
    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Type a command or page…" });
    await expect(palette).toBeVisible();
    await palette.getByRole("combobox").fill("overview");
    await palette.getByRole("combobox").press("Enter");
    await expect(page.getByRole("heading", { level: 1, name: "Overview" })).toBeVisible();
    await expect(tip).toHaveCount(0);

    const risks = page
      .locator("section")
      .filter({ has: page.getByRole("heading", { name: "Top risks" }) });
    await risks.getByRole("listitem").first().getByRole("button").click();
    const drawer = page.getByRole("dialog", { name: best.rule_name });
    await expect(drawer).toBeVisible();
    await expect(tip).toHaveCount(0);

    // Usable: a step ticks, and the close button closes it.
    const step = drawer.getByRole("checkbox").first();
    await step.check();
    await expect(step).toBeChecked();
    await drawer.getByRole("button", { name: "Close" }).click();
    await expect(drawer).toBeHidden();

    // Back on the Findings page the tooltip comes only with the pointer's next rest on a cell.
    await openFindings(page);
    await expect(tip).toHaveCount(0);
  });

  test("opened while the grid stays, by what another page's link calls, it takes the cell's tooltip away", async ({
    page,
    host,
  }) => {
    const gitlab = await gitlabFinding(host);
    await page.goto("/");
    await openFindings(page);
    await grid(page).getByRole("row").nth(1).getByRole("gridcell").nth(3).hover();
    const tip = page.getByRole("tooltip");
    await expect(tip).toBeVisible();

    await storeAction(page, "openFinding", gitlab.id);
    const drawer = page.getByRole("dialog", { name: gitlab.rule_name });
    await expect(drawer).toBeVisible();
    await expect(tip).toHaveCount(0);
    const step = drawer.getByRole("checkbox").first();
    await step.check();
    await expect(step).toBeChecked();

    // Closed again, with the pointer still over the cell: the tooltip does not come back.
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
    await expect(tip).toHaveCount(0);
  });

  test("the exception form opens in sight, its buttons too, with the drawer scrolled to its end", async ({
    page,
    host,
  }) => {
    const gitlab = await gitlabFinding(host);
    await page.goto("/");
    await storeAction(page, "openFinding", gitlab.id);
    const drawer = page.getByRole("dialog", { name: gitlab.rule_name });
    const add = drawer.getByRole("button", { name: "Add exception for this secret" });
    await expect(add).toBeVisible();
    // The drawer's scroll area, scrolled to its end: the form opens under the fold.
    const body = await add.evaluateHandle((el) => {
      let area = el.parentElement;
      while (!/auto|scroll/.test(getComputedStyle(area).overflowY)) area = area.parentElement;
      return area;
    });
    const scrolled = await body.evaluate((el) => {
      el.scrollTop = el.scrollHeight;
      return el.scrollTop;
    });
    expect(scrolled).toBeGreaterThan(0);
    await add.click();
    const reason = drawer.getByRole("textbox", { name: "Reason" });
    await expect(reason).toBeFocused();

    /** How far `el` reaches past the area's visible box, at its worst side (0: wholly inside). */
    const past = (locator) =>
      locator.evaluate((el, area) => {
        const a = area.getBoundingClientRect();
        const top = a.top + area.clientTop;
        const bottom = top + area.clientHeight;
        const r = el.getBoundingClientRect();
        return Math.max(0, Math.round(top - r.top), Math.round(r.bottom - bottom));
      }, body);
    for (const [what, control] of [
      ["the Reason field", reason],
      ["Add exception", drawer.getByRole("button", { name: "Add exception", exact: true })],
      ["Cancel", drawer.getByRole("button", { name: "Cancel", exact: true })],
    ]) {
      await expect.poll(() => past(control), what).toBeLessThanOrEqual(1);
    }
  });
});
