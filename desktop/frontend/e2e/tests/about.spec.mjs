// The About page in Chromium against the real dispatcher: the facts of the running program.
import { expect, test } from "../fixtures/index.mjs";

test("shows the running program's facts, the limitations and the components", async ({ page }) => {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: "About" })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "About" })).toBeVisible();
  const facts = page.getByRole("definition");
  await expect(facts).toHaveText([
    "0.1.0",
    "2026.11.1",
    "98",
    "Proprietary",
    "linux",
    "Your own AI history",
    "No network connections",
  ]);
  await expect(page.getByRole("img", { name: "Quorvane" }).first()).toBeVisible();
  await expect(page.getByRole("table", { name: "Engine (C++)" }).getByRole("row")).toHaveCount(11);
  await expect(
    page.getByRole("table", { name: "Interface (TypeScript)" }).getByRole("row"),
  ).toHaveCount(9);
});
