// Small records for the Findings page tests: a finding and a snapshot with only the fields a case
// cares about given.
import type { Finding, FindingStatus, ScanRun, Severity, Snapshot } from "../../ipc/types";

export interface FindingSpec extends Partial<Omit<Finding, "risk" | "location">> {
  score?: number;
  level?: Severity;
  path?: string;
  line?: number;
}

let counter = 0;

/** A finding with a fresh id and fingerprint unless the spec gives them. */
export function finding(spec: FindingSpec = {}): Finding {
  counter += 1;
  const {
    score = 50,
    level = "medium",
    path = "/home/u/.claude/projects/p/s.jsonl",
    line = 1,
    ...rest
  } = spec;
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
    location: { path, line, column: 1, byte_offset: 0 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "generic",
    risk: { score, level, factors: [] },
    ...rest,
  };
}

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
