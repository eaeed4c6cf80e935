// Small records for the Findings page tests: a finding, a status row and a snapshot with only the
// fields a case cares about given.
import type { Finding, FindingStatus, ScanRun, Snapshot } from "../../ipc/types";

export { finding, type FindingSpec } from "../../test/findings";

export function status(
  fingerprint: string,
  value: FindingStatus["status"],
  note = "",
): FindingStatus {
  return { fingerprint, status: value, note, updated_at: "2025-03-01T10:00:00Z" };
}

const RUN: ScanRun = {
  id: 1,
  started_at: "2025-03-01T10:00:00Z",
  finished_at: "2025-03-01T10:00:05Z",
  mode: "full",
  files_scanned: 1,
  files_unchanged: 0,
  bytes: 100,
  findings: 0,
  duration_ms: 5000,
  cancelled: false,
  rules_version: "1",
  summary: {} as ScanRun["summary"],
};

export function snapshot(
  findings: Finding[],
  spec: { statuses?: FindingStatus[]; seen?: Snapshot["seen"]; noRun?: boolean } = {},
): Snapshot {
  return {
    findings,
    suppressed: 0,
    summary: {
      total: findings.length,
      unique_fingerprints: new Set(findings.map((f) => f.fingerprint)).size,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: 0,
      posture_score: 100,
    },
    last_run: spec.noRun === true ? null : RUN,
    issues: [],
    statuses: spec.statuses ?? [],
    seen: spec.seen ?? {},
    runs: [],
    demo: false,
  };
}
