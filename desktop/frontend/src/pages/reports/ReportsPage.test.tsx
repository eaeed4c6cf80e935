import { configure, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RedactionSummary, Snapshot } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import ReportsPage from "./ReportsPage";

// A busy machine can take more than the default second to load modules and draw.
configure({ asyncUtilTimeout: 5000 });

const SUMMARY: RedactionSummary = {
  source: "C:\\logs\\session.JSONL.ZST",
  output: "C:\\out\\copy.JSONL",
  redactions: 9,
  by_category: { "api-keys": 2, passwords: 2, cloud: 5 },
  remaining_findings: 0,
  valid_jsonl_records: [9, 10],
  warning: "A redacted copy can still contain sensitive data that was not detected.",
};

/** Answers dialogs from a queue (null cancels) and the commands with `commands`. */
function backend(dialogs: unknown[], commands: Record<string, () => unknown> = {}) {
  return installBridge((cmd) => {
    if (cmd.startsWith("plugin:dialog|")) return dialogs.shift() ?? null;
    return commands[cmd]?.() ?? null;
  });
}

const argsOf = (bridge: ReturnType<typeof backend>, cmd: string) =>
  bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => {
  appStore.setState({ toasts: [], snapshot: null });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("export", () => {
  it("exports the print-ready kind as HTML under the day's print name", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 5, 9, 30));
    const bridge = backend(["/tmp/r.html"], { export_report: () => "/tmp/r.html" });
    render(<ReportsPage />);
    await userEvent.click(screen.getByRole("button", { name: "Export… PDF-ready HTML" }));

    expect(await screen.findByText("/tmp/r.html")).toBeInTheDocument();
    expect(argsOf(bridge, "plugin:dialog|save")).toEqual([
      {
        options: {
          defaultPath: "quorvane-report-2026-03-05-print.html",
          filters: [{ name: "HTML", extensions: ["html"] }],
        },
      },
    ]);
    expect(argsOf(bridge, "export_report")).toEqual([{ format: "html", path: "/tmp/r.html" }]);
    expect(appStore.getState().toasts).toMatchObject([
      { kind: "success", text: "Report saved to /tmp/r.html" },
    ]);
  });

  it("disables every export while one waits for its dialog, and a cancel exports nothing", async () => {
    let answer: (path: string | null) => void = () => undefined;
    const bridge = installBridge((cmd) =>
      cmd === "plugin:dialog|save"
        ? new Promise((resolve) => {
            answer = resolve;
          })
        : null,
    );
    render(<ReportsPage />);
    const buttons = screen.getAllByRole("button", { name: /^Export…/ });
    expect(buttons).toHaveLength(5);
    await userEvent.click(screen.getByRole("button", { name: "Export… SARIF 2.1.0" }));
    for (const b of buttons) expect(b).toBeDisabled();

    answer(null);
    await waitFor(() => {
      for (const b of buttons) expect(b).toBeEnabled();
    });
    expect(argsOf(bridge, "export_report")).toEqual([]);
    expect(appStore.getState().toasts).toEqual([]);
  });

  it("reports a refused export and keeps the last export line", async () => {
    backend(["/tmp/a.csv", "relative.json"], {
      export_report: (() => {
        let n = 0;
        return () => (n++ === 0 ? "/tmp/a.csv" : refuse("choose a valid location"));
      })(),
    });
    render(<ReportsPage />);
    await userEvent.click(screen.getByRole("button", { name: "Export… CSV" }));
    await screen.findByText("/tmp/a.csv");
    await userEvent.click(screen.getByRole("button", { name: "Export… JSON" }));
    await waitFor(() => {
      expect(appStore.getState().toasts.at(-1)).toEqual(
        expect.objectContaining({ kind: "error", text: "Export failed: choose a valid location" }),
      );
    });
    expect(screen.getByText("/tmp/a.csv")).toBeInTheDocument();
  });
});

describe("scope", () => {
  it("counts no findings and warns before any scan", () => {
    render(<ReportsPage />);
    expect(
      screen.getByText("0 findings currently stored (latest state of all scanned files)"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("No scan has been run yet. An export would contain an empty report."),
    ).toBeInTheDocument();
  });

  it("names what exceptions leave out, the last scan's mode and demo data", () => {
    // A quick scan that found 3 of the 1,234 stored findings: the export holds them all.
    appStore.setState({
      snapshot: {
        summary: { total: 1234 },
        suppressed: 3,
        last_run: { finished_at: "2026-03-01T10:00:00Z", mode: "quick", findings: 3 },
        demo: true,
      } as unknown as Snapshot,
    });
    render(<ReportsPage />);
    expect(
      screen.getByText("1,234 findings currently stored (latest state of all scanned files)"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("3 findings suppressed by exceptions are left out"),
    ).toBeInTheDocument();
    expect(screen.getByText(/^Last scan: .* \(Quick\)$/)).toBeInTheDocument();
    expect(
      screen.getByText("Demo mode: the export contains synthetic data only."),
    ).toBeInTheDocument();
  });
});

describe("redaction", () => {
  const run = () => screen.getByRole("button", { name: "Create redacted copy" });

  it("suggests the copy beside the source, writes it and shows the summary", async () => {
    const bridge = backend(["C:\\logs\\session.JSONL.ZST", "C:\\out\\copy.JSONL"], {
      redact_copy: () => SUMMARY,
    });
    render(<ReportsPage />);
    expect(screen.getByRole("button", { name: "Choose output…" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Choose transcript…" }));
    expect(await screen.findByText("Suggested name: session.redacted.JSONL")).toBeInTheDocument();
    expect(run()).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: "Choose output…" }));
    expect(argsOf(bridge, "plugin:dialog|save")).toEqual([
      {
        options: {
          defaultPath: "C:\\logs\\session.redacted.JSONL",
          filters: [{ name: "JSONL", extensions: ["JSONL"] }],
        },
      },
    ]);
    await userEvent.click(run());
    const summary = await screen.findByRole("status", { name: "Redaction summary" });
    expect(argsOf(bridge, "redact_copy")).toEqual([
      { source: "C:\\logs\\session.JSONL.ZST", output: "C:\\out\\copy.JSONL" },
    ]);
    expect(summary).toHaveTextContent(
      "Verification passed: scanning the copy again found no remaining secrets.",
    );
    expect(summary).toHaveTextContent("9 / 10");
    expect(summary).toHaveTextContent("A truncated last record in a live session is normal.");
    const rows = [...summary.querySelectorAll("li")].map((li) => li.textContent);
    expect(rows).toEqual([
      "[REDACTED_CLOUD_CREDENTIAL]5",
      "[REDACTED_API_KEY]2",
      "[REDACTED_PASSWORD]2",
    ]);
    expect(run()).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: "Redact another file" }));
    expect(screen.queryByRole("status", { name: "Redaction summary" })).toBeNull();
    expect(screen.getByText("No file chosen")).toBeInTheDocument();
  });

  it("shows a refused redaction, keeps both paths and runs again after a new output", async () => {
    const answers = [
      () => refuse("output file already exists: C:\\out\\copy.txt (choose another path)"),
      () => ({ ...SUMMARY, remaining_findings: 2, valid_jsonl_records: null, by_category: {} }),
    ];
    backend(["C:\\logs\\notes", "C:\\out\\copy.txt", "C:\\out\\copy2.txt"], {
      redact_copy: () => answers.shift()?.(),
    });
    render(<ReportsPage />);
    await userEvent.click(screen.getByRole("button", { name: "Choose transcript…" }));
    await userEvent.click(await screen.findByRole("button", { name: "Choose output…" }));
    await screen.findByText("C:\\out\\copy.txt");
    await userEvent.click(run());
    expect(
      await screen.findByText(
        "Redaction failed: output file already exists: C:\\out\\copy.txt (choose another path)",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("C:\\logs\\notes")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Choose output…" }));
    await screen.findByText("C:\\out\\copy2.txt");
    expect(screen.queryByText(/^Redaction failed/)).toBeNull();
    await userEvent.click(run());
    const summary = await screen.findByRole("status", { name: "Redaction summary" });
    expect(summary).toHaveTextContent(
      "Verification found 2 remaining findings in the copy. Review it manually before sharing.",
    );
    expect(summary).toHaveTextContent("Not a JSONL file");
    expect(summary).toHaveTextContent("Nothing was detected, so nothing was replaced.");
  });
});
