// The Remediation board in Chromium on a scanned store: a move sends one fingerprint with the new
// status and the note it already had, and the card lands in its lane.
import { chooseOption, expect, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

/** The commands the page posts to the dispatcher, in order, as {cmd, args}. */
function recordCommands(host) {
  const sent = [];
  const request = host.request.bind(host);
  host.request = (message) => {
    if (message.type === "post") {
      const { cmd, args } = JSON.parse(message.text);
      if (cmd !== undefined) sent.push({ cmd, args });
    }
    return request(message);
  };
  return sent;
}

const lane = (page, name) => page.getByRole("main").getByRole("region", { name, exact: true });

test("a move keeps the note, sends one fingerprint and lands the card in its lane", async ({
  page,
  host,
}) => {
  const { findings } = await host.call("snapshot");
  const gitlab = findings.find((f) => f.rule_name === "GitLab token");
  await host.call("set_status", {
    fingerprints: [gitlab.fingerprint],
    status: "investigating",
    note: "asked the repo owner",
  });
  const sent = recordCommands(host);

  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Remediation/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Remediation" })).toBeVisible();
  const card = lane(page, "Investigating").getByRole("article", { name: "GitLab token" });
  await expect(card).toBeVisible();
  await expect(lane(page, "New").getByRole("article")).toHaveCount(6);

  await chooseOption(
    card.getByRole("combobox", { name: "Move GitLab token to another status" }),
    "Rotated",
  );
  const done = lane(page, "Rotated / revoked / resolved");
  const moved = done.getByRole("article", { name: "GitLab token" });
  // The card names its own status in a lane of several.
  await expect(moved.locator("span", { hasText: /^Rotated$/ })).toBeVisible();
  await expect(page.getByText("Moved to “Rotated”")).toBeVisible();
  await expect(lane(page, "Investigating").getByRole("article")).toHaveCount(0);
  await expect(page.getByRole("progressbar", { name: "Handled" })).toHaveAttribute(
    "aria-valuenow",
    "14",
  );

  expect(sent.filter((c) => c.cmd === "set_status")).toEqual([
    {
      cmd: "set_status",
      args: { fingerprints: [gitlab.fingerprint], status: "rotated", note: "asked the repo owner" },
    },
  ]);
  const { statuses } = await host.call("snapshot");
  expect(statuses).toMatchObject([
    { fingerprint: gitlab.fingerprint, status: "rotated", note: "asked the repo owner" },
  ]);
});

test.describe("in Dutch", () => {
  test.use({ lang: "nl" });

  test("the lanes and the drawer name each status by its own Dutch name", async ({
    page,
    host,
  }) => {
    const { findings } = await host.call("snapshot");
    const gitlab = findings.find((f) => f.rule_name === "GitLab token");
    await page.goto("/");
    await storeAction(page, "navigate", "remediation");
    await expect(page.getByRole("heading", { level: 1, name: "Herstel" })).toBeVisible();
    for (const name of [
      "Nieuw",
      "In onderzoek",
      "Bevestigd",
      "Rotatie vereist",
      "Geroteerd / ingetrokken / opgelost",
      "Vals positief / geaccepteerd risico",
    ]) {
      await expect(lane(page, name)).toBeVisible();
    }

    await storeAction(page, "openFinding", gitlab.id);
    const drawer = page.getByRole("dialog");
    const status = drawer.getByRole("combobox", { name: "Status instellen" });
    await status.click();
    await expect(page.getByRole("listbox").getByRole("option")).toHaveText([
      "Nieuw",
      "In onderzoek",
      "Bevestigd",
      "Vals positief",
      "Geaccepteerd risico",
      "Rotatie vereist",
      "Geroteerd",
      "Ingetrokken",
      "Opgelost",
    ]);
    await page.getByRole("option", { name: "Ingetrokken" }).click();
    const save = drawer.getByRole("button", { name: "Status opslaan" });
    await save.click();
    await expect(page.getByText("Status op “Ingetrokken” gezet")).toBeVisible();
    // The panel is rebuilt for the new status; the button that saved keeps the focus.
    await expect(drawer.getByText("Huidige status:")).toContainText("Ingetrokken");
    await expect(save).toBeFocused();
    const { statuses } = await host.call("snapshot");
    expect(statuses).toMatchObject([{ fingerprint: gitlab.fingerprint, status: "revoked" }]);

    await page.keyboard.press("Escape");
    const moved = lane(page, "Geroteerd / ingetrokken / opgelost").getByRole("article", {
      name: "GitLab token",
    });
    await expect(moved.locator("span", { hasText: /^Ingetrokken$/ })).toBeVisible();
  });
});

// Opened in a window too narrow for all six lanes, the board is drawn where it stays: the cue
// above it that says how many lanes lie to the side is there from the page's first frame, so the
// lanes never jump down under the pointer once drawn (nothing in the page area shifts).
for (const width of [1080, 1440]) {
  test(`the board does not move once drawn, at ${width} px`, async ({ page }) => {
    await page.setViewportSize({ width, height: 800 });
    await page.goto("/");
    await expect(page.getByRole("navigation", { name: "Main" })).toBeVisible();
    await page.evaluate(() => {
      window.__qvnShifts = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          for (const source of entry.sources ?? []) {
            const node = source.node;
            if (node instanceof Element && node.closest("main")) {
              window.__qvnShifts.push({
                node: `${node.tagName.toLowerCase()}.${(node.getAttribute("class") ?? "").split(" ")[0]}`,
                from: Math.round(source.previousRect.top),
                to: Math.round(source.currentRect.top),
              });
            }
          }
        }
      }).observe({ type: "layout-shift" });
    });
    await storeAction(page, "navigate", "remediation");
    const more = page.getByRole("button", { name: /more lanes?$/ });
    await expect(more.first()).toBeVisible();
    await expect(lane(page, "New").getByRole("article").first()).toBeVisible();
    // Two frames on, for the observer to report what the last ones drew.
    await page.evaluate(
      () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
    );
    expect(await page.evaluate(() => window.__qvnShifts)).toEqual([]);
  });
}
