// The built front end in Chromium against the real dispatcher: start-up under the policy, a scan
// of fixture transcripts with its events and findings, command failures as the page sees them,
// and the files the host serves.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import {
  embeddedFolder,
  expect,
  fakeToken,
  invokeInPage,
  serveFromFolder,
  test,
  userRecord,
} from "../fixtures/index.mjs";

/** The folder the host embeds. */
const EMBEDDED = embeddedFolder();

/** Waits until the store has started: its scan event listeners are registered in the bridge. */
async function storeStarted(page) {
  await expect
    .poll(() =>
      page.evaluate(() =>
        window.__QVN__ ? [...window.__QVN__.listeners.values()].map((l) => l.event).sort() : [],
      ),
    )
    .toEqual(["scan://error", "scan://finished", "scan://progress"]);
}

test("boots under the policy: the shell's bridge, the store's start-up calls, no error", async ({
  page,
  host,
  pageReport,
}) => {
  await page.goto("/");
  await storeStarted(page);
  await expect(page).toHaveTitle("Quorvane");

  // The document came with the real policy header; no file failed to load.
  const html = await host.fetch("/");
  expect(html.headers["content-security-policy"]).toMatch(/script-src 'self'/);
  expect(html.headers["content-security-policy"]).toMatch(/connect-src 'none'/);
  // A file that failed, or was not found; a request the reload itself cut short is no failure.
  const failed = [];
  page.on("requestfailed", (r) => {
    if (r.failure()?.errorText !== "net::ERR_ABORTED") failed.push(r.url());
  });
  page.on("response", (r) => {
    if (r.status() !== 200) failed.push(`${r.url()}: ${r.status()}`);
  });
  await page.reload();
  await storeStarted(page);
  expect(failed).toEqual([]);

  // The bridge is the shell's frozen object.
  expect(await page.evaluate(() => Object.isFrozen(window.__QVN__))).toBe(true);

  // The policy holds in the page: inline script does not run and is reported as a violation.
  // An inline script that may run does so as it is inserted; the report comes as an event.
  const ran = await page.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true;";
    document.body.append(s);
    return window.__inlineRan === true;
  });
  expect(ran).toBe(false);
  await expect.poll(() => pageReport.violations()).toHaveLength(1);
  const violations = await pageReport.violations();
  expect(violations[0]).toMatch(/^script-src/);
  // The browser's console message comes on its own way: waited for before the report is cleared.
  await expect.poll(() => pageReport.consoleErrors.length).toBeGreaterThan(0);
  expect(pageReport.consoleErrors.every((t) => t.includes("Content Security Policy"))).toBe(true);
  await pageReport.clear();
});

test("a scan started from the page reports progress, then its findings in the snapshot", async ({
  page,
  folders,
}) => {
  const github = fakeToken("ghp_", 36, 1);
  const gitlab = fakeToken("glpat-", 20, 2);
  folders.write(
    "claude/projects/alpha/s1.jsonl",
    userRecord("/work/alpha", `token ${github}`) + userRecord("/work/alpha", `again ${github}`),
  );
  folders.write("claude/projects/beta/s2.jsonl", userRecord("/work/beta", `gitlab ${gitlab}`));

  await page.goto("/");
  await storeStarted(page);

  // The page's own listeners, through the same bridge calls the front end makes.
  await page.evaluate(async () => {
    window.__seen = [];
    for (const event of ["scan://progress", "scan://finished", "scan://error"]) {
      const id = await window.__QVN__.invoke("plugin:event|listen", { event });
      window.__QVN__.listeners.set(id, {
        event,
        handler: (m) => window.__seen.push([m.event, m.payload]),
      });
    }
  });

  expect(await invokeInPage(page, "start_scan", { options: { mode: "full" } })).toEqual({
    value: null,
  });
  await page.waitForFunction(() => window.__seen.some(([name]) => name !== "scan://progress"));
  const seen = await page.evaluate(() => window.__seen);

  const names = seen.map(([name]) => name);
  const last = names.length - 1;
  expect(names[last], JSON.stringify(seen)).toBe("scan://finished");
  expect(last, "no progress before the end").toBeGreaterThanOrEqual(1);
  expect(
    names.slice(0, last).every((n) => n === "scan://progress"),
    names.join(" "),
  ).toBe(true);
  const progress = seen[last - 1][1];
  expect(progress).toMatchObject({ files_done: 2, files_total: 2, findings: 3 });
  expect(seen[last][1]).toMatchObject({
    cancelled: false,
    filesScanned: 2,
    findings: 3,
    newHighRisk: 2,
  });

  const { value: snapshot } = await invokeInPage(page, "snapshot", {});
  expect(snapshot.findings.map((f) => f.project).sort()).toEqual([
    "/work/alpha",
    "/work/alpha",
    "/work/beta",
  ]);
  // The page never receives a secret in the clear.
  const text = JSON.stringify(snapshot);
  expect(text.includes(github) || text.includes(gitlab), "a secret reached the page").toBe(false);
  expect(await invokeInPage(page, "scan_running", {})).toEqual({ value: false });
});

test("a failing command rejects in the page with its exact text", async ({ page }) => {
  await page.goto("/");
  await storeStarted(page);
  const cases = [
    ["start_scan", { options: { mode: "Quick" } }, "unknown scan mode 'Quick'"],
    [
      "start_scan",
      {},
      "invalid args `options` for command `start_scan`: command start_scan missing required key options",
    ],
    ["no_such_command", {}, "Command no_such_command not found"],
    ["plugin:shell|open", {}, "Command plugin:shell|open not allowed"],
  ];
  for (const [cmd, args, error] of cases) {
    expect(await invokeInPage(page, cmd, args), cmd).toEqual({ error });
  }
  // The failures left no scan behind and the page still answers.
  expect(await invokeInPage(page, "scan_running", {})).toEqual({ value: false });
});

test("dialogs answer from the scripted queue, cancelled when it is empty", async ({
  page,
  host,
}) => {
  await page.goto("/");
  await storeStarted(page);
  await host.answerDialogs(["/tmp/report.json"]);
  expect(
    await invokeInPage(page, "plugin:dialog|save", { options: { defaultPath: "r.json" } }),
  ).toEqual({ value: "/tmp/report.json" });
  expect(await invokeInPage(page, "plugin:dialog|open", { options: { multiple: true } })).toEqual({
    value: null,
  });
});

test.describe("the files the host serves", () => {
  const files = () =>
    readdirSync(EMBEDDED, { recursive: true, withFileTypes: true })
      .filter((e) => e.isFile())
      .map((e) => "/" + relative(EMBEDDED, join(e.parentPath, e.name)));

  test("every built file byte for byte, the policy on HTML alone", async ({ host }) => {
    const paths = files();
    expect(paths.length, "no built front end").toBeGreaterThan(2);
    for (const path of paths) {
      const reply = await host.fetch(path);
      expect(reply.status, path).toBe(200);
      expect(reply.body.equals(readFileSync(join(EMBEDDED, path))), path).toBe(true);
      expect("content-security-policy" in reply.headers, path).toBe(path.endsWith(".html"));
    }
  });

  // QVN_E2E_DIST serves a build from a folder in the host's place: the same folder must give the
  // same answers as the host gives for the files embedded from it.
  test("a built folder is served as the host serves it", async ({ host }) => {
    const script = files().find((p) => p.endsWith(".js"));
    const style = files().find((p) => p.endsWith(".css"));
    const requests = ["/", "", "/index.html", "/index", "/findings", "/no/such/file.js"];
    requests.push(script, script.toUpperCase(), style);
    const policy = (await host.fetch("/")).headers["content-security-policy"];
    for (const path of requests) {
      const fromHost = await host.fetch(path);
      const fromFolder = serveFromFolder(EMBEDDED, path, policy);
      expect(fromFolder.status, path).toBe(fromHost.status);
      expect(fromFolder.headers, path).toEqual(fromHost.headers);
      expect(fromFolder.body.equals(fromHost.body), path).toBe(true);
    }
  });
});
