// Small records for the Overview tests: a finding, a run and a snapshot with only the fields a
// case cares about given.
import type { ScanRun, Snapshot, Summary } from "../../ipc/types";

export { finding, type FindingSpec } from "../../test/findings";

export function summary(spec: Partial<Summary> = {}): Summary {
  return {
    total: 0,
    unique_fingerprints: 0,
    by_severity: {},
    by_category: {},
    by_agent: {},
    by_origin: {},
    by_project: {},
    files_with_findings: 0,
    sessions_with_findings: 0,
    privacy_findings: 0,
    posture_score: 100,
    ...spec,
  };
}

export function run(id: number, started: string, spec: Partial<ScanRun> = {}): ScanRun {
  return {
    id,
    started_at: started,
    finished_at: started,
    mode: "full",
    files_scanned: 10,
    files_unchanged: 0,
    bytes: 1000,
    findings: 0,
    duration_ms: 1200,
    cancelled: false,
    rules_version: "1",
    summary: summary(),
    ...spec,
  };
}

export function snapshot(spec: Partial<Snapshot> = {}): Snapshot {
  return {
    findings: [],
    suppressed: 0,
    summary: summary(),
    last_run: null,
    issues: [],
    statuses: [],
    seen: {},
    runs: [],
    demo: false,
    ...spec,
  };
}
