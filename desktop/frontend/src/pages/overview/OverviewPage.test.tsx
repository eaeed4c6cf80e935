import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChartProps } from "../../charts/types";
import type { ScanRun, Snapshot } from "../../ipc/types";
import { appStore, type AppState, type ScanNarrowing } from "../../store/store";
import { installBridge } from "../../test/fakeBridge";
import OverviewPage from "./OverviewPage";
import { TWO_AGENTS } from "../../shared/scanSetup/fixtures";
import { finding, run, snapshot, summary } from "./testData";

// Every description a chart is handed is applied to the canvas; the stand-in records them.
const applied = vi.hoisted(() => new Map<string, unknown[]>());
vi.mock("../../charts/Chart", () => ({
  Chart: (props: ChartProps) => {
    const seen = applied.get(props.ariaLabel) ?? [];
    if (seen.at(-1) !== props.option) seen.push(props.option);
    applied.set(props.ariaLabel, seen);
    return <div role="img" aria-label={props.ariaLabel} />;
  },
}));
vi.mock("../../charts/BarList", () => ({
  BarList: (props: { ariaLabel: string }) => <div role="img" aria-label={props.ariaLabel} />,
}));

const pristine = { ...appStore.getState() };

function show(snap: Snapshot | null, loadError: string | null = null) {
  appStore.setState({ ...pristine, lang: "en", snapshot: snap, loadError });
  return render(<OverviewPage />);
}

const scanned = () =>
  snapshot({
    findings: [
      finding({
        fingerprint: "a",
        severity: "critical",
        score: 90,
        level: "critical",
        timestamp: "2025-01-02T10:00:00Z",
      }),
      finding({
        fingerprint: "a",
        severity: "critical",
        score: 90,
        level: "critical",
        project: "/w/shop",
      }),
      finding({
        fingerprint: "b",
        severity: "high",
        score: 70,
        level: "high",
        timestamp: "2025-01-03T10:00:00Z",
      }),
    ],
    summary: summary({ total: 3, unique_fingerprints: 2, posture_score: 47.6 }),
    last_run: run(4, "2025-01-03T11:00:00Z", { files_scanned: 12 }),
    runs: [run(4, "2025-01-03T11:00:00Z")],
  });

beforeEach(() => {
  applied.clear();
  installBridge((cmd) => (cmd === "discover" ? [] : null));
});
afterEach(() => {
  appStore.setState(pristine);
});

describe("page states", () => {
  it("loads, then fails with the backend's text or the missing-backend text", () => {
    const { unmount } = show(null);
    expect(screen.getByRole("status", { name: "Loading…" })).toBeInTheDocument();
    unmount();
    show(null, "backend");
    expect(screen.getByText("The desktop backend is not available.")).toBeInTheDocument();
  });

  it("offers a full scan before the first one", () => {
    const startScan = vi.fn(() => Promise.resolve());
    show(snapshot());
    appStore.setState({ startScan });
    expect(screen.getByText("No scan yet")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Start Full Scan" }));
    expect(startScan).toHaveBeenCalledWith({ mode: "full" });
  });

  it("draws no value arc for a score of 0 and says when the last scan found nothing", () => {
    show(
      snapshot({
        last_run: run(1, "2025-01-01T00:00:00Z"),
        runs: [run(1, "2025-01-01T00:00:00Z")],
        summary: summary({ posture_score: 0 }),
      }),
    );
    const gauge = screen.getByRole("img", {
      name: "Security posture score 0 out of 100: Critical",
    });
    expect(gauge.querySelectorAll("circle")).toHaveLength(1);
    expect(screen.getByText(/^The last scan found no secrets/)).toBeInTheDocument();
    expect(screen.queryByText(/^The last scan was cancelled/)).toBeNull();
    expect(screen.getByRole("button", { name: "No open high-risk secrets" })).toBeDisabled();
    expect(
      screen.getByText("None of the findings has a timestamp, so there is nothing to plot."),
    ).toBeInTheDocument();
  });

  it.each([
    {
      label: "a cancelled first scan that found nothing yet",
      runs: [run(1, "2025-01-01T00:00:00Z", { cancelled: true, mode: "quick" })],
      gauge: "No security posture score: no scan has run to the end yet",
    },
    {
      label: "a cancelled scan after a finished one",
      runs: [
        run(2, "2025-01-02T00:00:00Z", { cancelled: true, mode: "quick" }),
        run(1, "2025-01-01T00:00:00Z"),
      ],
      gauge: "Security posture score 100 out of 100: Strong",
    },
  ])("never reads all clear after $label, and offers to scan again", ({ runs, gauge }) => {
    const startScan = vi.fn(() => Promise.resolve());
    show(snapshot({ last_run: runs[0] ?? null, runs }));
    appStore.setState({ startScan });
    expect(screen.getByRole("img", { name: gauge })).toBeInTheDocument();
    expect(screen.getByText(/^The last scan was cancelled/)).toBeInTheDocument();
    expect(screen.queryByText(/^The last scan found no secrets/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Scan again" }));
    expect(startScan).toHaveBeenCalledWith({ mode: "quick" });
  });
});

describe("a first scan that is not shown yet", () => {
  const readAll = {
    files_done: 4,
    files_total: 4,
    bytes_done: 4096,
    bytes_total: 4096,
    findings: 0,
    elapsed_ms: 900,
  };
  it.each<[string, Partial<AppState>, string]>([
    [
      "while its run is saved",
      { scan: { running: true, progress: readAll, last: null, error: null } },
      "Saving the results…",
    ],
    [
      "once it has finished, until the results are loaded",
      { resultsLoading: true },
      "Loading the scan's results…",
    ],
  ])("says its results are coming, not that there is no scan, %s", (_label, state, said) => {
    show(snapshot());
    act(() => {
      appStore.setState(state);
    });
    expect(screen.getByRole("status")).toHaveTextContent(said);
    expect(screen.queryByText("No scan yet")).toBeNull();
    expect(screen.queryByRole("button", { name: "Start Full Scan" })).toBeNull();
  });
});

describe("results of scans that looked for part of everything", () => {
  const CLOUD = { categories: ["cloud", "financial"], privacy: false, project: null };
  const full = run(2, "2025-01-02T00:00:00Z");
  const privacy = run(1, "2025-01-01T00:00:00Z", { mode: "privacy" });
  it.each<[string, "en" | "nl", ScanNarrowing | null, ScanRun[], string]>([
    ["some categories", "en", CLOUD, [full], "The last scan looked only for: Cloud, Financial."],
    [
      "some categories, in Dutch",
      "nl",
      CLOUD,
      [full],
      "De laatste scan zocht alleen naar: Cloud, Financieel.",
    ],
    [
      "personal data, told by the history alone",
      "en",
      null,
      [privacy],
      "The last scan looked only for: personal data.",
    ],
    [
      "one project",
      "en",
      { categories: [], privacy: false, project: "/work/shop" },
      [full],
      "The last scan looked only at project /work/shop.",
    ],
    [
      "some categories in one project",
      "en",
      { categories: ["cloud"], privacy: false, project: "/work/shop" },
      [full],
      "The last scan looked only for: Cloud, in project /work/shop.",
    ],
  ])(
    "give no score and no all-clear after %s, and offer a scan of everything",
    (_label, lang, narrowed, runs, said) => {
      const startScan = vi.fn(() => Promise.resolve());
      show(snapshot({ last_run: runs[0] ?? null, runs }));
      act(() => {
        appStore.setState({ lang, narrowed, startScan });
      });
      expect(screen.getByText(said)).toBeInTheDocument();
      expect(screen.queryByText(/^The last scan found no secrets/)).toBeNull();
      expect(screen.queryByText(/^De laatste scan vond geen/)).toBeNull();
      expect(screen.queryByText("100")).toBeNull();
      if (lang === "en") {
        expect(
          screen.getByRole("img", {
            name: "No security posture score: no scan has looked for everything yet",
          }),
        ).toHaveTextContent("—");
        fireEvent.click(screen.getByRole("button", { name: "Scan for everything" }));
        expect(startScan).toHaveBeenCalledWith({ mode: "full" });
      }
    },
  );

  // The AI Sources fixture: Claude Code with Session transcripts and Prompt history read by a scan
  // of everything, Codex with two such areas.
  it.each<["en" | "nl", string[], string]>([
    [
      "en",
      ["codex.history", "codex.sessions"],
      "No scan has read these yet: Claude Code (every area).",
    ],
    [
      "nl",
      ["claude.projects", "codex.history", "codex.sessions"],
      "Deze zijn nog door geen scan gelezen: Claude Code: Promptgeschiedenis.",
    ],
  ])(
    "give no score and no all-clear while found areas are unread (%s), and name them",
    async (lang, scanned, said) => {
      installBridge((cmd) => (cmd === "discover" ? TWO_AGENTS : null));
      const startScan = vi.fn(() => Promise.resolve());
      show(snapshot({ last_run: full, runs: [full], scanned_areas: scanned }));
      act(() => {
        appStore.setState({ lang, startScan });
      });
      expect(await screen.findByText(said)).toBeInTheDocument();
      expect(screen.queryByText(/looked only|zocht alleen/)).toBeNull();
      expect(screen.queryByText(/^The last scan found no secrets/)).toBeNull();
      expect(screen.queryByText(/^De laatste scan vond geen/)).toBeNull();
      expect(screen.queryByText("100")).toBeNull();
      fireEvent.click(
        screen.getByRole("button", {
          name: lang === "en" ? "Scan for everything" : "Naar alles scannen",
        }),
      );
      expect(startScan).toHaveBeenCalledWith({ mode: "full" });
    },
  );

  it("are whole again once a scan of everything has run after one of personal data", () => {
    show(snapshot({ last_run: full, runs: [full, privacy] }));
    expect(screen.getByText(/^The last scan found no secrets/)).toBeInTheDocument();
    expect(
      screen.getByRole("img", { name: "Security posture score 100 out of 100: Strong" }),
    ).toBeInTheDocument();
    expect(screen.queryByText(/looked only/)).toBeNull();
  });
});

describe("the dashboard", () => {
  it("rates the posture and sends its shortcuts to Findings with their filters", () => {
    show(scanned());
    expect(
      screen.getByRole("img", { name: "Security posture score 48 out of 100: Weak" }),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /^Review 2 open high-risk secret/ }));
    expect(appStore.getState().route).toBe("findings");
    expect(appStore.getState().filter).toStrictEqual({
      risk: ["critical", "high"],
      status: ["new", "investigating", "confirmed", "rotation_required"],
    });
  });

  it("opens a top risk's highest occurrence in the drawer", () => {
    const snap = scanned();
    show(snap);
    const risks = screen.getByRole("heading", { name: "Top risks" }).closest("section");
    if (!risks) throw new Error("no top risks card");
    fireEvent.click(
      within(risks).getAllByRole("button", { name: /Generic API key/ })[0] as HTMLElement,
    );
    expect(appStore.getState().selectedFinding).toBe(snap.findings[0]?.id);
  });

  it("applies no chart description while a scan reports progress, and new ones with its result", () => {
    show(scanned());
    const counts = () => [...applied.values()].map((list) => list.length);
    const before = counts();
    expect(before.length).toBeGreaterThanOrEqual(3);
    act(() => {
      for (let i = 1; i <= 5; i++) {
        appStore.setState({
          scan: {
            running: true,
            progress: {
              files_done: i,
              files_total: 5,
              bytes_done: i,
              bytes_total: 5,
              findings: i,
              elapsed_ms: i,
            },
            last: null,
            error: null,
          },
        });
      }
    });
    expect(counts()).toEqual(before);
    act(() => {
      appStore.setState({
        scan: { running: false, progress: null, last: null, error: null },
        snapshot: scanned(),
      });
    });
    expect(counts()).toEqual(before.map((n) => n + 1));
  });
});
