// The first-run setup in Chromium on a fresh profile: the full walk with two categories reaching the
// dispatcher, the ring rising, finishing stored; a first scan of one category that finds nothing,
// which is no all-clear; and the demo path with its own full scan.
import { expect, fakeToken, test, userRecord } from "../fixtures/index.mjs";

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

test("a first scan of one category that finds nothing gives no score and no all-clear, until a scan of everything shows the findings", async ({
  page,
  host,
  folders,
}) => {
  // A home with one credential and nothing of the category scanned for.
  folders.write(
    "claude/projects/-work-shop/d5d5d5d5-0000-4000-8000-000000000005.jsonl",
    userRecord("/work/shop", `export GITHUB_TOKEN=${fakeToken("ghp_", 36, 41)}`, {
      sessionId: "d5d5d5d5-0000-4000-8000-000000000005",
    }),
  );
  await page.goto("/");
  await footer(page).getByRole("button", { name: "Get started" }).click();
  await footer(page).getByRole("button", { name: "I understand" }).click();
  await footer(page).getByRole("button", { name: "Next" }).click();
  await footer(page).getByRole("button", { name: "Next" }).click();
  for (const box of await page.getByRole("main").getByRole("checkbox").all()) await box.uncheck();
  await page.getByRole("checkbox", { name: "Cloud" }).check();
  await footer(page).getByRole("button", { name: "Next" }).click();
  let since = host.events.length;
  await page.getByRole("button", { name: "Start scan" }).click();
  await host.waitForEvent("scan://finished", since);
  expect((await host.call("snapshot")).findings).toEqual([]);

  await footer(page).getByRole("button", { name: "View results" }).click();
  const main = page.getByRole("main");
  await expect(main.getByText("The last scan looked only for: Cloud.")).toBeVisible();
  await expect(
    page.getByRole("region", {
      name: "No security posture score: the scan did not look for everything",
    }),
  ).toContainText("Incomplete");
  await expect(main.getByText("No secrets found")).toHaveCount(0);

  await footer(page).getByRole("button", { name: "Open the dashboard" }).click();
  const narrowed = main.getByText("The last scan looked only for: Cloud.");
  const noScore = main.getByRole("img", {
    name: "No security posture score: no scan has looked for everything yet",
  });
  // The same after a restart of the page: it is kept on this device.
  for (const restart of [false, true]) {
    if (restart) await page.reload();
    await expect(narrowed).toBeVisible();
    await expect(noScore).toContainText("—");
    await expect(main.getByText(/^The last scan found no secrets/)).toHaveCount(0);
  }

  since = host.events.length;
  await main.getByRole("button", { name: "Scan for everything" }).click();
  await host.waitForEvent("scan://finished", since);
  await expect(
    main.getByRole("img", { name: /^Security posture score \d+ out of 100/ }),
  ).toBeVisible();
  await expect(narrowed).toHaveCount(0);
  const snapshot = await host.call("snapshot");
  expect(snapshot.findings.map((f) => f.category)).toEqual(["authentication"]);
  expect(snapshot.runs.map((r) => r.mode)).toEqual(["full", "full"]);
  expect(await page.evaluate(() => localStorage.getItem("qvn.narrowedScan"))).toBeNull();
});
