// Every page, and the first-run setup, in Dutch in the light theme in a window 1080 px wide (the
// smallest the window can be), on a scanned store; written to docs/screenshots/nl-1080-*.png.
import { fileURLToPath } from "node:url";
import { expect, storeAction, test } from "../fixtures/index.mjs";

const FOLDER = fileURLToPath(new URL("../../../../docs/screenshots/", import.meta.url));
test.use({ lang: "nl", theme: "light", viewport: { width: 1080, height: 800 } });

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

const shot = (name) => `${FOLDER}nl-1080-${name}.png`;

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
