import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RuleCatalogue, RuleInfo } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import { CUSTOM_RULES_MAX_BYTES } from "./model";
import RulesPage from "./RulesPage";

const RULE: RuleInfo = {
  id: "github-token",
  name: "GitHub token",
  category: "api-keys",
  severity: "critical",
  confidence: 95,
  keywords: ["ghp_", "gho_", "ghu_", "ghs_"],
  validator: "none",
  privacy: false,
  deep_only: false,
  remediation: "github",
  description: "A GitHub token.",
  origin: "builtin:api-keys.toml",
  regex: "ghp_[A-Za-z0-9]{36}",
};

function catalogue(over: Partial<RuleCatalogue> = {}): RuleCatalogue {
  return {
    rules: [RULE],
    version: "2026.11.1",
    customPath: "/data/rules/custom.toml",
    customText: "",
    error: null,
    ...over,
  };
}

type Answer = (args: Record<string, unknown>) => unknown;

function backend(answers: Record<string, Answer>) {
  return installBridge((cmd, args) => answers[cmd]?.(args as Record<string, unknown>) ?? null);
}

const user = () => userEvent.setup();

async function openSection(name: string) {
  await user().click(
    within(screen.getByRole("radiogroup", { name: "Rules sections" })).getByRole("radio", {
      name,
    }),
  );
}

const toasts = () => appStore.getState().toasts.map((t) => t.text);

// The test document lays nothing out and has no scrolling of its own.
const scrollIntoView = vi.fn();

beforeEach(() => {
  appStore.setState({ toasts: [], route: "rules", filter: {} });
  scrollIntoView.mockClear();
  Element.prototype.scrollIntoView = scrollIntoView;
});

// A page and its lazily loaded parts can take seconds to render on a busy machine.
describe("RulesPage catalogue", { timeout: 20_000 }, () => {
  it("names the rule count and version, and opens a rule's findings", async () => {
    backend({ list_rules: () => catalogue() });
    render(<RulesPage />);
    expect(await screen.findByText("1 detection rule · rules version 2026.11.1")).toBeVisible();
    await user().click(screen.getByRole("button", { name: /GitHub token/ }));
    expect(screen.getByText("Built-in (api-keys.toml)")).toBeInTheDocument();
    expect(screen.getByText("+1 more")).toBeInTheDocument();
    await user().click(screen.getByRole("button", { name: "Show findings for this rule" }));
    expect(appStore.getState()).toMatchObject({
      route: "findings",
      filter: { ruleId: "github-token" },
    });
  });

  it("warns that the user's rules are not active, and shows a load failure", async () => {
    backend({ list_rules: () => catalogue({ error: "custom.toml [x]: invalid regex" }) });
    const { unmount } = render(<RulesPage />);
    expect(
      await screen.findByText(/only the built-in rules are active\. custom\.toml \[x\]/),
    ).toBeInTheDocument();
    unmount();
    backend({ list_rules: () => refuse("database: locked") });
    render(<RulesPage />);
    expect(
      await screen.findByText("The rules could not be loaded: database: locked"),
    ).toBeInTheDocument();
  });
});

describe("RulesPage custom rules", { timeout: 20_000 }, () => {
  it("refuses a text one byte over the limit before asking the backend", async () => {
    const bridge = backend({ list_rules: () => catalogue() });
    render(<RulesPage />);
    await screen.findByText(/detection rule/);
    await openSection("Custom rules");
    const editor = screen.getByRole("textbox", { name: "Custom rules (TOML)" });
    const validate = screen.getByRole("button", { name: "Validate" });
    const save = screen.getByRole("button", { name: "Save" });
    // Typing a megabyte is slow; paste it.
    editor.focus();
    await user().paste("a".repeat(CUSTOM_RULES_MAX_BYTES));
    expect(validate).toBeEnabled();
    expect(save).toBeEnabled();
    await user().paste("b");
    expect(validate).toBeDisabled();
    expect(save).toBeDisabled();
    expect(
      screen.getByText("The file is larger than 1 MB and cannot be validated or saved."),
    ).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.cmd.includes("custom_rules"))).toEqual([]);
  });

  it("lists the problems of an invalid text by rule and saves nothing", async () => {
    const sent: unknown[] = [];
    backend({
      list_rules: () => catalogue({ customText: "# old\n" }),
      save_custom_rules: (args) => {
        sent.push(args.text);
        return {
          valid: false,
          rules: 0,
          errors: [
            "custom.toml [a]: invalid regex: missing )",
            "custom.toml [a]: unknown mask style 'x'",
            "custom.toml: expected '=' at line 2:\nid: x",
          ],
        };
      },
    });
    render(<RulesPage />);
    await screen.findByText(/detection rule/);
    await openSection("Custom rules");
    const editor = screen.getByRole("textbox", { name: "Custom rules (TOML)" });
    // "[[" is how a literal "[" is typed.
    await user().type(editor, "[[[[rule]]");
    await user().click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("3 problems found. Nothing was saved.")).toBeInTheDocument();
    const ruleGroup = screen.getByText("Rule a").parentElement as HTMLElement;
    expect(
      within(ruleGroup)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["invalid regex: missing )", "unknown mask style 'x'"]);
    expect(screen.getByText("File")).toBeInTheDocument();
    expect(editor).toHaveAttribute("aria-invalid", "true");
    expect(sent).toEqual(["# old\n[[rule]]"]);
    expect(toasts()).toEqual([]);
    // The outcome is brought into view, inside a region that announces it.
    const outcome = ruleGroup.closest('[role="status"]');
    expect(outcome).not.toBeNull();
    expect(scrollIntoView.mock.contexts).toEqual([outcome]);
    // An edit clears the outcome.
    await user().type(editor, "x");
    expect(screen.queryByText(/problems? found/)).toBeNull();
  });

  it("shows a refused call inside its template, with nothing else", async () => {
    backend({
      list_rules: () => catalogue(),
      validate_custom_rules: () => refuse("rule file too large"),
    });
    render(<RulesPage />);
    await screen.findByText(/detection rule/);
    await openSection("Custom rules");
    await user().click(screen.getByRole("button", { name: "Insert example" }));
    await user().click(screen.getByRole("button", { name: "Validate" }));
    expect(
      await screen.findByText("The rules could not be checked: rule file too large"),
    ).toBeInTheDocument();
  });
});

describe("RulesPage exceptions", { timeout: 20_000 }, () => {
  it("shows the fingerprint problem only after the first press and sends it trimmed and lower-cased", async () => {
    const added: unknown[] = [];
    backend({
      list_rules: () => catalogue(),
      exceptions: () => [],
      add_exception: (args) => {
        added.push(args);
        return 1;
      },
    });
    render(<RulesPage />);
    await openSection("Exceptions");
    expect(await screen.findByText("No exceptions")).toBeInTheDocument();
    const value = screen.getByRole("textbox", { name: "Fingerprint" });
    await user().type(value, "0123456789ABCDE");
    expect(screen.queryByRole("alert")).toBeNull();
    await user().click(screen.getByRole("button", { name: "Add exception" }));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "A fingerprint is exactly 16 hexadecimal characters.",
    );
    expect(added).toEqual([]);

    // Another kind clears the mark; the field keeps its text.
    await user().click(screen.getByRole("radio", { name: "Path" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("textbox", { name: "Path contains" })).toHaveValue("0123456789ABCDE");
    await user().click(screen.getByRole("radio", { name: "Fingerprint" }));

    await user().clear(value);
    await user().type(value, "  0123456789ABCDEF ");
    await user().type(screen.getByRole("textbox", { name: "Reason" }), " test ");
    await user().click(screen.getByRole("button", { name: "Add exception" }));
    await waitFor(() => {
      expect(added).toEqual([
        { kind: "fingerprint", value: "0123456789abcdef", reason: "test", expiresAt: null },
      ]);
    });
    await waitFor(() => {
      expect(value).toHaveValue("");
    });
    expect(toasts()).toContain("Exception added. Matching findings are now suppressed.");
  });

  it.each([
    ["2999-12-31", "Exception added. Matching findings are now suppressed."],
    ["2000-01-01", "Exception added, but its expiry date has passed, so it suppresses nothing."],
  ])("says what an exception expiring %s does once added", async (expiry, said) => {
    const added: unknown[] = [];
    backend({
      list_rules: () => catalogue(),
      exceptions: () => [],
      add_exception: (args) => {
        added.push(args);
        return 1;
      },
    });
    render(<RulesPage />);
    await openSection("Exceptions");
    expect(await screen.findByText("No exceptions")).toBeInTheDocument();
    await user().type(screen.getByRole("textbox", { name: "Fingerprint" }), "0123456789abcdef");
    fireEvent.change(screen.getByLabelText("Expiry date (optional)"), {
      target: { value: expiry },
    });
    await user().click(screen.getByRole("button", { name: "Add exception" }));
    await waitFor(() => {
      expect(added).toMatchObject([{ expiresAt: expiry }]);
    });
    await waitFor(() => {
      expect(toasts()).toEqual([said]);
    });
  });

  it("keeps the form when the backend refuses, and marks expired rows", async () => {
    backend({
      list_rules: () => catalogue(),
      exceptions: () => [
        {
          id: 4,
          kind: "path",
          value: "secrets/",
          reason: "",
          expires_at: "2000-01-01",
          created_at: "1999-12-01T10:00:00Z",
        },
      ],
      add_exception: () => refuse("invalid exception"),
    });
    render(<RulesPage />);
    await openSection("Exceptions");
    const row = (await screen.findByText("secrets/")).closest("tr") as HTMLElement;
    expect(within(row).getByText("Expired")).toBeInTheDocument();
    expect(within(row).getByText("—")).toBeInTheDocument();
    expect(
      within(row).getByRole("button", { name: "Remove exception for secrets/" }),
    ).toBeInTheDocument();

    await user().click(screen.getByRole("radio", { name: "Path" }));
    const value = screen.getByRole("textbox", { name: "Path contains" });
    value.focus();
    await user().paste("é".repeat(600));
    await user().click(screen.getByRole("button", { name: "Add exception" }));
    await waitFor(() => {
      expect(toasts()).toEqual(["The exception could not be saved: invalid exception"]);
    });
    expect(value).toHaveValue("é".repeat(600));
  });
});
