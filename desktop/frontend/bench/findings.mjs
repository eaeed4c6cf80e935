// The Findings page with a synthetic snapshot of 50,000 findings in Chromium (Debian's
// /usr/bin/chromium, headless): time from a search keystroke and from a sort click to the updated
// rows, time from the snapshot reply to the first rows, and how many rows exist while scrolling.
// The built front end is served from a folder; a stand-in bridge answers the commands.
//
// Playwright comes from the browser tests' own packages (e2e/node_modules).
//
//   npx vite build --outDir /tmp/qvn-dist-bench --emptyOutDir
//   node bench/findings.mjs --dist /tmp/qvn-dist-bench [--findings 50000] [--runs 7]
// Functions passed to page.evaluate run in the page.
/* global window, requestAnimationFrame */
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { findingsSnapshot } from "./findings-snapshot.mjs";

const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? args[at + 1] : fallback;
};
const DIST = option("dist", process.env.QVN_BENCH_DIST ?? "/tmp/qvn-dist-bench");
const N = Number(option("findings", "50000"));
const RUNS = Number(option("runs", "7"));
const CHROMIUM = process.env.QVN_CHROMIUM || "/usr/bin/chromium";
const ORIGIN = "https://qvn.bench";
const SEARCH_PAUSE_MS = 160;

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

const snapshotText = JSON.stringify(findingsSnapshot(N));

// The stand-in for the desktop shell's bridge. The first `snapshot` waits until the benchmark
// releases it, so that the time from the reply to the first rows can be taken.
const BRIDGE = `(() => {
  localStorage.setItem("qvn.lang", "en");
  localStorage.setItem("qvn.theme", "dark");
  localStorage.setItem("qvn.onboarded", "1");
  let release;
  window.__qvnRelease = new Promise((r) => { release = r; });
  window.__qvnReleaseSnapshot = () => release();
  let ids = 0;
  window.__QVN__ = {
    listeners: new Map(),
    emit(name, payload) {
      for (const [id, l] of this.listeners) if (l.event === name) l.handler({ event: name, id, payload });
    },
    async invoke(cmd, args) {
      switch (cmd) {
        case "plugin:event|listen": return ++ids;
        case "app_info":
          return { version: "bench", rules_version: "1", rules: 98, data_dir: "/tmp/bench", demo: false,
                   platform: "linux", developer: "", website: "", user_rule_files: [] };
        case "scan_running": return false;
        case "snapshot": {
          await window.__qvnRelease;
          const text = await (await fetch("/__bench/snapshot.json")).text();
          const value = JSON.parse(text);
          window.__qvnSnapshotAt = performance.now();
          return value;
        }
        case "set_status": return args.fingerprints.length;
        default: return null;
      }
    },
  };
})();`;

// In-page helpers: wait for a change of the grid and take the time of the DOM change and of the
// next frame after it.
const HELPERS = `(() => {
  window.__bench = {
    grid: () => document.querySelector('[role="grid"]'),
    bodyRows: () => [...document.querySelectorAll('[role="grid"] [role="row"][aria-rowindex]')].filter(
      (r) => r.getAttribute("aria-rowindex") !== "1"),
    firstRowId: () => window.__bench.bodyRows().sort(
      (a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))[0]?.id ?? "",
    state: () => {
      const g = window.__bench.grid();
      const sorted = document.querySelector('[role="columnheader"][aria-sort="ascending"], [role="columnheader"][aria-sort="descending"]');
      return [g?.getAttribute("aria-rowcount"), window.__bench.firstRowId(),
              sorted?.getAttribute("aria-colindex"), sorted?.getAttribute("aria-sort")].join("|");
    },
    lastInput: 0,
    watch(timeoutMs = 10000) {
      const before = window.__bench.state();
      return new Promise((resolve) => {
        const done = (dom) => {
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() => setTimeout(() => resolve({ dom, frame: performance.now() })));
        };
        const observer = new MutationObserver(() => {
          if (window.__bench.state() !== before) done(performance.now());
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
        const timer = setTimeout(() => { observer.disconnect(); resolve(null); }, timeoutMs);
      });
    },
  };
  for (const type of ["keydown", "pointerdown"]) {
    document.addEventListener(type, () => { window.__bench.lastInput = performance.now(); }, true);
  }
})();`;

function serve(path) {
  if (path === "/__bench/snapshot.json") return { body: snapshotText, type: TYPES[".json"] };
  const file = normalize(join(DIST, path === "/" ? "index.html" : path));
  if (!file.startsWith(normalize(DIST))) return null;
  try {
    return { body: readFileSync(file), type: TYPES[extname(file)] ?? "application/octet-stream" };
  } catch {
    return { body: readFileSync(join(DIST, "index.html")), type: TYPES[".html"] };
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) =>
  `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms (${xs.length} runs)`;

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ["--disable-background-networking", "--no-first-run", "--disable-component-update"],
});
try {
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
    colorScheme: "dark",
  });
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    const reply = url.origin === ORIGIN ? serve(url.pathname) : null;
    if (reply === null) return route.abort();
    return route.fulfill({
      status: 200,
      body: reply.body,
      headers: { "content-type": reply.type },
    });
  });
  await context.addInitScript({ content: BRIDGE });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(HELPERS);
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Findings/ })
    .click();

  // The snapshot reply, then the first rows of the grid.
  await page.evaluate(() => window.__qvnReleaseSnapshot());
  await page.waitForSelector('[role="grid"] [role="row"][aria-rowindex="2"]', { timeout: 60_000 });
  const firstRows = await page.evaluate(async () => {
    const rowsAt = performance.now();
    return rowsAt - window.__qvnSnapshotAt;
  });
  console.log(
    `Findings page with ${N.toLocaleString("en-US")} findings (Chromium, headless, 1440 × 900)`,
  );
  console.log(`snapshot reply to first rows: ${firstRows.toFixed(0)} ms`);

  const search = page.getByRole("searchbox", { name: "Search" });
  const grid = page.getByRole("grid", { name: "Findings" });

  /** One input (a key or a click), then the time until the rows changed. */
  async function timed(act) {
    const watching = page.evaluate(() => {
      window.__bench.pending = window.__bench.watch();
    });
    await watching;
    await act();
    const result = await page.evaluate(async () => {
      const r = await window.__bench.pending;
      return r === null
        ? null
        : { dom: r.dom - window.__bench.lastInput, frame: r.frame - window.__bench.lastInput };
    });
    if (result === null) throw new Error("the rows did not change");
    return result;
  }

  for (const mode of ["One row per unique secret", "Every occurrence"]) {
    await page.getByRole("radio", { name: mode }).click();
    await search.fill("project-1");
    await page.waitForTimeout(400);
    const work = [];
    const frames = [];
    for (let i = 0; i < RUNS; i++) {
      const r = await timed(() => (i % 2 === 0 ? search.press("2") : search.press("Backspace")));
      work.push(r.dom - SEARCH_PAUSE_MS);
      frames.push(r.frame - SEARCH_PAUSE_MS);
    }
    const rows = await grid.getAttribute("aria-rowcount");
    console.log(
      `\n[${mode}] search keystroke, after the ${SEARCH_PAUSE_MS} ms pause (rows ~${rows}):`,
    );
    console.log(`  to DOM:        ${fmt(work)}`);
    console.log(`  to next frame: ${fmt(frames)}`);
    await search.fill("");
    await page.waitForTimeout(400);

    console.log(
      `[${mode}] sort change, click to rows (rows ${await grid.getAttribute("aria-rowcount")}):`,
    );
    for (const column of [
      "Secret type",
      "Masked value",
      "Source",
      "Project",
      "Last seen",
      "Severity",
      "Risk",
    ]) {
      const button = page.getByRole("button", { name: `Sort by ${column}` });
      const first = await timed(() => button.click());
      const again = [];
      for (let i = 0; i < RUNS - 1; i++) again.push((await timed(() => button.click())).frame);
      console.log(`  ${column.padEnd(13)} first ${first.frame.toFixed(1)} ms; then ${fmt(again)}`);
    }

    // Scrolling: the rows that exist against the rows in view.
    const counts = await page.evaluate(async () => {
      const g = window.__bench.grid();
      const out = [];
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      for (const at of [0, 0.1, 0.37, 0.5, 0.83, 1]) {
        g.scrollTop = at * (g.scrollHeight - g.clientHeight);
        await frame();
        await frame();
        const box = g.getBoundingClientRect();
        const rows = window.__bench.bodyRows();
        const inView = rows.filter((r) => {
          const b = r.getBoundingClientRect();
          return b.bottom > box.top + 36 && b.top < box.top + g.clientHeight;
        }).length;
        out.push({ at, rendered: rows.length, inView });
      }
      g.scrollTop = 0;
      return out;
    });
    const worst = Math.max(...counts.map((c) => c.rendered - c.inView));
    console.log(
      `[${mode}] scrolling: rendered/in view ${counts.map((c) => `${c.rendered}/${c.inView}`).join(", ")}; ` +
        `at most ${worst} beyond the visible rows`,
    );
  }
  if (errors.length > 0) console.log(`\npage errors:\n${errors.join("\n")}`);
} finally {
  await browser.close();
}
