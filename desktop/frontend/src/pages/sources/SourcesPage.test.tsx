import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ScanIssue, Snapshot, SourceRoot } from "../../ipc/types";
import { area, root } from "../../shared/scanSetup/fixtures";
import { appStore } from "../../store/store";
import { installBridge, refuse, type FakeBridge } from "../../test/fakeBridge";
import SourcesPage from "./SourcesPage";

// A busy machine can take seconds to render a page: wait up to five for what a test looks for.
configure({ asyncUtilTimeout: 5000 });

const pristine = { ...appStore.getState() };

const REPLY: SourceRoot[] = [
  root(
    "claude_code",
    [
      area("claude.projects", { files: 12, bytes: 2048 }),
      area("claude.debug", { default_enabled: false, deep_only: true }),
    ],
    { root_origin: "CLAUDE_CONFIG_DIR", root: "/srv/claude-home" },
  ),
  root("codex", [], { status: "not_found", exists: false, format_hint: "" }),
];

function setup(
  settings: Record<string, string> = {},
  answers: Record<string, (args: object) => unknown> = {},
): FakeBridge {
  return installBridge((cmd, args) => {
    const own = answers[cmd];
    if (own) return own(args);
    if (cmd === "discover") return REPLY;
    if (cmd === "get_setting") return settings[(args as { key: string }).key] ?? null;
    if (cmd === "set_setting") {
      const { key, value } = args as { key: string; value: string };
      settings[key] = value;
    }
    return null;
  });
}

function sent(bridge: FakeBridge, cmd: string): object[] {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
}

beforeEach(() => {
  appStore.setState({ ...pristine, lang: "en" });
});

afterEach(() => {
  appStore.setState(pristine);
});

describe("SourcesPage", { timeout: 20_000 }, () => {
  it("shows each home with its origin, and a home that was not found without a choice", async () => {
    setup();
    render(<SourcesPage />);
    const claude = await screen.findByRole("region", { name: "Claude Code" });
    expect(
      within(claude).getAllByText("Set by the CLAUDE_CONFIG_DIR environment variable"),
    ).not.toHaveLength(0);
    expect(within(claude).getByText("/srv/claude-home")).toBeInTheDocument();
    const codex = screen.getByRole("region", { name: "OpenAI Codex" });
    expect(within(codex).getByText("Not found")).toBeInTheDocument();
    expect(within(codex).getByText("Nothing to read")).toBeInTheDocument();
    expect(within(codex).queryByRole("checkbox")).toBeNull();
    expect(within(codex).queryByRole("table")).toBeNull();
  });

  it("starts a scan of the selection with the saved thread count", async () => {
    const bridge = setup({ scanThreads: "4" });
    render(<SourcesPage />);
    expect(
      await screen.findByText(/1 area across 1 agent · 12 files · 2\.0 KB/),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Start Full scan" }));
    expect(sent(bridge, "start_scan")).toEqual([
      {
        options: { mode: "full", agents: ["claude_code"], areas: ["claude.projects"], threads: 4 },
      },
    ]);
  });

  it("saves an unticked agent and then has nothing to scan", async () => {
    const settings: Record<string, string> = {};
    setup(settings);
    render(<SourcesPage />);
    await userEvent.click(
      await screen.findByRole("checkbox", { name: "Include Claude Code in scans" }),
    );
    expect(settings.scanSelection).toBe('{"v":1,"agents":{"claude_code":false},"areas":{}}');
    expect(screen.getByText("Tick at least one existing area to scan.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Start Full scan" })).toBeDisabled();
    expect(screen.getByText("Excluded from scans")).toBeInTheDocument();
  });

  it("warns of ticked deep-only areas and scans them only in a deep scan", async () => {
    setup({ scanSelection: '{"areas":{"claude.projects":false,"claude.debug":true}}' });
    render(<SourcesPage />);
    await userEvent.click(await screen.findByRole("radio", { name: /^Quick/ }));
    expect(
      screen.getByText("Deep-only areas are ticked but will be skipped in this mode."),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Start Quick scan" })).toBeDisabled();
    await userEvent.click(screen.getByRole("radio", { name: /^Deep/ }));
    expect(screen.queryByText(/Deep-only areas are ticked/)).toBeNull();
    expect(screen.getByRole("button", { name: "Start Deep scan" })).toBeEnabled();
  });

  it("scans one chosen folder on its own, and nothing when the dialog is cancelled", async () => {
    let answer: string | null = null;
    const bridge = setup({ scanThreads: "4" }, { "plugin:dialog|open": () => answer });
    render(<SourcesPage />);
    const choose = await screen.findByRole("button", { name: "Choose folder…" });
    await userEvent.click(choose);
    await waitFor(() => {
      expect(sent(bridge, "plugin:dialog|open")).toEqual([
        { options: { multiple: false, directory: true } },
      ]);
    });
    expect(sent(bridge, "start_scan")).toEqual([]);
    expect(appStore.getState().toasts).toEqual([]);

    answer = "/home/u/export";
    await userEvent.click(choose);
    await waitFor(() => {
      expect(sent(bridge, "start_scan")).toEqual([
        { options: { mode: "full", customPaths: ["/home/u/export"], threads: 4 } },
      ]);
    });
    expect(appStore.getState().toasts.map((t) => t.text)).toEqual([
      "Scanning the chosen location in Full mode.",
    ]);
  });

  it("says what of a chosen folder was skipped and why, once its scan is stored", async () => {
    const bridge = setup({}, { "plugin:dialog|open": () => "/opt/agents/claude" });
    render(<SourcesPage />);
    await userEvent.click(await screen.findByRole("button", { name: "Choose folder…" }));
    await waitFor(() => {
      expect(sent(bridge, "start_scan")).toHaveLength(1);
    });
    const issue = (path: string, kind: ScanIssue["kind"], message: string): ScanIssue => ({
      path,
      line: null,
      kind,
      message,
    });
    const refused = "/opt/agents/claude is an agent home: choose it on this page instead";
    act(() => {
      appStore.setState({
        scan: { running: false, progress: null, last: null, error: null },
        snapshot: {
          last_run: { id: 3, files_scanned: 0, files_unchanged: 0 },
          issues: [
            issue("/opt/agents/claude", "skipped", refused),
            issue("/opt/agents/claude/projects/a.jsonl", "unreadable", "permission denied"),
            issue("/opt/agents/claude-old", "skipped", "not this one"),
          ],
        } as Snapshot,
      });
    });
    const said = await screen.findByText("Not everything in /opt/agents/claude was scanned:");
    const callout = said.parentElement as HTMLElement;
    expect(
      within(callout)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual([`/opt/agents/claude: ${refused}`]);
  });

  it("shows a failed first discovery without cards and with nothing to scan", async () => {
    setup(
      {},
      { discover: () => refuse("Backend not available (not running inside the desktop app).") },
    );
    render(<SourcesPage />);
    expect(
      await screen.findByText(
        "Discovery failed: Backend not available (not running inside the desktop app).",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Claude Code" })).toBeNull();
    expect(screen.getByText("Tick at least one existing area to scan.")).toBeInTheDocument();
  });

  it("locks the scan controls but not the agent choice while a scan runs", async () => {
    setup();
    appStore.setState({ scan: { running: true, progress: null, last: null, error: null } });
    render(<SourcesPage />);
    expect(
      await screen.findByRole("checkbox", { name: "Include Claude Code in scans" }),
    ).toBeEnabled();
    expect(screen.getByRole("checkbox", { name: "Include Session transcripts" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Choose file…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Start Full scan" })).toBeDisabled();
    expect(screen.getByText("A scan is running…")).toBeInTheDocument();
  });
});
