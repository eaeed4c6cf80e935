// The Rules page in Chromium against the real dispatcher: the catalogue of the built-in rules,
// the custom rule file's editor with validation and saving, and exceptions.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { chooseOption, expect, test } from "../fixtures/index.mjs";

// Validating or saving compiles the whole rule set, which takes the sanitiser build seconds.
const COMPILE = { timeout: 45_000 };

async function openRules(page) {
  await page.goto("/");
  await page
    .getByRole("navigation", { name: "Main" })
    .getByRole("button", { name: "Rules" })
    .click();
  await expect(page.getByRole("heading", { level: 1, name: "Rules" })).toBeVisible();
}

const sections = (page) => page.getByRole("radiogroup", { name: "Rules sections" });

test("the catalogue lists the built-in rules and shows a chosen rule's details", async ({
  page,
}) => {
  await openRules(page);
  await expect(page.getByText("98 detection rules · rules version 2026.11.1")).toBeVisible();
  await expect(page.getByText("98 of 98 rules")).toBeVisible();

  await page.getByRole("searchbox", { name: "Search rules" }).fill("GITHUB");
  const first = page
    .getByRole("list", { name: /^Rules in the category/ })
    .getByRole("button")
    .first();
  await first.click();
  await expect(first).toHaveAttribute("aria-pressed", "true");
  const detail = page.getByRole("region", { name: "Rule details" });
  await expect(detail.getByRole("region", { name: "Pattern (regular expression)" })).toBeVisible();
  await expect(detail.getByText(/^Built-in \(.+\.toml\)$/)).toBeVisible();

  await chooseOption(page.getByRole("combobox", { name: "Type" }), "Custom rules");
  await expect(page.getByText("No rules match")).toBeVisible();
  await expect(page.getByText("0 of 98 rules")).toBeVisible();
});

test("the example validates as two rules, saves to custom.toml and joins the catalogue", async ({
  page,
  folders,
}) => {
  test.slow();
  await openRules(page);
  await sections(page).getByRole("radio", { name: "Custom rules" }).click();
  const editor = page.getByRole("textbox", { name: "Custom rules (TOML)" });
  await expect(editor).toHaveValue("");
  const save = page.getByRole("button", { name: "Save", exact: true });
  await expect(save).toBeDisabled();

  await page.getByRole("button", { name: "Insert example" }).click();
  await expect(page.getByText("Unsaved changes")).toBeVisible();
  await page.getByRole("button", { name: "Validate" }).click();
  await expect(
    page.getByText("Valid: 2 custom rules compile and do not conflict with the built-in rules."),
  ).toBeVisible(COMPILE);

  const text = await editor.inputValue();
  await save.click();
  await expect(page.getByText("Custom rules saved. They are used from the next scan.")).toBeVisible(
    COMPILE,
  );
  await expect(page.getByText("100 detection rules · rules version 2026.11.1")).toBeVisible(
    COMPILE,
  );
  await expect(page.getByText("Unsaved changes")).toHaveCount(0);
  await expect(save).toBeDisabled();
  expect(readFileSync(join(folders.data, "rules", "custom.toml"), "utf8")).toBe(text);

  // Unsaved edits survive a visit to another section; the catalogue knows the new rules.
  await editor.press("End");
  await editor.pressSequentially("# draft");
  await sections(page).getByRole("radio", { name: "Rule catalog" }).click();
  await chooseOption(page.getByRole("combobox", { name: "Type" }), "Custom rules");
  await expect(page.getByText("2 of 100 rules")).toBeVisible();
  await sections(page).getByRole("radio", { name: "Custom rules" }).click();
  await expect(editor).toHaveValue(`${text}# draft`);
});

test("errors are grouped: broken TOML under File, nothing saved", async ({ page, folders }) => {
  await openRules(page);
  await sections(page).getByRole("radio", { name: "Custom rules" }).click();
  const editor = page.getByRole("textbox", { name: "Custom rules (TOML)" });
  await editor.fill('[[rule]\nid = "x"\n');
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByText(/^\d+ problems? found\. Nothing was saved\.$/)).toBeVisible(COMPILE);
  await expect(page.getByText("File", { exact: true })).toBeVisible();
  await expect(editor).toHaveAttribute("aria-invalid", "true");
  expect(() => readFileSync(join(folders.data, "rules", "custom.toml"))).toThrow();
});

test.describe("exceptions", () => {
  test.use({ clock: "2026-12-14T12:00:00Z" });

  test("a fingerprint with blanks and capitals is checked on the first press and sent lower-cased", async ({
    page,
    host,
  }) => {
    await openRules(page);
    await sections(page).getByRole("radio", { name: "Exceptions" }).click();
    await expect(page.getByText("No exceptions")).toBeVisible();

    const value = page.getByRole("textbox", { name: "Fingerprint" });
    await value.fill("0123456789ABCDE");
    await expect(page.getByRole("alert")).toHaveCount(0);
    await page.getByRole("button", { name: "Add exception" }).click();
    await expect(page.getByRole("alert")).toHaveText(
      "A fingerprint is exactly 16 hexadecimal characters.",
    );
    await expect(value).toHaveAttribute("aria-invalid", "true");

    await value.fill("  0123456789ABCDEF  ");
    await page.getByRole("textbox", { name: "Reason" }).fill("test key");
    await page.getByRole("button", { name: "Add exception" }).click();
    await expect(
      page.getByText("Exception added. Matching findings are now suppressed."),
    ).toBeVisible();
    await expect(value).toHaveValue("");
    const table = page.getByRole("table", { name: "Active and expired exceptions" });
    await expect(table.getByRole("cell", { name: "0123456789abcdef", exact: true })).toBeVisible();
    expect(await host.call("exceptions")).toMatchObject([
      { kind: "fingerprint", value: "0123456789abcdef", reason: "test key", expires_at: null },
    ]);
    await expect(table.getByText("Never")).toBeVisible();

    await page.getByRole("button", { name: "Remove exception for 0123456789abcdef" }).click();
    await expect(page.getByText("No exceptions")).toBeVisible();
    expect(await host.call("exceptions")).toEqual([]);
  });

  // The form keeps what was typed when the focus leaves: Tab always moves on to the button, and a
  // day not in the calendar is refused once left. [typed, refused]
  for (const [typed, refused] of [
    ["20/12/2026", false],
    ["31/02/2027", true],
  ]) {
    test(`Tab leaves the expiry date holding ${typed} for the Add button`, async ({ page }) => {
      await openRules(page);
      await sections(page).getByRole("radio", { name: "Exceptions" }).click();
      const expiry = page.getByLabel("Expiry date (optional)");
      await expiry.fill(typed);
      await expiry.press("Tab");
      await expect(page.getByRole("button", { name: "Add exception" })).toBeFocused();
      await expect(expiry).toHaveValue(typed);
      await expect(expiry).toHaveAttribute("aria-invalid", String(refused));
      await expect(page.getByRole("alert")).toHaveText(refused ? ["Enter a valid date."] : []);
    });
  }

  test("a rule exception with a past expiry is stored and shows as expired", async ({
    page,
    host,
  }) => {
    await openRules(page);
    await sections(page).getByRole("radio", { name: "Exceptions" }).click();
    await page.getByRole("radio", { name: "Rule", exact: true }).click();
    await page.getByRole("textbox", { name: "Rule id" }).fill("github-token");
    await page.getByLabel("Expiry date (optional)").fill("13/12/2026");
    await page.getByRole("button", { name: "Add exception" }).click();
    // Said as it is: an exception that has expired suppresses nothing.
    await expect(
      page.getByText("Exception added, but its expiry date has passed, so it suppresses nothing."),
    ).toBeVisible();
    await expect(
      page.getByText("Exception added. Matching findings are now suppressed."),
    ).toHaveCount(0);
    const row = page.getByRole("row", { name: /github-token/ });
    await expect(row.getByText("Expired")).toBeVisible();
    await expect(row.getByText("Rule", { exact: true })).toBeVisible();
    expect(await host.call("exceptions")).toMatchObject([
      { kind: "rule", value: "github-token", expires_at: "2026-12-13" },
    ]);
  });
});
