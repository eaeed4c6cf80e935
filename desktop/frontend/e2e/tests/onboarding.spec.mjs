// The first-run setup in Chromium on a fresh profile: the full walk with two categories reaching the
// dispatcher, the ring rising, finishing stored; and the demo path with its own full scan.
import { expect, test } from "../fixtures/index.mjs";

test.use({ onboarded: false });

const footer = (page) => page.getByRole("contentinfo");
const stepOf = (page) => page.getByText(/^Step \d of 7/);

test("walks through the setup, scans two categories and stores the finished flag", async ({
  page,
  host,
}) => {
  await page.goto("/");
  await expect(stepOf(page)).toHaveText(/^Step 1 of 7/);
  await footer(page).getByRole("button", { name: "Get started" }).click();
  await footer(page).getByRole("button", { name: "I understand" }).click();
  await expect(page.getByText(/^Found history from 2 agents/)).toBeVisible();
  await footer(page).getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("checkbox", { name: "Scan Claude Code" })).toBeChecked();
  await footer(page).getByRole("button", { name: "Next" }).click();

  for (const box of await page.getByRole("main").getByRole("checkbox").all()) await box.uncheck();
  await page.getByRole("checkbox", { name: "Cloud" }).check();
  await page.getByRole("checkbox", { name: "Passwords" }).check();
  await footer(page).getByRole("button", { name: "Next" }).click();
  await expect(stepOf(page)).toHaveText(/^Step 6 of 7/);

  const ring = page.getByRole("progressbar", { name: "Scan progress" });
  await expect(ring).toHaveAttribute("aria-valuenow", "0");
  const since = host.events.length;
  await page.getByRole("button", { name: "Start scan" }).click();
  await host.waitForEvent("scan://finished", since);
  await expect(ring).toHaveAttribute("aria-valuenow", "100");
  await expect(page.getByText("Scan complete")).toBeVisible();
  // Only the two ticked categories were scanned for.
  const snapshot = await host.call("snapshot");
  expect(snapshot.runs[0].mode).toBe("full");
  for (const f of snapshot.findings) expect(["passwords", "cloud"]).toContain(f.category);

  await footer(page).getByRole("button", { name: "View results" }).click();
  await expect(page.getByRole("heading", { name: "Your security overview" })).toBeVisible();
  await footer(page).getByRole("button", { name: "Open the dashboard" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "Overview" })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem("qvn.onboarded"))).toBe("1");
});

test("explores demo data with a full scan of its own", async ({ page, host }) => {
  await page.goto("/");
  const since = host.events.length;
  await page.getByRole("button", { name: /Explore with demo data/ }).click();
  await expect(stepOf(page)).toHaveText(/^Step 6 of 7/);
  await expect(page.getByRole("banner").getByText("DEMO", { exact: true })).toBeVisible();
  await host.waitForEvent("scan://finished", since);
  await expect(page.getByText("Scan complete")).toBeVisible();
  const snapshot = await host.call("snapshot");
  expect(snapshot.demo).toBe(true);
  expect(snapshot.runs[0].mode).toBe("full");
});

test("a cancelled first scan reads as incomplete, never as all clear", async ({
  page,
  host,
  folders,
}) => {
  // Sixty-four large files keep the scan busy long enough to cancel it part-way.
  for (let i = 0; i < 64; i++) folders.sparse(`claude/paste-cache/large-${i}.txt`, 128 << 20);
  await page.goto("/");
  await footer(page).getByRole("button", { name: "Get started" }).click();
  await footer(page).getByRole("button", { name: "I understand" }).click();
  for (let step = 3; step <= 5; step++) {
    await footer(page).getByRole("button", { name: "Next" }).click();
  }
  await expect(stepOf(page)).toHaveText(/^Step 6 of 7/);
  const since = host.events.length;
  await page.getByRole("button", { name: "Start scan" }).click();
  await host.waitForEvent("scan://progress", since);
  await page.getByRole("button", { name: "Cancel scan" }).click();
  const finished = await host.waitForEvent("scan://finished", since);
  expect(finished.payload.cancelled).toBe(true);

  await expect(page.getByText("Scan cancelled")).toBeVisible();
  const ring = page.getByRole("progressbar", { name: "Scan progress" });
  await expect(ring).not.toHaveAttribute("aria-valuenow", "100");
  await expect(page.getByText("Results so far were kept but are incomplete.")).toBeVisible();

  await footer(page).getByRole("button", { name: "View results" }).click();
  await expect(
    page.getByRole("heading", { level: 1, name: "Your security overview" }),
  ).toBeVisible();
  await expect(
    page.getByRole("region", {
      name: "No security posture score: the scan did not run to the end",
    }),
  ).toContainText("Incomplete");
  await expect(page.getByText("No secrets found")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Scan again" })).toBeVisible();

  await footer(page).getByRole("button", { name: "Open the dashboard" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "Overview" })).toBeVisible();
  await expect(page.getByText(/^The last scan was cancelled/)).toBeVisible();
  await expect(page.getByText(/^The last scan found no secrets/)).toHaveCount(0);
  await expect(
    page.getByRole("img", { name: "No security posture score: no scan has run to the end yet" }),
  ).toBeVisible();
  await expect(page.getByRole("main").getByRole("button", { name: "Scan again" })).toBeEnabled();
});
