import { configure, act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { MonitorStatus } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import LivePage from "./LivePage";

// A busy machine can take more than the default second to load modules and draw.
configure({ asyncUtilTimeout: 5000 });

const STOPPED: MonitorStatus = {
  running: false,
  watched: [],
  events: 0,
  scans: 0,
  lastScan: null,
  lastError: null,
};
const RUNNING: MonitorStatus = {
  ...STOPPED,
  running: true,
  watched: ["/home/u/.claude", "/home/u/.codex"],
  events: 12,
  scans: 3,
};

interface Backend {
  status: () => unknown;
  delay: string | null;
  start: () => unknown;
}

function backend(change: Partial<Backend> = {}) {
  const b: Backend = { status: () => STOPPED, delay: null, start: () => RUNNING, ...change };
  const bridge = installBridge((cmd) => {
    switch (cmd) {
      case "monitor_status":
        return b.status();
      case "get_setting":
        return b.delay;
      case "monitor_start":
        return b.start();
      case "monitor_stop":
        return STOPPED;
      default:
        return null;
    }
  });
  return { b, bridge };
}

beforeEach(() => {
  appStore.setState({ toasts: [], route: "live", filter: {} });
});

describe("LivePage", () => {
  it("shows a running monitor's totals and folders with an empty feed", async () => {
    backend({ status: () => RUNNING });
    render(<LivePage />);
    expect(await screen.findByRole("button", { name: "Stop monitoring" })).toBeEnabled();
    expect(screen.getByRole("status", { name: "Status" })).toHaveTextContent("Monitoring");
    expect(screen.getByText("12")).toBeInTheDocument();
    expect(screen.getByText("/home/u/.codex")).toBeInTheDocument();
    expect(screen.getByText("Waiting for changes")).toBeInTheDocument();
  });

  it("starts with the stored delay and records the start in the feed", async () => {
    const { bridge } = backend({ delay: "10000" });
    render(<LivePage />);
    await userEvent.click(await screen.findByRole("button", { name: "Start monitoring" }));
    const feed = await screen.findByRole("list", { name: "Activity" });
    expect(within(feed).getByText("Monitoring started")).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.cmd === "monitor_start")?.args).toEqual({
      debounceMs: 10000,
    });
    expect(screen.getByRole("button", { name: "Stop monitoring" })).toBeInTheDocument();
  });

  it("shows a failed start in the feed and as an error toast", async () => {
    backend({ start: () => refuse("no AI agent data directories found to watch") });
    render(<LivePage />);
    await userEvent.click(await screen.findByRole("button", { name: "Start monitoring" }));
    const feed = await screen.findByRole("list", { name: "Activity" });
    expect(feed).toHaveTextContent("Monitor error: no AI agent data directories found to watch");
    expect(appStore.getState().toasts).toMatchObject([
      { kind: "error", text: "no AI agent data directories found to watch" },
    ]);
    expect(screen.getByRole("button", { name: "Start monitoring" })).toBeEnabled();
  });

  it("adds a scan event with new high-risk secrets that opens the Findings page on them", async () => {
    const { bridge } = backend({ status: () => RUNNING });
    render(<LivePage />);
    await screen.findByRole("button", { name: "Stop monitoring" });
    act(() => {
      bridge.emit("monitor://scan", {
        scans: 4,
        lastScan: null,
        filesScanned: 3,
        newHighRisk: 2,
        finishedAt: "2026-03-05T10:00:00Z",
      });
    });
    const feed = screen.getByRole("list", { name: "Activity" });
    expect(feed).toHaveTextContent("Quick scan finished: 3 changed files scanned");
    expect(within(feed).getByText("2 new high-risk secrets")).toBeInTheDocument();
    expect(screen.getByText(/1 scan · 3 files scanned · 2 new high-risk secrets/)).toBeVisible();
    await userEvent.click(within(feed).getByRole("button", { name: "View new high-risk secrets" }));
    expect(appStore.getState()).toMatchObject({
      route: "findings",
      filter: { risk: ["critical", "high"], firstSeen: "2026-03-05T10:00:00Z" },
      findingsView: "unique",
    });
  });

  it("offers no link to the new high-risk secrets of a scan event without its finish time", async () => {
    const { bridge } = backend({ status: () => RUNNING });
    render(<LivePage />);
    await screen.findByRole("button", { name: "Stop monitoring" });
    act(() => {
      bridge.emit("monitor://scan", { scans: 4, lastScan: null, filesScanned: 3, newHighRisk: 2 });
    });
    const feed = screen.getByRole("list", { name: "Activity" });
    expect(within(feed).getByText("2 new high-risk secrets")).toBeInTheDocument();
    expect(
      within(feed).queryByRole("button", { name: "View new high-risk secrets" }),
    ).not.toBeInTheDocument();
  });

  it("keeps the last status when a read fails and enters a monitor error once", async () => {
    const { b, bridge } = backend({
      status: () => ({ ...RUNNING, lastError: "database is locked" }),
    });
    render(<LivePage />);
    expect(await screen.findByText("Last monitor error:")).toBeInTheDocument();
    const feed = screen.getByRole("list", { name: "Activity" });
    expect(feed).toHaveTextContent("Monitor error: database is locked");

    // A scan event polls at once; this time the read fails.
    b.status = () => refuse("broken pipe");
    act(() => {
      bridge.emit("monitor://scan", { scans: 4, lastScan: null, filesScanned: 1, newHighRisk: 0 });
    });
    expect(
      await screen.findByText("The monitor status could not be read: broken pipe"),
    ).toBeInTheDocument();
    expect(screen.getByRole("status", { name: "Status" })).toHaveTextContent("Monitoring");
    expect(within(feed).getAllByText(/^Monitor error:/)).toHaveLength(1);
  });

  it("undoes a subscription that completes after the page has gone", async () => {
    const { bridge } = backend();
    let listened: (id: number) => void = () => undefined;
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = (cmd, args) => {
      if (cmd !== "plugin:event|listen") return invoke(cmd, args);
      bridge.calls.push({ cmd, args });
      return new Promise((resolve) => {
        listened = resolve;
      });
    };
    const { unmount } = render(<LivePage />);
    await screen.findByRole("button", { name: "Start monitoring" });
    unmount();
    await act(async () => {
      listened(7);
      await Promise.resolve();
    });
    expect(bridge.calls.filter((c) => c.cmd === "plugin:event|unlisten")).toEqual([
      { cmd: "plugin:event|unlisten", args: { event: "monitor://scan", id: 7 } },
    ]);
  });
});
