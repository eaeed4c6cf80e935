// The application frame in Chromium on real stores: start-up, the sidebar and its badge, the
// command palette, the header's scan control and last-scan text, the finding drawer, toasts.
import { chooseOption, expect, storeAction, test, writeAgentHomes } from "../fixtures/index.mjs";

const NAV = [
  "Overview",
  "Live Monitor",
  "AI Sources",
  "Findings",
  "Exposure Map",
  "Projects",
  "Privacy Center",
  "Remediation",
  "Reports",
  "Rules",
  "Diagnostics",
  "Settings",
  "About",
];

const sidebar = (page) => page.getByRole("navigation", { name: "Main" });
const badge = (page) => sidebar(page).getByTitle("Open high/critical secrets");
const scanButtons = (page) => [
  page.getByRole("banner").getByRole("button", { name: "Quick Scan", exact: true }),
  page.getByRole("banner").getByRole("button", { name: "Full Scan", exact: true }),
];
const scanBar = (page) => page.getByRole("banner").getByRole("progressbar", { name: "Scanning…" });

test.describe("on a scanned store", () => {
  test.use({ store: "scanned" });

  test("boots into the frame and loads every page without an error", async ({ page }) => {
    test.slow(); // thirteen pages, each loaded for the first time
    await page.goto("/");
    const nav = sidebar(page);
    await expect(nav.getByRole("button")).toHaveText(NAV.map((label) => new RegExp(`^${label}`)));
    await expect(nav.getByRole("button", { name: "Overview" })).toHaveAttribute(
      "aria-current",
      "page",
    );
    for (const button of scanButtons(page)) await expect(button).toBeEnabled();
    // Each page's module loads on its first visit; the current-page marker follows.
    for (const label of NAV) {
      const entry = nav.getByRole("button", { name: label });
      await entry.click();
      await expect(entry).toHaveAttribute("aria-current", "page");
      await expect(nav.locator("[aria-current=page]")).toHaveCount(1);
    }
    // The end of the test checks that the page reported no error and no policy violation.
  });

  test("the Findings badge counts open high-risk secrets", async ({ page, host }) => {
    await page.goto("/");
    // 7 secrets: one GitHub token twice, the e-mail address at low risk.
    await expect(badge(page)).toHaveText("6");
    const { findings } = await host.call("snapshot");
    const byRule = (rule) => findings.find((f) => f.rule_id === rule).fingerprint;
    // A status that closes a secret takes it off the count; one that keeps it open does not.
    await host.call("set_status", {
      fingerprints: [byRule("github-token")],
      status: "rotated",
      note: "",
    });
    await host.call("set_status", {
      fingerprints: [byRule("npm-token")],
      status: "rotation_required",
      note: "",
    });
    await page.reload();
    await expect(badge(page)).toHaveText("5");
  });

  test("a finding opens in the drawer; a status set there shows after the refresh", async ({
    page,
    host,
  }) => {
    await page.goto("/");
    await expect(badge(page)).toHaveText("6");
    const { findings } = await host.call("snapshot");
    const gitlab = findings.find((f) => f.rule_id === "gitlab-token");

    await storeAction(page, "openFinding", gitlab.id);
    const drawer = page.getByRole("dialog", { name: gitlab.rule_name });
    await expect(drawer).toBeVisible();
    await expect(drawer).toContainText(gitlab.masked);
    const current = drawer.locator("p", { hasText: "Current status:" });
    await expect(current).toContainText("New");

    await chooseOption(drawer.getByRole("combobox", { name: "Set status" }), "Revoked");
    await drawer.getByRole("button", { name: "Save status" }).click();
    await expect(page.getByText("Status set to “Revoked”", { exact: true })).toBeVisible();
    await expect(current).toContainText("Revoked");
    await expect(badge(page)).toHaveText("5");
    const { statuses } = await host.call("snapshot");
    expect(statuses).toEqual([
      expect.objectContaining({ fingerprint: gitlab.fingerprint, status: "revoked" }),
    ]);

    // Escape with the palette open above the drawer closes both.
    await page.keyboard.press("Control+k");
    await expect(page.getByRole("dialog", { name: "Type a command or page…" })).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });

  test("the last-scan text shows from 1280 px wide only", async ({ page }) => {
    await page.goto("/");
    const text = page.getByRole("banner").getByText(/^Last scan /);
    await expect(text).toBeVisible();
    await page.setViewportSize({ width: 1279, height: 800 });
    await expect(text).toBeHidden();
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect(text).toBeVisible();
  });
});

test.describe("the command palette", () => {
  const dialog = (page) => page.getByRole("dialog", { name: "Type a command or page…" });
  const input = (page) => dialog(page).getByRole("combobox");
  const options = (page) => dialog(page).getByRole("option");

  test("lists the entries whose label holds the query, in any case", async ({ page }) => {
    await page.goto("/");
    await page.keyboard.press("Control+k");
    await expect(input(page)).toBeFocused();
    await expect(options(page)).toHaveCount(22);
    const cases = [
      ["scan", ["Quick Scan", "Full Scan", "Deep Scan", "Privacy Scan"]],
      ["SETTINGS", ["Settings", "Settings: Dark", "Settings: Light"]],
      ["remediation", ["Remediation", "Remediation"]],
      ["taal", ["Taal: Nederlands"]],
      ["nothing like this", []],
    ];
    for (const [query, labels] of cases) {
      await input(page).fill(query);
      await expect(options(page), query).toHaveText(labels);
    }
    await expect(dialog(page)).toContainText("No matching command");
    // Enter with nothing listed does nothing.
    await input(page).press("Enter");
    await expect(dialog(page)).toBeVisible();
    await input(page).press("Escape");
    await expect(dialog(page)).toBeHidden();
  });

  test("runs the highlighted entry with Enter, after the arrows moved it", async ({ page }) => {
    await page.goto("/");
    await page.getByRole("button", { name: /Type a command or page…/ }).click();
    await input(page).fill("settings");
    await expect(options(page).first()).toHaveAttribute("aria-selected", "true");
    await input(page).press("ArrowDown");
    await input(page).press("ArrowDown");
    await input(page).press("ArrowDown"); // stops at the last row
    await expect(options(page).nth(2)).toHaveAttribute("aria-selected", "true");
    await input(page).press("ArrowUp");
    await expect(options(page).nth(1)).toHaveText("Settings: Dark");
    await expect(options(page).nth(1)).toHaveAttribute("aria-selected", "true");
    await input(page).press("Enter");
    await expect(dialog(page)).toBeHidden();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");

    // Ctrl+K again: the query is cleared, and a page entry navigates.
    await page.keyboard.press("Control+k");
    await expect(input(page)).toHaveValue("");
    await input(page).fill("rules");
    await input(page).press("Enter");
    await expect(sidebar(page).getByRole("button", { name: "Rules" })).toHaveAttribute(
      "aria-current",
      "page",
    );
  });

  test("keeps the highlighted entry in sight as the arrows move it, scrolling only as far as needed", async ({
    page,
  }) => {
    await page.goto("/");
    await page.keyboard.press("Control+k");
    await expect(options(page)).toHaveCount(22);
    const list = dialog(page).getByRole("listbox");
    // The highlighted entry's edges from the list's visible edges (negative: cut off), and how far
    // the list is scrolled.
    const place = () =>
      list.evaluate((el) => {
        const box = el.getBoundingClientRect();
        const row = el.querySelector('[aria-selected="true"]').getBoundingClientRect();
        return {
          top: row.top - box.top,
          bottom: box.bottom - row.bottom,
          scrolled: el.scrollTop,
        };
      });
    // More entries than the list shows at once.
    expect(await list.evaluate((el) => el.scrollHeight - el.clientHeight)).toBeGreaterThan(100);

    const presses = [...Array(21).fill("ArrowDown"), ...Array(21).fill("ArrowUp")];
    let row = 0;
    let scrolled = 0;
    for (const [n, key] of presses.entries()) {
      await page.keyboard.press(key);
      row += key === "ArrowDown" ? 1 : -1;
      await expect(options(page).nth(row)).toHaveAttribute("aria-selected", "true");
      const what = `${key} #${n + 1}, entry ${row + 1}`;
      // How far the entry is cut off at either edge, in pixels.
      await expect
        .poll(async () => {
          const { top, bottom } = await place();
          return Math.max(0, Math.round(-top), Math.round(-bottom));
        }, what)
        .toBeLessThanOrEqual(1);
      // Moved just enough: an entry scrolled in lies against the edge it came in by, not centred.
      const now = await place();
      if (now.scrolled !== scrolled) {
        expect(key === "ArrowDown" ? now.bottom : now.top, what).toBeLessThanOrEqual(8);
      }
      scrolled = now.scrolled;
    }

    // A row the mouse highlights is not scrolled to: the list stays where it is.
    const cut = await list.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const rows = [...el.querySelectorAll('[role="option"]')];
      const index = rows.findIndex((o) => o.getBoundingClientRect().bottom > box.bottom + 1);
      const r = rows[index].getBoundingClientRect();
      return { index, x: r.left + r.width / 2, y: (r.top + box.bottom) / 2 };
    });
    await page.mouse.move(cut.x, cut.y);
    await expect(options(page).nth(cut.index)).toHaveAttribute("aria-selected", "true");
    // Two frames drawn after the highlight moved: any scroll it started has begun.
    await page.evaluate(
      () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
    );
    expect((await place()).scrolled).toBe(scrolled);
  });
});

test.describe("the header's scan control", () => {
  test.use({ theme: "light" });

  test("follows progress events: counts, bytes and the bar by bytes", async ({ page, emit }) => {
    await page.goto("/");
    // Enabled once the store has its first answers, after it subscribed to the events.
    await expect(scanButtons(page)[1]).toBeEnabled();
    await expect(page.getByRole("banner").getByText("No scan yet")).toBeVisible();
    await expect(badge(page)).toHaveCount(0);
    const progress = (files_done, files_total, bytes_done, bytes_total) => ({
      files_done,
      files_total,
      bytes_done,
      bytes_total,
      findings: 0,
      elapsed_ms: 10,
    });
    const cases = [
      // payload, the text beside "Scanning…", the bar's value (null: indeterminate)
      [progress(1, 2, 1536, 3072), "1/2 · 1.5 KB", "50"],
      [progress(0, 4, 0, 0), "0/4 · 0 B", null],
      [progress(3, 4, 3000, 4000), "3/4 · 2.9 KB", "75"],
    ];
    for (const [payload, text, value] of cases) {
      await emit("scan://progress", payload);
      await expect(page.getByRole("banner")).toContainText(`Scanning…${text}`);
      if (value === null) await expect(scanBar(page)).not.toHaveAttribute("aria-valuenow");
      else await expect(scanBar(page)).toHaveAttribute("aria-valuenow", value);
    }
    for (const button of scanButtons(page)) await expect(button).toBeHidden();
    // No scan runs in the backend: the frame asks after a quiet spell and goes back to idle.
    await expect(scanButtons(page)[1]).toBeVisible({ timeout: 20_000 });
  });

  test("a scan started there shows its progress, then its findings", async ({
    page,
    folders,
    host,
  }) => {
    writeAgentHomes(folders);
    // Scanned first, as the largest file: it keeps the scan going for a few seconds.
    folders.sparse("claude/paste-cache/large.txt", 128 << 20);
    await page.goto("/");
    await expect(page.getByRole("banner").getByText("No scan yet")).toBeVisible();
    await scanButtons(page)[1].click();
    await expect(scanBar(page)).toBeVisible();
    await expect(page.getByRole("banner")).toContainText(/Scanning…\d\/5 · \d/);
    await expect(scanButtons(page)[1]).toBeVisible({ timeout: 60_000 });
    await expect(page.getByRole("banner").getByText(/^Last scan /)).toBeVisible();
    await expect(badge(page)).toHaveText("6");
    const { findings, last_run } = await host.call("snapshot");
    expect(findings).toHaveLength(8);
    expect(last_run).toMatchObject({ mode: "full", files_scanned: 5, cancelled: false });
  });

  test("a refused start shows the backend's text in a toast; Cancel stops the scan", async ({
    page,
    folders,
    host,
  }) => {
    // Sixty-four files keep a scan busy for far longer than the steps below take, even on a quiet
    // machine, with a progress event after each; Cancel ends it early.
    for (let i = 0; i < 64; i++) folders.sparse(`claude/paste-cache/large-${i}.txt`, 128 << 20);
    await page.goto("/");
    await expect(scanButtons(page)[1]).toBeEnabled();
    const since = host.events.length;
    await host.call("start_scan", { options: { mode: "full" } });
    await host.waitForEvent("scan://progress", since);
    await expect(scanBar(page)).toBeVisible();

    // The palette's scan entries do not check for a running scan; the backend refuses.
    await page.keyboard.press("Control+k");
    await page.keyboard.type("deep");
    await page.keyboard.press("Enter");
    const toast = page.getByText("a scan is already running", { exact: true });
    await expect(toast).toBeVisible();
    // An error toast leaves by itself after 9 s, which a busy machine can spend between the check
    // above and the click: either way it goes (the button itself is tested with the frame).
    await toast
      .locator("..")
      .getByRole("button", { name: "Dismiss" })
      .click({ timeout: 5000 })
      .catch(() => undefined);
    await expect(toast).toHaveCount(0, { timeout: 15_000 });

    // The refusal ends the running state the page had set for its own start; the next progress
    // event of the scan that runs shows it again.
    await page.getByRole("banner").getByRole("button", { name: "Cancel" }).click();
    const finished = await host.waitForEvent("scan://finished", since);
    expect(finished.payload.cancelled).toBe(true);
    await expect(scanButtons(page)[1]).toBeVisible();
  });
});

test.describe("a page opened", () => {
  const main = (page) => page.locator("main#main");
  const scrolled = (page) => main(page).evaluate((el) => el.scrollTop);
  const heading = (page, name) => page.getByRole("heading", { level: 1, name, exact: true });

  async function bySidebar(page, label) {
    await sidebar(page).getByRole("button", { name: label }).click();
    await expect(heading(page, label)).toBeVisible();
  }

  /** Scrolls the main area to its end, which must lie below the window. */
  async function scrollToEnd(page) {
    const top = await main(page).evaluate((el) => {
      el.scrollTop = el.scrollHeight;
      return el.scrollTop;
    });
    expect(top).toBeGreaterThan(0);
  }

  /** The page is at its top: its heading in view and the main area not scrolled. */
  async function expectAtTop(page, title, content) {
    await expect(heading(page, title)).toBeInViewport();
    // Its content is in as well, so a position the browser kept or clamped would show by now.
    await expect(content(page)).toBeVisible();
    expect(await scrolled(page)).toBe(0);
    await expect(heading(page, title)).toBeInViewport();
  }

  test.describe("on a scanned store", () => {
    // Low enough for the Findings page to scroll as well.
    test.use({ store: "scanned", viewport: { width: 1280, height: 600 } });

    const settled = {
      Overview: (page) => page.getByRole("heading", { name: "By severity" }),
      Settings: (page) => page.getByRole("combobox", { name: "Default scan threads" }),
      "Live Monitor": (page) => page.getByRole("heading", { name: "Activity" }),
      Findings: (page) => page.getByRole("grid", { name: "Findings" }).getByRole("row").nth(1),
    };

    // [the way, the page scrolled to its end, the page it opens, how]
    const WAYS = [
      [
        "the sidebar",
        "Overview",
        "Settings",
        (page) => sidebar(page).getByRole("button", { name: "Settings" }).click(),
      ],
      [
        "the palette",
        "Settings",
        "Live Monitor",
        async (page) => {
          await page.keyboard.press("Control+k");
          await page.keyboard.type("live monitor");
          await page.keyboard.press("Enter");
        },
      ],
      [
        "a link on the page",
        "Overview",
        "Findings",
        async (page) => {
          const link = page
            .locator("section")
            .filter({ has: page.getByRole("heading", { name: "By severity" }) })
            .getByRole("button", { name: /^High/ });
          await link.scrollIntoViewIfNeeded();
          expect(await scrolled(page)).toBeGreaterThan(0);
          await link.click();
        },
      ],
    ];
    for (const [way, from, to, open] of WAYS) {
      test(`from ${way}, at its top after ${from} was scrolled to its end`, async ({ page }) => {
        await page.goto("/");
        // Both pages shown once before: the second time they come at once, with no loading.
        await bySidebar(page, to);
        await expect(settled[to](page)).toBeVisible();
        await bySidebar(page, from);
        await expect(settled[from](page)).toBeVisible();
        await scrollToEnd(page);
        await open(page);
        await expectAtTop(page, to, settled[to]);
      });
    }

    // A page holds elements placed against something far below the window (visually hidden
    // labels at their place in a long page): the document must not grow past the window with
    // them, or a focus or a scroll into view moves the whole frame out of the window.
    test("the document itself never scrolls, whatever a page scrolls into view", async ({
      page,
    }) => {
      test.slow(); // thirteen pages
      await page.goto("/");
      for (const label of NAV) {
        await bySidebar(page, label);
        const seen = await page.evaluate(() => {
          const root = document.scrollingElement;
          const grown = root.scrollHeight - root.clientHeight;
          for (const el of document.querySelectorAll("main *")) {
            el.scrollIntoView({ block: "end" });
            if (root.scrollTop !== 0 || scrollY !== 0) break;
          }
          return { grown, top: root.scrollTop, y: scrollY };
        });
        expect(seen, label).toEqual({ grown: 0, top: 0, y: 0 });
        await main(page).evaluate((el) => {
          el.scrollTop = 0;
        });
      }
    });

    test("the drawer leaves the page where it is; the page shown opened again is at its top", async ({
      page,
      host,
    }) => {
      const { findings } = await host.call("snapshot");
      await page.goto("/");
      await bySidebar(page, "Findings");
      await expect(settled.Findings(page)).toBeVisible();
      await scrollToEnd(page);
      const kept = await scrolled(page);
      await storeAction(page, "openFinding", findings[0].id);
      const drawer = page.getByRole("dialog", { name: findings[0].rule_name });
      await expect(drawer).toContainText(findings[0].masked);
      expect(await scrolled(page)).toBe(kept);
      await page.keyboard.press("Escape");
      await expect(drawer).toBeHidden();
      expect(await scrolled(page)).toBe(kept);
      await sidebar(page).getByRole("button", { name: "Findings" }).click();
      await expectAtTop(page, "Findings", settled.Findings);
    });
  });

  test("the Overview comes back at its top, its notice and gauge in view, after AI Sources", async ({
    page,
    host,
    folders,
  }) => {
    // A first scan of Codex alone: the Overview names the home no scan has read, above the gauge.
    writeAgentHomes(folders);
    await host.scan({ mode: "full", agents: ["codex"] });
    await page.goto("/");
    const notice = page.getByText("No scan has read these yet: Claude Code (every area).");
    const gauge = page.getByRole("img", {
      name: "No security posture score: no scan has looked for everything yet",
    });
    // The first time AI Sources loads its module, the second time it comes at once.
    for (const round of [1, 2]) {
      await expect(notice, `round ${round}`).toBeVisible();
      await scrollToEnd(page);
      await expect(notice).not.toBeInViewport();
      await sidebar(page).getByRole("button", { name: "AI Sources" }).click();
      await expectAtTop(page, "AI Sources", (p) =>
        p.getByRole("checkbox", { name: "Include Claude Code in scans" }),
      );
      await scrollToEnd(page);
      await sidebar(page).getByRole("button", { name: "Overview" }).click();
      await expectAtTop(page, "Overview", () => gauge);
      await expect(notice).toBeInViewport();
      await expect(gauge).toBeInViewport();
    }
  });
});
