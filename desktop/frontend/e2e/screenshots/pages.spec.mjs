// Every page, and the first-run setup, on a scanned store, in Chromium for a quick look (the
// screenshots in docs/screenshots come from the real window: scripts/window-shots). By default in
// Dutch in the light theme in a window 1080 px wide (the smallest the window can be), written to
// test-results/page-shots as nl-1080-*.png. QVN_SHOTS names other sets, comma-separated, as
// language-theme-width ("en-dark-1440"), and QVN_SHOTS_DIR another folder to write them to.
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, storeAction, test } from "../fixtures/index.mjs";

const FOLDER =
  process.env.QVN_SHOTS_DIR ??
  fileURLToPath(new URL("../test-results/page-shots/", import.meta.url));
const SETS = (process.env.QVN_SHOTS ?? "nl-light-1080").split(",").map((set) => {
  const [lang, theme, width] = set.trim().split("-");
  // The light theme's files carry no theme in their names.
  const prefix = theme === "light" ? `${lang}-${width}` : `${lang}-${theme}-${width}`;
  return { lang, theme, width: Number(width), prefix };
});

const ROUTES = [
  ["overview", "overview"],
  ["live", "live-monitor"],
  ["sources", "ai-sources"],
  ["findings", "findings"],
  ["exposure", "exposure-map"],
  ["projects", "projects"],
  ["privacy", "privacy-center"],
  ["remediation", "remediation"],
  ["reports", "reports"],
  ["rules", "rules"],
  ["diagnostics", "diagnostics"],
  ["settings", "settings"],
  ["about", "about"],
];

for (const { lang, theme, width, prefix } of SETS) {
  test.describe(prefix, () => {
    test.use({ lang, theme, viewport: { width, height: 800 } });
    const shot = (name) => join(FOLDER, `${prefix}-${name}.png`);

    test.describe("on a scanned store", () => {
      test.use({ store: "scanned" });

      test("every page", async ({ page }) => {
        test.setTimeout(13 * 30_000);
        await page.goto("/");
        for (const [route, name] of ROUTES) {
          await storeAction(page, "navigate", route);
          await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
          await expect(page.getByRole("main").locator('[aria-busy="true"]')).toHaveCount(0);
          // Charts draw after their library has loaded.
          await page.waitForTimeout(800);
          await page.screenshot({ path: shot(name) });
        }
      });
    });

    test.describe("before the first run", () => {
      test.use({ onboarded: false });

      test("the first-run setup", async ({ page }) => {
        await page.goto("/");
        await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
        await page.waitForTimeout(800);
        await page.screenshot({ path: shot("first-run-setup") });
      });
    });
  });
}
