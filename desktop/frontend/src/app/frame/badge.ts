// The Findings entry's badge: how many distinct secrets of high or critical risk are still open.
import { CLOSED_STATUSES } from "../../components";
import type { Snapshot } from "../../ipc/types";

const counts = new WeakMap<Snapshot, number>();

/**
 * Distinct fingerprints among the snapshot's findings whose risk level is high or critical and
 * whose status is not a closed one. The finding's own severity plays no part. 0 without a snapshot.
 */
export function openHighRiskCount(snapshot: Snapshot | null): number {
  if (snapshot === null) return 0;
  const cached = counts.get(snapshot);
  if (cached !== undefined) return cached;
  const closed = new Set<string>();
  for (const s of snapshot.statuses)
    if (CLOSED_STATUSES.includes(s.status)) closed.add(s.fingerprint);
  const open = new Set<string>();
  for (const f of snapshot.findings) {
    const level = f.risk.level;
    if ((level === "critical" || level === "high") && !closed.has(f.fingerprint))
      open.add(f.fingerprint);
  }
  counts.set(snapshot, open.size);
  return open.size;
}
