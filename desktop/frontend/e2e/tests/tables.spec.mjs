// Tables from the smallest window up, in both languages, on a scanned store: the column headers
// never run into each other, and a column past the right edge of the table's frame is only
// allowed where the frame scrolls sideways and keeps the first column in place. Also what lies
// around the tables at that width: a cell's tooltip and the finding drawer, and the rule details.
// Geometry from bounding boxes, not pixels.
import { expect, storeAction, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

async function open(page, route) {
  await storeAction(page, "navigate", route);
  await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
  await expect(page.getByRole("main").locator('[aria-busy="true"]')).toHaveCount(0);
}

/**
 * Runs in the page: what is wrong with the tables in view (and the findings grid), as texts.
 * A header's content is the union of its text and icons, each cut by the boxes that clip it
 * (a label cut with an ellipsis ends where its box does); text for screen readers only is left
 * out.
 */
function tableProblems() {
  const SLACK = 0.5;
  const clips = (el) => getComputedStyle(el).overflowX !== "visible";
  const inner = (el) => {
    const box = el.getBoundingClientRect();
    return { left: box.left + el.clientLeft, right: box.left + el.clientLeft + el.clientWidth };
  };
  const screenReaderOnly = (el) =>
    getComputedStyle(el).position === "absolute" && el.clientWidth <= 1;

  function contentOf(head) {
    const parts = [];
    const walker = document.createTreeWalker(head, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const isText = node.nodeType === Node.TEXT_NODE;
      if (isText ? node.textContent.trim() === "" : node.localName !== "svg") continue;
      const holder = isText ? node.parentElement : node;
      let hidden = false;
      for (let a = holder; a !== head.parentElement; a = a.parentElement) {
        if (screenReaderOnly(a)) hidden = true;
      }
      if (hidden) continue;
      let rect;
      if (isText) {
        const range = document.createRange();
        range.selectNodeContents(node);
        rect = range.getBoundingClientRect();
      } else {
        rect = node.getBoundingClientRect();
      }
      let { left, right } = rect;
      for (let a = holder; a !== head; a = a.parentElement) {
        if (!clips(a)) continue;
        const box = a.getBoundingClientRect();
        left = Math.max(left, box.left);
        right = Math.min(right, box.right);
      }
      if (right > left) parts.push({ left, right });
    }
    if (parts.length === 0) return null;
    return {
      left: Math.min(...parts.map((p) => p.left)),
      right: Math.max(...parts.map((p) => p.right)),
    };
  }

  const problems = [];
  const page = inner(document.querySelector("main"));
  const tables = [...document.querySelectorAll('main table, main [role="grid"]')].filter(
    (t) => t.getClientRects().length > 0,
  );
  for (const table of tables) {
    const grid = table.matches('[role="grid"]');
    const name =
      table.getAttribute("aria-label") ?? table.querySelector("caption")?.textContent ?? "table";
    const heads = [...table.querySelectorAll(grid ? '[role="columnheader"]' : "thead th")];
    const columns = heads.map((head) => ({
      text: head.textContent.trim(),
      cell: head.getBoundingClientRect(),
      content: contentOf(head),
    }));
    columns.sort((a, b) => a.cell.left - b.cell.left);

    for (const [i, column] of columns.entries()) {
      const { cell, content } = column;
      if (content === null) continue;
      if (content.left < cell.left - SLACK || content.right > cell.right + SLACK) {
        problems.push(`${name}: the header "${column.text}" runs out of its column`);
      }
      const next = columns.slice(i + 1).find((c) => c.content !== null);
      if (next !== undefined && content.right > next.content.left + SLACK) {
        problems.push(`${name}: the headers "${column.text}" and "${next.text}" overlap`);
      }
    }

    // The frame: the grid itself, else the nearest box around the table that clips sideways.
    let frame = grid ? table : table.parentElement;
    while (!clips(frame)) frame = frame.parentElement;
    const view = inner(frame);
    if (view.left < page.left - SLACK || view.right > page.right + SLACK) {
      problems.push(`${name}: its frame runs past the page`);
    }
    const past = columns.filter((c) => c.cell.right > view.right + SLACK).map((c) => c.text);
    if (past.length > 0) {
      const style = getComputedStyle(frame);
      const scrolls =
        ["auto", "scroll"].includes(style.overflowX) && frame.scrollWidth > frame.clientWidth;
      const rows = [...table.querySelectorAll(grid ? '[role="row"]' : "tr")];
      const firsts = rows.map((row) =>
        grid ? row.querySelector('[aria-colindex="1"]') : row.cells[0],
      );
      const kept = firsts.every((cell) => {
        const s = cell === null ? null : getComputedStyle(cell);
        return s !== null && s.position === "sticky" && s.left === "0px";
      });
      if (!scrolls || !kept) {
        problems.push(
          `${name}: ${past.join(", ")} past the right edge, ` +
            `${scrolls ? "scrolling" : "not scrolling"}, first column ${kept ? "kept" : "not kept"}`,
        );
      }
    }
  }
  return problems;
}

const PAGES = [
  { route: "projects" },
  { route: "sessions" },
  { route: "sources" },
  { route: "findings" },
  { route: "diagnostics" },
  { route: "rules", section: { en: "Exceptions", nl: "Uitzonderingen" } },
  { route: "about" },
];

for (const lang of ["nl", "en"]) {
  for (const width of [1080, 1440]) {
    test.describe(`${lang} at ${width} px`, () => {
      test.use({ lang, viewport: { width, height: 900 } });

      test("every table keeps its headers apart and its columns in view or scrolls", async ({
        page,
        host,
      }) => {
        test.slow();
        // An exception, so that the Rules page has its table.
        await host.call("add_exception", {
          kind: "path",
          value: "/work/nowhere/notes.md",
          reason: "A note of our own",
          expiresAt: null,
        });
        await page.goto("/");
        for (const { route, section } of PAGES) {
          await open(page, route);
          if (section !== undefined) {
            await page.getByRole("radio", { name: section[lang] }).click();
          }
          const tables = page.getByRole("main").locator('table, [role="grid"]');
          await expect(tables.first()).toBeVisible();
          expect.soft(await page.evaluate(tableProblems), route).toEqual([]);
        }
      });
    });
  }
}

test.describe("at 1080 px", () => {
  test.use({ viewport: { width: 1080, height: 800 } });

  test("a cell's tooltip goes when the drawer opens, which shows the whole fingerprint", async ({
    page,
    host,
  }) => {
    const fingerprints = (await host.call("snapshot")).findings.map((f) => f.fingerprint);
    await page.goto("/");
    await open(page, "findings");
    const grid = page.getByRole("grid", { name: "Findings" });
    const cell = grid.getByRole("row").nth(1).getByRole("gridcell").nth(3);
    await cell.hover();
    const tip = page.getByRole("tooltip");
    await expect(tip).toBeVisible();
    await expect(tip).toHaveText((await cell.textContent()).trim());

    await cell.click();
    const drawer = page.getByRole("dialog");
    await expect(drawer).toBeVisible();
    await expect(page.getByRole("tooltip")).toHaveCount(0);

    const value = drawer.locator("dt", { hasText: /^Fingerprint$/ }).locator("xpath=../dd");
    const text = (await value.textContent()).trim();
    expect(text).toMatch(/^[0-9a-f]{16}$/);
    expect(fingerprints).toContain(text);
    // Not cut by its box either.
    const shown = value.getByText(text, { exact: true });
    expect(await shown.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    const [box, panel] = [await shown.boundingBox(), await drawer.boundingBox()];
    expect(box.x + box.width).toBeLessThanOrEqual(panel.x + panel.width);
    await expect(drawer.getByRole("button", { name: "Copy fingerprint" })).toBeVisible();
  });

  for (const lang of ["nl", "en"]) {
    test.describe(lang, () => {
      test.use({ lang });

      test("a chosen rule's details are in view, for the first rule and the last", async ({
        page,
      }) => {
        await page.goto("/");
        await open(page, "rules");
        const rules = page.getByRole("main").getByRole("list").getByRole("button");
        await expect(rules).toHaveCount(98);
        for (const rule of [rules.first(), rules.last()]) {
          await rule.scrollIntoViewIfNeeded();
          await rule.click();
          await expect(rule).toHaveAttribute("aria-pressed", "true");
          const name = (
            await rule.locator("span").first().locator("span").first().textContent()
          ).trim();
          const details = page.getByRole("region", {
            name: lang === "nl" ? "Regeldetails" : "Rule details",
          });
          await expect(details.getByRole("heading", { name, exact: true })).toBeInViewport({
            ratio: 1,
          });
          // The chosen rule stays in view beside them.
          await expect(rule).toBeInViewport();
        }
      });
    });
  }
});
