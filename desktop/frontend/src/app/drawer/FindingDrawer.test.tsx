import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts, pageTextsLoaded } from "../../i18n/translate";
import type { Finding, FindingDetail } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import {
  allowSlowMachine,
  deferred,
  detail,
  finding,
  resetStore,
  snapshot,
} from "../test/fixtures";
import { FindingDrawer } from "./FindingDrawer";
import { chooseOption } from "../../test/listbox";

vi.mock("../../i18n/translate", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../i18n/translate")>();
  return {
    ...actual,
    loadPageTexts: vi.fn(actual.loadPageTexts),
    pageTextsLoaded: vi.fn(actual.pageTextsLoaded),
  };
});

allowSlowMachine();

function open(id: string | null) {
  act(() => {
    appStore.getState().openFinding(id);
  });
}

/** A bridge that answers finding_detail from `details` by id (a function gets each call). */
function bridgeFor(details: Record<string, FindingDetail | (() => unknown)>) {
  return installBridge((cmd, args) => {
    if (cmd === "finding_detail") {
      const answer = details[(args as { id: string }).id];
      return typeof answer === "function" ? answer() : (answer ?? refuse("finding not found"));
    }
    if (cmd === "snapshot") return snapshot();
    return null;
  });
}

const drawer = () => screen.getByRole("dialog");

describe("FindingDrawer", () => {
  beforeEach(() => {
    resetStore({ onboarded: true });
  });

  afterEach(() => {
    vi.mocked(loadPageTexts).mockReset();
    vi.mocked(pageTextsLoaded).mockReset();
  });

  it("keeps Tab inside the panel and gives the focus back on close", async () => {
    const user = userEvent.setup();
    const f = finding({ fingerprint: "1111222233334444" });
    bridgeFor({ [f.id]: detail([f]) });
    render(
      <>
        <button
          type="button"
          onClick={() => {
            appStore.getState().openFinding(f.id);
          }}
        >
          Open
        </button>
        <FindingDrawer />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Open" }));
    expect(
      await screen.findByRole("button", { name: "Add exception for this secret" }),
    ).toBeVisible();
    expect(drawer()).toHaveFocus();

    const close = within(drawer()).getByRole("button", { name: "Close" });
    const last = within(drawer()).getByRole("button", { name: "Add exception for this secret" });
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(last).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open" })).toHaveFocus();
  });

  it.each([
    ["the first reply arrives after the second", ["second", "first"]],
    ["the first reply arrives before the second", ["first", "second"]],
  ])("never shows the first finding under the second's selection: %s", async (_label, order) => {
    const first = finding({ id: "a000000000000000000a", rule_name: "Stripe secret key" });
    const second = finding({ id: "b000000000000000000b", rule_name: "Slack token" });
    const replies = { first: deferred<FindingDetail>(), second: deferred<FindingDetail>() };
    bridgeFor({
      [first.id]: () => replies.first.promise,
      [second.id]: () => replies.second.promise,
    });
    render(<FindingDrawer />);
    open(first.id);
    open(second.id);
    for (const which of order) {
      await act(async () => {
        replies[which as "first" | "second"].resolve(detail([which === "first" ? first : second]));
        await Promise.resolve();
      });
      expect(screen.queryByText("Stripe secret key")).not.toBeInTheDocument();
    }
    expect(await within(drawer()).findByRole("heading", { name: "Slack token" })).toBeVisible();
    expect(screen.queryByText("Stripe secret key")).not.toBeInTheDocument();
  });

  it("lists 20 of 130 occurrences and the rest on request", async () => {
    const user = userEvent.setup();
    const occurrences = Array.from({ length: 130 }, (_, n) =>
      finding({ id: `c${String(n).padStart(19, "0")}`, session_id: `s${n % 7}`, project: "" }),
    );
    const [requested] = occurrences as [Finding];
    bridgeFor({ [requested.id]: detail(occurrences) });
    render(<FindingDrawer />);
    open(requested.id);
    const more = await screen.findByText("Show more (110 remaining)");
    expect(screen.getAllByText("Show in folder")).toHaveLength(20);
    expect(screen.getAllByText("Selected")).toHaveLength(1);
    // Each press lists 100 more.
    await user.click(more);
    expect(screen.getAllByText("Show in folder")).toHaveLength(120);
    await user.click(screen.getByText("Show more (10 remaining)"));
    expect(screen.getAllByText("Show in folder")).toHaveLength(130);
    expect(screen.queryByText(/Show more/)).not.toBeInTheDocument();
  }, 30_000);

  it("counts occurrences, sessions and projects, and shows a rule that is gone", async () => {
    const a = finding({ id: "d000000000000000000a", session_id: "s1", project: "shop" });
    const b = finding({
      id: "d000000000000000000b",
      session_id: "",
      project: "shop",
      agent: "codex",
    });
    const c = finding({ id: "d000000000000000000c", session_id: "s2", project: "" });
    bridgeFor({ [b.id]: detail([a, b, c]) });
    render(<FindingDrawer />);
    open(b.id);
    expect(await screen.findByText("Sessions")).toBeVisible();
    const value = (label: string) => screen.getByText(label).nextElementSibling?.textContent;
    expect(value("Sessions")).toBe("2");
    expect(value("Projects")).toBe("1");
    expect(value("AI agents")).toBe("Claude Code, OpenAI Codex");
    expect(value("Rule source")).toBe("Unknown");
    expect(value("Validator")).toBe("None");
    expect(
      screen.getByText(
        "The rule that produced this finding is no longer loaded, so no description is available.",
      ),
    ).toBeVisible();
    expect(screen.getByText("This rule does not use keywords.")).toBeVisible();
  });

  it("shows the whole fingerprint, which an exception asks for, and copies it", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "d000000000000000000f", fingerprint: "0123456789abcdef" });
    bridgeFor({ [f.id]: detail([f]) });
    render(<FindingDrawer />);
    open(f.id);
    const value = await within(drawer()).findByText("0123456789abcdef");
    expect(value).toHaveClass("qvn-mono");
    await user.click(within(drawer()).getByRole("button", { name: "Copy fingerprint" }));
    expect(await navigator.clipboard.readText()).toBe("0123456789abcdef");
  });

  it("says why an occurrence cannot open in the editor", async () => {
    const binary = finding({
      id: "e000000000000000000a",
      location: {
        path: "C:\\Users\\ann\\.codex\\state\\db.sqlite",
        line: 0,
        column: 0,
        byte_offset: 4096,
      },
    });
    const packed = finding({
      id: "e000000000000000000b",
      location: {
        path: "/h/.codex/sessions/r.jsonl.zst",
        line: 4,
        column: 1,
        byte_offset: 0,
        compressed: true,
      },
    });
    bridgeFor({ [binary.id]: detail([binary, packed]) });
    render(<FindingDrawer />);
    open(binary.id);
    expect(await screen.findByText("…/.codex/state/db.sqlite @ byte 4096")).toBeVisible();
    for (const button of screen.getAllByRole("button", { name: "Open in VS Code" })) {
      expect(button).toBeDisabled();
    }
    expect(screen.getByText(/^Binary file: there is no line to open/)).toBeVisible();
    expect(screen.getByText(/^Compressed file: the editor cannot jump/)).toBeVisible();
    expect(screen.getByText("Compressed")).toBeVisible();
  });

  it("records the checklist of the secret and keeps its ticks across languages", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "f00000000000000000aa", fingerprint: "c0ffee00c0ffee00" });
    localStorage.setItem(
      "qvn.checklist.5eed5eed5eed5eed",
      JSON.stringify({ key: "github", done: ["a0"], total: 5 }),
    );
    const stale = finding({ id: "f00000000000000000bb", fingerprint: "5eed5eed5eed5eed" });
    bridgeFor({ [f.id]: detail([f]), [stale.id]: detail([stale]) });
    render(<FindingDrawer />);
    open(f.id);
    const stored = (): unknown =>
      JSON.parse(localStorage.getItem("qvn.checklist.c0ffee00c0ffee00") ?? "null");
    await waitFor(() => {
      expect(stored()).toStrictEqual({ key: "aws", done: [], total: 5 });
    });
    await user.click(screen.getByRole("checkbox", { name: "Create a new key" }));
    expect(stored()).toStrictEqual({ key: "aws", done: ["a1"], total: 5 });
    expect(screen.getByText("1 of 5 steps")).toBeVisible();
    expect(screen.getByRole("progressbar", { name: "Checklist progress" })).toHaveAttribute(
      "aria-valuenow",
      "1",
    );

    act(() => {
      appStore.getState().setLang("nl");
    });
    expect(screen.getByRole("checkbox", { name: "Maak een nieuwe sleutel" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Deactiveer de sleutel" })).not.toBeChecked();

    // Ticks made for another advice key are dropped when the secret is opened.
    open(stale.id);
    await waitFor(() => {
      expect(
        JSON.parse(localStorage.getItem("qvn.checklist.5eed5eed5eed5eed") ?? "null"),
      ).toStrictEqual({
        key: "aws",
        done: [],
        total: 5,
      });
    });
  });

  it.each([
    {
      outcome: "saves a status, reloads the snapshot before saying so, then reloads the details",
      refusal: null,
      after: ["set_status", "snapshot", "finding_detail"],
      toasts: ["Status set to “Rotated”"],
      shown: "Rotated",
    },
    {
      outcome: "tells a refused save as the backend's error, without a reload or a success toast",
      refusal: "database is locked",
      after: ["set_status"],
      toasts: ["database is locked"],
      shown: "Rotated",
    },
  ])("$outcome, keeping the focus on the button", async ({ refusal, after, toasts, shown }) => {
    const user = userEvent.setup();
    const f = finding({ id: "f00000000000000000cc", fingerprint: "beef0000beef0000" });
    let saved = false;
    const bridge = bridgeFor({
      [f.id]: () =>
        detail([f], {
          status: saved
            ? {
                fingerprint: f.fingerprint,
                status: "rotated",
                note: "done",
                updated_at: "2026-12-01T10:00:00Z",
              }
            : null,
        }),
    });
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = (cmd, args) => {
      const answer = invoke(cmd, args);
      if (cmd === "set_status") {
        if (refusal !== null) return refuse(refusal);
        saved = true;
      }
      return answer;
    };
    render(<FindingDrawer />);
    open(f.id);
    expect(await screen.findByText("Current status:")).toBeVisible();
    expect(screen.getByRole("combobox", { name: "Set status" })).toHaveTextContent("New");
    await chooseOption(screen.getByRole("combobox", { name: "Set status" }), "Rotated", user);
    await user.type(screen.getByRole("textbox", { name: "Note (optional)" }), "  done ");
    await user.click(screen.getByRole("button", { name: "Save status" }));

    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.text)).toStrictEqual(toasts);
    });
    await waitFor(() => {
      expect(screen.getByRole("textbox", { name: "Note (optional)" })).toHaveValue(
        refusal === null ? "done" : "  done ",
      );
    });
    await waitFor(() => {
      expect(screen.getByRole("button", { name: "Save status" })).toHaveFocus();
    });
    const cmds = bridge.calls.map((c) => c.cmd);
    expect(cmds.slice(cmds.indexOf("set_status"))).toStrictEqual(after);
    expect(bridge.calls.find((c) => c.cmd === "set_status")?.args).toStrictEqual({
      fingerprints: ["beef0000beef0000"],
      status: "rotated",
      note: "done",
    });
    expect(screen.getByRole("combobox", { name: "Set status" })).toHaveTextContent(shown);
    expect(screen.getByText("Current status:")).toHaveTextContent(
      refusal === null ? "Rotated" : "New",
    );
  });

  it("offers a retry when the details cannot be loaded", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "f00000000000000000dd" });
    let fail = true;
    bridgeFor({ [f.id]: () => (fail ? refuse("finding not found") : detail([f])) });
    render(<FindingDrawer />);
    open(f.id);
    expect(
      await screen.findByText("The details could not be loaded: finding not found"),
    ).toBeVisible();
    fail = false;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await within(drawer()).findByRole("heading", { name: "AWS access key" })).toBeVisible();
  });

  it("shows each risk factor's sign and bidirectional controls as markers", async () => {
    const f = finding({
      id: "f00000000000000000ee",
      project: "shop",
      location: { path: "/home/ann/\u202eevil.jsonl", line: 1, column: 1, byte_offset: 0 },
      risk: {
        score: 60,
        level: "high",
        factors: [
          { label: "Pasted by the user", delta: 20 },
          { label: "Old session", delta: -15 },
          { label: "Local only", delta: 0 },
        ],
      },
    });
    bridgeFor({ [f.id]: detail([f]) });
    render(<FindingDrawer />);
    open(f.id);
    const table = await screen.findByRole("table");
    expect(
      within(table)
        .getAllByRole("row")
        .map((r) => r.textContent),
    ).toStrictEqual(["Pasted by the user+20", "Old session\u221215", "Local only0"]);
    expect(screen.getByText("/home/ann/⟨RLO⟩evil.jsonl:1:1")).toBeVisible();
  });

  it("adds an exception only with a reason, keeps the form after a refusal, and closes after success", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "f00000000000000000ff", fingerprint: "abcdabcdabcdabcd" });
    let refuseNext = true;
    const bridge = installBridge((cmd) => {
      if (cmd === "finding_detail") return detail([f]);
      if (cmd === "snapshot") return snapshot();
      if (cmd === "add_exception" && refuseNext) {
        refuseNext = false;
        return refuse("invalid exception");
      }
      return cmd === "add_exception" ? 7 : null;
    });
    render(<FindingDrawer />);
    open(f.id);
    await user.click(await screen.findByRole("button", { name: "Add exception for this secret" }));
    const reason = screen.getByRole("textbox", { name: "Reason" });
    expect(reason).toHaveFocus();
    const confirm = screen.getByRole("button", { name: "Add exception" });
    await user.type(reason, "   ");
    expect(confirm).toBeDisabled();
    await user.type(reason, "test fixture {Enter}");
    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.text)).toStrictEqual(["invalid exception"]);
    });
    expect(screen.getByRole("textbox", { name: "Reason" })).toHaveValue("   test fixture ");

    await user.click(screen.getByRole("button", { name: "Add exception" }));
    await waitFor(() => {
      expect(appStore.getState().selectedFinding).toBeNull();
    });
    expect(bridge.calls.filter((c) => c.cmd === "add_exception").at(-1)?.args).toStrictEqual({
      kind: "fingerprint",
      value: "abcdabcdabcdabcd",
      reason: "test fixture",
      expiresAt: null,
    });
    expect(appStore.getState().toasts.at(-1)?.text).toBe(
      "Exception added — this secret is now suppressed.",
    );
  });

  it("shows every occurrence of the secret on the Findings page and closes", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "f0000000000000000a11", fingerprint: "feedfeedfeedfeed" });
    bridgeFor({ [f.id]: detail([f]) });
    act(() => {
      appStore.getState().setFilter({ severity: ["low"], project: "shop" });
    });
    render(<FindingDrawer />);
    open(f.id);
    await user.click(await screen.findByRole("button", { name: "Show in explorer" }));
    expect(appStore.getState()).toMatchObject({
      route: "findings",
      filter: { fingerprint: "feedfeedfeedfeed" },
      selectedFinding: null,
    });
    expect(appStore.getState().filter).toStrictEqual({ fingerprint: "feedfeedfeedfeed" });
  });

  it("says so when the finding is no longer in the current results", async () => {
    bridgeFor({ gone00000000000000000: detail([]) });
    render(<FindingDrawer />);
    open("gone00000000000000000");
    expect(
      await screen.findByText("This finding is no longer in the current results."),
    ).toBeVisible();
    expect(within(drawer()).getByRole("heading", { name: "Finding details" })).toBeVisible();
  });

  it("shows the details only with the page texts, and loads them again after a failure", async () => {
    const user = userEvent.setup();
    const f = finding({ id: "f00000000000000000ee" });
    bridgeFor({ [f.id]: detail([f]) });
    const texts = deferred<undefined>();
    vi.mocked(pageTextsLoaded).mockReturnValue(false);
    vi.mocked(loadPageTexts)
      .mockRejectedValueOnce(new Error("Failed to fetch dynamically imported module"))
      .mockReturnValueOnce(texts.promise);
    render(<FindingDrawer />);
    open(f.id);
    expect(
      await within(drawer()).findByText("Failed to fetch dynamically imported module"),
    ).toBeVisible();
    expect(within(drawer()).queryByRole("heading")).not.toBeInTheDocument();
    await user.click(within(drawer()).getByRole("button", { name: "Refresh" }));
    vi.mocked(pageTextsLoaded).mockReturnValue(true);
    texts.resolve(undefined);
    expect(await within(drawer()).findByRole("heading", { name: "AWS access key" })).toBeVisible();
    expect(loadPageTexts).toHaveBeenCalledTimes(2);
  });
});
