// A deterministic synthetic `snapshot` reply for the Findings page benchmark: n findings over n / 5
// secrets, 98 rules, 400 projects, 5,000 sessions, both agents, every origin and exposure, a third
// of the secrets with a status (some with notes), and a first and last sighting per secret.
//
//   import { findingsSnapshot } from "./findings-snapshot.mjs";
//   const snapshot = findingsSnapshot(50_000);

const SEVERITIES = ["critical", "high", "medium", "low", "info"];
const LEVELS = ["low", "medium", "high", "very_high"];
const CATEGORIES = [
  "api-keys",
  "cloud",
  "passwords",
  "databases",
  "private-keys",
  "authentication",
  "personal-data",
];
const ORIGINS = [
  "user_input",
  "assistant_output",
  "tool_call",
  "tool_result",
  "system",
  "file_snapshot",
  "unknown",
];
const EXPOSURES = [
  "possibly_submitted_to_ai",
  "tool_output_exposure",
  "assistant_generated",
  "locally_detected",
  "unknown",
];
const AREAS = [
  "claude.projects",
  "claude.history",
  "claude.file-history",
  "codex.sessions",
  "codex.history",
];
const STATUSES = ["investigating", "confirmed", "false_positive", "rotation_required", "resolved"];
const ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/** A xorshift generator: the same n always gives the same snapshot. */
function generator(seed) {
  let x = seed >>> 0 || 1;
  return (m) => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x % m;
  };
}

export function findingsSnapshot(n, seed = 0x5eed1234) {
  const rand = generator(seed);
  const secrets = Math.max(1, Math.floor(n / 5));
  const day0 = Date.parse("2025-01-01T00:00:00Z");
  const tail = (s) =>
    Array.from({ length: 4 }, (_, i) => ALNUM[(s * 7 + i * 13) % ALNUM.length]).join("");
  const findings = [];
  const seen = {};
  for (let i = 0; i < n; i++) {
    const s = rand(secrets);
    const fingerprint = (s * 2654435761).toString(16).padStart(16, "0").slice(-16);
    const rule = s % 98;
    const score = (s * 37 + rand(20)) % 101;
    const project = rand(12) === 0 ? undefined : `/home/dev/work/project-${rand(400)}`;
    const session = rand(20) === 0 ? undefined : `session-${rand(5000)}`;
    const stamp = day0 + rand(700) * 86_400_000 + rand(86_400_000);
    const timestamp = rand(10) === 0 ? undefined : new Date(stamp).toISOString();
    const agent = rand(3) === 0 ? "codex" : "claude_code";
    findings.push({
      id: (i * 40503 + 0x1000).toString(16).padStart(20, "0"),
      rule_id: `rule-${rule}`,
      rule_name: `Rule ${rule} token`,
      category: CATEGORIES[rule % CATEGORIES.length],
      severity: SEVERITIES[rule % 5],
      confidence: 40 + (s % 60),
      confidence_level: LEVELS[s % 4],
      fingerprint,
      masked: `tk${rule}_****************${tail(s)}`,
      secret_len: 40,
      agent,
      area: AREAS[rand(AREAS.length)],
      location: {
        path: `/home/dev/.${agent === "codex" ? "codex" : "claude"}/projects/p${rand(400)}/${session ?? "misc"}.jsonl`,
        line: 1 + rand(2000),
        column: 1 + rand(80),
        byte_offset: rand(1_000_000),
      },
      origin: ORIGINS[rand(ORIGINS.length)],
      exposure: EXPOSURES[rand(EXPOSURES.length)],
      session_id: session,
      project,
      timestamp,
      privacy: CATEGORIES[rule % CATEGORIES.length] === "personal-data",
      remediation: "generic",
      risk: { score, level: SEVERITIES[4 - Math.min(4, Math.floor(score / 20))], factors: [] },
    });
    const at = new Date(stamp).toISOString().replace(/\.\d{3}Z$/, "Z");
    const pair = seen[fingerprint];
    if (pair === undefined) seen[fingerprint] = [at, at];
    else {
      if (at < pair[0]) pair[0] = at;
      if (at > pair[1]) pair[1] = at;
    }
  }
  // Drop `undefined` fields the way the JSON reply leaves them out.
  for (const f of findings)
    for (const k of ["session_id", "project", "timestamp"]) if (f[k] === undefined) delete f[k];

  const statuses = [];
  for (let s = 0; s < secrets; s += 3) {
    statuses.push({
      fingerprint: (s * 2654435761).toString(16).padStart(16, "0").slice(-16),
      status: STATUSES[s % STATUSES.length],
      note: s % 9 === 0 ? `ticket ${s % 40}` : "",
      updated_at: "2026-01-01T00:00:00Z",
    });
  }
  const run = {
    id: 1,
    started_at: "2026-01-02T10:00:00Z",
    finished_at: "2026-01-02T10:01:00Z",
    mode: "full",
    files_scanned: 5000,
    files_unchanged: 0,
    bytes: 1e9,
    findings: n,
    duration_ms: 60_000,
    cancelled: false,
    rules_version: "1",
    summary: {},
  };
  return {
    findings,
    suppressed: 0,
    summary: {
      total: n,
      unique_fingerprints: new Set(findings.map((f) => f.fingerprint)).size,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: 0,
      posture_score: 40,
    },
    last_run: run,
    issues: [],
    statuses,
    seen,
    runs: [run],
    demo: false,
  };
}
