import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanProgress } from "../ipc/types";
import { appStore, type AppActions, type AppState } from "../store/store";
import { installBridge } from "../test/fakeBridge";
import { AppShell } from "./AppShell";
import { allowSlowMachine, INFO, finding, resetStore, snapshot } from "./test/fixtures";

allowSlowMachine();

function progress(change: Partial<ScanProgress>): ScanProgress {
  return {
    files_done: 3,
    files_total: 10,
    bytes_done: 0,
    bytes_total: 0,
    findings: 2,
    elapsed_ms: 400,
    ...change,
  };
}

function shell(state: Partial<AppState> = {}) {
  resetStore({ onboarded: true, ...state });
  return render(<AppShell />);
}

const READ_ALL = {
  files_done: 4,
  files_total: 4,
  bytes_done: 4096,
  bytes_total: 4096,
  findings: 0,
  elapsed_ms: 900,
};

const nav = () => screen.getByRole("navigation", { name: "Main" });

describe("the header's scan control", () => {
  beforeEach(() => {
    installBridge();
  });

  it.each<[string, ScanProgress | null, string | null, string | null]>([
    // [case, progress, counts shown, bar value]
    ["before the first progress event", null, null, null],
    ["half of the bytes", progress({ bytes_done: 1536, bytes_total: 3072 }), "3/10 · 1.5 KB", "50"],
    ["no byte total yet", progress({ bytes_done: 512, bytes_total: 0 }), "3/10 · 512 B", null],
  ])("while running, %s", (_label, payload, counts, value) => {
    shell({ info: INFO, scan: { running: true, progress: payload, last: null, error: null } });
    expect(screen.getByText("Scanning…")).toBeVisible();
    const bar = screen.getByRole("progressbar");
    if (value === null) expect(bar).not.toHaveAttribute("aria-valuenow");
    else expect(bar).toHaveAttribute("aria-valuenow", value);
    if (counts === null) expect(screen.queryByText(/\//)).not.toBeInTheDocument();
    else expect(screen.getByText(counts)).toBeVisible();
    expect(screen.queryByRole("button", { name: "Full Scan" })).not.toBeInTheDocument();
  });

  it("starts a scan from the idle buttons once the application information is there", async () => {
    const user = userEvent.setup();
    const bridge = installBridge();
    shell();
    expect(screen.getByRole("button", { name: "Quick Scan" })).toBeDisabled();
    act(() => {
      appStore.setState({ info: INFO });
    });
    await user.click(screen.getByRole("button", { name: "Quick Scan" }));
    expect(bridge.calls).toContainEqual({
      cmd: "start_scan",
      args: { options: { mode: "quick" } },
    });
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(bridge.calls.map((c) => c.cmd)).toContain("cancel_scan");
    expect(screen.getByText("Scanning…")).toBeVisible();
  });
});

describe("the sidebar", () => {
  it("marks Projects as current for the Sessions view", () => {
    shell({ route: "sessions" });
    expect(within(nav()).getByRole("button", { current: "page" })).toHaveTextContent("Projects");
  });

  it("shows the badge only while open high-risk secrets exist", () => {
    const high = finding({ risk: { score: 90, level: "high", factors: [] } });
    shell({ snapshot: snapshot({ findings: [high] }) });
    expect(within(nav()).getByTitle("Open high/critical secrets")).toHaveTextContent("1");
    act(() => {
      appStore.setState({
        snapshot: snapshot({
          findings: [high],
          statuses: [
            { fingerprint: high.fingerprint, status: "resolved", note: "", updated_at: "" },
          ],
        }),
      });
    });
    expect(within(nav()).queryByTitle("Open high/critical secrets")).not.toBeInTheDocument();
  });

  it("navigates from an entry", async () => {
    const user = userEvent.setup();
    shell();
    await user.click(within(nav()).getByRole("button", { name: "Exposure Map" }));
    expect(appStore.getState().route).toBe("exposure");
  });
});

describe("the main area's scroll position", () => {
  beforeEach(() => {
    installBridge(() => new Promise(() => undefined));
  });

  // [case, what happens while the main area is scrolled down, whether it is back at its top]
  it.each<[string, (s: AppActions) => void, boolean]>([
    [
      "another page opened",
      (s) => {
        s.navigate("rules");
      },
      true,
    ],
    [
      "the page shown opened again",
      (s) => {
        s.navigate("findings");
      },
      true,
    ],
    [
      "a link giving the page shown new filters",
      (s) => {
        s.goFindings({ severity: ["high"] });
      },
      true,
    ],
    [
      "the page's own filter changed",
      (s) => {
        s.setFilter({ search: "aws" });
      },
      false,
    ],
    [
      "a finding opened in the drawer and closed",
      (s) => {
        s.openFinding("f1");
        s.openFinding(null);
      },
      false,
    ],
    [
      "the palette opened and closed",
      (s) => {
        s.setPalette(true);
        s.setPalette(false);
      },
      false,
    ],
  ])("after %s", (_label, change, top) => {
    shell({ route: "findings" });
    const main = screen.getByRole("main");
    // jsdom lays nothing out: the position is a plain value here.
    Object.defineProperty(main, "scrollTop", { value: 1616, writable: true, configurable: true });
    act(() => {
      change(appStore.getState());
    });
    expect(main.scrollTop).toBe(top ? 0 : 1616);
  });
});

describe("the header's toggles and texts", () => {
  it("switches the language and the theme, never to system", async () => {
    const user = userEvent.setup();
    shell({ theme: "system", snapshot: snapshot() });
    await user.click(screen.getByRole("button", { name: "Light" }));
    expect(appStore.getState().theme).toBe("light");
    await user.click(screen.getByRole("button", { name: "Dark" }));
    expect(appStore.getState().theme).toBe("dark");
    await user.click(screen.getByRole("button", { name: "Nederlands" }));
    expect(appStore.getState().lang).toBe("nl");
    expect(screen.getByRole("button", { name: "English" })).toBeVisible();
    expect(screen.getByText("Nog geen scan")).toBeInTheDocument();
  });

  it.each([
    ["while the snapshot loads", { snapshot: null, loadError: null }, "Loading…"],
    ["with a snapshot of no scan", { snapshot: snapshot() }, "No scan yet"],
    ["when the snapshot could not load", { snapshot: null, loadError: "database: locked" }, null],
    [
      "once the first scan has finished, until its results are shown",
      { snapshot: snapshot(), resultsLoading: true },
      "Loading the scan's results…",
    ],
    [
      "while the first scan's run is saved",
      {
        snapshot: snapshot(),
        scan: { running: true, progress: READ_ALL, last: null, error: null },
      },
      "Saving the results…",
    ],
  ])("tells the last scan %s", (_label, state, said) => {
    installBridge(() => new Promise(() => undefined));
    shell(state);
    const header = screen.getByRole("banner");
    for (const text of [
      "Loading…",
      "No scan yet",
      "Loading the scan's results…",
      "Saving the results…",
    ]) {
      if (text === said) expect(within(header).getByText(text)).toBeInTheDocument();
      else expect(within(header).queryByText(text)).toBeNull();
    }
  });

  it("opens the palette from its button and with Ctrl+K or Cmd+K", async () => {
    const user = userEvent.setup();
    shell();
    await user.click(screen.getByRole("button", { name: /Type a command or page/ }));
    expect(screen.getByRole("dialog", { name: "Type a command or page…" })).toBeVisible();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await user.keyboard("{Control>}k{/Control}");
    expect(appStore.getState().paletteOpen).toBe(true);
    act(() => {
      appStore.getState().setPalette(false);
    });
    await user.keyboard("{Meta>}K{/Meta}");
    expect(appStore.getState().paletteOpen).toBe(true);
  });

  it("offers to leave demo mode from the badge and the banner", async () => {
    const user = userEvent.setup();
    const bridge = installBridge((cmd) =>
      cmd === "app_info" ? INFO : cmd === "snapshot" ? snapshot() : false,
    );
    shell({ info: { ...INFO, demo: true } });
    // The page area may show its own loading status beside the banner.
    const banner = screen.getByText(
      "Demo mode — synthetic data only. Nothing on this page comes from your real AI history.",
    );
    expect(banner.closest('[role="status"]')).not.toBeNull();
    await user.click(screen.getByTitle("Exit demo"));
    expect(bridge.calls[0]).toStrictEqual({ cmd: "set_demo", args: { enabled: false } });
    expect(await screen.findByRole("button", { name: "Quick Scan" })).toBeEnabled();
    expect(screen.queryByText(/^Demo mode — synthetic data only/)).not.toBeInTheDocument();
  });
});

describe("the toasts", () => {
  it("dismiss one at once and show the newest four", async () => {
    const user = userEvent.setup();
    shell();
    act(() => {
      for (const n of [1, 2, 3, 4, 5]) appStore.getState().toast(`note ${n}`);
    });
    expect(screen.getAllByRole("button", { name: "Dismiss" })).toHaveLength(4);
    expect(screen.queryByText("note 1")).not.toBeInTheDocument();
    await user.click(screen.getAllByRole("button", { name: "Dismiss" })[0] as HTMLElement);
    expect(screen.queryByText("note 2")).not.toBeInTheDocument();
    expect(screen.getByText("note 3")).toBeVisible();
  });

  it("show a repeated message once with its count, dismissed as one", () => {
    // Frozen timers: the toasts must not expire while a slow machine runs the test.
    vi.useFakeTimers();
    try {
      shell();
      act(() => {
        const store = appStore.getState();
        store.toast("Visual Studio Code was not found", "error");
        store.toast("Status saved", "success");
        store.toast("Visual Studio Code was not found", "error");
        store.toast("Visual Studio Code was not found", "error");
      });
      const repeated = screen.getByText("Visual Studio Code was not found");
      expect(screen.getAllByRole("button", { name: "Dismiss" })).toHaveLength(2);
      const card = repeated.parentElement as HTMLElement;
      expect(within(card).getByText("×3")).toBeVisible();
      fireEvent.click(within(card).getByRole("button", { name: "Dismiss" }));
      expect(screen.queryByText("Visual Studio Code was not found")).not.toBeInTheDocument();
      expect(appStore.getState().toasts.map((t) => t.text)).toStrictEqual(["Status saved"]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the skip link", () => {
  it("leads to the main area", () => {
    shell();
    expect(screen.getByRole("link", { name: "Skip to content" })).toHaveAttribute("href", "#main");
    expect(screen.getByRole("main")).toHaveAttribute("id", "main");
  });
});
