// Small records for the Overview tests: a finding, a run and a snapshot with only the fields a
// case cares about given.
import type { Finding, ScanRun, Severity, Snapshot, Summary } from "../../ipc/types";

let counter = 0;

export interface FindingSpec extends Partial<Omit<Finding, "risk">> {
  score?: number;
  level?: Severity;
}

export function finding(spec: FindingSpec = {}): Finding {
  counter += 1;
  const { score = 50, level = "medium", ...rest } = spec;
  return {
    id: counter.toString(16).padStart(20, "0"),
    rule_id: "generic-api-key",
    rule_name: "Generic API key",
    category: "api-keys",
    severity: "medium",
    confidence: 80,
    confidence_level: "high",
    fingerprint: counter.toString(16).padStart(16, "0"),
    masked: "sk-****abcd",
    secret_len: 32,
    agent: "claude_code",
    area: "sessions",
    location: { path: "/home/u/.claude/projects/p/s.jsonl", line: 1, column: 1, byte_offset: 0 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "generic",
    risk: { score, level, factors: [] },
    ...rest,
  };
}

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
