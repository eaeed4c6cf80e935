// The Live Monitor in Chromium against the real folder monitor: it starts on the fixture's agent
// homes, a line appended to a transcript gives an automatic scan in the feed, it stops, its new
// high-risk secrets open on the Findings page without those of earlier scans, and with no agent
// folder to watch the start failure is shown.
import { appendFileSync, rmSync } from "node:fs";
import { expect, fakeToken, test, userRecord } from "../fixtures/index.mjs";

const T0 = new Date("2026-03-05T10:00:00Z");

async function openLive(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Live Monitor/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Live Monitor" })).toBeVisible();
}

const feed = (page) => page.getByRole("list", { name: "Activity" });
const tile = (page, label) =>
  page.getByRole("main").locator(".qvn-card").filter({ hasText: label });

test("watches the agent homes, scans an appended transcript line and stops", async ({
  page,
  host,
  folders,
}) => {
  const transcript = folders.write(
    "claude/projects/-work-live/s1.jsonl",
    userRecord("/work/live", "hello"),
  );
  await host.call("set_setting", { key: "monitorDebounceMs", value: "500" });
  await page.clock.install({ time: T0 });
  await openLive(page);

  await page.getByRole("button", { name: "Start monitoring" }).click();
  await expect(page.getByRole("button", { name: "Stop monitoring" })).toBeVisible();
  await expect(feed(page)).toContainText("Monitoring started");
  await expect(page.getByText(folders.claude, { exact: true })).toBeVisible();
  await expect(page.getByText(folders.codex, { exact: true })).toBeVisible();
  expect(await host.call("monitor_status")).toMatchObject({
    running: true,
    watched: [folders.claude, folders.codex],
  });

  // From here the page's time stands still until the test moves it.
  await page.clock.pauseAt(new Date(T0.getTime() + 60_000));
  const since = host.events.length;
  appendFileSync(transcript, userRecord("/work/live", `token ${fakeToken("ghp_", 36, 71)}`));
  await host.waitForEvent("monitor://scan", since);

  const entry = feed(page).getByRole("listitem").first();
  await expect(entry).toContainText("Quick scan finished: 1 changed file scanned");
  await expect(entry).toContainText("11:01:00");
  await expect(page.getByText(/^1 scan · 1 file scanned · \d+ new high-risk/)).toBeVisible();

  // The next poll, three seconds on, reads the monitor's own count.
  await page.clock.runFor(3000);
  await expect(tile(page, "Automatic scans")).toContainText("1");
  await expect(tile(page, "Last automatic scan")).toContainText("Started by a file change");

  await page.getByRole("button", { name: "Stop monitoring" }).click();
  await expect(page.getByRole("button", { name: "Start monitoring" })).toBeEnabled();
  await expect(feed(page).getByRole("listitem").first()).toContainText("Monitoring stopped");
  await expect(page.getByRole("status", { name: "Status" })).toContainText("Stopped");
  expect(await host.call("monitor_status")).toMatchObject({ running: false, watched: [] });

  // The scan's new high-risk secrets open one row each (the page's time runs again for that).
  await page.clock.resume();
  const count = await feed(page)
    .getByText(/^\d+ new high-risk secrets?$/)
    .innerText();
  const n = Number.parseInt(count, 10);
  expect(n).toBeGreaterThan(0);
  await feed(page).getByRole("button", { name: "View new high-risk secrets" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
  await expect(page.getByRole("radio", { name: "One row per unique secret" })).toBeChecked();
  await expect(page.getByRole("grid")).toHaveAttribute("aria-rowcount", String(n + 1));
});

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("a scan's new high-risk secrets open alone, not those of earlier scans still new", async ({
    page,
    host,
    folders,
  }) => {
    const before = await host.call("snapshot");
    const transcript = folders.write(
      "claude/projects/-work-later/s1.jsonl",
      userRecord("/work/later", "hello"),
    );
    await host.call("set_setting", { key: "monitorDebounceMs", value: "500" });
    await openLive(page);
    await page.getByRole("button", { name: "Start monitoring" }).click();
    await expect(feed(page)).toContainText("Monitoring started");

    const since = host.events.length;
    appendFileSync(transcript, userRecord("/work/later", `token ${fakeToken("ghp_", 36, 93)}`));
    const event = await host.waitForEvent("monitor://scan", since);
    expect(event.payload.newHighRisk).toBe(1);
    const entry = feed(page).getByRole("listitem").filter({ hasText: "Quick scan finished" });
    await expect(entry).toContainText("1 new high-risk secret");
    await page.getByRole("button", { name: "Stop monitoring" }).click();
    await expect(page.getByRole("button", { name: "Start monitoring" })).toBeEnabled();

    // The scanned store's open high-risk secrets wait from the earlier scan, still "new".
    const after = await host.call("snapshot");
    const earlier = new Set(before.findings.map((f) => f.fingerprint));
    const added = after.findings.filter((f) => !earlier.has(f.fingerprint));
    expect(added.map((f) => f.project)).toEqual(["/work/later"]);
    expect(after.statuses).toEqual([]);

    await entry.getByRole("button", { name: "View new high-risk secrets" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
    const grid = page.getByRole("grid", { name: "Findings" });
    await expect(grid).toHaveAttribute("aria-rowcount", "2");
    await expect(grid.getByRole("row").nth(1)).toContainText(added[0].masked);
    await expect(page.getByRole("button", { name: /^Remove filter First seen: / })).toBeVisible();
  });
});

test("shows the start failure when there is no agent folder to watch", async ({
  page,
  folders,
}) => {
  rmSync(folders.claude, { recursive: true, force: true });
  rmSync(folders.codex, { recursive: true, force: true });
  await openLive(page);

  await page.getByRole("button", { name: "Start monitoring" }).click();
  await expect(feed(page)).toContainText(
    "Monitor error: no AI agent data directories found to watch",
  );
  await expect(page.getByRole("button", { name: "Start monitoring" })).toBeEnabled();
  await expect(page.getByRole("status", { name: "Status" })).toContainText("Stopped");
});
