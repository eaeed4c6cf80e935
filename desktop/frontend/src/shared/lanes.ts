// Remediation lanes: which lane of the board a secret stands in by its triage status, how far
// remediation has come, and the grouping of fingerprints by their notes that a bulk status change
// needs to keep every secret's own note.
import { CLOSED_STATUSES, SEVERITY_ORDER, type Severity, type Status } from "../components";
import type { TranslationKey } from "../i18n/translate";
import { statusOf, type SecretGroup, type StatusMap } from "./findings";

export type LaneId =
  "new" | "investigating" | "confirmed" | "rotation_required" | "done" | "dismissed";

export interface RemediationLane {
  id: LaneId;
  statuses: readonly Status[];
  title: TranslationKey;
  hint: TranslationKey;
  /** Colour of the lane's dot. */
  color: string;
}

/** The lanes in board order. */
export const REMEDIATION_LANES: readonly RemediationLane[] = [
  {
    id: "new",
    statuses: ["new"],
    title: "remediation.lane.new",
    hint: "remediation.laneHint.new",
    color: "var(--qvn-sky)",
  },
  {
    id: "investigating",
    statuses: ["investigating"],
    title: "remediation.lane.investigating",
    hint: "remediation.laneHint.investigating",
    color: "var(--qvn-medium)",
  },
  {
    id: "confirmed",
    statuses: ["confirmed"],
    title: "remediation.lane.confirmed",
    hint: "remediation.laneHint.confirmed",
    color: "var(--qvn-high)",
  },
  {
    id: "rotation_required",
    statuses: ["rotation_required"],
    title: "remediation.lane.rotation_required",
    hint: "remediation.laneHint.rotation_required",
    color: "var(--qvn-critical)",
  },
  {
    id: "done",
    statuses: ["rotated", "revoked", "resolved"],
    title: "remediation.lane.done",
    hint: "remediation.laneHint.done",
    color: "var(--qvn-success)",
  },
  {
    id: "dismissed",
    statuses: ["false_positive", "accepted_risk"],
    title: "remediation.lane.dismissed",
    hint: "remediation.laneHint.dismissed",
    color: "var(--qvn-fg-subtle)",
  },
];

/** The lane of a status: the first lane that holds it; a status no lane knows goes to "new". */
export function laneOf(status: string): LaneId {
  return (
    REMEDIATION_LANES.find((lane) => (lane.statuses as readonly string[]).includes(status))?.id ??
    "new"
  );
}

export interface LaneItem {
  group: SecretGroup;
  /** The secret's status; "new" when it has no status row. */
  status: Status;
}

export type LaneMap = Record<LaneId, LaneItem[]>;

/** Every lane with its items, in the order of `groups`. */
export function assignLanes(groups: readonly SecretGroup[], statuses: StatusMap): LaneMap {
  const lanes = Object.fromEntries(
    REMEDIATION_LANES.map((l) => [l.id, [] as LaneItem[]]),
  ) as LaneMap;
  for (const group of groups) {
    const status = statusOf(statuses, group.fingerprint);
    lanes[laneOf(status)].push({ group, status });
  }
  return lanes;
}

export interface SeverityProgress {
  total: number;
  open: number;
}

export interface RemediationProgress {
  total: number;
  /** Secrets whose status is not closed (no status and unknown statuses count as open). */
  open: number;
  handled: number;
  /** Whole per cent handled; 0 without secrets. */
  percent: number;
  /** By the severity of each secret's top occurrence. */
  bySeverity: Record<Severity, SeverityProgress>;
}

const CLOSED: ReadonlySet<string> = new Set(CLOSED_STATUSES);

export function remediationProgress(
  groups: readonly SecretGroup[],
  statuses: StatusMap,
): RemediationProgress {
  const bySeverity = Object.fromEntries(
    SEVERITY_ORDER.map((s) => [s, { total: 0, open: 0 }]),
  ) as Record<Severity, SeverityProgress>;
  let open = 0;
  for (const group of groups) {
    const isOpen = !CLOSED.has(statusOf(statuses, group.fingerprint));
    if (isOpen) open += 1;
    const row = (bySeverity as Partial<Record<string, SeverityProgress>>)[group.top.severity];
    if (row !== undefined) {
      row.total += 1;
      if (isOpen) row.open += 1;
    }
  }
  const total = groups.length;
  const handled = total - open;
  const percent = total === 0 ? 0 : Math.round((handled / total) * 100);
  return { total, open, handled, percent, bySeverity };
}

/**
 * Note → the fingerprints that carry it, notes and fingerprints in first-met order; a fingerprint
 * without a note counts under "".
 */
export function groupByNote(
  fingerprints: readonly string[],
  notes: ReadonlyMap<string, string>,
): Map<string, string[]> {
  const byNote = new Map<string, string[]>();
  for (const fingerprint of fingerprints) {
    const note = notes.get(fingerprint) ?? "";
    const list = byNote.get(note);
    if (list === undefined) byNote.set(note, [fingerprint]);
    else list.push(fingerprint);
  }
  return byNote;
}
