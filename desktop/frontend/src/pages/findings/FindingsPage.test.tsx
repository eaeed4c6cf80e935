import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Snapshot } from "../../ipc/types";
import { appStore, type AppState } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import FindingsPage from "./FindingsPage";
import { finding, snapshot, status } from "./testData";
import { chooseOption } from "../../test/listbox";

const pristine: AppState = { ...appStore.getState() };

const AWS = finding({
  id: "a0000000000000000001",
  fingerprint: "aaaaaaaaaaaaaaaa",
  rule_id: "aws",
  rule_name: "AWS access key",
  severity: "critical",
  score: 90,
  level: "critical",
  project: "/work/shop",
});
const AWS_AGAIN = finding({
  id: "a0000000000000000002",
  fingerprint: "aaaaaaaaaaaaaaaa",
  rule_id: "aws",
  rule_name: "AWS access key",
  severity: "critical",
  score: 60,
  project: "/work/blog",
});
const GITHUB = finding({
  id: "b0000000000000000001",
  fingerprint: "bbbbbbbbbbbbbbbb",
  rule_id: "github",
  rule_name: "GitHub token",
  severity: "high",
  score: 70,
  project: "/work/blog",
});
const EMAIL = finding({
  id: "c0000000000000000001",
  fingerprint: "cccccccccccccccc",
  rule_id: "email",
  rule_name: "Email address",
  severity: "low",
  score: 20,
  privacy: true,
});

function fixture(change: Partial<Snapshot> = {}): Snapshot {
  return {
    ...snapshot([AWS, AWS_AGAIN, GITHUB, EMAIL], {
      statuses: [status("bbbbbbbbbbbbbbbb", "confirmed", "in vault")],
    }),
    ...change,
  };
}

/** A backend whose snapshot reply is `next` and whose set_status answers with `setStatus`. */
function backend(next: Snapshot, setStatus: (fps: string[]) => unknown = (fps) => fps.length) {
  return installBridge((cmd, args) => {
    if (cmd === "snapshot") return next;
    if (cmd === "set_status") return setStatus((args as { fingerprints: string[] }).fingerprints);
    return null;
  });
}

function show(snap: Snapshot | null, change: Partial<AppState> = {}) {
  appStore.setState({ ...pristine, snapshot: snap, ...change });
  return render(<FindingsPage />);
}

const grid = () => screen.getByRole("grid");
const bodyRows = () => within(grid()).getAllByRole("row").slice(1);
/** The cell of a row in the column whose sort button is "Sort by {column}". */
function cellOf(row: HTMLElement | undefined, column: string): HTMLElement {
  const header = screen
    .getByRole("button", { name: `Sort by ${column}` })
    .closest('[role="columnheader"]');
  const index = header?.getAttribute("aria-colindex") ?? "";
  const cell = row?.querySelector(`[role="gridcell"][aria-colindex="${index}"]`);
  if (!(cell instanceof HTMLElement)) throw new Error(`no ${column} cell`);
  return cell;
}
const rowTexts = () => bodyRows().map((r) => cellOf(r, "Secret type").textContent);

beforeEach(() => {
  // The grid's scrolling element has a height in a browser; jsdom lays nothing out.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(436);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1960);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("page states", () => {
  it("shows placeholders until the first snapshot", () => {
    show(null);
    expect(screen.getByRole("heading", { name: "Findings" })).toBeInTheDocument();
    expect(screen.queryByRole("grid")).not.toBeInTheDocument();
  });

  it("offers a quick scan when no scan is stored, disabled while one runs", async () => {
    const bridge = backend(fixture());
    show(snapshot([], { noRun: true }));
    await userEvent.click(screen.getByRole("button", { name: "Quick Scan" }));
    expect(bridge.calls).toContainEqual({
      cmd: "start_scan",
      args: { options: { mode: "quick" } },
    });
    expect(screen.getByRole("button", { name: "Quick Scan" })).toBeDisabled();
  });

  it("says that a stored scan found nothing", () => {
    show(snapshot([]));
    expect(screen.getByText("No findings")).toBeInTheDocument();
  });

  it("offers to clear filters that hide every finding", async () => {
    show(fixture(), { filter: { ruleId: "nothing-like-this" } });
    expect(screen.getByText("No findings match these filters")).toBeInTheDocument();
    await userEvent.click(
      within(
        screen.getByText("No findings match these filters").closest("div")
          ?.parentElement as HTMLElement,
      ).getByRole("button", { name: "Clear filters" }),
    );
    expect(appStore.getState().filter).toEqual({});
    expect(bodyRows()).toHaveLength(3);
  });
});

describe("grid", () => {
  it("shows one row per secret, highest risk first, with its occurrences", () => {
    show(fixture());
    expect(grid()).toHaveAttribute("aria-rowcount", "4");
    expect(grid()).toHaveAttribute("aria-colcount", "14");
    expect(rowTexts()).toEqual(["AWS access key", "GitHub token", "Email address"]);
    expect(cellOf(bodyRows()[0], "Occurrences")).toHaveTextContent("2");
    expect(screen.getByText(/of 3 unique secrets/)).toBeInTheDocument();
  });

  it("shows every occurrence in the other grouping", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("radio", { name: "Every occurrence" }));
    expect(bodyRows()).toHaveLength(4);
    expect(screen.getByText(/of 4 occurrences/)).toBeInTheDocument();
  });

  it("opens in the grouping a link from another page asks for", async () => {
    show(fixture());
    act(() => {
      appStore.getState().goFindings({ severity: ["critical"] }, "all");
    });
    expect(screen.getByRole("radio", { name: "Every occurrence" })).toBeChecked();
    expect(bodyRows()).toHaveLength(2);
    await userEvent.click(screen.getByRole("radio", { name: "One row per unique secret" }));
    expect(bodyRows()).toHaveLength(1);
    act(() => {
      appStore.getState().goFindings({ severity: ["critical"] }, "all");
    });
    expect(bodyRows()).toHaveLength(2);
  });

  it("sorts by a clicked column, descending first, then flips it", async () => {
    show(fixture());
    const header = (name: string) =>
      screen.getByRole("button", { name }).closest('[role="columnheader"]');
    const ruleHeader = () => header("Sort by Secret type");
    await userEvent.click(screen.getByRole("button", { name: "Sort by Secret type" }));
    expect(ruleHeader()).toHaveAttribute("aria-sort", "descending");
    expect(rowTexts()).toEqual(["GitHub token", "Email address", "AWS access key"]);
    await userEvent.click(screen.getByRole("button", { name: "Sort by Secret type" }));
    expect(ruleHeader()).toHaveAttribute("aria-sort", "ascending");
    expect(rowTexts()).toEqual(["AWS access key", "Email address", "GitHub token"]);
    expect(header("Sort by Risk")).toHaveAttribute("aria-sort", "none");
  });

  it("moves the active row with the keys, opens it with Enter and selects it with Space", () => {
    show(fixture());
    const g = grid();
    g.focus();
    fireEvent.keyDown(g, { key: "ArrowDown" });
    const second = bodyRows()[1] as HTMLElement;
    expect(g).toHaveAttribute("aria-activedescendant", second.id);
    fireEvent.keyDown(g, { key: "Enter" });
    expect(appStore.getState().selectedFinding).toBe(GITHUB.id);
    fireEvent.keyDown(g, { key: " " });
    expect(bodyRows()[1]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(g, { key: "End" });
    expect(g).toHaveAttribute("aria-activedescendant", bodyRows()[2]?.id);
  });

  it("opens a clicked row, but not when its check box is clicked", async () => {
    show(fixture());
    await userEvent.click(
      within(bodyRows()[2] as HTMLElement).getByRole("checkbox", { name: "Select this secret" }),
    );
    expect(appStore.getState().selectedFinding).toBeNull();
    expect(bodyRows()[2]).toHaveAttribute("aria-selected", "true");
    await userEvent.click(cellOf(bodyRows()[0], "Secret type"));
    expect(appStore.getState().selectedFinding).toBe(AWS.id);
  });
});

describe("search", () => {
  function typeInto(text: string) {
    fireEvent.change(screen.getByRole("searchbox", { name: "Search" }), {
      target: { value: text },
    });
  }

  it("commits 160 ms after the last keystroke, as typed", () => {
    vi.useFakeTimers();
    show(fixture());
    typeInto(" github ");
    act(() => {
      vi.advanceTimersByTime(100);
    });
    typeInto(" git ");
    act(() => {
      vi.advanceTimersByTime(159);
    });
    expect(appStore.getState().filter.search).toBeUndefined();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(appStore.getState().filter.search).toBe(" git ");
    // The blanks are part of the search: no field holds " git ".
    expect(screen.getByText("No findings match these filters")).toBeInTheDocument();
  });

  it("shows a long search cut short in its chip, a pasted secret never whole", () => {
    const pasted = "ghp_0123456789abcdefghijABCDEFGHIJ012345";
    show(fixture(), { filter: { search: pasted } });
    const chip = screen.getByRole("button", { name: "Remove filter Search: ghp_…" });
    expect(chip).toHaveTextContent("Search: ghp_…");
    expect(chip).not.toHaveAttribute("title");
    expect(screen.getByRole("searchbox", { name: "Search" })).toHaveValue(pasted);
  });

  it("removes the search when only blanks are left, and follows a search removed elsewhere", () => {
    vi.useFakeTimers();
    show(fixture(), { filter: { search: "aws" } });
    expect(bodyRows()).toHaveLength(1);
    typeInto("   ");
    act(() => {
      vi.advanceTimersByTime(160);
    });
    expect(appStore.getState().filter).toEqual({});
    act(() => {
      appStore.getState().setFilter({ search: "email" });
    });
    expect(screen.getByRole("searchbox", { name: "Search" })).toHaveValue("email");
    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Remove filter Search: email" }));
    });
    expect(screen.getByRole("searchbox", { name: "Search" })).toHaveValue("");
  });
});

describe("filters", () => {
  it("a popover's options toggle values of the store filter, shown as removable chips", async () => {
    show(fixture());
    const button = screen.getByRole("button", { name: "Severity" });
    await userEvent.click(button);
    expect(button).toHaveAttribute("aria-expanded", "true");
    const panel = screen.getByRole("dialog", { name: "Severity" });
    expect(button).toHaveAttribute("aria-controls", panel.id);
    await userEvent.click(within(panel).getByRole("checkbox", { name: /High/ }));
    await userEvent.click(within(panel).getByRole("checkbox", { name: /Low/ }));
    expect(appStore.getState().filter).toEqual({ severity: ["high", "low"] });
    expect(rowTexts()).toEqual(["GitHub token", "Email address"]);

    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(button).toHaveFocus();

    await userEvent.click(screen.getByRole("button", { name: "Remove filter Severity: High" }));
    expect(appStore.getState().filter).toEqual({ severity: ["low"] });
  });

  it("closes a panel on a mouse press outside it", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("button", { name: "Origin" }));
    expect(screen.getByRole("dialog", { name: "Origin" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("heading", { name: "Findings" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("keeps one chosen project in the store and two on the page", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("button", { name: "Project" }));
    const panel = screen.getByRole("dialog", { name: "Project" });
    await userEvent.click(within(panel).getByRole("checkbox", { name: /shop/ }));
    expect(appStore.getState().filter).toEqual({ project: "/work/shop" });
    await userEvent.click(within(panel).getByRole("checkbox", { name: /blog/ }));
    expect(appStore.getState().filter).toEqual({});
    expect(rowTexts()).toEqual(["AWS access key", "GitHub token"]);
    expect(screen.getByRole("button", { name: "Remove filter Project: blog" })).toBeInTheDocument();
  });

  it("writes the date bounds and shows the privacy chip of another page's filter", async () => {
    show(fixture(), { filter: { privacy: true } });
    expect(
      screen.getByRole("button", { name: "Remove filter Type: Personal data only" }),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Date range" }));
    fireEvent.change(screen.getByLabelText("From"), { target: { value: "01/03/2025" } });
    expect(appStore.getState().filter).toEqual({ privacy: true, from: "2025-03-01" });
    fireEvent.change(screen.getByLabelText("From"), { target: { value: "" } });
    expect(appStore.getState().filter).toEqual({ privacy: true });
  });
});

describe("date range", () => {
  it.each([
    ["Tab", "{Tab}"],
    ["Enter", "{Enter}"],
  ])(
    "refuses a day that is not in the calendar on %s, keeping the text and the panel",
    async (_, key) => {
      show(fixture());
      await userEvent.click(screen.getByRole("button", { name: "Date range" }));
      const to = screen.getByLabelText("To");
      await userEvent.type(to, "30/02/2026");
      await userEvent.keyboard(key);
      expect(screen.getByRole("dialog", { name: "Date range" })).toBeInTheDocument();
      expect(to).toHaveFocus();
      expect(to).toHaveValue("30/02/2026");
      expect(screen.getByRole("alert")).toHaveTextContent("Enter a valid date.");
      expect(appStore.getState().filter).toEqual({});
      expect(bodyRows()).toHaveLength(3);
    },
  );

  it.each([
    ["en", "From: 21/11/2026", "To: 31/12/2026"],
    ["nl", "Van: 21-11-2026", "Tot en met: 31-12-2026"],
  ] as const)("%s: shows the bounds' chips in the language's order", (lang, from, to) => {
    show(fixture(), { lang, filter: { from: "2026-11-21", to: "2026-12-31" } });
    expect(screen.getByText(from)).toBeInTheDocument();
    expect(screen.getByText(to)).toBeInTheDocument();
  });
});

describe("filter lists by keyboard", () => {
  it("moves with the arrows, Home, End and typing, ticks with Space and Enter, and closes on Escape", async () => {
    show(fixture());
    const button = screen.getByRole("button", { name: "Severity" });
    button.focus();
    await userEvent.keyboard("{Enter}");
    const box = (name: RegExp) =>
      within(screen.getByRole("dialog", { name: "Severity" })).getByRole("checkbox", { name });
    expect(box(/Critical/)).toHaveFocus();

    await userEvent.keyboard("{ArrowDown}");
    expect(box(/High/)).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(appStore.getState().filter).toEqual({ severity: ["high"] });
    await userEvent.keyboard("{End}");
    expect(box(/Info/)).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}");
    expect(box(/Info/)).toHaveFocus();
    await userEvent.keyboard("{Home}");
    expect(box(/Critical/)).toHaveFocus();
    await userEvent.keyboard("{ArrowUp}");
    expect(box(/Critical/)).toHaveFocus();
    await userEvent.keyboard("l");
    expect(box(/Low/)).toHaveFocus();
    await userEvent.keyboard(" ");
    expect(appStore.getState().filter).toEqual({ severity: ["high", "low"] });
    await userEvent.keyboard("{Enter}");
    expect(appStore.getState().filter).toEqual({ severity: ["high"] });

    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(button).toHaveFocus();
    // Opened again, the focus is on the first chosen option.
    await userEvent.keyboard("{Enter}");
    expect(box(/High/)).toHaveFocus();
  });

  it("marks the option the keys reach, also in a list the mouse opened, until the mouse is used", async () => {
    show(fixture());
    const marked = () =>
      within(screen.getByRole("dialog", { name: "Severity" }))
        .getAllByRole("listitem")
        .flatMap((o) => (o.hasAttribute("data-active") ? [o.textContent] : []));
    await userEvent.click(screen.getByRole("button", { name: "Severity" }));
    expect(marked()).toEqual([]);
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    expect(marked()).toEqual([expect.stringMatching(/^Medium/)]);
    await userEvent.click(
      within(screen.getByRole("dialog", { name: "Severity" })).getByRole("checkbox", {
        name: /^Low/,
      }),
    );
    expect(marked()).toEqual([]);
    await userEvent.keyboard("{ArrowUp}");
    expect(marked()).toEqual([expect.stringMatching(/^Medium/)]);
    await userEvent.keyboard("{Tab}");
    expect(marked()).toEqual([expect.stringMatching(/^Low/)]);
  });

  it("keeps the keys it handles from the page behind", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("button", { name: "Status" }));
    const focused = document.activeElement as HTMLElement;
    for (const key of ["ArrowDown", "ArrowUp", "End", "Home", "PageDown", "PageUp", "n"])
      // fireEvent answers false when the event's default was prevented.
      expect([key, fireEvent.keyDown(document.activeElement ?? focused, { key })]).toEqual([
        key,
        false,
      ]);
  });

  it("goes from the options' search box down into the options", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("button", { name: "Status" }));
    const panel = screen.getByRole("dialog", { name: "Status" });
    await userEvent.type(within(panel).getByRole("searchbox"), "con");
    await userEvent.keyboard("{ArrowDown}");
    expect(within(panel).getByRole("checkbox", { name: /Confirmed/ })).toHaveFocus();
  });
});

describe("bulk status change", () => {
  async function selectAllAndApply() {
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all secrets in view" }));
    await chooseOption(screen.getByRole("combobox", { name: "Set status to" }), "Resolved");
    await userEvent.click(screen.getByRole("button", { name: "Apply status" }));
  }

  it("sends each note group, refreshes, clears the selection and says how many changed", async () => {
    const after = fixture({ statuses: [] });
    const bridge = backend(after);
    show(fixture());
    await selectAllAndApply();
    // The change ends with the refresh.
    await waitFor(() => {
      expect(appStore.getState().snapshot).toBe(after);
    });
    expect(bridge.calls.filter((c) => c.cmd === "set_status").map((c) => c.args)).toEqual([
      { fingerprints: ["aaaaaaaaaaaaaaaa", "cccccccccccccccc"], status: "resolved", note: "" },
      { fingerprints: ["bbbbbbbbbbbbbbbb"], status: "resolved", note: "in vault" },
    ]);
    expect(appStore.getState().snapshot).toBe(after);
    expect(screen.queryByRole("region", { name: "Bulk status change" })).not.toBeInTheDocument();
    expect(appStore.getState().toasts.at(-1)).toMatchObject({
      kind: "success",
      text: "3 secrets set to “Resolved”",
    });
  });

  it("after a failure part-way, still refreshes to show what was written, keeping the selection", async () => {
    const after = fixture({
      statuses: [status("aaaaaaaaaaaaaaaa", "resolved"), status("cccccccccccccccc", "resolved")],
    });
    const bridge = backend(after, (fps) =>
      fps.includes("bbbbbbbbbbbbbbbb") ? refuse("database: locked") : fps.length,
    );
    show(fixture());
    await selectAllAndApply();
    await waitFor(() => {
      expect(appStore.getState().snapshot).toBe(after);
    });
    expect(bridge.calls.filter((c) => c.cmd === "set_status")).toHaveLength(2);
    expect(appStore.getState().toasts.at(-1)).toMatchObject({
      kind: "error",
      text: "database: locked",
    });
    expect(appStore.getState().snapshot).toBe(after);
    expect(screen.getByRole("region", { name: "Bulk status change" })).toHaveTextContent(
      "3 unique secrets selected",
    );
    expect(screen.getByRole("button", { name: "Apply status" })).toBeEnabled();
  });

  it("counts only selected secrets that are in view", async () => {
    show(fixture());
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all secrets in view" }));
    act(() => {
      appStore.getState().setFilter({ severity: ["critical"] });
    });
    expect(screen.getByRole("region", { name: "Bulk status change" })).toHaveTextContent(
      "1 unique secret selected",
    );
    expect(screen.getByRole("checkbox", { name: "Select all secrets in view" })).toBeChecked();
  });
});

describe("saved views", () => {
  it("saves the filters and grouping without the search, and applies them again", async () => {
    show(fixture(), { filter: { severity: ["critical"], search: "aws" } });
    await userEvent.click(screen.getByRole("radio", { name: "Every occurrence" }));
    await userEvent.click(screen.getByRole("button", { name: "Saved views" }));
    const panel = screen.getByRole("dialog", { name: "Saved views" });
    expect(within(panel).getByRole("button", { name: "Save view" })).toBeDisabled();
    await userEvent.type(within(panel).getByRole("textbox"), "  Critical  {Enter}");
    const stored = JSON.parse(localStorage.getItem("qvn.findings.views") ?? "[]") as unknown[];
    expect(stored).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-z]+$/) as unknown,
        name: "Critical",
        mode: "all",
        filter: { severity: ["critical"] },
        extra: {},
      },
    ]);
    expect(appStore.getState().toasts.at(-1)?.text).toBe("View “Critical” saved");

    act(() => {
      appStore.getState().setFilter({ search: "github" });
    });
    await userEvent.click(screen.getByRole("radio", { name: "One row per unique secret" }));
    // That press outside closed the panel.
    await userEvent.click(screen.getByRole("button", { name: /Saved views/ }));
    await userEvent.click(
      within(screen.getByRole("dialog", { name: "Saved views" })).getByRole("button", {
        name: /^Critical/,
      }),
    );
    expect(appStore.getState().filter).toEqual({ severity: ["critical"] });
    expect(screen.getByRole("radio", { name: "Every occurrence" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("reads stored views when the page opens and deletes one", async () => {
    localStorage.setItem(
      "qvn.findings.views",
      JSON.stringify([
        { id: "v1", name: "Mine", mode: "unique", filter: {} },
        { id: "v2", name: "  ", mode: "unique", filter: {} },
      ]),
    );
    show(fixture());
    await userEvent.click(screen.getByRole("button", { name: /Saved views/ }));
    await userEvent.click(screen.getByRole("button", { name: "Delete view Mine" }));
    expect(screen.getByText("No saved views yet")).toBeInTheDocument();
    expect(localStorage.getItem("qvn.findings.views")).toBe("[]");
  });
});
