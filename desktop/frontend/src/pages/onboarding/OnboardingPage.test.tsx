import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SourceRoot } from "../../ipc/types";
import { area, root } from "../../shared/scanSetup/fixtures";
import { appStore } from "../../store/store";
import { installBridge, refuse, type FakeBridge } from "../../test/fakeBridge";
import OnboardingPage from "./OnboardingPage";

/** The summary of a scan that found nothing. */
const EMPTY_SUMMARY = {
  total: 0,
  unique_fingerprints: 0,
  by_severity: {},
  by_category: {},
  by_agent: {},
  by_origin: {},
  by_project: {},
  files_with_findings: 0,
  sessions_with_findings: 0,
  privacy_findings: 0,
  posture_score: 100,
};

// A busy machine can take seconds to render a page: wait up to five for what a test looks for.
configure({ asyncUtilTimeout: 5000 });

const pristine = { ...appStore.getState() };

const REPLY: SourceRoot[] = [
  root("claude_code", [area("claude.projects", { files: 4, bytes: 4096, sessions: 2 })]),
];

function setup(answers: Record<string, (args: object) => unknown> = {}): FakeBridge {
  return installBridge((cmd, args) => {
    const own = answers[cmd];
    if (own) return own(args);
    return cmd === "discover" ? REPLY : null;
  });
}

const stepOf = () => screen.getByText(/^Step \d of 7/);
const next = () =>
  within(screen.getByRole("contentinfo")).getByRole("button", {
    name: /^(Get started|I understand|Next|Skip|View results)$/,
  });

beforeEach(() => {
  appStore.setState({ ...pristine, lang: "en", onboarded: false });
});
afterEach(() => {
  appStore.setState(pristine);
});

describe("OnboardingPage", { timeout: 20_000 }, () => {
  it("walks to the first scan and sends the ticked categories in list order", async () => {
    const bridge = setup();
    render(<OnboardingPage />);
    expect(stepOf()).toHaveTextContent("Step 1 of 7");
    for (let i = 0; i < 4; i += 1) await userEvent.click(next());
    expect(stepOf()).toHaveTextContent("Step 5 of 7");
    // Untick all ten, then tick Cloud and Passwords in that order.
    for (const box of screen.getAllByRole("checkbox")) await userEvent.click(box);
    expect(
      screen.getByText("With no category ticked, all categories are scanned."),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "Cloud" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Passwords" }));
    await userEvent.click(next());
    expect(screen.getByText("Ready to scan 4 files (4.0 KB) in Full mode.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Start scan" }));
    expect(bridge.calls.filter((c) => c.cmd === "start_scan")).toEqual([
      {
        cmd: "start_scan",
        args: {
          options: {
            mode: "full",
            agents: ["claude_code"],
            areas: ["claude.projects"],
            categories: ["passwords", "cloud"],
          },
        },
      },
    ]);
  });

  it("tells a cancelled first scan as incomplete: where it stopped, no score, no all clear", async () => {
    const bridge = setup();
    render(<OnboardingPage />);
    for (let i = 0; i < 5; i += 1) await userEvent.click(next());
    await userEvent.click(screen.getByRole("button", { name: "Start scan" }));
    const progress = {
      files_done: 1,
      files_total: 4,
      bytes_done: 1024,
      bytes_total: 4096,
      findings: 0,
      elapsed_ms: 300,
    };
    act(() => {
      appStore.setState({ scan: { running: true, progress, last: null, error: null } });
    });
    const last = {
      cancelled: true,
      filesScanned: 4,
      filesUnchanged: 0,
      bytesScanned: 1024,
      durationMs: 400,
      findings: 0,
      newHighRisk: 0,
      issues: 0,
    };
    act(() => {
      appStore.setState({ scan: { running: false, progress, last, error: null } });
    });
    expect(screen.getByRole("progressbar", { name: "Scan progress" })).toHaveAttribute(
      "aria-valuenow",
      "25",
    );
    expect(screen.getByText("1 / 4")).toBeInTheDocument();
    expect(screen.getByText("Results so far were kept but are incomplete.")).toBeInTheDocument();

    const summary = EMPTY_SUMMARY;
    const cancelled = {
      id: 1,
      started_at: "2026-12-01T10:00:00Z",
      finished_at: "2026-12-01T10:00:01Z",
      mode: "full" as const,
      files_scanned: 1,
      files_unchanged: 0,
      bytes: 1024,
      findings: 0,
      duration_ms: 400,
      cancelled: true,
      rules_version: "1",
      summary,
    };
    act(() => {
      appStore.setState({
        snapshot: {
          findings: [],
          suppressed: 0,
          summary,
          last_run: cancelled,
          issues: [],
          statuses: [],
          seen: {},
          runs: [cancelled],
          demo: false,
        },
      });
    });
    await userEvent.click(next());
    expect(stepOf()).toHaveTextContent("Step 7 of 7");
    expect(
      screen.getByRole("region", {
        name: "No security posture score: the scan did not run to the end",
      }),
    ).toHaveTextContent("Incomplete");
    expect(screen.queryByText("No secrets found")).toBeNull();
    expect(screen.queryByText("100")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Scan again" }));
    expect(stepOf()).toHaveTextContent("Step 6 of 7");
    expect(bridge.calls.filter((c) => c.cmd === "start_scan")).toHaveLength(2);
  });

  it("gives a first scan of personal data that found nothing no score and no all-clear, and scans for everything from there", async () => {
    const bridge = setup();
    render(<OnboardingPage />);
    for (let i = 0; i < 4; i += 1) await userEvent.click(next());
    await userEvent.click(screen.getByRole("radio", { name: /^Privacy/ }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Cloud" }));
    await userEvent.click(next());
    await userEvent.click(screen.getByRole("button", { name: "Start scan" }));
    const first = bridge.calls.filter((c) => c.cmd === "start_scan");
    expect(first).toMatchObject([{ args: { options: { mode: "privacy" } } }]);
    expect(first[0]?.args).toHaveProperty("options.categories", [
      "passwords",
      "api-keys",
      "databases",
      "private-keys",
      "authentication",
      "infrastructure",
      "financial",
      "personal-data",
      "confidential",
    ]);
    const summary = EMPTY_SUMMARY;
    const privacy = {
      id: 1,
      started_at: "2026-12-01T10:00:00Z",
      finished_at: "2026-12-01T10:00:01Z",
      mode: "privacy" as const,
      files_scanned: 4,
      files_unchanged: 0,
      bytes: 4096,
      findings: 0,
      duration_ms: 400,
      cancelled: false,
      rules_version: "1",
      summary,
    };
    act(() => {
      appStore.setState({
        scan: { running: false, progress: null, last: null, error: null },
        resultsLoading: true,
      });
    });
    await userEvent.click(next());
    expect(stepOf()).toHaveTextContent("Step 7 of 7");
    // The results are on their way: not "you have not completed a scan".
    expect(screen.getByRole("status")).toHaveTextContent("Loading the scan's results…");
    expect(screen.queryByText("No scan results yet")).toBeNull();
    act(() => {
      appStore.setState({
        resultsLoading: false,
        snapshot: {
          findings: [],
          suppressed: 0,
          summary,
          last_run: privacy,
          issues: [],
          statuses: [],
          seen: {},
          runs: [privacy],
          demo: false,
        },
      });
    });
    expect(screen.getByText("The last scan looked only for: personal data.")).toBeInTheDocument();
    expect(
      screen.getByRole("region", {
        name: "No security posture score: the scan did not look for everything",
      }),
    ).toHaveTextContent("Incomplete");
    expect(screen.queryByText("No secrets found")).toBeNull();
    expect(screen.queryByText("100")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Scan for everything" }));
    expect(stepOf()).toHaveTextContent("Step 6 of 7");
    expect(bridge.calls.filter((c) => c.cmd === "start_scan").at(-1)).toEqual({
      cmd: "start_scan",
      args: {
        options: { mode: "full", agents: ["claude_code"], areas: ["claude.projects"] },
      },
    });
  });

  it("keeps arrow keys in fields and choice controls, and moves with them elsewhere", async () => {
    setup();
    render(<OnboardingPage />);
    await userEvent.keyboard("{ArrowLeft}");
    expect(stepOf()).toHaveTextContent("Step 1 of 7");
    await userEvent.keyboard("{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight}");
    expect(stepOf()).toHaveTextContent("Step 5 of 7");
    screen.getByRole("combobox").focus();
    await userEvent.keyboard("{ArrowRight}");
    screen.getByRole("radio", { name: "EN" }).focus();
    await userEvent.keyboard("{ArrowRight}");
    expect(stepOf()).toHaveTextContent("Step 5 of 7");
    screen.getByRole("button", { name: "Back" }).focus();
    await userEvent.keyboard("{PageUp}");
    expect(stepOf()).toHaveTextContent("Step 4 of 7");
  });

  it("lets the stepper go back and forward only as far as reached", async () => {
    setup();
    render(<OnboardingPage />);
    await userEvent.click(next());
    await userEvent.click(next());
    const nav = screen.getByRole("navigation", { name: "Setup steps" });
    const stepButton = (label: RegExp) =>
      Array.from(nav.querySelectorAll("button")).find((b) =>
        label.test(b.textContent),
      ) as HTMLButtonElement;
    expect(stepButton(/Source selection/)).toBeDisabled();
    await userEvent.click(stepButton(/Welcome/));
    expect(stepOf()).toHaveTextContent("Step 1 of 7");
    expect(stepButton(/Source discovery/)).toBeEnabled();
    await userEvent.click(stepButton(/Source discovery/));
    expect(stepOf()).toHaveTextContent("Step 3 of 7");
    expect(stepButton(/Source discovery/)).toHaveAccessibleName(/current step/);
  });

  it("shows a refused demo switch on the setup screen and stays on the welcome step", async () => {
    setup({ set_demo: () => refuse("A scan is already running.") });
    render(<OnboardingPage />);
    await userEvent.click(screen.getByRole("button", { name: /Explore with demo data/ }));
    expect(await screen.findByRole("alert")).toHaveTextContent("A scan is already running.");
    expect(stepOf()).toHaveTextContent("Step 1 of 7");
  });

  it("switches to demo data and starts a full scan of the demo homes by itself", async () => {
    const demoReply = [root("claude_code", [area("claude.projects")], { root_origin: "demo" })];
    let demo = false;
    const bridge = setup({
      set_demo: () => {
        demo = true;
        return true;
      },
      app_info: () => ({ demo }),
      discover: () => (demo ? demoReply : REPLY),
      snapshot: () => null,
    });
    render(<OnboardingPage />);
    await userEvent.click(screen.getByRole("button", { name: /Explore with demo data/ }));
    await waitFor(() => {
      expect(bridge.calls.filter((c) => c.cmd === "start_scan")).toHaveLength(1);
    });
    expect(stepOf()).toHaveTextContent("Step 6 of 7");
    expect(screen.getAllByText("DEMO").length).toBeGreaterThan(0);
    expect(bridge.calls.find((c) => c.cmd === "start_scan")?.args).toEqual({
      options: { mode: "full", agents: ["claude_code"], areas: ["claude.projects"] },
    });
    // The scan runs: moving is refused, skipping is not.
    expect(next()).toBeDisabled();
    act(() => {
      appStore.setState({ scan: { ...appStore.getState().scan, running: true } });
    });
    await userEvent.click(screen.getByRole("button", { name: "Skip setup" }));
    expect(appStore.getState().onboarded).toBe(true);
    expect(localStorage.getItem("qvn.onboarded")).toBe("1");
  });
});
