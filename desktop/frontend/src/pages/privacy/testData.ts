// Findings for the Privacy Center tests.
import type { Finding } from "../../ipc/types";

let counter = 0;

export function finding(change: Partial<Finding> = {}): Finding {
  counter += 1;
  return {
    id: counter.toString(16).padStart(20, "0"),
    rule_id: "aws-access-key",
    rule_name: "AWS access key",
    category: "cloud",
    severity: "high",
    confidence: 90,
    confidence_level: "very_high",
    fingerprint: counter.toString(16).padStart(16, "0"),
    masked: "AKIA****MPLE",
    secret_len: 20,
    agent: "claude_code",
    area: "claude.projects",
    location: { path: "/home/u/.claude/projects/p/s.jsonl", line: 1, column: 1, byte_offset: 0 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "cloud",
    risk: { score: 50, level: "medium", factors: [] },
    ...change,
  };
}
