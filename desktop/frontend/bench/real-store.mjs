// The application in Chromium on a store filled by a real scan: agent history of N findings is
// generated into a temporary home, the test host (the real dispatcher) scans it in full, and the
// built front end is timed on what a user waits for: the `snapshot` reply, the first rows of the
// Findings page after it, the Overview's figures, a search keystroke and a sort change, a
// finding's details, and an export from the Reports page. It also reports the longest task that
// blocked the page during each step, and the page's JavaScript heap.
//
// The page is wired as in the browser tests (e2e/fixtures): the shell's own bridge script, every
// command answered by the host. Playwright comes from e2e/node_modules.
//
//   npx vite build --outDir /tmp/qvn-dist-bench --emptyOutDir
//   cmake --build <build folder> --target qvn-e2e-host      (a Release build)
//   node bench/real-store.mjs --dist /tmp/qvn-dist-bench --build <build folder> \
//     [--findings 50000,100000] [--runs 5] [--keep] [--profile <folder>]
//
// --profile writes a processor profile of the page (Chrome's .cpuprofile, for the browser's
// developer tools) of the first load onto the Findings page and of the first visit to the
// Overview into the folder.
// Functions passed to page.evaluate run in the page.
/* global window, document */
import { mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? args[at + 1] : fallback;
};
const DIST = resolve(option("dist", process.env.QVN_BENCH_DIST ?? "/tmp/qvn-dist-bench"));
const BUILD = resolve(option("build", process.env.QVN_BUILD_DIR ?? "build/release"));
const SIZES = option("findings", "50000,100000").split(",").map(Number);
const RUNS = Number(option("runs", "5"));
const KEEP = args.includes("--keep");
const PROFILE = option("profile", null);
const CHROMIUM = process.env.QVN_CHROMIUM || "/usr/bin/chromium";
const SEARCH_PAUSE_MS = 160;

// The fixtures read these when they are first imported.
process.env.QVN_E2E_DIST = DIST;
process.env.QVN_E2E_HOST ??= join(BUILD, "desktop/shell/qvn-e2e-host");
const { Folders, fakeToken } = await import("../e2e/fixtures/folders.mjs");
const { Host } = await import("../e2e/fixtures/host.mjs");
const { PageReport, preparedStorage, watchPage, wireContext } =
  await import("../e2e/fixtures/page.mjs");
const { chromium } = createRequire(new URL("../e2e/package.json", import.meta.url))(
  "playwright-core",
);

// ---------------------------------------------------------------------------------------------
// Agent history

// Credentials of six kinds, each after the name a developer would give it, so that the rows
// differ in rule, category and severity.
const KINDS = [
  { name: "GITHUB_TOKEN", token: (i) => fakeToken("ghp_", 36, i) },
  { name: "GITLAB_TOKEN", token: (i) => fakeToken("glpat-", 20, i) },
  { name: "STRIPE_KEY", token: (i) => fakeToken("sk_test_", 24, i) },
  {
    name: "SLACK_BOT_TOKEN",
    token: (i) => fakeToken("xoxb-", 32, i, "0123456789abcdefghijklmnopqrstuvwxyz-"),
  },
  { name: "NPM_TOKEN", token: (i) => fakeToken("npm_", 36, i) },
  { name: "HF_TOKEN", token: (i) => fakeToken("hf_", 36, i) },
];
const RECORDS_PER_FILE = 50;
const PROJECTS = 40;

const uuid = (n) => {
  const hex = n.toString(16).padStart(12, "0");
  return `00000000-0000-4000-8000-${hex}`;
};

/**
 * Claude Code transcripts of 50 records under `folders.claude`, one credential in every record,
 * each of `findings / 5` secrets written five times, over 40 projects and 60 days.
 */
function generate(folders, findings) {
  const secrets = Math.max(1, Math.floor(findings / 5));
  let written = 0;
  for (let file = 0; file * RECORDS_PER_FILE < findings; file++) {
    const project = `/home/dev/project-${file % PROJECTS}`;
    const session = uuid(file + 1);
    const day = new Date(Date.UTC(2026, 9, 1) + (file % 60) * 86_400_000);
    const lines = [];
    for (let r = 0; r < RECORDS_PER_FILE && written < findings; r++, written++) {
      const secret = written % secrets;
      const kind = KINDS[secret % KINDS.length];
      const at = new Date(day.getTime() + r * 60_000).toISOString().replace(".000", "");
      lines.push(
        JSON.stringify({
          type: "user",
          sessionId: session,
          cwd: project,
          timestamp: at,
          message: {
            role: "user",
            content: `please deploy with ${kind.name}=${kind.token(secret)} and report back`,
          },
        }),
      );
    }
    const dir = join(folders.claude, "projects", project.replaceAll("/", "-"));
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${session}.jsonl`), lines.join("\n") + "\n");
  }
}

// ---------------------------------------------------------------------------------------------
// In the page

// Runs before the shell's bridge script, which keeps its own references to JSON.parse and
// JSON.stringify: the wrapped ones note when the `snapshot` call is sent and when a large reply
// has been parsed. Long tasks are collected from the start.
const TIMING = `(() => {
  const marks = { sent: [], parsed: [], longTasks: [] };
  window.__rs = marks;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  JSON.stringify = function (value, ...rest) {
    if (value !== null && typeof value === "object" && value.cmd === "snapshot") {
      marks.sent.push(performance.now());
    }
    return stringify.call(this, value, ...rest);
  };
  JSON.parse = function (text, ...rest) {
    if (typeof text !== "string" || text.length < 1000000) return parse.call(this, text, ...rest);
    const start = performance.now();
    const value = parse.call(this, text, ...rest);
    marks.parsed.push({ start, end: performance.now(), bytes: text.length });
    return value;
  };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) marks.longTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: "longtask", buffered: true });
})();`;

// In-page helpers: the time a condition on the document first held and the frame after it; the
// state of the grid for the search and sort steps.
const HELPERS = `(() => {
  const bench = {
    bodyRows: () => [...document.querySelectorAll('[role="grid"] [role="row"][aria-rowindex]')]
      .filter((r) => r.getAttribute("aria-rowindex") !== "1"),
    gridState: () => {
      const g = document.querySelector('[role="grid"]');
      const first = bench.bodyRows().sort((a, b) =>
        Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))[0];
      const sorted = document.querySelector(
        '[role="columnheader"][aria-sort="ascending"], [role="columnheader"][aria-sort="descending"]');
      return [g?.getAttribute("aria-rowcount"), first?.id ?? "",
              sorted?.getAttribute("aria-colindex"), sorted?.getAttribute("aria-sort")].join("|");
    },
    lastInput: 0,
    // Resolves with {dom, frame} once test() holds (checked on every change of the document), or
    // null after timeoutMs.
    when(test, timeoutMs = 120000) {
      return new Promise((resolve) => {
        const done = (dom) => {
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() => setTimeout(() => resolve({ dom, frame: performance.now() })));
        };
        const observer = new MutationObserver(() => { if (test()) done(performance.now()); });
        const timer = setTimeout(() => { observer.disconnect(); resolve(null); }, timeoutMs);
        if (test()) done(performance.now());
        else observer.observe(document.body,
          { subtree: true, childList: true, attributes: true, characterData: true });
      });
    },
    gridChanged() {
      const before = bench.gridState();
      return bench.when(() => bench.gridState() !== before, 10000);
    },
    longestTask(from, to) {
      return window.__rs.longTasks
        .filter((t) => t.start + t.ms > from && t.start < to)
        .reduce((m, t) => Math.max(m, t.ms), 0);
    },
  };
  window.__bench = bench;
  for (const type of ["keydown", "pointerdown"]) {
    document.addEventListener(type, () => { bench.lastInput = performance.now(); }, true);
  }
})();`;

const FIRST_ROW = '[role="grid"] [role="row"][aria-rowindex="2"]';

// ---------------------------------------------------------------------------------------------
// Figures

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;
const spread = (xs) =>
  xs.length === 1
    ? ms(xs[0])
    : `median ${ms(median(xs))}, max ${ms(Math.max(...xs))} (${xs.length} runs)`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(0)} MiB`;

class Figures {
  constructor() {
    this.rows = new Map();
  }
  add(label, value) {
    if (!this.rows.has(label)) this.rows.set(label, []);
    this.rows.get(label).push(value);
  }
  print() {
    for (const [label, xs] of this.rows) console.log(`  ${label.padEnd(44)} ${spread(xs)}`);
  }
}

// ---------------------------------------------------------------------------------------------
// One store

async function heapUsed(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  } finally {
    await cdp.detach();
  }
}

async function nav(page, name) {
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: new RegExp(`^${name}`) })
    .click();
}

/** Runs `step()` under the page's processor profiler when profiles were asked for. */
async function profiled(page, name, step) {
  if (PROFILE === null) return step();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  try {
    return await step();
  } finally {
    const { profile } = await cdp.send("Profiler.stop");
    mkdirSync(PROFILE, { recursive: true });
    writeFileSync(join(PROFILE, `${name}.cpuprofile`), JSON.stringify(profile));
    await cdp.detach();
  }
}

/** A fresh load of the page, opened on the Findings page before the snapshot reply arrives. */
async function loadOnFindings(page, figures) {
  await page.goto("/");
  await page.evaluate(HELPERS);
  await nav(page, "Findings");
  const shown = await page.evaluate(
    (sel) => window.__bench.when(() => document.querySelector(sel) !== null),
    FIRST_ROW,
  );
  if (shown === null) throw new Error("no rows on the Findings page");
  const t = await page.evaluate(() => ({
    sent: window.__rs.sent[0],
    parsed: window.__rs.parsed.at(-1),
    snapshots: window.__rs.sent.length,
  }));
  if (t.parsed === undefined || t.sent === undefined) throw new Error("no snapshot reply seen");
  figures.add("snapshot: command sent to reply parsed", t.parsed.end - t.sent);
  figures.add("snapshot: parsing the reply (main thread)", t.parsed.end - t.parsed.start);
  figures.add("reply to first rows (DOM)", shown.dom - t.parsed.end);
  figures.add("reply to first rows (next frame)", shown.frame - t.parsed.end);
  figures.add(
    "longest task, reply to first rows",
    await page.evaluate(([a, b]) => window.__bench.longestTask(a, b), [t.parsed.end, shown.frame]),
  );
  return t.parsed.bytes;
}

/** A fresh load staying on the Overview: the reply to its key figures. */
async function loadOnOverview(page, figures) {
  await page.goto("/");
  await page.evaluate(HELPERS);
  const shown = await page.evaluate(() =>
    window.__bench.when(() => document.body.textContent.includes("Total findings")),
  );
  if (shown === null) throw new Error("the Overview showed no figures");
  const parsed = await page.evaluate(() => window.__rs.parsed.at(-1).end);
  figures.add("Overview: reply to figures (next frame)", shown.frame - parsed);
  figures.add(
    "longest task, reply to Overview figures",
    await page.evaluate(([a, b]) => window.__bench.longestTask(a, b), [parsed, shown.frame]),
  );
}

/** From the Findings page to the Overview with the snapshot loaded: the click to its figures. */
async function visitOverview(page, figures) {
  const watching = page.evaluate(() => {
    window.__bench.pending = window.__bench.when(() =>
      document.body.textContent.includes("Total findings"),
    );
  });
  await watching;
  await nav(page, "Overview");
  const r = await page.evaluate(async () => {
    const shown = await window.__bench.pending;
    const from = window.__bench.lastInput;
    return { ms: shown.frame - from, longest: window.__bench.longestTask(from, shown.frame) };
  });
  figures.add("Overview: click to figures (next frame)", r.ms);
  figures.add("longest task, click to Overview figures", r.longest);
}

/** One input, then the time from it to the changed grid. */
async function gridStep(page, act) {
  await page.evaluate(() => {
    window.__bench.pending = window.__bench.gridChanged();
  });
  await act();
  const r = await page.evaluate(async () => {
    const changed = await window.__bench.pending;
    if (changed === null) return null;
    const from = window.__bench.lastInput;
    return {
      dom: changed.dom - from,
      frame: changed.frame - from,
      longest: window.__bench.longestTask(from, changed.frame),
    };
  });
  if (r === null) throw new Error("the rows did not change");
  return r;
}

async function searchAndSort(page, figures) {
  const search = page.getByRole("searchbox", { name: "Search" });
  for (const mode of ["One row per unique secret", "Every occurrence"]) {
    const tag = mode === "Every occurrence" ? "all" : "unique";
    await page.getByRole("radio", { name: mode }).click();
    await search.fill("project-1");
    await page.waitForTimeout(400);
    for (let i = 0; i < RUNS; i++) {
      const r = await gridStep(page, () => search.press(i % 2 === 0 ? "2" : "Backspace"));
      figures.add(`[${tag}] search keystroke, after the pause (DOM)`, r.dom - SEARCH_PAUSE_MS);
      figures.add(`[${tag}] search keystroke, after the pause (frame)`, r.frame - SEARCH_PAUSE_MS);
    }
    await search.fill("");
    await page.waitForTimeout(400);
    for (const column of ["Secret type", "Source", "Last seen", "Risk"]) {
      const button = page.getByRole("button", { name: `Sort by ${column}` });
      const first = await gridStep(page, () => button.click());
      figures.add(`[${tag}] sort by ${column}, first (frame)`, first.frame);
      for (let i = 1; i < RUNS; i++) {
        figures.add(
          `[${tag}] sort by ${column}, later (frame)`,
          (await gridStep(page, () => button.click())).frame,
        );
      }
    }
  }
  await page.getByRole("radio", { name: "One row per unique secret" }).click();
}

async function openDetail(page, figures) {
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => {
      window.__bench.pending = window.__bench.when(
        () => document.querySelector('[role="dialog"] [aria-busy="false"]') !== null,
      );
    });
    const row = page.locator(`[role="grid"] [role="row"][aria-rowindex="${2 + i}"]`);
    await row.locator('[role="gridcell"][aria-colindex="5"]').click();
    const r = await page.evaluate(async () => {
      const shown = await window.__bench.pending;
      return shown === null ? null : shown.frame - window.__bench.lastInput;
    });
    if (r === null) throw new Error("the details did not open");
    figures.add("finding details: click to content (next frame)", r);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "hidden" });
  }
}

async function exportReports(page, host, folder, figures) {
  await nav(page, "Reports");
  for (const [kind, format, file] of [
    ["HTML report", "html", "report.html"],
    ["JSON", "json", "report.json"],
    ["CSV", "csv", "report.csv"],
    ["SARIF 2.1.0", "sarif", "report.sarif"],
  ]) {
    const path = join(folder, file);
    await host.answerDialogs([path]);
    await page.evaluate((p) => {
      window.__bench.pending = window.__bench.when(() =>
        [...document.querySelectorAll('[role="status"]')].some(
          (s) => s.textContent.includes("Last export") && s.textContent.includes(p),
        ),
      );
    }, path);
    await page.getByRole("button", { name: `Export… ${kind}` }).click();
    const r = await page.evaluate(async () => {
      const done = await window.__bench.pending;
      if (done === null) return null;
      const from = window.__bench.lastInput;
      return { ms: done.frame - from, longest: window.__bench.longestTask(from, done.frame) };
    });
    if (r === null) throw new Error(`the ${format} export did not finish`);
    figures.add(`export ${format}: click to done (${mib(statSync(path).size)})`, r.ms);
    figures.add(`longest task during the ${format} export`, r.longest);
    rmSync(path);
  }
}

// The host's side of the commands: the time from a command to the host's first answer (the
// reply itself, or the marker of its parts), and the pulling of the snapshot's parts, in
// milliseconds. The rest of a step's time is the page's (and the harness's transport).
const TIMED_COMMANDS = new Set(["snapshot", "finding_detail", "export_report"]);

function timeCommands(host, figures) {
  const request = host.request.bind(host);
  let pulling = null;
  host.request = async (message) => {
    if (message.type !== "post") return request(message);
    const call = JSON.parse(message.text);
    const start = performance.now();
    const answer = await request(message);
    const took = performance.now() - start;
    if (TIMED_COMMANDS.has(call.cmd)) {
      const format = call.cmd === "export_report" ? ` ${call.args.format}` : "";
      figures.add(`host: ${call.cmd}${format}, command to answer`, took);
    }
    if (call.cmd === "snapshot") {
      pulling = [];
      figures.add("host: pulling the snapshot's parts", 0);
      pulling = figures.rows.get("host: pulling the snapshot's parts");
    } else if (call.part !== undefined && pulling !== null) {
      pulling[pulling.length - 1] += took;
    }
    return answer;
  };
}

async function benchStore(browser, findings) {
  const folders = new Folders();
  const host = new Host(folders.env());
  const figures = new Figures();
  const heap = [];
  try {
    let t = performance.now();
    generate(folders, findings);
    console.log(
      `\n${findings.toLocaleString("en-US")} findings: history written in ${ms(performance.now() - t)}`,
    );
    t = performance.now();
    const finished = await host.scan({ mode: "full" });
    console.log(
      `  full scan, command to finished event: ${ms(performance.now() - t)} ` +
        `(${JSON.stringify(finished).slice(0, 160)})`,
    );

    timeCommands(host, figures);
    const report = new PageReport();
    const context = await browser.newContext({
      viewport: { width: 1440, height: 900 },
      colorScheme: "dark",
      baseURL: "https://qvn.test",
    });
    await context.addInitScript({ content: TIMING });
    await wireContext(
      context,
      host,
      report,
      preparedStorage({ lang: "en", theme: "dark", onboarded: true }),
    );
    const page = await context.newPage();
    watchPage(page, report);

    let bytes = 0;
    bytes = await profiled(page, `findings-${findings}`, () => loadOnFindings(page, figures));
    for (let i = 1; i < RUNS; i++) bytes = await loadOnFindings(page, figures);
    console.log(`  snapshot reply: ${mib(bytes)} of JSON`);
    heap.push(["Findings page open", await heapUsed(page)]);
    await searchAndSort(page, figures);
    await openDetail(page, figures);
    heap.push(["after search, sort and details", await heapUsed(page)]);
    await profiled(page, `overview-${findings}`, () => visitOverview(page, figures));
    heap.push(["Overview open", await heapUsed(page)]);
    await exportReports(page, host, folders.root, figures);
    for (let i = 0; i < RUNS; i++) await loadOnOverview(page, figures);

    figures.print();
    console.log(`  JavaScript heap in use: ${heap.map(([l, b]) => `${l} ${mib(b)}`).join("; ")}`);
    const problems = await report.all();
    for (const [kind, list] of Object.entries(problems)) {
      if (list.length > 0) console.log(`  page reported ${kind}: ${list.slice(0, 5).join(" | ")}`);
    }
    await context.close();
  } finally {
    await host.close();
    if (KEEP) console.log(`  kept ${folders.root}`);
    else folders.remove();
  }
}

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ["--disable-background-networking", "--no-first-run", "--disable-component-update"],
});
try {
  console.log(`Chromium, headless, 1440 × 900; ${RUNS} runs of each step`);
  for (const n of SIZES) await benchStore(browser, n);
} finally {
  await browser.close();
}
