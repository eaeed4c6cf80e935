// The Overview in Chromium on real stores: its figures against a direct snapshot, its shortcuts
// into Findings, and the empty store's scan button.
import { expect, test, writeAgentHomes } from "../fixtures/index.mjs";

const OPEN = new Set(["new", "investigating", "confirmed", "rotation_required"]);

/** The key-figure tile with this label. */
const figure = (page, label) =>
  page
    .getByRole("main")
    .getByRole("button", { name: new RegExp(`^${label} `) })
    .first();
/** The key-figure tile whose label, value and hint read exactly so. */
const tile = (page, text) =>
  page.getByRole("main").getByRole("button", { name: text, exact: true });
const chips = (page) => page.getByRole("button", { name: /^Remove filter / });

/** What the dashboard should say, computed straight from the snapshot reply. */
function expected(snapshot) {
  const status = new Map(snapshot.statuses.map((s) => [s.fingerprint, s.status]));
  const top = new Map();
  for (const f of snapshot.findings) {
    const best = top.get(f.fingerprint);
    if (!best || f.risk.score > best.risk.score) top.set(f.fingerprint, f);
  }
  const openHigh = [...top.values()].filter(
    (f) =>
      OPEN.has(status.get(f.fingerprint) ?? "new") && ["critical", "high"].includes(f.risk.level),
  ).length;
  const count = (severity) => snapshot.findings.filter((f) => f.severity === severity).length;
  return {
    total: snapshot.summary.total,
    unique: snapshot.summary.unique_fingerprints,
    privacy: snapshot.summary.privacy_findings,
    critical: count("critical"),
    high: count("high"),
    openHigh,
    posture: Math.round(snapshot.summary.posture_score),
  };
}

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("shows the figures of a direct snapshot", async ({ page, host }) => {
    const want = expected(await host.call("snapshot"));
    expect(want.total).toBeGreaterThan(0);
    await page.goto("/");
    await expect(
      tile(page, `Total findings ${want.total} All occurrences, current results`),
    ).toBeVisible();
    await expect(
      tile(page, `Critical ${want.critical} Occurrences · ${want.high} high severity`),
    ).toBeVisible();
    await expect(
      tile(page, `High-risk open secrets ${want.openHigh} Unique, risk level critical or high`),
    ).toBeVisible();
    await expect(
      tile(
        page,
        `Unique secrets ${want.unique} ${want.privacy} privacy finding${want.privacy === 1 ? "" : "s"}`,
      ),
    ).toBeVisible();
    await expect(page.getByRole("img", { name: /^Security posture score/ })).toHaveAccessibleName(
      new RegExp(`^Security posture score ${want.posture} out of 100: `),
    );
    await expect(
      page.getByRole("button", {
        name: `Review ${want.openHigh} open high-risk secret${want.openHigh === 1 ? "" : "s"}`,
      }),
    ).toBeEnabled();
    for (const name of ["Exposure timeline", "New vs resolved", "Top projects", "AI agents"]) {
      await expect(page.getByRole("heading", { name })).toBeVisible();
    }
    await expect(
      page.getByRole("img", { name: "Donut chart of findings by severity" }),
    ).toBeVisible();
  });

  test("a severity row opens Findings filtered on that severity alone", async ({ page }) => {
    await page.goto("/");
    const donutCard = page
      .locator("section")
      .filter({ has: page.getByRole("heading", { name: "By severity" }) });
    await donutCard.getByRole("button", { name: /^High/ }).click();
    await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
    await expect(chips(page)).toHaveCount(1);
    await expect(chips(page)).toHaveAccessibleName("Remove filter Severity: High");
  });

  test("each figure opens as many rows as it shows, occurrences or secrets", async ({
    page,
    host,
  }) => {
    const want = expected(await host.call("snapshot"));
    // The store holds a secret found twice: occurrences and secrets differ.
    expect(want.total).toBeGreaterThan(want.unique);
    const severities = page
      .locator("section")
      .filter({ has: page.getByRole("heading", { name: "By severity" }) });
    const figures = [
      [() => figure(page, "Total findings"), want.total, "Every occurrence"],
      [() => figure(page, "Critical"), want.critical, "Every occurrence"],
      [() => severities.getByRole("button", { name: /^High/ }), want.high, "Every occurrence"],
      [() => figure(page, "Unique secrets"), want.unique, "One row per unique secret"],
    ];
    for (const [shown, count, grouping] of figures) {
      expect(count).toBeGreaterThan(0);
      await page.goto("/");
      await shown().click();
      await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
      await expect(page.getByRole("radio", { name: grouping })).toBeChecked();
      await expect(page.getByRole("grid")).toHaveAttribute("aria-rowcount", String(count + 1));
    }
  });

  test("the high-risk figure and the posture button land on as many secrets as they count", async ({
    page,
    host,
  }) => {
    const want = expected(await host.call("snapshot"));
    expect(want.openHigh).toBeGreaterThan(0);
    const shortcuts = [
      () => figure(page, "High-risk open secrets"),
      () => page.getByRole("button", { name: /^Review \d+ open high-risk/ }),
    ];
    for (const shortcut of shortcuts) {
      await page.goto("/");
      await shortcut().click();
      await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
      // One row per secret, plus the header row.
      await expect(page.getByRole("grid")).toHaveAttribute(
        "aria-rowcount",
        String(want.openHigh + 1),
      );
      await expect(
        page.getByRole("button", { name: /^Remove filter Risk level: (Critical|High)$/ }),
      ).toHaveCount(2);
    }
  });

  test("a top risk opens its finding in the details drawer", async ({ page, host }) => {
    const { findings } = await host.call("snapshot");
    const best = findings.reduce((a, b) => (b.risk.score > a.risk.score ? b : a));
    await page.goto("/");
    const risks = page
      .locator("section")
      .filter({ has: page.getByRole("heading", { name: "Top risks" }) });
    await risks.getByRole("listitem").first().getByRole("button").click();
    await expect(page.getByRole("dialog")).toContainText(best.rule_name);
  });
});

test.describe("on an empty store", () => {
  test.use({ store: "empty" });

  test("after a first scan of personal data only, a scan of everything started on the page shows its results", async ({
    page,
    host,
    folders,
  }) => {
    writeAgentHomes(folders);
    await host.scan({ mode: "privacy" });
    await page.goto("/");
    const notice = page.getByText("The last scan looked only for: personal data.");
    await expect(notice).toBeVisible();
    await expect(
      page.getByRole("img", {
        name: "No security posture score: no scan has looked for everything yet",
      }),
    ).toHaveText(/—/);
    const narrowedTotal = await page.getByTestId("severity-total").textContent();

    const since = host.events.length;
    await page.getByRole("button", { name: "Scan for everything" }).click();
    await host.waitForEvent("scan://finished", since);
    await expect(notice).toHaveCount(0);
    const want = expected(await host.call("snapshot"));
    expect(String(want.total)).not.toBe(narrowedTotal);
    const gauge = page.getByRole("img", { name: /^Security posture score/ });
    await expect(gauge).toHaveAccessibleName(
      new RegExp(`^Security posture score ${want.posture} out of 100: `),
    );
    await expect(page.getByTestId("posture-figure")).toHaveText(String(want.posture));
    await expect(page.getByTestId("severity-total")).toHaveText(String(want.total));
  });

  test("offers a full scan, which fills the dashboard", async ({ page, folders }) => {
    writeAgentHomes(folders);
    await page.goto("/");
    await expect(page.getByText("No scan yet", { exact: true }).first()).toBeVisible();
    await page.getByRole("main").getByRole("button", { name: "Start Full Scan" }).click();
    await expect(page.getByRole("heading", { name: "Top risks" })).toBeVisible();
    await expect(figure(page, "Total findings")).not.toContainText("—");
    await expect(page.getByRole("button", { name: "Start Full Scan" })).toHaveCount(0);
  });
});
