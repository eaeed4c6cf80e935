// The Privacy Center in Chromium: the e-mail address of the scanned store by kind and by rule, and
// its scan button sending a privacy scan.
import { expect, test } from "../fixtures/index.mjs";

async function openPrivacy(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Privacy Center/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Privacy Center" })).toBeVisible();
}

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("groups the privacy findings and starts a privacy scan", async ({ page, host, planted }) => {
    const snapshot = await host.call("snapshot");
    const privacy = snapshot.findings.filter(
      (f) => f.privacy || f.category === "personal-data" || f.category === "financial",
    );
    expect(privacy.length).toBeGreaterThan(0);
    await openPrivacy(page);
    await expect(
      page.getByRole("button", { name: new RegExp(`^Privacy findings ${privacy.length} `) }),
    ).toBeVisible();
    const group = page.getByRole("main").getByRole("listitem").first();
    await expect(group).toContainText(privacy[0].masked);
    for (const value of Object.values(planted.secrets)) {
      await expect(page.getByText(value)).toHaveCount(0);
    }

    const since = host.events.length;
    await page.getByRole("button", { name: "Start Privacy Scan" }).click();
    const finished = await host.waitForEvent("scan://finished", since);
    expect(finished.payload.cancelled).toBe(false);
    const runs = (await host.call("snapshot")).runs;
    expect(runs[0].mode).toBe("privacy");
    await expect(page.getByRole("button", { name: "Start Privacy Scan" })).toBeEnabled();
  });
});

test("offers a privacy scan on an empty store", async ({ page }) => {
  await openPrivacy(page);
  await expect(page.getByText("No privacy scan yet")).toBeVisible();
  await expect(page.getByText("GDPR / AVG guidance")).toBeVisible();
});
