import { describe, expect, it } from "vitest";
import type { ScanIssue, ScanRun } from "../../ipc/types";
import {
  groupIssues,
  hasThroughput,
  listedIssues,
  runThroughput,
  speedText,
  throughputSeries,
  visibleRuns,
} from "./model";
import { readChartColors } from "../../charts";
import { throughputOption, throughputText } from "./chart";

function run(id: number, over: Partial<ScanRun> = {}): ScanRun {
  return {
    id,
    started_at: "2026-12-01T10:00:00Z",
    finished_at: "2026-12-01T10:00:02Z",
    mode: "full",
    files_scanned: 10,
    files_unchanged: 0,
    bytes: 1_048_576,
    findings: 0,
    duration_ms: 1000,
    cancelled: false,
    rules_version: "2026.11.1",
    summary: {} as ScanRun["summary"],
    ...over,
  };
}

function issue(kind: string, path = "/p"): ScanIssue {
  return { kind: kind as ScanIssue["kind"], path, line: null, message: "m" };
}

describe("throughput", () => {
  it.each([
    ["5,242,880 B in 2000 ms", 5_242_880, 2000, 2.5, "2.5"],
    ["no time", 5_242_880, 0, 0, null],
    ["a negative time", 5_242_880, -5, 0, null],
    ["no bytes", 0, 2000, 0, null],
    ["a slow run rounds to one decimal", 1_000_000, 3000, 1_000_000 / 1_048_576 / 3, "0.3"],
  ])("%s", (_, bytes, duration_ms, mbps, text) => {
    expect(runThroughput({ bytes, duration_ms })).toBeCloseTo(mbps, 10);
    expect(speedText({ bytes, duration_ms })).toBe(text);
  });
});

describe("runs of 100", () => {
  // Reply order is newest first; ids 1..100 shuffled a little to show the sort is by id.
  const runs = Array.from({ length: 100 }, (_, i) => run(100 - i));
  [runs[3], runs[50]] = [runs[50] as ScanRun, runs[3] as ScanRun];

  it("lists 12 rows, newest first, and all 100 when expanded", () => {
    expect(visibleRuns(runs, false).map((r) => r.id)).toEqual(
      Array.from({ length: 12 }, (_, i) => 100 - i),
    );
    const all = visibleRuns(runs, true);
    expect(all).toHaveLength(100);
    expect(all[0]?.id).toBe(100);
    expect(all[99]?.id).toBe(1);
  });

  it("charts the 40 highest ids, oldest first", () => {
    const series = throughputSeries(runs);
    expect(series.map((p) => p.id)).toEqual(Array.from({ length: 40 }, (_, i) => 61 + i));
    expect(series[0]).toEqual({ id: 61, mode: "full", mbps: 1, cancelled: false });
  });

  it("rounds points to one decimal and keeps a run without time as a 0 point", () => {
    const series = throughputSeries([
      run(2, { bytes: 5_242_880, duration_ms: 2000, mode: "quick", cancelled: true }),
      run(1, { duration_ms: 0 }),
      run(3, { bytes: 1_100_000, duration_ms: 1000 }),
    ]);
    expect(series).toEqual([
      { id: 1, mode: "full", mbps: 0, cancelled: false },
      { id: 2, mode: "quick", mbps: 2.5, cancelled: true },
      { id: 3, mode: "full", mbps: 1, cancelled: false },
    ]);
    expect(hasThroughput(series)).toBe(true);
  });

  it("has nothing to chart when every run gives 0", () => {
    expect(
      hasThroughput(throughputSeries([run(1, { duration_ms: 0 }), run(2, { bytes: 0 })])),
    ).toBe(false);
    expect(hasThroughput(throughputSeries([]))).toBe(false);
  });
});

describe("issue groups", () => {
  it("orders known kinds by display order and unknown kinds after them, first seen first", () => {
    const groups = groupIssues([
      issue("skipped", "a"),
      issue("zeta"),
      issue("unreadable"),
      issue("alpha"),
      issue("skipped", "b"),
      issue("malformed_record"),
    ]);
    expect(groups.map((g) => [g.kind, g.textKey, g.issues.length])).toEqual([
      ["unreadable", "unreadable", 1],
      ["malformed_record", "malformed_record", 1],
      ["skipped", "skipped", 2],
      ["zeta", "other", 1],
      ["alpha", "other", 1],
    ]);
    expect(groups[2]?.issues.map((i) => i.path)).toEqual(["a", "b"]);
  });

  it.each([
    [75, 50, 25],
    [50, 50, 0],
    [3, 3, 0],
  ])("of %i issues lists %i and leaves %i", (n, shown, more) => {
    const [group] = groupIssues(Array.from({ length: n }, (_, i) => issue("oversized", `p${i}`)));
    expect(group).toBeDefined();
    const listed = listedIssues(group as NonNullable<typeof group>);
    expect(listed.shown).toHaveLength(shown);
    expect(listed.shown[0]?.path).toBe("p0");
    expect(listed.more).toBe(more);
  });
});

describe("throughput chart", () => {
  const texts = { unit: "MB/s", modeLabel: (mode: string) => (mode === "full" ? "Full" : mode) };
  const colors = { ...readChartColors(), accent: "#0a0", sky: "#00a" };
  const series = [
    { id: 7, mode: "full", mbps: 2.5, cancelled: false },
    { id: 9, mode: "<b>odd\u202emode</b>", mbps: 0, cancelled: true },
  ];
  const option = throughputOption(series, texts, colors);

  it("draws one bar per run in order, labelled by id and mode", () => {
    expect(option.xAxis.data).toEqual(["#7 · Full", "#9 · <b>odd mode</b>"]);
    expect(option.series[0]).toMatchObject({
      data: [2.5, 0],
      itemStyle: { color: "#0a0" },
      emphasis: { itemStyle: { color: "#00a" } },
    });
  });

  it("shows only the id on the axis", () => {
    expect(option.xAxis.axisLabel.formatter("#7 · Full")).toBe("#7");
  });

  it("writes the hovered run with one decimal and the unit, its label escaped", () => {
    const html = option.tooltip.formatter([{ name: "#9 · <b>odd</b>", value: 3, marker: "" }]);
    expect(html).toContain("3.0 MB/s");
    expect(html).toContain("&lt;b&gt;odd&lt;/b&gt;");
    expect(html).not.toContain("<b>odd");
    expect(throughputText(undefined, "MB/s")).toBe("—");
  });
});
