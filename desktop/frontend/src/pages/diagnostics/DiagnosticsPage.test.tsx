import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { Diagnostics, ScanIssue, ScanRun } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import DiagnosticsPage from "./DiagnosticsPage";

function run(id: number): ScanRun {
  return {
    id,
    started_at: "2026-12-01T10:00:00Z",
    finished_at: "2026-12-01T10:00:02Z",
    mode: "full",
    files_scanned: 3,
    files_unchanged: 0,
    bytes: id === 1 ? 5_242_880 : 0,
    findings: 2,
    duration_ms: 2000,
    cancelled: false,
    rules_version: "2026.11.1",
    summary: {} as ScanRun["summary"],
  };
}

function reply(over: Partial<Diagnostics> = {}): Diagnostics {
  return {
    dataDir: "/home/u/.local/share/com.kaldrune.quorvane",
    databaseBytes: 69_632,
    keyPresent: true,
    rules: 98,
    ruleError: null,
    runs: [],
    issues: [],
    threads: 8,
    os: "linux",
    arch: "x86_64",
    monitorRunning: false,
    ...over,
  };
}

const malformed = (n: number): ScanIssue[] =>
  Array.from({ length: n }, (_, i) => ({
    kind: "malformed_record",
    path: `/h/s${i}.jsonl`,
    line: i === 0 ? 0 : i,
    message: "record is not valid JSON",
  }));

beforeEach(() => {
  appStore.setState({ scan: { running: false, progress: null, last: null, error: null } });
});

// A page and its lazily loaded parts can take seconds to render on a busy machine.
describe("DiagnosticsPage", { timeout: 20_000 }, () => {
  it("shows the state, the runs with their speed and 50 issues of 75 with the rest counted", async () => {
    installBridge((cmd) =>
      cmd === "diagnostics"
        ? reply({
            runs: Array.from({ length: 14 }, (_, i) => run(14 - i)),
            issues: malformed(75),
          })
        : null,
    );
    render(<DiagnosticsPage />);
    expect(await screen.findByText("68.0 KB")).toBeInTheDocument();
    expect(screen.getByText("linux")).toBeInTheDocument();

    const table = screen.getByRole("table", { name: "Recorded scans, newest first" });
    expect(within(table).getAllByRole("row")).toHaveLength(13);
    // Runs without bytes have no speed; the oldest, the only one with bytes, is not listed yet.
    expect(within(table).getAllByText("—")).toHaveLength(12);
    expect(within(table).queryByText("2.5 MB/s")).toBeNull();
    const toggle = screen.getByRole("button", { name: "Show all 14 runs" });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    await userEvent.setup().click(toggle);
    expect(within(table).getAllByRole("row")).toHaveLength(15);
    expect(within(table).getByText("2.5 MB/s")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Show fewer" })).toHaveAttribute(
      "aria-expanded",
      "true",
    );

    const group = screen.getByRole("group");
    expect(within(group).getByText("Malformed records")).toBeInTheDocument();
    expect(within(group).getByText("75 items")).toBeInTheDocument();
    expect(within(group).getAllByRole("listitem")).toHaveLength(51);
    expect(within(group).getByText("…and 25 more")).toBeInTheDocument();
    // A line of 0 is no line number.
    expect(within(group).queryByText("line 0")).toBeNull();
    expect(within(group).getByText("line 1")).toBeInTheDocument();
  });

  it("reloads after a finished scan, and keeps the last reply when a reload fails", async () => {
    let answer: () => unknown = () => reply();
    const bridge = installBridge((cmd) => (cmd === "diagnostics" ? answer() : null));
    render(<DiagnosticsPage />);
    expect(await screen.findByText("No scans recorded")).toBeInTheDocument();

    answer = () => reply({ runs: [run(1)] });
    act(() => {
      appStore.setState({
        scan: {
          running: false,
          progress: null,
          error: null,
          last: {
            cancelled: false,
            filesScanned: 3,
            filesUnchanged: 0,
            bytesScanned: 5_242_880,
            durationMs: 2000,
            findings: 2,
            newHighRisk: 0,
            issues: 0,
          },
        },
      });
    });
    expect(await screen.findByText("2.5 MB/s")).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.cmd === "diagnostics")).toHaveLength(2);

    answer = () => refuse("database: locked");
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    expect(
      await screen.findByText("Diagnostics could not be loaded: database: locked"),
    ).toBeInTheDocument();
    expect(screen.getByText("2.5 MB/s")).toBeInTheDocument();
  });
});
