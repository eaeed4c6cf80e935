// The Exposure map in Chromium on real stores: the reused credentials, the details of a selected
// secret with its way into Findings, and a period that leaves nothing to draw.
import { codexRollout, expect, test, writeAgentHomes } from "../fixtures/index.mjs";

const openMap = async (page) => {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: "Exposure Map" })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Exposure Map" })).toBeVisible();
};
/** The key figure with this label, as its text reads. */
const figure = (page, label) =>
  page.getByRole("main").locator(".qvn-card", { hasText: new RegExp(`^${label}`) });
const chips = (page) => page.getByRole("button", { name: /^Remove filter / });

test.describe("a credential seen by both agents in two projects", () => {
  test.use({ store: "empty" });

  test("is listed as reused; selecting it shows its details and its Findings filter", async ({
    page,
    host,
    folders,
  }) => {
    const { secrets } = writeAgentHomes(folders);
    const session = "d5d5d5d5-0000-4000-8000-000000000005";
    folders.write(
      `codex/sessions/2026/03/03/rollout-2026-03-03T08-00-00-${session}.jsonl`,
      codexRollout(session, "/work/delta", "2026-03-03T08:00:00.000Z", [
        `export GITHUB_TOKEN=${secrets.github}`,
      ]),
    );
    await host.scan({ mode: "full" });
    await openMap(page);

    await expect(figure(page, "In multiple agents")).toHaveText(/^In multiple agents1/);
    const reused = page
      .locator("section")
      .filter({ has: page.getByRole("heading", { name: "Reused credentials" }) });
    const entry = reused.getByRole("button", { name: /GitHub token/ });
    await expect(reused.getByRole("button")).toHaveCount(1);
    await entry.click();
    await expect(entry).toHaveAttribute("aria-pressed", "true");

    const details = page.getByRole("complementary", { name: "Details of the selected node" });
    await expect(details.getByRole("heading", { name: "GitHub token" })).toBeVisible();
    await expect(details).toContainText("Seen in 2 sessions, 2 projects and 2 agents");
    await expect(details.getByRole("button", { name: "Open finding" })).toBeVisible();
    // The node's occurrences, as its details list them, and as many rows in Findings.
    const occurrences = await details
      .locator("div", { has: page.getByText("Occurrences", { exact: true }) })
      .last()
      .locator("dd")
      .innerText();
    expect(Number(occurrences)).toBeGreaterThan(1);
    await details
      .getByRole("button", { name: `Show all ${occurrences} occurrences in Findings` })
      .click();

    await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
    await expect(page.getByRole("radio", { name: "Every occurrence" })).toBeChecked();
    await expect(page.getByRole("grid")).toHaveAttribute(
      "aria-rowcount",
      String(Number(occurrences) + 1),
    );
    await expect(chips(page)).toHaveCount(1);
    await expect(chips(page)).toHaveAccessibleName(/^Remove filter Secret: /);
  });
});

test.describe("on a store scanned long ago", () => {
  test.use({ store: "scanned", clock: "2030-01-01T12:00:00Z" });

  test("the last 7 days hold no node until the filters are cleared", async ({ page }) => {
    await openMap(page);
    const graph = page.getByRole("img", { name: /^Exposure map: / });
    await expect(graph).toBeVisible();
    await page.getByRole("radio", { name: "7 d" }).click();
    await expect(page.getByText("No nodes match these filters")).toBeVisible();
    await expect(graph).toHaveCount(0);
    await expect(figure(page, "Unique secrets")).toHaveText(/^Unique secrets0/);
    await page.getByRole("main").getByRole("button", { name: "Clear filters" }).first().click();
    await expect(graph).toBeVisible();
    await expect(page.getByRole("radio", { name: "All" })).toHaveAttribute("aria-checked", "true");
  });
});
