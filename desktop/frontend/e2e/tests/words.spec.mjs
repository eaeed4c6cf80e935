// Words and live texts as a user reads them: counts in the singular and plural of each language,
// relative times that move on with the clock, a search kept short and out of storage, and where
// the focus goes when the command palette closes.
import { expect, fakeToken, test, userRecord } from "../fixtures/index.mjs";

const main = (page) => page.getByRole("main");
const nav = (page, name) =>
  page.getByRole("navigation", { name: /^(Main|Hoofdmenu)$/ }).getByRole("button", { name });

/** A store with one finding: one GitHub token in one session of one project. */
async function oneFinding(folders, host) {
  folders.write(
    "claude/projects/solo/s1.jsonl",
    userRecord("/work/solo", `token ${fakeToken("ghp_", 36, 11)}`),
  );
  await host.scan({ mode: "full" });
}

for (const [lang, words] of [
  [
    "en",
    {
      findings: /^Findings/,
      count: /1 of 1 unique secret(?!s)/,
      overview: /^Overview/,
      occurrence: /1 occurrence(?!s)/,
      sessionsHint: /1 file(?!s) with findings/,
      reports: /^Reports/,
      scope: /1 finding(?!s) currently stored/,
    },
  ],
  [
    "nl",
    {
      findings: /^Bevindingen/,
      count: /1 van 1 uniek geheim(?!en)/,
      overview: /^Overzicht/,
      occurrence: /1 vindplaats(?!en)/,
      sessionsHint: /1 bestand(?!en) met bevindingen/,
      reports: /^Rapporten/,
      scope: /1 bevinding(?!en) nu opgeslagen/,
    },
  ],
]) {
  test.describe(`one item, in ${lang}`, () => {
    test.use({ lang });

    test("is counted in the singular", async ({ page, folders, host }) => {
      await oneFinding(folders, host);
      await page.goto("/");
      await expect(main(page)).toContainText(words.occurrence);
      await expect(main(page)).toContainText(words.sessionsHint);
      await nav(page, words.findings).click();
      await expect(main(page)).toContainText(words.count);
      await nav(page, words.reports).click();
      await expect(main(page)).toContainText(words.scope);
      await expect(main(page)).not.toContainText(/\((s|en)\)/);
    });
  });
}

test.describe("relative times", () => {
  test.use({ store: "scanned" });

  test("move on with the page's clock", async ({ page, host }) => {
    const snapshot = await host.call("snapshot");
    const finished = Date.parse(snapshot.last_run.finished_at);
    await page.clock.setFixedTime(finished + 1000);
    await page.goto("/");
    const header = page.getByRole("banner");
    await expect(header).toContainText("Last scan 1 second ago");
    const tile = main(page).getByText("1 second ago", { exact: true });
    await expect(tile).toBeVisible();

    await page.clock.setFixedTime(finished + 86_000);
    await expect(header).toContainText("Last scan 1 minute ago");
    await expect(main(page).getByText("1 minute ago", { exact: true })).toBeVisible();
  });
});

test.describe("a search for a secret", () => {
  test.use({ store: "scanned" });

  test("shows cut short in its chip and stays out of local storage", async ({ page, planted }) => {
    const secret = planted.secrets.github;
    await page.goto("/");
    await nav(page, /^Findings/).click();
    await page.getByRole("searchbox", { name: "Search" }).fill(secret);
    const chip = page.getByRole("button", { name: /^Remove filter Search: / });
    await expect(chip).toHaveText(`Search: ${secret.slice(0, 4)}…`);
    await expect(chip).toHaveAccessibleName(`Remove filter Search: ${secret.slice(0, 4)}…`);
    await expect(main(page)).not.toContainText(secret);

    await page.getByRole("button", { name: /^Saved views/ }).click();
    await page.getByRole("textbox", { name: "Name for the current view" }).fill("Pasted");
    await page.getByRole("button", { name: "Save view" }).click();
    await expect(page.getByText("View “Pasted” saved")).toBeVisible();
    const stored = await page.evaluate(() => JSON.stringify({ ...window.localStorage }));
    expect(stored).toContain("Pasted");
    expect(stored).not.toContain(secret);
  });
});

test.describe("the command palette", () => {
  const dialog = (page) => page.getByRole("dialog", { name: "Type a command or page…" });
  const input = (page) => dialog(page).getByRole("combobox");

  test("gives the focus back where it was, or to the page it opened", async ({ page }) => {
    await page.goto("/");
    const opener = page.getByRole("button", { name: /Type a command or page…/ });

    // Closed with Escape: back on the button that opened it.
    await opener.click();
    await expect(input(page)).toBeFocused();
    await input(page).press("Escape");
    await expect(dialog(page)).toBeHidden();
    await expect(opener).toBeFocused();

    // An entry that stays on the page: back on the button too.
    await opener.click();
    await input(page).fill("Settings: Light");
    await input(page).press("Enter");
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    await expect(opener).toBeFocused();

    // An entry that opens a page: its heading.
    await page.keyboard.press("Control+k");
    await input(page).fill("rules");
    await input(page).press("Enter");
    await expect(main(page).getByRole("heading", { level: 1, name: "Rules" })).toBeFocused();

    // Opened from nowhere and closed: the heading of the page shown.
    await page.evaluate(() => {
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    });
    await page.keyboard.press("Control+k");
    await expect(input(page)).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(main(page).getByRole("heading", { level: 1, name: "Rules" })).toBeFocused();
  });
});

test("About's component tables are reached by the keyboard", async ({ page }) => {
  await page.goto("/");
  await nav(page, /^About/).click();
  for (const name of ["Engine (C++)", /^Interface/]) {
    const area = main(page).getByRole("region", { name });
    await area.focus();
    await expect(area).toBeFocused();
    await expect(area).toHaveAttribute("tabindex", "0");
  }
});
