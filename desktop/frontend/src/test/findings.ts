// Findings for the page tests, with only the fields a case cares about given.
import type { Finding, Severity } from "../ipc/types";

let counter = 0;

/**
 * A finding's fields; `score` and `level` make its risk unless `risk` itself is given, `path` and
 * `line` its location unless `location` is.
 */
export interface FindingSpec extends Partial<Finding> {
  score?: number;
  level?: Severity;
  path?: string;
  line?: number;
}

/** A generic API key found in a Claude Code transcript, with a fresh id and fingerprint. */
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

/** An AWS access key, otherwise as `finding`. */
export function awsFinding(change: Partial<Finding> = {}): Finding {
  return finding({
    rule_id: "aws-access-key",
    rule_name: "AWS access key",
    category: "cloud",
    severity: "high",
    confidence: 90,
    confidence_level: "very_high",
    masked: "AKIA****MPLE",
    secret_len: 20,
    area: "claude.projects",
    remediation: "cloud",
    ...change,
  });
}
