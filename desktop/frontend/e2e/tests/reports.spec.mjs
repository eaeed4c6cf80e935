// The Reports page in Chromium on a scanned store: every report kind is written through the save
// dialog to the chosen file, the line over them counts what an export holds after a quick scan,
// and a redacted copy is written, verified, and refused a second time over the same output.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, fakeToken, test, userRecord } from "../fixtures/index.mjs";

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

async function openReports(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Reports/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Reports" })).toBeVisible();
}

const KINDS = [
  { name: "HTML report", format: "html", file: "report.html", check: /<html/i },
  { name: "PDF-ready HTML", format: "html", file: "report-print.html", check: /<html/i },
  { name: "JSON", format: "json", file: "report.json", check: /"findings"/ },
  { name: "CSV", format: "csv", file: "report.csv", check: /GitHub token/ },
  { name: "SARIF 2.1.0", format: "sarif", file: "report.sarif", check: /"2\.1\.0"/ },
];

test("exports each report kind to the file chosen in the save dialog", async ({
  page,
  host,
  folders,
}) => {
  const sent = recordCommands(host);
  await openReports(page);
  await expect(
    page.getByText("8 findings currently stored (latest state of all scanned files)"),
  ).toBeVisible();

  for (const kind of KINDS) {
    const path = join(folders.root, kind.file);
    await host.answerDialogs([path]);
    await page.getByRole("button", { name: `Export… ${kind.name}` }).click();
    await expect(page.getByRole("status").filter({ hasText: "Last export" })).toContainText(path);
    expect(existsSync(path)).toBe(true);
    expect(readFileSync(path, "utf8")).toMatch(kind.check);
  }

  const exports = sent.filter((c) => c.cmd === "export_report").map((c) => c.args.format);
  expect(exports).toEqual(KINDS.map((k) => k.format));
  const saves = sent.filter((c) => c.cmd === "plugin:dialog|save").map((c) => c.args.options);
  expect(saves[1]).toEqual({
    defaultPath: expect.stringMatching(/^quorvane-report-\d{4}-\d{2}-\d{2}-print\.html$/),
    filters: [{ name: "HTML", extensions: ["html"] }],
  });
  expect(saves[4].filters).toEqual([{ name: "SARIF", extensions: ["sarif"] }]);
});

test("after a quick scan of one file the line counts every stored finding, as the export holds", async ({
  page,
  host,
  folders,
}) => {
  folders.write(
    "claude/projects/-work-quick/s1.jsonl",
    userRecord("/work/quick", `token ${fakeToken("ghp_", 36, 57)}`),
  );
  const finished = await host.scan({ mode: "quick" });
  expect(finished.filesScanned).toBe(1);
  const { summary, last_run: run } = await host.call("snapshot");
  expect(run).toMatchObject({ mode: "quick", findings: 1 });
  expect(summary.total).toBe(9);

  await openReports(page);
  await expect(
    page.getByText("9 findings currently stored (latest state of all scanned files)"),
  ).toBeVisible();
  await expect(page.getByText(/from the last scan/)).toHaveCount(0);

  const path = join(folders.root, "report.json");
  await host.answerDialogs([path]);
  await page.getByRole("button", { name: "Export… JSON" }).click();
  await expect(page.getByRole("status").filter({ hasText: "Last export" })).toContainText(path);
  expect(JSON.parse(readFileSync(path, "utf8")).findings).toHaveLength(9);
});

test("writes a verified redacted copy, and refuses to write over it", async ({
  page,
  host,
  folders,
}) => {
  const source = folders.write(
    "share/session.jsonl",
    userRecord("/work/share", `deploy with ${fakeToken("ghp_", 36, 91)}`) +
      userRecord("/work/share", "nothing secret here"),
  );
  const output = join(folders.root, "share", "session.redacted.jsonl");
  await openReports(page);

  await host.answerDialogs([source], [output]);
  await page.getByRole("button", { name: "Choose transcript…" }).click();
  await expect(page.getByText("Suggested name: session.redacted.jsonl")).toBeVisible();
  await page.getByRole("button", { name: "Choose output…" }).click();
  await page.getByRole("button", { name: "Create redacted copy" }).click();

  const summary = page.getByRole("status", { name: "Redaction summary" });
  await expect(summary).toContainText(
    "Verification passed: scanning the copy again found no remaining secrets.",
  );
  await expect(summary).toContainText("2 / 2");
  expect(readFileSync(output, "utf8")).not.toContain("ghp_");

  // The same output again: the copy exists, so the command refuses and the paths stay.
  await page.getByRole("button", { name: "Redact another file" }).click();
  await host.answerDialogs([source], [output]);
  await page.getByRole("button", { name: "Choose transcript…" }).click();
  await page.getByRole("button", { name: "Choose output…" }).click();
  await page.getByRole("button", { name: "Create redacted copy" }).click();
  await expect(page.getByText(/^Redaction failed: output file already exists: /)).toContainText(
    output,
  );
  await expect(page.getByText(source, { exact: true })).toBeVisible();
});
