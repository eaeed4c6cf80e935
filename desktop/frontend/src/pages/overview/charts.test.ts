import { describe, expect, it } from "vitest";
import type { ChartColors } from "../../charts/colors";
import { translate, translateKey, type Lang } from "../../i18n/translate";
import {
  bucketLabel,
  bucketTitle,
  historyOption,
  parseSegmentKey,
  runLabel,
  segmentKey,
  severityDonut,
  timelineOption,
  type ChartTexts,
} from "./charts";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";
import { buildTimeline, segmentLink, type RunPoint } from "./model";
import { finding } from "./testData";

const colors = new Proxy({} as ChartColors, {
  get: (_, name) => (name === "series" ? [] : `#${String(name)}`),
});
const texts = (lang: Lang = "en"): ChartTexts => ({
  lang,
  t: (key, params) => translate(lang, key, params),
  label: (ns, key) => translateKey(lang, `${ns}.${key}`),
});

type Formatter = (params: unknown) => string;
function tooltipOf(option: ReturnType<ReturnType<typeof timelineOption>>): Formatter {
  const tooltip = option.tooltip as { formatter: Formatter };
  return tooltip.formatter;
}

describe("severity donut", () => {
  it("draws a slice per severity present, most severe first, and a tooltip with its share", () => {
    const option = severityDonut(
      { critical: 1, high: 0, medium: 2, low: 0, info: 1 },
      4,
      texts(),
    )(colors);
    const [series] = option.series as {
      data: { key: string; value: number; itemStyle: { color: string } }[];
    }[];
    expect(series?.data.map((d) => [d.key, d.value, d.itemStyle.color])).toEqual([
      ["critical", 1, "#critical"],
      ["medium", 2, "#medium"],
      ["info", 1, "#info"],
    ]);
    const html = tooltipOf(option)({ name: "Medium", value: 2, marker: "" });
    expect(html).toContain("50% of all occurrences");
    expect(html).toContain("occurrences");
  });
});

describe("timeline", () => {
  it.each([
    ["2025-03-01", "day", "en", "1 Mar"],
    ["2025-03-01", "month", "en", "Mar 2025"],
    ["2025-03-01", "day", "nl", "1 mrt"],
  ] as const)("labels %s per %s in %s as %s", (from, granularity, lang, label) => {
    expect(bucketLabel(from, granularity, lang)).toBe(label);
  });

  it("titles a week with both of its dates", () => {
    expect(bucketTitle({ from: "2024-12-30", to: "2025-01-05" }, "week", "en")).toBe(
      "30 December 2024 – 5 January 2025",
    );
  });

  it("round-trips a segment's key and refuses anything else", () => {
    expect(parseSegmentKey(segmentKey("high", "2025-01-06", "2025-01-12"))).toEqual({
      severity: "high",
      from: "2025-01-06",
      to: "2025-01-12",
    });
    expect(parseSegmentKey("bogus|2025-01-06|2025-01-12")).toBeNull();
    expect(parseSegmentKey("")).toBeNull();
  });

  it("opens from a clicked weekly or monthly segment the occurrences it draws", () => {
    // The key a segment carries is all a click has: it must hold the bucket's whole span.
    for (const last of ["2025-03-20", "2026-02-11"]) {
      const snap = snapshotOf(
        ["2025-01-01", "2025-01-03", "2025-01-05", "2025-02-28", last].map((day, i) =>
          finding({ severity: i === 3 ? "high" : "critical", timestamp: `${day}T20:00:00Z` }),
        ),
      );
      const option = timelineOption(buildTimeline(snap.findings), texts())(colors);
      const items = (option.series as { data: { key: string; value: number }[] }[]).flatMap(
        (series) => series.data,
      );
      const opened = items.map((item) => {
        const segment = parseSegmentKey(item.key);
        return segment ? rowsOpened(snap, segmentLink(segment, segment.severity)) : -1;
      });
      expect(opened).toEqual(items.map((item) => item.value));
      expect(opened.filter((n) => n > 1).length).toBeGreaterThan(0);
    }
  });

  it("stacks critical at the bottom and zooms only above 70 buckets", () => {
    const short = timelineOption(
      buildTimeline([
        finding({ timestamp: "2025-01-01T00:00:00Z" }),
        finding({ timestamp: "2025-01-10T00:00:00Z" }),
      ]),
      texts(),
    )(colors);
    const series = short.series as { name: string; itemStyle: { borderWidth: number } }[];
    expect(series.map((s) => s.name)).toEqual([
      "Critical",
      "High",
      "Medium",
      "Low",
      "Informational",
    ]);
    expect(short.dataZoom).toEqual([]);
    expect(series[0]?.itemStyle.borderWidth).toBe(1);

    const long = timelineOption(
      buildTimeline([
        finding({ timestamp: "2025-01-01T00:00:00Z" }),
        finding({ timestamp: "2031-01-01T00:00:00Z" }),
      ]),
      texts(),
    )(colors);
    expect(long.dataZoom).toHaveLength(2);
    expect(
      (long.series as { itemStyle: { borderWidth: number } }[])[0]?.itemStyle.borderWidth,
    ).toBe(0);
  });

  it("lists the severities of a bucket from informational up, then the total, escaped", () => {
    const timeline = buildTimeline([
      finding({ timestamp: "2025-01-01T00:00:00Z", severity: "low" }),
    ]);
    const html = tooltipOf(timelineOption(timeline, texts())(colors))([
      { dataIndex: 0, seriesName: "Critical", value: 2, marker: "" },
      { dataIndex: 0, seriesName: "<b>Low</b>", value: 1, marker: "" },
      { dataIndex: 0, seriesName: "High", value: 0, marker: "" },
    ]);
    expect(html.indexOf("&lt;b&gt;Low")).toBeGreaterThan(0);
    expect(html.indexOf("&lt;b&gt;Low")).toBeLessThan(html.indexOf("Critical"));
    expect(html).not.toContain("High");
    expect(html).toContain("Total");
  });
});

describe("new versus resolved", () => {
  const point = (spec: Partial<RunPoint>): RunPoint => ({
    id: 7,
    startedAt: "2025-01-01T10:00:00Z",
    finishedAt: "2025-01-01T10:01:30Z",
    mode: "quick",
    cancelled: false,
    durationMs: 90_000,
    findings: 12,
    newSecrets: 3,
    closed: 1,
    ...spec,
  });

  it("labels a run by its end, else its start, else its id", () => {
    expect(runLabel(point({}), "en")).toBe("1 Jan, 11:01");
    expect(runLabel(point({ finishedAt: "" }), "en")).toBe("1 Jan, 11:00");
    expect(runLabel(point({ finishedAt: "x", startedAt: "y" }), "en")).toBe("#7");
  });

  it.each([
    ["its stored duration, not its whole-second times", { durationMs: 94 }, "Quick · 94 ms"],
    [
      "times that were both taken in one second",
      { finishedAt: "2025-01-01T10:00:00Z", durationMs: 94 },
      "Quick · 94 ms",
    ],
    ["the times when no duration is stored", { durationMs: Number.NaN }, "Quick · 1m 30s"],
  ])("gives a run's duration from %s", (_label, spec, title) => {
    const option = historyOption([point(spec)], texts())(colors);
    const html = tooltipOf(option)([
      { dataIndex: 0, seriesName: "New secrets", value: 3, marker: "" },
    ]);
    expect(html).toContain(title);
  });

  it("shows mode, duration, findings and a cancelled run in the tooltip", () => {
    const option = historyOption([point({ cancelled: true })], texts())(colors);
    const html = tooltipOf(option)([
      { dataIndex: 0, seriesName: "New secrets", value: 3, marker: "" },
    ]);
    expect(html).toContain("Quick · 1m 30s");
    expect(html).toContain("12 findings reported by this scan");
    expect(html).toContain("This scan was cancelled");
    const series = option.series as { name: string; data: number[] }[];
    expect(series.map((s) => [s.name, s.data])).toEqual([
      ["New secrets", [3]],
      ["Resolved", [1]],
    ]);
  });
});
