// The Remediation board's view model: the secrets of a snapshot by lane, the progress block, how
// many cards a lane shows, the note a move keeps and a card's checklist line. Pure functions.
import type { Severity } from "../../components";
import type { Snapshot } from "../../ipc/types";
import { secretGroupsOf, statusMapOf, type SecretGroup } from "../../shared/findings";
import {
  assignLanes,
  remediationProgress,
  type LaneItem,
  type LaneMap,
  type RemediationProgress,
  type SeverityProgress,
} from "../../shared/lanes";

/** Cards a lane shows at first; "Show more" adds as many again. */
export const LANE_PAGE = 40;

export interface Board {
  /** One per secret, highest risk first. */
  groups: readonly SecretGroup[];
  /** Over all secrets, whatever the filter. */
  progress: RemediationProgress;
  /** The secrets of the filtered severity (all without a filter) by lane. */
  lanes: LaneMap;
}

interface BoardCache {
  groups: readonly SecretGroup[];
  progress: RemediationProgress;
  lanes: Map<Severity | null, LaneMap>;
}

const boards = new WeakMap<Snapshot, BoardCache>();

/** The board of a snapshot, filtered to the severity of each secret's top occurrence. */
export function boardOf(snapshot: Snapshot, severity: Severity | null): Board {
  let cache = boards.get(snapshot);
  if (cache === undefined) {
    const groups = secretGroupsOf(snapshot.findings);
    const progress = remediationProgress(groups, statusMapOf(snapshot));
    cache = { groups, progress, lanes: new Map() };
    boards.set(snapshot, cache);
  }
  let lanes = cache.lanes.get(severity);
  if (lanes === undefined) {
    const shown =
      severity === null ? cache.groups : cache.groups.filter((g) => g.top.severity === severity);
    lanes = assignLanes(shown, statusMapOf(snapshot));
    cache.lanes.set(severity, lanes);
  }
  return { groups: cache.groups, progress: cache.progress, lanes };
}

export interface LanePage {
  visible: LaneItem[];
  /** Items after the visible ones. */
  remaining: number;
}

/** The first `shown` items of a lane and how many follow. */
export function lanePage(items: readonly LaneItem[], shown: number): LanePage {
  const visible = items.slice(0, shown);
  return { visible, remaining: items.length - visible.length };
}

/** The note of a secret's status row, "" when it has none: a move keeps it. */
export function noteOf(snapshot: Snapshot | null, fingerprint: string): string {
  return snapshot?.statuses.find((s) => s.fingerprint === fingerprint)?.note ?? "";
}

/** Per cent of a severity's secrets that are handled; 0 when it has none. */
export function handledShare(row: SeverityProgress): number {
  return row.total === 0 ? 0 : ((row.total - row.open) / row.total) * 100;
}

export interface ChecklistLine {
  done: number;
  total: number;
  percent: number;
}

/** A card's checklist progress; null when no checklist with steps is stored. */
export function checklistLine(
  checklist: { done: readonly string[]; total: number } | null | undefined,
): ChecklistLine | null {
  if (!checklist || checklist.total <= 0) return null;
  const done = checklist.done.length;
  return { done, total: checklist.total, percent: Math.round((done / checklist.total) * 100) };
}
