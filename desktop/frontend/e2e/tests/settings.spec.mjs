// The Settings page in Chromium against the real dispatcher: settings written to the database in
// use and read back, and deleting all data, in demo mode only the demo data.
import { chooseOption, expect, storeAction, test } from "../fixtures/index.mjs";

async function openSettings(page) {
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: "Settings" })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Settings" })).toBeVisible();
}

test("close to tray and the monitor delay persist across a reload", async ({
  page,
  host,
  folders,
}) => {
  await page.goto("/");
  await openSettings(page);
  const tray = page.getByRole("switch", { name: "Keep running in the system tray" });
  await expect(tray).not.toBeChecked();
  await tray.click();
  await expect(tray).toBeChecked();
  await chooseOption(page.getByRole("combobox", { name: "Live monitor delay" }), "10 s");
  await expect.poll(() => host.call("get_setting", { key: "closeToTray" })).toBe("true");
  await expect.poll(() => host.call("get_setting", { key: "monitorDebounceMs" })).toBe("10000");

  await page.reload();
  await openSettings(page);
  await expect(tray).toBeChecked();
  await expect(page.getByRole("combobox", { name: "Live monitor delay" })).toHaveText("10 s");
  await expect(page.getByText(folders.data, { exact: true })).toBeVisible();
});

test("a scan holds deleting all data back, in the page and in the backend, until it ends", async ({
  page,
  folders,
  host,
}) => {
  // Sixty-four files keep a scan busy for far longer than the steps below take, with a progress
  // event after each; the scan is cancelled once the refusal was seen.
  for (let i = 0; i < 64; i++) folders.sparse(`claude/paste-cache/large-${i}.txt`, 128 << 20);
  const busy =
    "Data cannot be deleted while a scan is running. Wait for it to finish or cancel it.";
  await page.goto("/");
  await openSettings(page);
  await page.getByRole("button", { name: "Delete all data…" }).click();
  const dialog = page.getByRole("dialog", { name: "Delete all Quorvane data?" });
  const confirm = dialog.getByRole("button", { name: "Delete everything" });
  await expect(confirm).toBeEnabled();

  const since = host.events.length;
  await host.call("start_scan", { options: { mode: "full" } });
  await host.waitForEvent("scan://progress", since);
  await expect(dialog.getByText(busy)).toBeVisible();
  await expect(confirm).toBeDisabled();
  expect(await host.invoke("purge_data", {})).toEqual({ error: "a scan is running" });

  await host.call("cancel_scan");
  await host.waitForEvent("scan://finished", since);
  await expect(dialog.getByText(busy)).toHaveCount(0);
  await confirm.click();
  await expect(page.getByText("All Quorvane data was deleted.")).toBeVisible();
  const snapshot = await host.call("snapshot");
  expect(snapshot.findings).toEqual([]);
  expect(snapshot.runs).toEqual([]);
});

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("deleting all data leaves the Overview on No scan yet and keeps the settings", async ({
    page,
    host,
  }) => {
    await host.call("set_setting", { key: "scanThreads", value: "2" });
    const [secret] = (await host.call("snapshot")).findings;
    const checklistKeys = () =>
      page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("qvn.checklist.")));
    const firstStep = () => page.getByRole("dialog").getByRole("checkbox").first();
    await page.goto("/");
    // A step of the secret's remediation checklist ticked on this device.
    await storeAction(page, "openFinding", secret.id);
    await firstStep().check();
    await page.keyboard.press("Escape");
    expect(await checklistKeys()).toEqual([`qvn.checklist.${secret.fingerprint}`]);
    await openSettings(page);
    await page.getByRole("button", { name: "Delete all data…" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete all Quorvane data?" });
    await expect(dialog.getByText(/Secure deletion cannot be guaranteed/)).toBeVisible();
    await expect(dialog.getByText(/only the demo database/)).toHaveCount(0);
    await dialog.getByRole("button", { name: "Delete everything" }).click();
    await expect(page.getByText("All Quorvane data was deleted.")).toBeVisible();
    await expect(dialog).toBeHidden();

    await page
      .getByRole("navigation", { name: "Main" })
      .getByRole("button", { name: "Overview" })
      .click();
    await expect(page.getByRole("main").getByText("No scan yet")).toBeVisible();
    const snapshot = await host.call("snapshot");
    expect(snapshot.findings).toEqual([]);
    expect(snapshot.runs).toEqual([]);
    expect(await host.call("get_setting", { key: "scanThreads" })).toBe("2");

    // The checklist went with the data: the same secret found again starts with no step ticked.
    expect(await checklistKeys()).toEqual([]);
    await host.scan({ mode: "full" });
    const again = (await host.call("snapshot")).findings.find(
      (f) => f.fingerprint === secret.fingerprint,
    );
    await storeAction(page, "openFinding", again.id);
    await expect(firstStep()).not.toBeChecked();
  });

  test("deleting all data in demo mode leaves the checklists of the real secrets", async ({
    page,
    host,
  }) => {
    const [secret] = (await host.call("snapshot")).findings;
    const key = `qvn.checklist.${secret.fingerprint}`;
    const stored = () => page.evaluate((k) => localStorage.getItem(k), key);
    const firstStep = () => page.getByRole("dialog").getByRole("checkbox").first();
    await page.goto("/");
    await storeAction(page, "openFinding", secret.id);
    await firstStep().check();
    await page.keyboard.press("Escape");
    const ticked = await stored();
    expect(ticked).toContain('"done":["a0"]');

    await openSettings(page);
    const demo = page.getByRole("switch", { name: "Demo mode" });
    await demo.click();
    await expect(demo).toBeChecked();
    await page.getByRole("button", { name: "Delete all data…" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete all Quorvane data?" });
    await expect(
      dialog.getByText("Demo mode is on: only the demo database is deleted."),
    ).toBeVisible();
    await dialog.getByRole("button", { name: "Delete everything" }).click();
    await expect(page.getByText("All Quorvane data was deleted.")).toBeVisible();
    expect(await stored()).toBe(ticked);

    await demo.click();
    await expect(demo).not.toBeChecked();
    expect((await host.call("snapshot")).findings.length).toBeGreaterThan(0);
    await storeAction(page, "openFinding", secret.id);
    await expect(firstStep()).toBeChecked();
  });
});
