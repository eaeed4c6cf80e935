// Time to build the Overview and Exposure map models from a snapshot of 10k, 50k and 100k findings
// (a fifth of them distinct secrets). The page models are bundled from src/ with esbuild and run
// in Node; each figure is the fastest of several builds after one warm-up.
//
//   node bench/overview.mjs [SIZES...] [--runs N]
import { build } from "esbuild";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const here = dirname(fileURLToPath(import.meta.url));
const src = resolve(here, "../src");

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 7;
const sizes = args
  .filter((a, i) => a !== "--runs" && i !== runsAt + 1)
  .map(Number)
  .filter((n) => n > 0);
if (sizes.length === 0) sizes.push(10_000, 50_000, 100_000);

async function loadModels() {
  const dir = mkdtempSync(join(tmpdir(), "qvn-bench-"));
  const out = join(dir, "models.mjs");
  await build({
    stdin: {
      contents: [
        `export { buildOverview } from "./pages/overview/model";`,
        `export { buildExposureGraph, NO_FILTERS } from "./pages/exposure/model";`,
        `export { forceLayout, LARGE_FORCES, NORMAL_FORCES } from "./pages/exposure/layout";`,
      ].join("\n"),
      resolveDir: src,
      loader: "ts",
    },
    bundle: true,
    platform: "node",
    format: "esm",
    outfile: out,
    logLevel: "error",
  });
  const models = await import(pathToFileURL(out).href);
  rmSync(dir, { recursive: true, force: true });
  return models;
}

const SEVERITIES = ["critical", "high", "medium", "low", "info"];
const STATUSES = ["new", "investigating", "confirmed", "resolved", "rotated", "false_positive"];

/** A deterministic snapshot of `n` findings over n / 5 secrets, 300 projects and 3,000 sessions. */
function snapshotOf(n) {
  let x = 0x2545f491;
  const rand = (m) => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x % m;
  };
  const secrets = Math.max(1, Math.floor(n / 5));
  const findings = [];
  const seen = {};
  const day0 = Date.parse("2024-01-01T00:00:00Z");
  for (let i = 0; i < n; i++) {
    const s = rand(secrets);
    const fingerprint = s.toString(16).padStart(16, "0");
    const severity = SEVERITIES[s % 5];
    const score = (s * 37) % 101;
    const timestamp =
      i % 10 === 0
        ? undefined
        : new Date(day0 + rand(500) * 86_400_000 + rand(86_400_000)).toISOString();
    findings.push({
      id: i.toString(16).padStart(20, "0"),
      rule_id: `rule-${s % 90}`,
      rule_name: `Rule ${s % 90}`,
      category: ["api-keys", "cloud", "passwords", "databases", "personal-data"][s % 5],
      severity,
      confidence: 40 + (s % 60),
      confidence_level: ["low", "medium", "high", "very_high"][s % 4],
      fingerprint,
      masked: `sk-****${fingerprint.slice(-4)}`,
      secret_len: 40,
      agent: rand(3) === 0 ? "codex" : "claude_code",
      area: "sessions",
      location: {
        path: `/home/u/.claude/projects/p${rand(300)}/s.jsonl`,
        line: i,
        column: 1,
        byte_offset: 0,
      },
      origin: "user_input",
      exposure: "possibly_submitted_to_ai",
      session_id: rand(20) === 0 ? undefined : `session-${rand(3000)}`,
      project: rand(15) === 0 ? undefined : `/home/u/work/project-${rand(300)}`,
      timestamp,
      privacy: s % 5 === 4,
      remediation: "generic",
      risk: { score, level: SEVERITIES[4 - Math.min(4, Math.floor(score / 20))], factors: [] },
    });
    seen[fingerprint] ??= [
      timestamp ?? "2024-01-01T00:00:00Z",
      timestamp ?? "2024-01-01T00:00:00Z",
    ];
  }
  const statuses = [];
  for (let s = 0; s < secrets; s += 3) {
    statuses.push({
      fingerprint: s.toString(16).padStart(16, "0"),
      status: STATUSES[s % STATUSES.length],
      note: "",
      updated_at: new Date(day0 + (s % 500) * 86_400_000).toISOString(),
    });
  }
  const runsList = Array.from({ length: 50 }, (_, i) => ({
    id: 50 - i,
    started_at: new Date(day0 + (49 - i) * 10 * 86_400_000).toISOString(),
    finished_at: new Date(day0 + (49 - i) * 10 * 86_400_000 + 60_000).toISOString(),
    mode: "full",
    files_scanned: 1000,
    files_unchanged: 0,
    bytes: 1e8,
    findings: n,
    duration_ms: 60_000,
    cancelled: false,
    rules_version: "1",
    summary: { total: n },
  }));
  return {
    findings,
    suppressed: 0,
    summary: { total: n, unique_fingerprints: secrets, posture_score: 50 },
    last_run: runsList[0],
    issues: [],
    statuses,
    seen,
    runs: runsList,
    demo: false,
  };
}

/**
 * The fastest of `runs` calls after one warm-up: wall time, and the process's processor time
 * (user and system), which a busy machine inflates less than the wall time.
 */
function fastest(fn) {
  fn();
  let wall = Infinity;
  let cpu = Infinity;
  for (let i = 0; i < runs; i++) {
    const startCpu = process.cpuUsage();
    const start = performance.now();
    fn();
    wall = Math.min(wall, performance.now() - start);
    const used = process.cpuUsage(startCpu);
    cpu = Math.min(cpu, (used.user + used.system) / 1000);
  }
  return `${wall.toFixed(1)} (${cpu.toFixed(1)})`;
}

const models = await loadModels();
const collator = new Intl.Collator(undefined, { numeric: true });
console.log(`fastest of ${runs} builds, ms of wall time (processor time)`);
console.log("findings | overview | exposure (all) | exposure (7 d, high) | nodes | links | layout");
for (const n of sizes) {
  const snapshot = snapshotOf(n);
  // Every build sees a new snapshot object, as after a scan: nothing is cached between builds.
  const overview = fastest(() => models.buildOverview({ ...snapshot }));
  // A new findings list each time, as after a scan: the grouping of all findings is not reused.
  const all = fastest(() =>
    models.buildExposureGraph([...snapshot.findings], models.NO_FILTERS, collator),
  );
  const since = Date.parse("2025-05-01T00:00:00Z") - 7 * 86_400_000;
  const narrow = fastest(() =>
    models.buildExposureGraph(
      snapshot.findings,
      { ...models.NO_FILTERS, levels: ["high"], sinceMs: since },
      collator,
    ),
  );
  const graph = models.buildExposureGraph(snapshot.findings, models.NO_FILTERS, collator);
  const forces = graph.nodes.length > 160 ? models.LARGE_FORCES : models.NORMAL_FORCES;
  const layout = fastest(() => models.forceLayout(graph, forces));
  console.log(
    [n, overview, all, narrow, graph.nodes.length, graph.links.length, layout].join(" | "),
  );
}
