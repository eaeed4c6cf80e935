// The built front end in Chromium against the real dispatcher: start-up under the policy, a scan
// of fixture transcripts with its events and findings, and command failures as the page sees them.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { Fixture, Host, fakeToken, launchChromium, openPage, userRecord } from "../harness.mjs";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

describe("the page in the browser", () => {
  let fixture;
  let host;
  let opened;

  beforeEach(() => {
    fixture = new Fixture();
    host = new Host(fixture);
  });

  afterEach(async () => {
    await opened?.context.close();
    opened = undefined;
    const code = await host.close();
    fixture.remove();
    assert.equal(code, 0, "the host ended with an error");
  });

  /** Asserts that the page reported nothing wrong so far. */
  async function assertClean() {
    assert.deepEqual(await opened.violations(), [], "policy violations");
    assert.deepEqual(opened.report.consoleErrors, [], "console errors");
    assert.deepEqual(opened.report.pageErrors, [], "page errors");
    assert.deepEqual(opened.report.offOrigin, [], "requests outside the origin");
  }

  /** The page's call `cmd(args)`: {value} when it resolved, {error} with what it rejected with. */
  function invokeInPage(cmd, args) {
    return opened.page.evaluate(
      ([c, a]) =>
        window.__QVN__.invoke(c, a).then(
          (value) => ({ value }),
          (error) => ({ error }),
        ),
      [cmd, args],
    );
  }

  test("boots under the policy: the shell's bridge, the store's start-up calls, no error", async () => {
    opened = await openPage(browser, host);
    const { page } = opened;
    await page.getByRole("status").filter({ hasText: "Your AI writes code." }).waitFor();
    assert.equal(await page.title(), "Quorvane");

    // The document came with the real policy header; no file failed to load.
    const html = await host.request({ type: "fetch", path: "/" });
    assert.match(html.headers["content-security-policy"], /script-src 'self'/);
    assert.match(html.headers["content-security-policy"], /connect-src 'none'/);
    const failed = [];
    page.on("requestfailed", (r) => failed.push(r.url()));
    await page.reload();
    await page.getByRole("status").filter({ hasText: "Your AI writes code." }).waitFor();
    assert.deepEqual(failed, []);

    // The bridge is the shell's frozen object, and the store subscribed to the scan events.
    const bridge = await page.evaluate(() => ({
      frozen: Object.isFrozen(window.__QVN__),
      events: [...window.__QVN__.listeners.values()].map((l) => l.event).sort(),
    }));
    assert.deepEqual(bridge, {
      frozen: true,
      events: ["scan://error", "scan://finished", "scan://progress"],
    });

    // The policy holds in the page: inline script does not run and is reported as a violation.
    const ran = await page.evaluate(async () => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.body.append(s);
      await new Promise((r) => setTimeout(r, 50));
      return window.__inlineRan === true;
    });
    assert.equal(ran, false);
    const violations = await opened.violations();
    assert.equal(violations.length, 1);
    assert.match(violations[0], /^script-src/);
    opened.report.consoleErrors = opened.report.consoleErrors.filter(
      (t) => !t.includes("Content Security Policy"),
    );
    await page.evaluate(() => window.__qvnViolations.splice(0));
    await assertClean();
  });

  test("a scan started from the page reports progress, then its findings in the snapshot", async () => {
    const github = fakeToken("ghp_", 36, 1);
    const gitlab = fakeToken("glpat-", 20, 2);
    fixture.write(
      "claude/projects/alpha/s1.jsonl",
      userRecord("/work/alpha", `token ${github}`) + userRecord("/work/alpha", `again ${github}`),
    );
    fixture.write("claude/projects/beta/s2.jsonl", userRecord("/work/beta", `gitlab ${gitlab}`));

    opened = await openPage(browser, host);
    const { page } = opened;
    await page.getByRole("status").filter({ hasText: "Your AI writes code." }).waitFor();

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

    const started = await invokeInPage("start_scan", { options: { mode: "full" } });
    assert.deepEqual(started, { value: null });
    await page.waitForFunction(() => window.__seen.some(([name]) => name !== "scan://progress"));
    const seen = await page.evaluate(() => window.__seen);

    const names = seen.map(([name]) => name);
    const last = names.length - 1;
    assert.equal(names[last], "scan://finished", JSON.stringify(seen));
    assert.ok(last >= 1, "no progress before the end");
    assert.ok(
      names.slice(0, last).every((n) => n === "scan://progress"),
      names.join(" "),
    );
    const progress = seen[last - 1][1];
    assert.equal(progress.files_done, 2);
    assert.equal(progress.files_total, 2);
    assert.equal(progress.findings, 3);
    const finished = seen[last][1];
    assert.equal(finished.cancelled, false);
    assert.equal(finished.filesScanned, 2);
    assert.equal(finished.findings, 3);
    assert.equal(finished.newHighRisk, 2);

    const { value: snapshot } = await invokeInPage("snapshot", {});
    assert.equal(snapshot.findings.length, 3);
    assert.deepEqual(snapshot.findings.map((f) => f.project).sort(), [
      "/work/alpha",
      "/work/alpha",
      "/work/beta",
    ]);
    // The page never receives a secret in the clear.
    const text = JSON.stringify(snapshot);
    assert.ok(!text.includes(github) && !text.includes(gitlab), "a secret reached the page");
    assert.equal(await invokeInPage("scan_running", {}).then((r) => r.value), false);
    await assertClean();
  });

  test("a failing command rejects in the page with its exact text", async () => {
    opened = await openPage(browser, host);
    await opened.page.getByRole("status").filter({ hasText: "Your AI writes code." }).waitFor();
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
      assert.deepEqual(await invokeInPage(cmd, args), { error }, cmd);
    }
    // The failures left no scan behind and the page still answers.
    assert.deepEqual(await invokeInPage("scan_running", {}), { value: false });
    await assertClean();
  });

  test("serves every built file byte for byte, the policy on HTML alone", async () => {
    const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
    const files = readdirSync(dist, { recursive: true, withFileTypes: true })
      .filter((e) => e.isFile())
      .map((e) => join(e.parentPath, e.name));
    assert.ok(files.length > 2, "no built front end");
    for (const file of files) {
      const path = "/" + relative(dist, file);
      const reply = await host.request({ type: "fetch", path });
      assert.equal(reply.status, 200, path);
      assert.ok(Buffer.from(reply.body_b64, "base64").equals(readFileSync(file)), path);
      assert.equal("content-security-policy" in reply.headers, path.endsWith(".html"), path);
    }
  });

  test("dialogs answer from the scripted queue, cancelled when it is empty", async () => {
    opened = await openPage(browser, host);
    await opened.page.getByRole("status").filter({ hasText: "Your AI writes code." }).waitFor();
    await host.request({ type: "dialog_answer", paths: ["/tmp/report.json"] });
    assert.deepEqual(
      await invokeInPage("plugin:dialog|save", { options: { defaultPath: "r.json" } }),
      {
        value: "/tmp/report.json",
      },
    );
    assert.deepEqual(await invokeInPage("plugin:dialog|open", { options: { multiple: true } }), {
      value: null,
    });
    await assertClean();
  });
});
