// The browser test harness: the host program (the embedded front end and the real dispatcher,
// JSON lines on standard input and output), fixture folders, and Debian's Chromium with every
// request of one origin routed to the host and the shell's own bridge script injected.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../../..");

export const ORIGIN = "https://qvn.test";
export const CHROMIUM = process.env.QVN_CHROMIUM || "/usr/bin/chromium";
export const HOST_PROGRAM =
  process.env.QVN_E2E_HOST ||
  resolve(repo, process.env.QVN_BUILD_DIR || "build/asan", "desktop/shell/qvn-e2e-host");

/** A private temporary folder with the data folder, a home and both agent homes inside. */
export class Fixture {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), "qvn-e2e-"));
    this.data = join(this.root, "data");
    this.home = join(this.root, "home");
    this.claude = join(this.root, "claude");
    this.codex = join(this.root, "codex");
    for (const dir of [this.home, this.claude, this.codex]) mkdirSync(dir, { recursive: true });
  }

  /** Writes `text` to `rel` under the fixture root (folders created) and returns the full path. */
  write(rel, text) {
    const path = join(this.root, rel);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
    return path;
  }

  env() {
    return {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      LANG: "C.UTF-8",
      TZ: "Europe/Amsterdam",
      HOME: this.home,
      QVN_HOME: this.data,
      CLAUDE_CONFIG_DIR: this.claude,
      CODEX_HOME: this.codex,
      ASAN_OPTIONS: process.env.ASAN_OPTIONS ?? "detect_leaks=0",
      UBSAN_OPTIONS: process.env.UBSAN_OPTIONS ?? "print_stacktrace=1:halt_on_error=1",
    };
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}

/**
 * A fake credential built at run time, so that no realistic-looking secret is committed: `prefix`
 * and `n` letters and digits drawn by a sequence chosen by `salt`.
 */
export function fakeToken(prefix, n, salt) {
  const alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  let x = (0x9e3779b9 ^ Math.imul(salt + 1, 0x85ebca6b)) >>> 0;
  let out = prefix;
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    out += alnum[x % alnum.length];
  }
  return out;
}

/** One transcript record typed by the user in project `cwd`, as one JSON line. */
export function userRecord(cwd, text) {
  return (
    JSON.stringify({
      type: "user",
      cwd,
      timestamp: "2026-03-01T10:00:00Z",
      message: { role: "user", content: text },
    }) + "\n"
  );
}

/** The host program: requests by id, events and notifications as they come. */
export class Host {
  constructor(fixture) {
    this.child = spawn(HOST_PROGRAM, [], {
      env: fixture.env(),
      stdio: ["pipe", "pipe", "inherit"],
    });
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.notifications = [];
    this.onEvent = null;
    this.exited = new Promise((resolveExit) => {
      this.child.on("exit", (code, signal) => {
        for (const { reject } of this.pending.values()) {
          reject(new Error(`the host ended (${code ?? signal}) before answering`));
        }
        this.pending.clear();
        resolveExit({ code, signal });
      });
    });
    this.child.on("error", (e) => {
      for (const { reject } of this.pending.values()) reject(e);
      this.pending.clear();
    });
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      const message = JSON.parse(line);
      if (message.type === "event") {
        this.events.push(message);
        this.onEvent?.(message);
      } else if (message.type === "notification") {
        this.notifications.push(message);
      } else {
        const waiter = this.pending.get(message.id);
        this.pending.delete(message.id);
        waiter?.resolve(message);
      }
    });
  }

  request(message) {
    const id = this.nextId++;
    return new Promise((resolveReply, reject) => {
      this.pending.set(id, { resolve: resolveReply, reject });
      this.child.stdin.write(JSON.stringify({ ...message, id }) + "\n");
    });
  }

  /** Ends the input and waits for the program to end; returns its exit code. */
  async close() {
    this.child.stdin.end();
    const { code } = await this.exited;
    return code;
  }
}

/**
 * Opens the page at `path` in a fresh context of `browser`, served by `host` and bridged to it the
 * way the desktop shell does. Returns the page and what it reported: policy violations, console
 * errors, page errors and requests that left the origin.
 */
export async function openPage(browser, host, path = "/") {
  const context = await browser.newContext({
    timezoneId: "Europe/Amsterdam",
    locale: "en-US",
    reducedMotion: "reduce",
    colorScheme: "dark",
    serviceWorkers: "block",
    viewport: { width: 1280, height: 800 },
  });
  const report = { violations: [], consoleErrors: [], pageErrors: [], offOrigin: [] };

  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      report.offOrigin.push(url.href);
      await route.abort("blockedbyclient");
      return;
    }
    const reply = await host.request({ type: "fetch", path: url.pathname });
    await route.fulfill({
      status: reply.status,
      headers: reply.headers,
      body: Buffer.from(reply.body_b64, "base64"),
    });
  });

  // The shell's message channel, here a binding that hands the posted text to the host; the shell's
  // own bridge script then defines window.__QVN__ on top of it, in the top frame only.
  await context.exposeBinding("__qvnPost", async (_source, text) => {
    const reply = await host.request({ type: "post", text });
    return reply.reply;
  });
  const { script, delivery } = await host.request({ type: "bridge" });
  await context.addInitScript({
    content: `(() => {
  window.__qvnViolations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__qvnViolations.push(e.violatedDirective + " " + e.blockedURI);
  });
  if (window.top !== window) return;
  const post = window.__qvnPost;
  const channel = Object.freeze({ postMessage: (text) => post(text) });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ qvn: channel }) }),
  });
})();
${script}`,
  });

  const page = await context.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") report.consoleErrors.push(m.text());
  });
  page.on("pageerror", (e) => report.pageErrors.push(String(e)));

  // Events reach the page the way the shell delivers them: the shell's delivery function body
  // run with one batch.
  host.onEvent = (event) => {
    const batch = JSON.stringify([[event.name, event.payload]]);
    page
      .evaluate(`((batch) => { ${delivery} })(${JSON.stringify(batch)})`)
      .catch((e) => report.pageErrors.push(`event delivery: ${String(e)}`));
  };

  await page.goto(`${ORIGIN}${path}`);
  return {
    context,
    page,
    report,
    async violations() {
      return [...report.violations, ...(await page.evaluate(() => window.__qvnViolations))];
    },
  };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-sync",
      "--no-first-run",
      "--no-default-browser-check",
      "--metrics-recording-only",
    ],
  });
}
