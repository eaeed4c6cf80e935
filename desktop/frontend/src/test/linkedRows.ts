// What a link into the Findings page lists there, by that page's own model: the page tests set
// the number a figure shows against the rows its link opens.
import type { Finding, Snapshot, TriageStatus } from "../ipc/types";
import { snapshot } from "../app/test/fixtures";
import { linkedRows } from "../pages/findings/model";
import type { FindingsLink } from "../store/store";

/** The number of rows the Findings page lists when `link` opens it. */
export function rowsOpened(snapshot: Snapshot, link: FindingsLink): number {
  return linkedRows(snapshot, link).length;
}

/**
 * A snapshot of just these findings and statuses, its summary counted from them (the fields the
 * Findings page reads).
 */
export function snapshotOf(
  findings: readonly Finding[],
  statuses: Readonly<Record<string, TriageStatus>> = {},
): Snapshot {
  const empty = snapshot();
  return snapshot({
    findings: [...findings],
    summary: {
      ...empty.summary,
      total: findings.length,
      unique_fingerprints: new Set(findings.map((f) => f.fingerprint)).size,
      privacy_findings: findings.filter((f) => f.privacy).length,
      posture_score: 50,
    },
    statuses: Object.entries(statuses).map(([fingerprint, status]) => ({
      fingerprint,
      status,
      note: "",
      updated_at: "2025-06-01T00:00:00Z",
    })),
  });
}
