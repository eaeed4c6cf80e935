// Projects and Sessions in Chromium on a scanned store: sorting, searching, and a row opened with
// Enter landing on the Findings page with its filter chip.
import { expect, test } from "../fixtures/index.mjs";

test.use({ store: "scanned" });

async function openProjects(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: /^Projects/ })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Projects" })).toBeVisible();
}

const bodyRows = (page) => page.getByRole("main").locator("tbody tr");

test("sorts and searches projects, and Enter on a row opens its findings", async ({
  page,
  host,
}) => {
  const snapshot = await host.call("snapshot");
  const counts = new Map();
  for (const f of snapshot.findings)
    counts.set(f.project ?? "", (counts.get(f.project ?? "") ?? 0) + 1);
  await openProjects(page);
  await expect(bodyRows(page)).toHaveCount(counts.size);
  await expect(page.getByText(`${counts.size} of ${counts.size}`)).toBeVisible();

  const project = page.getByRole("columnheader", { name: /^Project/ });
  await project.getByRole("button").click();
  await expect(project).toHaveAttribute("aria-sort", "descending");
  await expect(bodyRows(page).first()).toHaveAttribute(
    "aria-label",
    "Show findings for project gamma",
  );
  await project.getByRole("button").click();
  await expect(project).toHaveAttribute("aria-sort", "ascending");
  await expect(bodyRows(page).first()).toHaveAttribute(
    "aria-label",
    "Show findings for project alpha",
  );

  await page.getByPlaceholder("Filter by project path…").fill("BETA");
  await expect(bodyRows(page)).toHaveCount(1);
  await expect(page.getByText(`1 of ${counts.size}`)).toBeVisible();

  const row = page.getByRole("row", { name: "Show findings for project beta" });
  await row.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Remove filter Project: beta" })).toBeVisible();
  // Every occurrence the row's Findings figure counts.
  await expect(page.getByRole("grid")).toHaveAttribute(
    "aria-rowcount",
    String((counts.get("/work/beta") ?? 0) + 1),
  );
});

test("lists sessions by agent and opens one session's findings", async ({ page }) => {
  await openProjects(page);
  await page.getByRole("radio", { name: /^Sessions · / }).click();
  await expect(page.getByRole("heading", { level: 1, name: "Sessions" })).toBeVisible();
  await expect(bodyRows(page)).toHaveCount(4);
  await page.getByPlaceholder("Filter by session ID or project…").fill("gamma");
  await expect(bodyRows(page)).toHaveCount(1);
  await expect(bodyRows(page).first()).toContainText("OpenAI Codex");
  await bodyRows(page).first().click();
  await expect(page.getByRole("heading", { level: 1, name: "Findings" })).toBeVisible();
  await expect(
    page.getByRole("button", { name: "Remove filter AI agent: OpenAI Codex" }),
  ).toBeVisible();
  await expect(page.getByRole("button", { name: /^Remove filter Session: / })).toBeVisible();
});
