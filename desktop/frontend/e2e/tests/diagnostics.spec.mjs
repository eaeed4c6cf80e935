// The Diagnostics page in Chromium against the real dispatcher: the engine's state, and the scan
// history and issues, reloaded by the page itself when a scan finishes.
import { expect, test, userRecord } from "../fixtures/index.mjs";

async function openDiagnostics(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: "Diagnostics" })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Diagnostics" })).toBeVisible();
}

test("a malformed record shows under Malformed records once a scan finishes", async ({
  page,
  folders,
}) => {
  folders.write(
    "claude/projects/alpha/s1.jsonl",
    `${userRecord("/work/alpha", "hello")}{"type":"user","message":\n`,
  );
  await openDiagnostics(page);
  await expect(page.getByText("No scans recorded")).toBeVisible();
  await expect(page.getByText("No issues")).toBeVisible();
  const system = page
    .locator("section")
    .filter({ has: page.getByRole("heading", { name: "System", exact: true }) });
  await expect(system.getByText("linux", { exact: true })).toBeVisible();
  await expect(system.getByText("Not created yet")).toBeVisible();

  await page.getByRole("banner").getByRole("button", { name: "Full Scan", exact: true }).click();

  // The page reloads by itself after the scan.
  const section = page.getByRole("group").filter({ hasText: "Malformed records" });
  await expect(section).toBeVisible({ timeout: 30_000 });
  await expect(section.getByText("1 item")).toBeVisible();
  await section.getByText("Malformed records").click();
  await expect(section.getByText(/s1\.jsonl$/)).toBeVisible();
  await expect(page.getByRole("table", { name: "Recorded scans, newest first" })).toBeVisible();
  await expect(page.getByRole("table").getByRole("row")).toHaveCount(2);
  await expect(system.getByText("Present")).toBeVisible();
});
