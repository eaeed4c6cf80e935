// The Privacy Center in Chromium: the e-mail address of the scanned store by kind and by rule, its
// scan button sending a privacy scan, and its total opening every finding it counts, those of a
// custom rule of personal data without the privacy flag too.
import { expect, test, userRecord } from "../fixtures/index.mjs";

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

test.describe("with a custom rule of personal data without the privacy flag", () => {
  test.use({ store: "scanned" });

  test("the Privacy findings figure opens as many rows as it counts", async ({
    page,
    host,
    folders,
  }) => {
    folders.write(
      "data/rules/badges.toml",
      [
        "[[rule]]",
        'id = "acme-badge"',
        'name = "Acme badge number"',
        'category = "personal-data"',
        'severity = "low"',
        "confidence = 80",
        'regex = "BADGE-[0-9]{6}"',
        'keywords = ["badge"]',
        "privacy = false",
        'description = "Staff badge number."',
        "",
      ].join("\n"),
    );
    folders.write(
      "claude/projects/-work-badges/s1.jsonl",
      userRecord("/work/badges", "badges BADGE-123456 and BADGE-654321"),
    );
    await host.scan({ mode: "full" });
    const { findings } = await host.call("snapshot");
    const badges = findings.filter((f) => f.rule_id === "acme-badge");
    expect(badges.map((f) => f.privacy)).toEqual([false, false]);
    const privacy = findings.filter(
      (f) => f.privacy || f.category === "personal-data" || f.category === "financial",
    );

    await openPrivacy(page);
    const figure = page.getByRole("button", {
      name: new RegExp(`^Privacy findings ${privacy.length} `),
    });
    await figure.click();
    await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
    await expect(page.getByRole("grid", { name: "Findings" })).toHaveAttribute(
      "aria-rowcount",
      String(privacy.length + 1),
    );
  });
});

test("offers a privacy scan on an empty store", async ({ page }) => {
  await openPrivacy(page);
  await expect(page.getByText("No privacy scan yet")).toBeVisible();
  await expect(page.getByText("GDPR / AVG guidance")).toBeVisible();
});
