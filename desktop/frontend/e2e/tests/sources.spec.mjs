// AI Sources in Chromium against real discovery: homes set by environment variables, a selection
// that survives a reload, and a custom folder scanned through the dialog.
import { expect, fakeToken, test, userRecord, writeAgentHomes } from "../fixtures/index.mjs";

async function openSources(page) {
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^AI Sources/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "AI Sources" })).toBeVisible();
}

test.use({ store: "scanned" });

test("shows where each home came from and keeps the selection after a reload", async ({
  page,
  host,
  folders,
}) => {
  await page.goto("/");
  await openSources(page);
  const claude = page.getByRole("region", { name: "Claude Code" });
  await expect(
    claude.getByText("Set by the CLAUDE_CONFIG_DIR environment variable").first(),
  ).toBeVisible();
  await expect(claude.getByText(folders.claude, { exact: true })).toBeVisible();
  const codex = page.getByRole("region", { name: "OpenAI Codex" });
  await expect(codex.getByText("Set by the CODEX_HOME environment variable").first()).toBeVisible();

  await codex.getByRole("checkbox", { name: "Include OpenAI Codex in scans" }).uncheck();
  await claude.getByRole("checkbox", { name: "Include Config backups" }).check();
  await expect
    .poll(() => host.call("get_setting", { key: "scanSelection" }))
    .toBe('{"v":1,"agents":{"codex":false},"areas":{"claude.backups":true}}');

  await page.reload();
  await openSources(page);
  await expect(
    page.getByRole("checkbox", { name: "Include OpenAI Codex in scans" }),
  ).not.toBeChecked();
  await expect(page.getByRole("checkbox", { name: "Include Config backups" })).toBeChecked();
  await expect(page.getByText("Excluded from scans")).toBeVisible();
});

test("scans a folder chosen in the dialog on its own", async ({ page, host, folders }) => {
  const file = folders.write(
    "home/export/chat.jsonl",
    userRecord("/work/export", `token ${fakeToken("ghp_", 36, 91)}`),
  );
  const folder = file.slice(0, file.lastIndexOf("/"));
  await page.goto("/");
  await openSources(page);
  await host.answerDialogs([folder]);
  const since = host.events.length;
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await expect(page.getByText("Scanning the chosen location in Full mode.")).toBeVisible();
  await host.waitForEvent("scan://finished", since);
  const snapshot = await host.call("snapshot");
  expect(snapshot.runs[0].files_scanned).toBe(1);
  expect(snapshot.findings.some((f) => f.location.path === file)).toBe(true);
});

test("says what of a chosen folder was skipped and why", async ({ page, host, folders }) => {
  // An agent home beside the profile, not inside it: the scan refuses it as another profile.
  await page.goto("/");
  await openSources(page);
  await host.answerDialogs([folders.claude]);
  const since = host.events.length;
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await host.waitForEvent("scan://finished", since);
  const { issues } = await host.call("snapshot");
  const skipped = issues.filter((i) => i.kind === "skipped" && i.path === folders.claude);
  expect(skipped).toHaveLength(1);
  const said = page.getByText(`Not everything in ${folders.claude} was scanned:`);
  await expect(said).toBeVisible();
  await expect(said.locator("..").getByRole("listitem")).toHaveText([
    `${folders.claude}: ${skipped[0].message}`,
  ]);
});

test.describe("a first scan", () => {
  test.use({ store: "empty" });

  test("of one agent gives no all-clear or score and names the home it did not read", async ({
    page,
    host,
    folders,
  }) => {
    writeAgentHomes(folders);
    await page.goto("/");
    await openSources(page);
    await page.getByRole("checkbox", { name: "Include Claude Code in scans" }).uncheck();
    const since = host.events.length;
    await page.getByRole("button", { name: /^Start \w+ scan$/ }).click();
    await host.waitForEvent("scan://finished", since);
    const { scanned_areas: read } = await host.call("snapshot");
    expect(read.length).toBeGreaterThan(0);
    expect(read.every((id) => id.startsWith("codex."))).toBe(true);

    await page
      .getByRole("navigation", { name: "Main" })
      .getByRole("button", { name: /^Overview/ })
      .click();
    await expect(
      page.getByText("No scan has read these yet: Claude Code (every area)."),
    ).toBeVisible();
    await expect(
      page.getByRole("img", {
        name: "No security posture score: no scan has looked for everything yet",
      }),
    ).toHaveText(/—/);
    await expect(page.getByText(/^The last scan found no secrets/)).toHaveCount(0);
    // A reload asks again and says the same.
    await page.reload();
    await expect(
      page.getByText("No scan has read these yet: Claude Code (every area)."),
    ).toBeVisible();
  });
});
