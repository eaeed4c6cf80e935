// The Diagnostics page's derivations: throughput of a run, the chart series, the rows of the run
// table and the issues grouped by kind. Pure functions over the `diagnostics` reply.
import type { ScanIssue, ScanRun } from "../../ipc/types";

export const MEBIBYTE = 1_048_576;
/** Runs listed before "Show all". */
export const RUNS_PAGE = 12;
/** Runs drawn in the throughput chart. */
export const CHART_RUNS = 40;
/** Issues listed per kind. */
export const ISSUES_PER_KIND = 50;
export const ISSUE_KINDS = [
  "unreadable",
  "decompression",
  "malformed_record",
  "partial_record",
  "oversized",
  "skipped",
] as const;

export type KnownIssueKind = (typeof ISSUE_KINDS)[number];

type RunFigures = Pick<ScanRun, "bytes" | "duration_ms">;

/** Megabytes (of 1,048,576 bytes) read per second; 0 without bytes or time. */
export function runThroughput(run: RunFigures): number {
  if (run.duration_ms <= 0 || run.bytes <= 0) return 0;
  return run.bytes / MEBIBYTE / (run.duration_ms / 1000);
}

/** The throughput with one decimal, or null when there is none to show. */
export function speedText(run: RunFigures): string | null {
  const mbps = runThroughput(run);
  return mbps > 0 ? mbps.toFixed(1) : null;
}

export interface ThroughputPoint {
  id: number;
  mode: string;
  mbps: number;
  cancelled: boolean;
}

const byIdAscending = (a: ScanRun, b: ScanRun) => a.id - b.id;

/** The 40 runs with the highest ids, oldest first, with their throughput to one decimal. */
export function throughputSeries(runs: readonly ScanRun[]): ThroughputPoint[] {
  return [...runs]
    .sort(byIdAscending)
    .slice(-CHART_RUNS)
    .map((run) => ({
      id: run.id,
      mode: run.mode,
      mbps: Math.round(runThroughput(run) * 10) / 10,
      cancelled: run.cancelled,
    }));
}

/** Whether the chart has anything to draw: one point above 0. */
export function hasThroughput(series: readonly ThroughputPoint[]): boolean {
  return series.some((p) => p.mbps > 0);
}

/** The rows of the run table: newest first, the first RUNS_PAGE unless expanded. */
export function visibleRuns(runs: readonly ScanRun[], expanded: boolean): ScanRun[] {
  const sorted = [...runs].sort((a, b) => b.id - a.id);
  return expanded ? sorted : sorted.slice(0, RUNS_PAGE);
}

export interface IssueGroup {
  /** The wire kind (also an unknown one). */
  kind: string;
  /** The kind's text key: one of ISSUE_KINDS, or "other". */
  textKey: KnownIssueKind | "other";
  issues: ScanIssue[];
}

function knownKind(kind: string): KnownIssueKind | null {
  return (ISSUE_KINDS as readonly string[]).includes(kind) ? (kind as KnownIssueKind) : null;
}

/**
 * Issues grouped by kind: known kinds in display order, unknown ones after them in order of first
 * appearance; issues inside a group in reply order.
 */
export function groupIssues(issues: readonly ScanIssue[]): IssueGroup[] {
  const groups = new Map<string, ScanIssue[]>();
  for (const issue of issues) {
    const kind: string = issue.kind;
    const list = groups.get(kind);
    if (list) list.push(issue);
    else groups.set(kind, [issue]);
  }
  const rank = (kind: string) => {
    const known = knownKind(kind);
    return known === null ? ISSUE_KINDS.length : ISSUE_KINDS.indexOf(known);
  };
  // The sort is stable, so unknown kinds keep their order of first appearance.
  return [...groups]
    .sort(([a], [b]) => rank(a) - rank(b))
    .map(([kind, list]) => ({ kind, textKey: knownKind(kind) ?? "other", issues: list }));
}

/** The issues of a group that are listed, and how many are left out. */
export function listedIssues(group: IssueGroup): { shown: ScanIssue[]; more: number } {
  return {
    shown: group.issues.slice(0, ISSUES_PER_KIND),
    more: Math.max(0, group.issues.length - ISSUES_PER_KIND),
  };
}

/** Kinds whose files were not scanned at all, shown with a warning tone. */
export function isSevereKind(kind: string): boolean {
  return kind === "unreadable" || kind === "decompression";
}
