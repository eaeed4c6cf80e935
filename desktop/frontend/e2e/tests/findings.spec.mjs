// The Findings page in Chromium on a scanned store: filter popovers, the search, column sorting,
// a saved view, and a bulk status change whose calls reach the dispatcher with exact arguments.
import { chooseOption, expect, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

// The secrets of the scanned store by rule name.
const RULES = [
  "E-mail address",
  "GitHub token",
  "GitLab token",
  "Hugging Face token",
  "npm access token",
  "Slack token",
  "Stripe secret / restricted key",
];

const grid = (page) => page.getByRole("grid", { name: "Findings" });
const bodyRows = (page) =>
  grid(page)
    .getByRole("row")
    .filter({ has: page.getByRole("gridcell") });
const ruleCells = (page) => bodyRows(page).locator('[role="gridcell"][aria-colindex="4"]');
const filterButton = (page, label) =>
  page
    .getByRole("group", { name: "Filters" })
    .getByRole("button", { name: new RegExp(`^${label}`) });
const rowOf = (page, rule) => bodyRows(page).filter({ hasText: rule });

async function openFindings(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Findings/ })
    .click();
  await expect(bodyRows(page)).toHaveCount(RULES.length);
}

/** The commands the page posts to the dispatcher, in order, as {cmd, args}. */
function recordCommands(host) {
  const sent = [];
  const request = host.request.bind(host);
  host.request = (message) => {
    if (message.type === "post") {
      const { cmd, args } = JSON.parse(message.text);
      sent.push({ cmd, args });
    }
    return request(message);
  };
  return sent;
}

test("one row per secret or per occurrence, with the totals", async ({ page }) => {
  await openFindings(page);
  await expect(grid(page)).toHaveAttribute("aria-rowcount", "8");
  await expect(page.getByText("of 7 unique secrets")).toBeVisible();
  // Highest risk first. The Slack and Hugging Face tokens share a risk, and their order (by id)
  // changes with each installation's fingerprint key.
  const shown = await ruleCells(page).allTextContents();
  expect(shown.slice(0, 3)).toEqual(["GitHub token", "GitLab token", "npm access token"]);
  expect(shown.slice(5)).toEqual(["Stripe secret / restricted key", "E-mail address"]);
  await expect(rowOf(page, "GitHub token").locator('[aria-colindex="13"]')).toHaveText("2");

  await page.getByRole("radio", { name: "Every occurrence" }).click();
  await expect(bodyRows(page)).toHaveCount(8);
  await expect(page.getByText("of 8 occurrences")).toBeVisible();
});

test("filter popovers narrow the rows, and their chips widen them again", async ({ page }) => {
  await openFindings(page);

  const severity = filterButton(page, "Severity");
  await severity.click();
  await expect(severity).toHaveAttribute("aria-expanded", "true");
  const panel = page.getByRole("dialog", { name: "Severity" });
  await panel.getByRole("checkbox", { name: /Low/ }).check();
  await expect(ruleCells(page)).toHaveText(["E-mail address"]);
  await page.keyboard.press("Escape");
  await expect(panel).toBeHidden();
  await expect(severity).toBeFocused();

  await page.getByRole("button", { name: "Remove filter Severity: Low" }).click();
  await expect(bodyRows(page)).toHaveCount(7);

  // Two projects stay on this page; the rows are those of either project.
  await filterButton(page, "Project").click();
  const projects = page.getByRole("dialog", { name: "Project" });
  await projects.getByRole("checkbox", { name: /beta/ }).check();
  await projects.getByRole("checkbox", { name: /gamma/ }).check();
  await expect(ruleCells(page)).toHaveText([
    "GitLab token",
    "npm access token",
    "Hugging Face token",
  ]);
  await page.getByRole("heading", { name: "Findings" }).click();
  await expect(projects).toBeHidden();

  // The last day includes all of that day; the Hugging Face record is of the next one.
  await filterButton(page, "Date range").click();
  await page.getByLabel("To", { exact: true }).fill("01/03/2026");
  await expect(ruleCells(page)).toHaveText(["GitLab token", "npm access token"]);

  await page.getByRole("button", { name: "Clear filters" }).first().click();
  await expect(bodyRows(page)).toHaveCount(7);
});

test("the search commits after typing pauses and matches metadata only", async ({ page }) => {
  await openFindings(page);
  const search = page.getByRole("searchbox", { name: "Search" });
  await search.pressSequentially("/work/beta");
  await expect(ruleCells(page)).toHaveText(["GitLab token", "npm access token"]);
  await expect(
    page.getByRole("button", { name: "Remove filter Search: /work/beta" }),
  ).toBeVisible();

  await search.fill("NPM_");
  await expect(ruleCells(page)).toHaveText(["npm access token"]);

  await search.fill("   ");
  await expect(bodyRows(page)).toHaveCount(7);
  await expect(page.getByRole("button", { name: /^Remove filter Search/ })).toHaveCount(0);
});

test("a column header sorts descending, then ascending", async ({ page }) => {
  await openFindings(page);
  const sortButton = page.getByRole("button", { name: "Sort by Secret type" });
  const header = page.getByRole("columnheader").filter({ has: sortButton });
  await sortButton.click();
  await expect(header).toHaveAttribute("aria-sort", "descending");
  await expect(ruleCells(page)).toHaveText([...RULES].reverse());
  await sortButton.click();
  await expect(header).toHaveAttribute("aria-sort", "ascending");
  await expect(ruleCells(page)).toHaveText(RULES);
});

test("a saved view keeps its filter and grouping over a reload", async ({ page }) => {
  await openFindings(page);
  await filterButton(page, "Severity").click();
  await page
    .getByRole("dialog", { name: "Severity" })
    .getByRole("checkbox", { name: /Critical/ })
    .check();
  await page.getByRole("radio", { name: "Every occurrence" }).click();
  await expect(bodyRows(page)).toHaveCount(4);

  await page.getByRole("button", { name: /^Saved views/ }).click();
  const views = page.getByRole("dialog", { name: "Saved views" });
  await views.getByRole("textbox", { name: "Name for the current view" }).fill("Critical only");
  await views.getByRole("button", { name: "Save view" }).click();
  await expect(page.getByText("View “Critical only” saved")).toBeVisible();

  await page.reload();
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Findings/ })
    .click();
  await expect(bodyRows(page)).toHaveCount(7);
  await page.getByRole("button", { name: /^Saved views/ }).click();
  await page
    .getByRole("dialog", { name: "Saved views" })
    .getByRole("button", { name: /^Critical only/ })
    .click();
  await expect(ruleCells(page)).toHaveText([
    "GitHub token",
    "GitHub token",
    "GitLab token",
    "Stripe secret / restricted key",
  ]);
  await expect(page.getByRole("radio", { name: "Every occurrence" })).toHaveAttribute(
    "aria-checked",
    "true",
  );
});

test("a bulk status change sends each note group once and shows the new statuses", async ({
  page,
  host,
}) => {
  const { findings } = await host.call("snapshot");
  const fp = (rule) => findings.find((f) => f.rule_id === rule).fingerprint;
  // The npm token already has a status with a note, which the change must keep.
  await host.call("set_status", {
    fingerprints: [fp("npm-token")],
    status: "confirmed",
    note: "in the vault",
  });
  const sent = recordCommands(host);

  await openFindings(page);
  for (const rule of ["GitHub token", "npm access token", "Slack token"]) {
    await rowOf(page, rule).getByRole("checkbox", { name: "Select this secret" }).check();
  }
  const bar = page.getByRole("region", { name: "Bulk status change" });
  await expect(bar).toContainText("3 unique secrets selected");
  await chooseOption(bar.getByRole("combobox", { name: "Set status to" }), "Resolved");
  await bar.getByRole("button", { name: "Apply status" }).click();

  await expect(page.getByText("3 secrets set to “Resolved”")).toBeVisible();
  await expect(bar).toBeHidden();
  expect(sent.filter((c) => c.cmd === "set_status").map((c) => c.args)).toEqual([
    { fingerprints: [fp("github-token"), fp("slack-token")], status: "resolved", note: "" },
    { fingerprints: [fp("npm-token")], status: "resolved", note: "in the vault" },
  ]);
  for (const rule of ["GitHub token", "npm access token", "Slack token"]) {
    await expect(rowOf(page, rule).locator('[aria-colindex="6"]')).toHaveText("Resolved");
  }
  await expect(rowOf(page, "GitLab token").locator('[aria-colindex="6"]')).toHaveText("New");
  const { statuses } = await host.call("snapshot");
  expect(statuses.find((s) => s.fingerprint === fp("npm-token"))).toMatchObject({
    status: "resolved",
    note: "in the vault",
  });
});

test("the keys move the active row, select it and open its details", async ({ page }) => {
  await openFindings(page);
  await grid(page).focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Space");
  await expect(rowOf(page, "GitLab token")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("dialog", { name: "GitLab token" })).toBeVisible();
});
