// The Overview page's view model: every figure, list and chart series of the dashboard, derived
// from one snapshot in one pass over the findings plus a few sorts. Pure functions over plain data;
// `overviewModel` builds the whole model once per snapshot object.
import type {
  Finding,
  FindingStatus,
  ScanRun,
  Severity,
  Snapshot,
  SourceRoot,
  Summary,
  TriageStatus,
} from "../../ipc/types";
import {
  countBy,
  secretGroupsOf,
  isOpen,
  OPEN_HIGH_LINK,
  OPEN_STATUSES,
  openHighRisk,
  statusMapOf,
  statusOf,
  type SecretGroup,
} from "../../shared/findings";
import type { FindingsLink } from "../../store/store";

export const SEVERITIES: readonly Severity[] = ["critical", "high", "medium", "low", "info"];

export const STATUSES: readonly TriageStatus[] = [
  "new",
  "investigating",
  "confirmed",
  "false_positive",
  "accepted_risk",
  "rotation_required",
  "rotated",
  "revoked",
  "resolved",
];

export { OPEN_HIGH_LINK, OPEN_STATUSES } from "../../shared/findings";

export type SeverityCounts = Record<Severity, number>;

export function zeroCounts(): SeverityCounts {
  return { critical: 0, high: 0, medium: 0, low: 0, info: 0 };
}

// ---------------------------------------------------------------------------------------------
// Posture

export type PostureRating = "strong" | "moderate" | "weak" | "critical";

/** The summary's posture score as shown: rounded and held to 0..100 (0 for a score that is no number). */
export function postureScore(score: number): number {
  if (!Number.isFinite(score)) return 0;
  return Math.min(100, Math.max(0, Math.round(score)));
}

export function postureRating(score: number): PostureRating {
  const s = postureScore(score);
  if (s >= 85) return "strong";
  if (s >= 60) return "moderate";
  if (s >= 35) return "weak";
  return "critical";
}

// ---------------------------------------------------------------------------------------------
// Timeline

export type Granularity = "day" | "week" | "month";

export interface TimelineBucket {
  key: string;
  /** First and last day the bucket covers, YYYY-MM-DD. */
  from: string;
  to: string;
  counts: SeverityCounts;
  total: number;
}

export interface Timeline {
  granularity: Granularity;
  buckets: TimelineBucket[];
  /** Findings without a usable day. */
  undated: number;
}

const DAY_MS = 86_400_000;
/** Buckets the gap filling may create, the first one included; later gaps stay open. */
const FILL_STEPS = 160;
const DAY_SHAPE = /^\d{4}-\d{2}-\d{2}/;

function dayText(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/**
 * The UTC midnight of the calendar day a time stamp begins with, or null when it does not begin
 * with YYYY-MM-DD or that names no real date (2025-02-30).
 */
export function dayOf(timestamp: string | null | undefined): number | null {
  if (!timestamp || !DAY_SHAPE.test(timestamp)) return null;
  const day = timestamp.slice(0, 10);
  // setUTCFullYear takes years below 100 as they are and rolls day 30 of February over into
  // March: writing the day back tells a real date from one that is not.
  const back = new Date(0);
  back.setUTCFullYear(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8)));
  if (back.toISOString().slice(0, 10) !== day) return null;
  return back.getTime();
}

/** The bucket that holds a day (UTC midnight). */
function bucketOf(
  day: number,
  granularity: Granularity,
): { key: string; from: string; to: string } {
  if (granularity === "day") {
    const text = dayText(day);
    return { key: text, from: text, to: text };
  }
  const d = new Date(day);
  if (granularity === "week") {
    // Weeks run Monday to Sunday: getUTCDay gives 0 for Sunday.
    const monday = day - ((d.getUTCDay() + 6) % 7) * DAY_MS;
    const from = dayText(monday);
    return { key: from, from, to: dayText(monday + 6 * DAY_MS) };
  }
  const first = new Date(0);
  first.setUTCFullYear(d.getUTCFullYear(), d.getUTCMonth(), 1);
  const last = new Date(0);
  last.setUTCFullYear(d.getUTCFullYear(), d.getUTCMonth() + 1, 0);
  const from = dayText(first.getTime());
  return { key: from.slice(0, 7), from, to: dayText(last.getTime()) };
}

/** The first day of the bucket after the one that starts on `from`. */
function nextBucketStart(from: string, granularity: Granularity): number {
  const start = dayOf(from) ?? 0;
  if (granularity === "day") return start + DAY_MS;
  if (granularity === "week") return start + 7 * DAY_MS;
  const d = new Date(start);
  const next = new Date(0);
  next.setUTCFullYear(d.getUTCFullYear(), d.getUTCMonth() + 1, 1);
  return next.getTime();
}

/** Findings per day, week or month by the date of their record, stacked by severity. */
export function buildTimeline(findings: readonly Finding[]): Timeline {
  // Findings share few distinct days: each day text is read once.
  const dayCache = new Map<string, number | null>();
  const days: (number | null)[] = findings.map((f) => {
    const text = f.timestamp?.slice(0, 10);
    if (!text) return null;
    let day = dayCache.get(text);
    if (day === undefined) {
      day = dayOf(f.timestamp);
      dayCache.set(text, day);
    }
    return day;
  });
  let earliest = Infinity;
  let latest = -Infinity;
  let undated = 0;
  for (const day of days) {
    if (day === null) {
      undated += 1;
      continue;
    }
    if (day < earliest) earliest = day;
    if (day > latest) latest = day;
  }
  if (earliest === Infinity) return { granularity: "day", buckets: [], undated };

  const span = Math.round((latest - earliest) / DAY_MS);
  const granularity: Granularity = span <= 60 ? "day" : span <= 420 ? "week" : "month";
  const buckets = new Map<string, TimelineBucket>();
  const byDay = new Map<number, TimelineBucket>();
  const bucketAt = (day: number): TimelineBucket => {
    let bucket = byDay.get(day);
    if (bucket !== undefined) return bucket;
    const { key, from, to } = bucketOf(day, granularity);
    bucket = buckets.get(key);
    if (bucket === undefined) {
      bucket = { key, from, to, counts: zeroCounts(), total: 0 };
      buckets.set(key, bucket);
    }
    byDay.set(day, bucket);
    return bucket;
  };

  findings.forEach((f, i) => {
    const day = days[i];
    if (day === null || day === undefined) return;
    const bucket = bucketAt(day);
    if (Object.hasOwn(bucket.counts, f.severity)) bucket.counts[f.severity] += 1;
    bucket.total += 1;
  });

  const lastKey = bucketOf(latest, granularity).key;
  let current = bucketAt(earliest);
  for (let made = 1; made < FILL_STEPS && current.key !== lastKey; made++) {
    current = bucketAt(nextBucketStart(current.from, granularity));
  }

  const ordered = [...buckets.values()].sort((a, b) =>
    a.key < b.key ? -1 : a.key > b.key ? 1 : 0,
  );
  return { granularity, buckets: ordered, undated };
}

// ---------------------------------------------------------------------------------------------
// New versus resolved

export interface RunPoint {
  id: number;
  startedAt: string;
  finishedAt: string;
  mode: string;
  cancelled: boolean;
  /** The run's own measure of how long it took (its times are whole seconds). */
  durationMs: number;
  /** Findings the run reported. */
  findings: number;
  /** Secrets first seen from this run's start until the next run's. */
  newSecrets: number;
  /** Secrets closed in the same period. */
  closed: number;
}

export const HISTORY_POINTS = 20;

function timeOf(text: string | null | undefined): number | null {
  if (!text) return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

/** Index of the last start at or before `ms` in ascending `starts`; -1 when every start is later. */
function lastStartAtOrBefore(starts: readonly number[], ms: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((starts[mid] ?? Infinity) <= ms) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/**
 * One point per run whose start is a time, oldest first, with the secrets first seen and the
 * secrets closed between its start and the next run's; the last 20 points.
 */
export function buildHistory(
  runs: readonly ScanRun[],
  seen: Readonly<Record<string, readonly [string, string]>>,
  statuses: readonly FindingStatus[],
): RunPoint[] {
  const timed = runs
    .map((run) => ({ run, start: timeOf(run.started_at) }))
    .filter((r): r is { run: ScanRun; start: number } => r.start !== null)
    .sort((a, b) => a.start - b.start || a.run.id - b.run.id);
  if (timed.length === 0) return [];
  const starts = timed.map((r) => r.start);
  const points: RunPoint[] = timed.map(({ run }) => ({
    id: run.id,
    startedAt: run.started_at,
    finishedAt: run.finished_at,
    mode: run.mode,
    cancelled: run.cancelled,
    durationMs: run.duration_ms,
    findings: runFindings(run),
    newSecrets: 0,
    closed: 0,
  }));

  for (const pair of Object.values(seen)) {
    const first = timeOf(pair[0]);
    if (first === null) continue;
    // A secret seen before the oldest run counts as new in that run.
    const point = points[Math.max(0, lastStartAtOrBefore(starts, first))];
    if (point) point.newSecrets += 1;
  }
  for (const row of statuses) {
    if (!CLOSED_SET.has(row.status)) continue;
    const at = timeOf(row.updated_at);
    if (at === null) continue;
    const point = points[lastStartAtOrBefore(starts, at)];
    if (point) point.closed += 1;
  }
  return points.slice(-HISTORY_POINTS);
}

/** The findings a run reported: its summary's total, else its own count. */
function runFindings(run: ScanRun): number {
  const summary = run.summary as Partial<Summary> | null | undefined;
  return typeof summary?.total === "number" ? summary.total : run.findings;
}

const CLOSED_SET: ReadonlySet<string> = new Set(STATUSES.filter((s) => !OPEN_STATUSES.includes(s)));

// ---------------------------------------------------------------------------------------------
// Ranked counts, agents

export interface Ranked {
  /** The first entries: key and count. */
  top: [key: string, count: number][];
  /** Keys beyond the first ones, and the sum of their counts. */
  moreKeys: number;
  moreCount: number;
}

/** Counted keys by count descending, then key in the collator's order; the first `limit`. */
export function rankCounts(
  counts: ReadonlyMap<string, number>,
  limit: number,
  collator: Intl.Collator,
): Ranked {
  const entries = [...counts.entries()].sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0]));
  const rest = entries.slice(limit);
  return {
    top: entries.slice(0, limit),
    moreKeys: rest.length,
    moreCount: rest.reduce((sum, [, n]) => sum + n, 0),
  };
}

export interface AgentRow {
  agent: string;
  findings: number;
  /** The first discovered root of the agent; null when none was reported. */
  root: SourceRoot | null;
}

/**
 * Every agent with findings or a discovered root, with its number of findings and its first root;
 * by findings descending, then agent name in the collator's order.
 */
export function agentRows(
  byAgent: ReadonlyMap<string, number>,
  roots: readonly SourceRoot[],
  collator: Intl.Collator,
): AgentRow[] {
  const rows = new Map<string, AgentRow>();
  for (const [agent, findings] of byAgent) rows.set(agent, { agent, findings, root: null });
  for (const root of roots) {
    const row = rows.get(root.agent);
    if (row === undefined) rows.set(root.agent, { agent: root.agent, findings: 0, root });
    else row.root ??= root;
  }
  return [...rows.values()].sort(
    (a, b) => b.findings - a.findings || collator.compare(a.agent, b.agent),
  );
}

// ---------------------------------------------------------------------------------------------
// The whole model

export interface Progress {
  byStatus: Record<TriageStatus, number>;
  /** Secrets. */
  total: number;
  /** Secrets whose status is closed. */
  closed: number;
}

export interface OverviewModel {
  findings: readonly Finding[];
  counts: SeverityCounts;
  /** Open secrets whose top occurrence has risk level critical or high. */
  openHigh: number;
  topRisks: SecretGroup[];
  repeated: SecretGroup[];
  progress: Progress;
  timeline: Timeline;
  history: RunPoint[];
  /** Findings per category, project, agent and confidence level. */
  byCategory: Map<string, number>;
  byProject: Map<string, number>;
  byAgent: Map<string, number>;
  byConfidence: Map<string, number>;
  /** Findings without a project. */
  unassigned: number;
}

export const TOP_RISKS = 7;
export const REPEATED = 6;

export function buildOverview(snapshot: Snapshot): OverviewModel {
  const { findings } = snapshot;
  const statuses = statusMapOf(snapshot);
  const counts = zeroCounts();
  for (const f of findings) if (Object.hasOwn(counts, f.severity)) counts[f.severity] += 1;

  const groups = secretGroupsOf(findings);
  const open = groups.filter((g) => isOpen(statuses, g.fingerprint));
  const openHigh = openHighRisk(groups, statuses);
  const repeated = groups
    .filter((g) => g.occurrences.length > 1)
    .sort(
      (a, b) => b.occurrences.length - a.occurrences.length || b.top.risk.score - a.top.risk.score,
    )
    .slice(0, REPEATED);

  const byStatus = Object.fromEntries(STATUSES.map((s) => [s, 0])) as Record<TriageStatus, number>;
  for (const g of groups) byStatus[statusOf(statuses, g.fingerprint)] += 1;

  return {
    findings,
    counts,
    openHigh,
    topRisks: open.slice(0, TOP_RISKS),
    repeated,
    progress: { byStatus, total: groups.length, closed: groups.length - open.length },
    timeline: buildTimeline(findings),
    history: buildHistory(snapshot.runs, snapshot.seen, snapshot.statuses),
    byCategory: countBy(findings, (f) => f.category),
    byProject: countBy(findings, (f) => f.project),
    byAgent: countBy(findings, (f) => f.agent),
    byConfidence: countBy(findings, (f) => f.confidence_level),
    unassigned: findings.reduce((n, f) => (f.project ? n : n + 1), 0),
  };
}

// ---------------------------------------------------------------------------------------------
// Where the figures lead
//
// A figure that counts occurrences opens the Findings page on every occurrence; one that counts
// secrets opens it on one row per secret; either way with a filter that lets through exactly what
// the figure counted.

/** The key figures that open the Findings page. */
export const KEY_FIGURE_LINKS = {
  /** Every occurrence. */
  total: { filter: {}, view: "all" },
  /** Occurrences of critical severity. */
  critical: { filter: { severity: ["critical"] }, view: "all" },
  /** Open secrets of critical or high risk; also the posture card's button. */
  openHigh: OPEN_HIGH_LINK,
  /** Every secret. */
  unique: { filter: {}, view: "unique" },
} as const satisfies Record<string, FindingsLink>;

/** "View all open" of the top risks: the open secrets. */
export const OPEN_SECRETS_LINK: FindingsLink = {
  filter: { status: [...OPEN_STATUSES] },
  view: "unique",
};

/** A slice or row of the severity card: the occurrences of that severity. */
export function severityLink(severity: string): FindingsLink {
  return { filter: { severity: [severity] }, view: "all" };
}

/** A status row of the remediation card: the secrets in that status. */
export function statusLink(status: TriageStatus): FindingsLink {
  return { filter: { status: [status] }, view: "unique" };
}

/** A bar segment of the timeline: the occurrences of that severity on any day of the bucket. */
export function segmentLink(
  bucket: Pick<TimelineBucket, "from" | "to">,
  severity: string,
): FindingsLink {
  return { filter: { from: bucket.from, to: bucket.to, severity: [severity] }, view: "all" };
}

/** The agents the Findings page filters on. */
const FILTERABLE_AGENTS: ReadonlySet<string> = new Set(["claude_code", "codex", "custom"]);

/** An agent row: that agent's occurrences; null for an agent the Findings page cannot filter on. */
export function agentLink(agent: string): FindingsLink | null {
  return FILTERABLE_AGENTS.has(agent) ? { filter: { agent: [agent] }, view: "all" } : null;
}

/** A category bar: the occurrences of that category. */
export function categoryLink(category: string): FindingsLink {
  return { filter: { category: [category] }, view: "all" };
}

/** A project bar: the occurrences of that project. */
export function projectLink(project: string): FindingsLink {
  return { filter: { project }, view: "all" };
}

const models = new WeakMap<Snapshot, OverviewModel>();

/** The model of a snapshot, built once per snapshot object. */
export function overviewModel(snapshot: Snapshot): OverviewModel {
  let model = models.get(snapshot);
  if (model === undefined) {
    model = buildOverview(snapshot);
    models.set(snapshot, model);
  }
  return model;
}
