import { describe, expect, it } from "vitest";
import type { AgentKind, FindingStatus, SourceRoot } from "../../ipc/types";
import { matchesFilter, statusMapOf } from "../../shared/findings";
import type { FindingsLink } from "../../store/store";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";
import {
  KEY_FIGURE_LINKS,
  OPEN_SECRETS_LINK,
  SEVERITIES,
  STATUSES,
  agentLink,
  agentRows,
  categoryLink,
  projectLink,
  segmentLink,
  severityLink,
  statusLink,
  buildHistory,
  buildTimeline,
  dayOf,
  overviewModel,
  postureRating,
  postureScore,
  rankCounts,
} from "./model";
import { finding, run, snapshot } from "./testData";

const collator = new Intl.Collator("en");

describe("posture", () => {
  it.each([
    [85, "strong"],
    [84, "moderate"],
    [60, "moderate"],
    [59, "weak"],
    [35, "weak"],
    [34, "critical"],
    [84.6, "strong"],
    [0, "critical"],
  ] as const)("rates %s as %s", (score, rating) => {
    expect(postureRating(score)).toBe(rating);
  });

  it.each([
    [101.2, 100],
    [-3, 0],
    [59.5, 60],
    [Number.NaN, 0],
  ])("shows %s as %s", (score, shown) => {
    expect(postureScore(score)).toBe(shown);
  });
});

describe("timeline", () => {
  const dated = (...stamps: string[]) => stamps.map((timestamp) => finding({ timestamp }));

  it.each([
    ["2025-02-30T10:00:00Z", null],
    ["2025-02-28T23:59:59Z", "2025-02-28"],
    ["2024-02-29", "2024-02-29"],
    ["2023-02-29T00:00:00Z", null],
    ["2025-13-01T00:00:00Z", null],
    ["25-01-01T00:00:00Z", null],
    ["0099-03-01T00:00:00Z", "0099-03-01"],
    ["", null],
    [undefined, null],
  ])("the day of %s is %s", (stamp, day) => {
    const ms = dayOf(stamp);
    expect(ms === null ? null : new Date(ms).toISOString().slice(0, 10)).toBe(day);
  });

  it("plots a span of 59 days per day, empty days filled", () => {
    const t = buildTimeline(dated("2025-01-01T08:00:00Z", "2025-03-01T09:00:00Z"));
    expect(t.granularity).toBe("day");
    expect(t.buckets).toHaveLength(60);
    expect(t.buckets.filter((b) => b.total === 0)).toHaveLength(58);
    expect(t.buckets[0]).toMatchObject({ key: "2025-01-01", from: "2025-01-01", to: "2025-01-01" });
    expect(t.buckets.at(-1)?.key).toBe("2025-03-01");
  });

  it.each([
    ["2025-03-01", 59, "day"],
    ["2025-03-02", 60, "day"],
    ["2025-03-03", 61, "week"],
    ["2026-02-25", 420, "week"],
    ["2026-02-26", 421, "month"],
  ])("plots up to %s (a span of %i days) per %s", (last, _days, granularity) => {
    const t = buildTimeline(dated("2025-01-01T00:00:00Z", `${last}T00:00:00Z`));
    expect(t.granularity).toBe(granularity);
  });

  it("plots a span of 61 days per week from the Monday on or before the first day", () => {
    const t = buildTimeline(dated("2025-01-01T00:00:00Z", "2025-03-03T00:00:00Z"));
    expect(t.granularity).toBe("week");
    expect(t.buckets[0]).toMatchObject({ key: "2024-12-30", from: "2024-12-30", to: "2025-01-05" });
    expect(t.buckets.at(-1)).toMatchObject({ key: "2025-03-03", to: "2025-03-09", total: 1 });
    expect(t.buckets).toHaveLength(10);
  });

  it("plots long spans per month and stops filling gaps after 160 steps", () => {
    const t = buildTimeline(dated("2000-01-15T00:00:00Z", "2025-06-15T00:00:00Z"));
    expect(t.granularity).toBe("month");
    expect(t.buckets).toHaveLength(161);
    expect(t.buckets[0]).toMatchObject({ key: "2000-01", from: "2000-01-01", to: "2000-01-31" });
    expect(t.buckets[159]?.key).toBe("2013-04");
    expect(t.buckets[160]).toMatchObject({ key: "2025-06", to: "2025-06-30", total: 1 });
  });

  it("counts by severity and leaves undated findings out", () => {
    const t = buildTimeline([
      finding({ timestamp: "2025-05-02T10:00:00Z", severity: "critical" }),
      finding({ timestamp: "2025-05-02T11:00:00Z", severity: "critical" }),
      finding({ timestamp: "2025-05-02T12:00:00Z", severity: "low" }),
      finding({ timestamp: "2025-02-30T10:00:00Z" }),
      finding({}),
    ]);
    expect(t.undated).toBe(2);
    expect(t.buckets).toEqual([
      {
        key: "2025-05-02",
        from: "2025-05-02",
        to: "2025-05-02",
        counts: { critical: 2, high: 0, medium: 0, low: 1, info: 0 },
        total: 3,
      },
    ]);
  });

  it("has no buckets when nothing is dated", () => {
    expect(buildTimeline(dated("garbage"))).toEqual({
      granularity: "day",
      buckets: [],
      undated: 1,
    });
  });
});

describe("new versus resolved", () => {
  const closed = (fingerprint: string, updated_at: string, status = "resolved"): FindingStatus =>
    ({ fingerprint, status, note: "", updated_at }) as FindingStatus;

  it("keeps the last 20 of 25 runs and skips a run whose start is no time", () => {
    const runs = Array.from({ length: 25 }, (_, i) =>
      run(i + 1, `2025-01-${String(i + 1).padStart(2, "0")}T10:00:00Z`),
    );
    runs.push(run(99, "not a time"));
    const points = buildHistory(runs.reverse(), {}, []);
    expect(points.map((p) => p.id)).toEqual(Array.from({ length: 20 }, (_, i) => i + 6));
  });

  it("orders runs by start time, ties by id", () => {
    const points = buildHistory(
      [
        run(3, "2025-01-02T00:00:00Z"),
        run(2, "2025-01-01T00:00:00Z"),
        run(1, "2025-01-02T00:00:00Z"),
      ],
      {},
      [],
    );
    expect(points.map((p) => p.id)).toEqual([2, 1, 3]);
  });

  it("puts each first sighting and each closing in the run period it falls in", () => {
    const runs = [run(1, "2025-01-10T00:00:00Z"), run(2, "2025-01-20T00:00:00Z")];
    const seen: Record<string, [string, string]> = {
      a: ["2025-01-01T00:00:00Z", "x"], // before the oldest run: new in that run
      b: ["2025-01-10T00:00:00Z", "x"], // at a run's start: that run
      c: ["2025-01-25T00:00:00Z", "x"],
      d: ["bad", "x"],
    };
    const statuses = [
      closed("a", "2025-01-05T00:00:00Z"), // before the oldest run: nowhere
      closed("b", "2025-01-15T00:00:00Z"),
      closed("c", "2025-01-21T00:00:00Z", "revoked"),
      closed("c", "2025-01-21T00:00:00Z", "rotation_required"), // still open
      closed("d", "bad"),
    ];
    const points = buildHistory(runs, seen, statuses);
    expect(points.map((p) => [p.id, p.newSecrets, p.closed])).toEqual([
      [1, 2, 1],
      [2, 1, 1],
    ]);
  });

  it("takes a run's findings from its summary", () => {
    const [point] = buildHistory([run(1, "2025-01-01T00:00:00Z", { findings: 4 })], {}, []);
    expect(point?.findings).toBe(0);
    const [withTotal] = buildHistory(
      [
        run(1, "2025-01-01T00:00:00Z", {
          findings: 4,
          summary: { ...run(0, "").summary, total: 9 },
        }),
      ],
      {},
      [],
    );
    expect(withTotal?.findings).toBe(9);
  });
});

describe("ranked counts and agents", () => {
  it("orders by count, then key, and sums the rest", () => {
    const counts = new Map([
      ["b", 2],
      ["a", 2],
      ["c", 5],
      ["d", 1],
      ["e", 1],
    ]);
    expect(rankCounts(counts, 3, collator)).toEqual({
      top: [
        ["c", 5],
        ["a", 2],
        ["b", 2],
      ],
      moreKeys: 2,
      moreCount: 2,
    });
  });

  it("joins agents with findings and discovered roots", () => {
    const root = (agent: SourceRoot["agent"], exists: boolean) =>
      ({ agent, exists, status: exists ? "supported" : "not_found" }) as SourceRoot;
    const first = root("codex", true);
    const rows = agentRows(
      new Map([["claude_code", 3]]),
      [first, root("codex", false), root("custom", true)],
      collator,
    );
    expect(rows.map((r) => [r.agent, r.findings, r.root])).toEqual([
      ["claude_code", 3, null],
      ["codex", 0, first],
      ["custom", 0, expect.objectContaining({ agent: "custom" })],
    ]);
  });
});

describe("overview model", () => {
  const status = (fingerprint: string, s: string): FindingStatus =>
    ({ fingerprint, status: s, note: "", updated_at: "2025-01-01T00:00:00Z" }) as FindingStatus;

  it("counts secrets by status and risk, and lists top risks and repeated exposures", () => {
    const findings = [
      finding({ fingerprint: "a", score: 90, level: "critical", severity: "critical" }),
      finding({ fingerprint: "a", score: 95, level: "critical", severity: "critical" }),
      finding({ fingerprint: "b", score: 80, level: "high", severity: "high" }),
      finding({ fingerprint: "c", score: 70, level: "high", severity: "high" }),
      finding({ fingerprint: "c", score: 20, level: "low", severity: "low" }),
      finding({ fingerprint: "c", score: 20, level: "low", severity: "low" }),
      finding({ fingerprint: "d", score: 30, level: "medium", severity: "info" }),
    ];
    const m = overviewModel(
      snapshot({ findings, statuses: [status("b", "resolved"), status("d", "investigating")] }),
    );
    expect(m.counts).toEqual({ critical: 2, high: 2, medium: 0, low: 2, info: 1 });
    expect(m.openHigh).toBe(2); // a and c; b is closed
    expect(m.topRisks.map((g) => g.fingerprint)).toEqual(["a", "c", "d"]);
    expect(m.topRisks[0]?.top.risk.score).toBe(95);
    expect(m.repeated.map((g) => g.fingerprint)).toEqual(["c", "a"]);
    expect(m.progress).toMatchObject({ total: 4, closed: 1 });
    expect(m.progress.byStatus).toMatchObject({ new: 2, resolved: 1, investigating: 1 });
  });

  it("leads from the high-risk figure to as many secrets as it counts", () => {
    // Severity and risk level disagree: the figure counts by risk level, and so must its filter.
    const findings = [
      finding({ fingerprint: "a", score: 85, level: "critical", severity: "medium" }),
      finding({ fingerprint: "b", score: 45, level: "medium", severity: "critical" }),
      finding({ fingerprint: "c", score: 65, level: "high", severity: "low" }),
      finding({ fingerprint: "c", score: 30, level: "low", severity: "high" }),
      finding({ fingerprint: "d", score: 75, level: "high", severity: "high" }),
      finding({ fingerprint: "e", score: 50, level: "medium", severity: "high" }),
    ];
    const snap = snapshot({ findings, statuses: [status("d", "rotated")] });
    const statuses = statusMapOf(snap);
    const landed = new Set(
      findings
        .filter((f) => matchesFilter(f, KEY_FIGURE_LINKS.openHigh.filter, statuses))
        .map((f) => f.fingerprint),
    );
    expect([...landed].sort()).toEqual(["a", "c"]);
    expect(overviewModel(snap).openHigh).toBe(landed.size);
  });

  it("keeps closed secrets in the repeated list and ranks ties by risk", () => {
    const findings = [
      finding({ fingerprint: "x", score: 10 }),
      finding({ fingerprint: "x", score: 10 }),
      finding({ fingerprint: "y", score: 60 }),
      finding({ fingerprint: "y", score: 60 }),
    ];
    const m = overviewModel(snapshot({ findings, statuses: [status("y", "rotated")] }));
    expect(m.repeated.map((g) => g.fingerprint)).toEqual(["y", "x"]);
    expect(m.topRisks.map((g) => g.fingerprint)).toEqual(["x"]);
  });

  it("caps top risks at 7 and repeated at 6, and builds once per snapshot", () => {
    const findings = Array.from({ length: 10 }, (_, i) => [
      finding({ fingerprint: `f${i}`, score: i }),
      finding({ fingerprint: `f${i}`, score: i }),
    ]).flat();
    const snap = snapshot({ findings });
    const m = overviewModel(snap);
    expect(m.topRisks).toHaveLength(7);
    expect(m.repeated).toHaveLength(6);
    expect(overviewModel(snap)).toBe(m);
    expect(overviewModel({ ...snap })).not.toBe(m);
  });

  it("counts findings without a project", () => {
    const m = overviewModel(
      snapshot({ findings: [finding({ project: "/w/a" }), finding({}), finding({ project: "" })] }),
    );
    expect(m.unassigned).toBe(2);
    expect([...m.byProject]).toEqual([["/w/a", 1]]);
  });
});

describe("where the figures lead", () => {
  // Secrets with several occurrences each, spread over severities, risk levels, categories,
  // projects, agents, days and statuses, so that a count of occurrences and a count of secrets
  // differ everywhere.
  const findings = [
    finding({ fingerprint: "a", severity: "critical", score: 92, level: "critical" }),
    finding({ fingerprint: "a", severity: "critical", score: 60, level: "medium", agent: "codex" }),
    finding({
      fingerprint: "a",
      severity: "critical",
      score: 90,
      level: "critical",
      project: "/w/api",
    }),
    finding({
      fingerprint: "b",
      severity: "high",
      score: 70,
      level: "high",
      category: "cloud",
      project: "/w/api",
    }),
    finding({
      fingerprint: "b",
      severity: "high",
      score: 72,
      level: "high",
      category: "cloud",
      project: "/w/web",
    }),
    finding({ fingerprint: "c", severity: "high", score: 40, level: "medium", project: "/w/web" }),
    finding({ fingerprint: "c", severity: "high", score: 40, level: "medium", agent: "codex" }),
    finding({ fingerprint: "c", severity: "high", score: 40, level: "medium", agent: "codex" }),
    finding({ fingerprint: "d", severity: "medium", score: 30, level: "low", category: "cloud" }),
    finding({ fingerprint: "d", severity: "medium", score: 30, level: "low", agent: "custom" }),
    finding({
      fingerprint: "e",
      severity: "low",
      score: 10,
      level: "info",
      agent: "other" as AgentKind,
    }),
    finding({ fingerprint: "e", severity: "low", score: 10, level: "info" }),
    finding({ fingerprint: "f", severity: "info", score: 5, level: "info" }),
  ].map((f, i) => ({
    ...f,
    timestamp: `2025-03-${String(1 + ((i * 5) % 28)).padStart(2, "0")}T23:59:59.500Z`,
  }));
  const snap = snapshotOf(findings, { b: "resolved", c: "investigating", e: "false_positive" });
  const m = overviewModel(snap);

  const figures: [string, number, FindingsLink | null][] = [
    ["Total findings", snap.summary.total, KEY_FIGURE_LINKS.total],
    ["Critical", m.counts.critical, KEY_FIGURE_LINKS.critical],
    ["High-risk open secrets", m.openHigh, KEY_FIGURE_LINKS.openHigh],
    ["Unique secrets", snap.summary.unique_fingerprints, KEY_FIGURE_LINKS.unique],
    ["View all open", m.progress.total - m.progress.closed, OPEN_SECRETS_LINK],
    ...SEVERITIES.map((s): [string, number, FindingsLink] => [
      `severity ${s}`,
      m.counts[s],
      severityLink(s),
    ]),
    ...STATUSES.map((s): [string, number, FindingsLink] => [
      `status ${s}`,
      m.progress.byStatus[s],
      statusLink(s),
    ]),
    ...[...m.byCategory].map(([c, n]): [string, number, FindingsLink] => [
      `category ${c}`,
      n,
      categoryLink(c),
    ]),
    ...[...m.byProject].map(([p, n]): [string, number, FindingsLink] => [
      `project ${p}`,
      n,
      projectLink(p),
    ]),
    ...agentRows(m.byAgent, [], collator).map((r): [string, number, FindingsLink | null] => [
      `agent ${r.agent}`,
      r.findings,
      agentLink(r.agent),
    ]),
  ];

  it.each(figures.filter((f): f is [string, number, FindingsLink] => f[2] !== null))(
    "%s: the figure %i opens as many rows",
    (_, shown, link) => {
      expect(rowsOpened(snap, link)).toBe(shown);
    },
  );

  it("counts occurrences and secrets apart in this data, and opens them in their own grouping", () => {
    expect(snap.summary.total).toBe(13);
    expect(snap.summary.unique_fingerprints).toBe(6);
    expect(m.counts.critical).toBe(3);
    expect(KEY_FIGURE_LINKS.total.view).toBe("all");
    expect(KEY_FIGURE_LINKS.unique.view).toBe("unique");
    // An agent the Findings page cannot filter on leads nowhere.
    expect(figures.filter((f) => f[2] === null).map((f) => f[0])).toEqual(["agent other"]);
  });

  it.each([
    // 61 days: weekly buckets; 500 days: monthly ones. Findings fall on every day of a bucket,
    // the last one late in the day, so a bucket that opened on its first day alone would miss them.
    ["week", "2025-01-01", 61],
    ["month", "2024-01-01", 500],
  ] as const)(
    "opens each %s bar segment on every day of its bucket",
    (granularity, start, days) => {
      const first = Date.parse(`${start}T00:00:00Z`);
      const severities = ["critical", "high", "low"] as const;
      const dated = Array.from({ length: days + 1 }, (_, d) => {
        const day = new Date(first + d * 86_400_000).toISOString().slice(0, 10);
        const severity = severities[d % severities.length] ?? "low";
        return finding({ fingerprint: `s${d % 4}`, severity, timestamp: `${day}T23:59:59.900Z` });
      });
      const timed = snapshotOf([...dated, finding({ fingerprint: "s0", severity: "high" })]);
      const timeline = buildTimeline(timed.findings);
      expect(timeline.granularity).toBe(granularity);
      const segments = timeline.buckets.flatMap((b) =>
        SEVERITIES.map((s) => [b, s, b.counts[s]] as const),
      );
      expect(segments.filter(([, , n]) => n > 0).length).toBeGreaterThan(10);
      for (const [bucket, severity, n] of segments) {
        expect([bucket.key, severity, rowsOpened(timed, segmentLink(bucket, severity))]).toEqual([
          bucket.key,
          severity,
          n,
        ]);
      }
    },
  );
});
