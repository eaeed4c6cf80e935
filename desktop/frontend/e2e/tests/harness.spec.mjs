// The harness itself: a host that is missing or ends fails the tests at once instead of leaving
// them waiting, and the fixture stores hold what the page tests rely on.
import { chmodSync } from "node:fs";
import { Host, expect, test } from "../fixtures/index.mjs";

test.describe("a host that cannot answer", () => {
  test("a missing program fails at once, naming its path", ({ folders }) => {
    const path = `${folders.root}/no-such-host`;
    expect(() => new Host(folders.env(), path)).toThrow(path);
  });

  test("a host that ends rejects every pending and every later request", async ({ folders }) => {
    // Reads one request, then ends without answering it.
    const program = folders.write("short-host.sh", "#!/bin/sh\nread line\nexit 3\n");
    chmodSync(program, 0o755);
    const host = new Host(folders.env(), program);
    const pending = [host.request({ type: "bridge" }), host.waitForEvent("scan://finished")];
    await expect(pending[0]).rejects.toThrow("the test host ended (3) before answering");
    await expect(pending[1]).rejects.toThrow("the test host ended (3)");
    await expect(host.invoke("app_info")).rejects.toThrow("ended");
    expect(await host.close()).toBe(3);
  });
});

test.describe("the scanned fixture store", () => {
  test.use({ store: "scanned" });

  test("holds findings of both agents, every project and session, no secret in the clear", async ({
    host,
    planted,
  }) => {
    const snapshot = await host.call("snapshot");
    const { findings, summary } = snapshot;
    expect(new Set(findings.map((f) => f.agent))).toEqual(new Set(["claude_code", "codex"]));
    expect(Object.keys(summary.by_project).sort()).toEqual(Object.values(planted.projects).sort());
    expect(new Set(findings.map((f) => f.session_id))).toEqual(
      new Set(Object.values(planted.sessions)),
    );
    expect(new Set(findings.map((f) => f.rule_id))).toEqual(
      new Set([
        "github-token",
        "gitlab-token",
        "stripe-secret-key",
        "slack-token",
        "npm-token",
        "huggingface-token",
        "email-address",
      ]),
    );
    // The token typed twice is one secret in two places.
    const github = findings.filter((f) => f.rule_id === "github-token");
    expect(github).toHaveLength(2);
    expect(github[0].fingerprint).toBe(github[1].fingerprint);
    const text = JSON.stringify(snapshot);
    for (const secret of Object.values(planted.secrets)) expect(text).not.toContain(secret);
  });
});

test.describe("the demo fixture store", () => {
  test.use({ store: "demo" });

  test("is in demo mode with findings of both agents", async ({ host }) => {
    expect((await host.call("app_info")).demo).toBe(true);
    const { findings } = await host.call("snapshot");
    expect(new Set(findings.map((f) => f.agent))).toEqual(new Set(["claude_code", "codex"]));
  });
});
