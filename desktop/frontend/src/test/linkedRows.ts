// What a link into the Findings page lists there, by that page's own model: the page tests set
// the number a figure shows against the rows its link opens.
import type { Finding, Snapshot, TriageStatus } from "../ipc/types";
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
  const unique = new Set(findings.map((f) => f.fingerprint)).size;
  return {
    findings: [...findings],
    suppressed: 0,
    summary: {
      total: findings.length,
      unique_fingerprints: unique,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: findings.filter((f) => f.privacy).length,
      posture_score: 50,
    },
    last_run: null,
    issues: [],
    statuses: Object.entries(statuses).map(([fingerprint, status]) => ({
      fingerprint,
      status,
      note: "",
      updated_at: "2025-06-01T00:00:00Z",
    })),
    seen: {},
    runs: [],
    demo: false,
  };
}
