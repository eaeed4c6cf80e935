import { describe, expect, it } from "vitest";
import type { Finding, FindingStatus, ScanRun, Snapshot } from "../ipc/types";
import type { FindingFilter } from "../store/store";
import { area, root, TWO_AGENTS } from "./scanSetup/fixtures";
import {
  countBy,
  groupBySecret,
  isOpen,
  matchesFilter,
  resultsNarrowing,
  scanCompleted,
  searchKeyOf,
  secretGroupsOf,
  severityRank,
  statusMapOf,
  statusOf,
} from "./findings";

type FindingPatch = Partial<Omit<Finding, "risk" | "location">> & {
  score?: number;
  path?: string;
};

function finding(patch: FindingPatch = {}): Finding {
  const { score = 50, path = "/home/ann/.claude/projects/p/s.jsonl", ...rest } = patch;
  return {
    id: "00000000000000000001",
    rule_id: "aws-access-key",
    rule_name: "AWS access key",
    category: "cloud",
    severity: "high",
    confidence: 90,
    confidence_level: "very_high",
    fingerprint: "aaaaaaaaaaaaaaaa",
    masked: "AKIA************MPLE",
    secret_len: 20,
    agent: "claude_code",
    area: "transcripts",
    location: { path, line: 3, column: 7, byte_offset: 120 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "aws",
    risk: { score, level: "high", factors: [] },
    ...rest,
  };
}

function snapshotWith(statuses: FindingStatus[]): Snapshot {
  return { statuses } as Snapshot;
}

const STATUSES = statusMapOf(
  snapshotWith([
    { fingerprint: "cccccccccccccccc", status: "resolved", note: "", updated_at: "" },
    { fingerprint: "dddddddddddddddd", status: "rotation_required", note: "", updated_at: "" },
  ]),
);

describe("statuses", () => {
  it.each([
    ["no status row", "aaaaaaaaaaaaaaaa", "new", true],
    ["a closed status", "cccccccccccccccc", "resolved", false],
    ["waiting for rotation is still open", "dddddddddddddddd", "rotation_required", true],
  ])("%s", (_, fp, status, open) => {
    expect(statusOf(STATUSES, fp)).toBe(status);
    expect(isOpen(STATUSES, fp)).toBe(open);
  });

  it("every closed status closes a secret", () => {
    const closed = ["false_positive", "accepted_risk", "rotated", "revoked", "resolved"] as const;
    const map = statusMapOf(
      snapshotWith(
        closed.map((status, i) => ({ fingerprint: `f${i}`, status, note: "", updated_at: "" })),
      ),
    );
    expect(closed.map((_, i) => isOpen(map, `f${i}`))).toEqual(closed.map(() => false));
  });

  it("gives an empty map without a snapshot and the same map for the same snapshot", () => {
    expect(statusMapOf(null).size).toBe(0);
    const snap = snapshotWith([]);
    expect(statusMapOf(snap)).toBe(statusMapOf(snap));
  });
});

describe("matchesFilter", () => {
  const stamped = (timestamp: string | undefined) => finding({ timestamp });
  const cases: [string, Finding, FindingFilter, boolean][] = [
    ["the empty filter passes everything", finding(), {}, true],
    [
      "empty lists and texts do not filter",
      finding(),
      { severity: [], project: "", search: "" },
      true,
    ],
    ["severity listed", finding(), { severity: ["critical", "high"] }, true],
    ["severity not listed", finding(), { severity: ["low"] }, false],
    ["agent", finding({ agent: "codex" }), { agent: ["claude_code"] }, false],
    ["category", finding(), { category: ["cloud"] }, true],
    ["origin", finding(), { origin: ["tool_result"] }, false],
    ["status: no row counts as new", finding(), { status: ["new"] }, true],
    [
      "status of the secret",
      finding({ fingerprint: "cccccccccccccccc" }),
      { status: ["new"] },
      false,
    ],
    [
      "status resolved",
      finding({ fingerprint: "cccccccccccccccc" }),
      { status: ["resolved"] },
      true,
    ],
    ["project equal", finding({ project: "/src/app" }), { project: "/src/app" }, true],
    [
      "project is not a substring match",
      finding({ project: "/src/app2" }),
      { project: "/src/app" },
      false,
    ],
    ["absent project never equals a project", finding(), { project: "/src/app" }, false],
    ["session", finding({ session_id: "s-1" }), { session: "s-1" }, true],
    ["absent session", finding(), { session: "s-1" }, false],
    ["fingerprint", finding(), { fingerprint: "bbbbbbbbbbbbbbbb" }, false],
    ["rule id", finding(), { ruleId: "aws-access-key" }, true],
    // Risk is the finding's own risk level, not its severity.
    ["risk level listed", finding({ severity: "low" }), { risk: ["critical", "high"] }, true],
    ["risk level not listed", finding({ severity: "critical" }), { risk: ["critical"] }, false],
    ["privacy true against a secret", finding(), { privacy: true }, false],
    ["privacy false against a secret", finding(), { privacy: false }, true],
    // Date bounds are whole days, compared as text against the record's time stamp.
    [
      "to: fractional seconds on the last second pass",
      stamped("2025-03-01T23:59:59.500Z"),
      { to: "2025-03-01" },
      true,
    ],
    ["to: the next day does not", stamped("2025-03-02T00:00:00Z"), { to: "2025-03-01" }, false],
    ["to: no time stamp does not", stamped(undefined), { to: "2025-03-01" }, false],
    ["to: an empty time stamp does not", stamped(""), { to: "2025-03-01" }, false],
    [
      "from: midnight of the first day passes",
      stamped("2025-03-01T00:00:00Z"),
      { from: "2025-03-01" },
      true,
    ],
    [
      "from: the day before does not",
      stamped("2025-02-28T23:59:59Z"),
      { from: "2025-03-01" },
      false,
    ],
    ["from: no time stamp does not", stamped(undefined), { from: "2025-03-01" }, false],
    [
      "both bounds on one day",
      stamped("2025-03-01T12:00:00Z"),
      { from: "2025-03-01", to: "2025-03-01" },
      true,
    ],
    ["every condition must hold", finding(), { severity: ["high"], agent: ["codex"] }, false],
  ];
  it.each(cases)("%s", (_, f, filter, expected) => {
    expect(matchesFilter(f, filter, STATUSES)).toBe(expected);
  });
});

describe("scanCompleted", () => {
  const run = (id: number, cancelled: boolean) => ({ id, cancelled }) as ScanRun;
  it.each([
    ["no run", []],
    ["a cancelled first scan", [run(1, true)]],
    ["only cancelled scans", [run(2, true), run(1, true)]],
  ])("is false after %s", (_, runs) => {
    expect(scanCompleted({ last_run: runs[0] ?? null, runs } as Snapshot)).toBe(false);
  });
  it.each([
    ["a finished scan", [run(1, false)]],
    ["a cancelled scan after a finished one", [run(2, true), run(1, false)]],
  ])("is true after %s", (_, runs) => {
    expect(scanCompleted({ last_run: runs[0] ?? null, runs } as Snapshot)).toBe(true);
  });
});

describe("resultsNarrowing", () => {
  const run = (id: number, mode: ScanRun["mode"], cancelled = false) =>
    ({ id, mode, cancelled }) as ScanRun;
  const snap = (runs: ScanRun[], scanned: string[] | undefined) =>
    ({ last_run: runs[0] ?? null, runs, scanned_areas: scanned }) as Snapshot;
  const ALL = ["claude.history", "claude.projects", "codex.history", "codex.sessions"];
  // What it tells: null, or whether it is personal data only and each unread home as
  // "agent: area ids" with " (whole)" when none of its areas was read.
  const told = (n: ReturnType<typeof resultsNarrowing>) =>
    n === null
      ? null
      : {
          privacy: n.privacy,
          unread: n.unread.map(
            (h) => `${h.agent}: ${h.areas.map((a) => a.id).join(" ")}${h.whole ? " (whole)" : ""}`,
          ),
        };
  it.each<[string, Snapshot, ReturnType<typeof told>]>([
    ["every found area read", snap([run(1, "full")], ALL), null],
    [
      "a first scan of Codex alone",
      snap([run(1, "full")], ["codex.history", "codex.sessions"]),
      { privacy: false, unread: ["claude_code: claude.projects claude.history (whole)"] },
    ],
    [
      "a first scan of some areas",
      snap([run(1, "quick")], ["claude.projects", "codex.sessions"]),
      { privacy: false, unread: ["claude_code: claude.history", "codex: codex.history"] },
    ],
    [
      "a scan of everything after one of Codex alone",
      snap([run(2, "full"), run(1, "full")], ALL),
      null,
    ],
    [
      "areas read only by a cancelled scan",
      snap([run(2, "full", true), run(1, "full")], ["codex.history", "codex.sessions"]),
      { privacy: false, unread: ["claude_code: claude.projects claude.history (whole)"] },
    ],
    [
      "personal data only, of Codex alone",
      snap([run(1, "privacy")], ["codex.history", "codex.sessions"]),
      { privacy: true, unread: ["claude_code: claude.projects claude.history (whole)"] },
    ],
    ["no scan that ran to its end", snap([run(1, "full", true)], []), null],
    ["a reply that does not tell what was read", snap([run(1, "full")], undefined), null],
  ])("%s", (_label, snapshot, expected) => {
    expect(told(resultsNarrowing(snapshot, null, TWO_AGENTS))).toStrictEqual(expected);
  });

  it("leaves out homes not found, areas not there, opt-in and deep-only areas", () => {
    const roots = [
      root("claude_code", [
        area("claude.projects", { exists: false }),
        area("claude.backups", { default_enabled: false }),
        area("claude.debug", { default_enabled: false, deep_only: true }),
      ]),
      root("codex", [area("codex.sessions")], { status: "not_found", exists: false }),
    ];
    expect(resultsNarrowing(snap([run(1, "full")], []), null, roots)).toBeNull();
  });

  it("keeps what the front end remembers", () => {
    const cloud = { categories: ["cloud"], privacy: false, project: null };
    expect(resultsNarrowing(snap([run(1, "full")], ALL), cloud, TWO_AGENTS)).toStrictEqual({
      ...cloud,
      unread: [],
    });
  });
});

describe("search", () => {
  const f = finding({
    rule_name: "GitHub Token",
    project: "/work/Shop",
    session_id: "Sess-42",
    masked: "ghp_****wxyz",
  });
  it.each([
    ["rule name, any case", "github TOKEN", true],
    ["rule id", "aws-access", true],
    ["category", "cloud", true],
    ["masked value", "****WXYZ", true],
    ["path", "projects/p/s.jsonl", true],
    ["project", "work/shop", true],
    ["session", "sess-42", true],
    ["fingerprint", "aaaaaaaa", true],
    ["id", "00000000000000000001", true],
    ["text across the seam of two fields", "tokenaws", false],
    ["blanks around a word must be present", " token ", false],
    ["a blank inside a field", "github token", true],
    ["absent text", "nowhere", false],
  ])("%s", (_, search, expected) => {
    expect(matchesFilter(f, { search }, STATUSES)).toBe(expected);
  });

  it("reads an absent project and session as empty fields", () => {
    expect(searchKeyOf(finding()).split("\u0000")).toHaveLength(9);
    expect(searchKeyOf(finding()).split("\u0000")[5]).toBe("");
  });
});

describe("groupBySecret", () => {
  it("keeps the first occurrence with the highest score as the top, occurrences in input order", () => {
    const a = finding({ id: "a1", score: 40 });
    const b = finding({ id: "a2", score: 72 });
    const c = finding({ id: "a3", score: 72 });
    const [g] = groupBySecret([a, b, c]);
    expect(g?.top.id).toBe("a2");
    expect(g?.occurrences.map((o) => o.id)).toEqual(["a1", "a2", "a3"]);
  });

  it("sorts by top score, equal scores in first-met order", () => {
    const groups = groupBySecret([
      finding({ fingerprint: "f1", score: 30 }),
      finding({ fingerprint: "f2", score: 80 }),
      finding({ fingerprint: "f3", score: 30 }),
      finding({ fingerprint: "f1", score: 60 }),
      finding({ fingerprint: "f4", score: 60 }),
    ]);
    expect(groups.map((g) => g.fingerprint)).toEqual(["f2", "f1", "f4", "f3"]);
  });

  it("collects non-empty agents, projects, sessions and the time stamp range", () => {
    const [g] = groupBySecret([
      finding({ timestamp: "2025-02-01T00:00:00Z", project: "/p1", session_id: "s1" }),
      finding({ agent: "codex", project: "", timestamp: "2025-01-05T00:00:00Z" }),
      finding({ project: "/p2", timestamp: "2025-03-01T10:00:00.250Z" }),
      finding({ project: "/p1" }),
    ]);
    expect(g?.agents).toEqual(new Set(["claude_code", "codex"]));
    expect(g?.projects).toEqual(new Set(["/p1", "/p2"]));
    expect(g?.sessions).toEqual(new Set(["s1"]));
    expect([g?.first, g?.last]).toEqual(["2025-01-05T00:00:00Z", "2025-03-01T10:00:00.250Z"]);
  });

  it("has no time stamp range without time stamps, and no groups without findings", () => {
    expect(groupBySecret([finding()])[0]).toMatchObject({ first: null, last: null });
    expect(groupBySecret([])).toEqual([]);
  });

  it("gives each secret its own sets, read in any order", () => {
    const [a, b] = groupBySecret([
      finding({ fingerprint: "f1", project: "/p1", session_id: "s1" }),
      finding({ fingerprint: "f2", agent: "codex", project: "/p2" }),
      finding({ fingerprint: "f1", project: "/p3", session_id: "s1" }),
    ]);
    expect(b?.sessions).toEqual(new Set());
    expect(a?.projects).toEqual(new Set(["/p1", "/p3"]));
    expect(b?.agents).toEqual(new Set(["codex"]));
    expect(a?.sessions).toBe(a?.sessions);
    expect(a?.sessions).toEqual(new Set(["s1"]));
    expect(b?.projects).toEqual(new Set(["/p2"]));
  });
});

describe("secretGroupsOf", () => {
  it("groups a findings list once, and a new list anew", () => {
    const list = [finding({ fingerprint: "f1" }), finding({ fingerprint: "f2", score: 90 })];
    const groups = secretGroupsOf(list);
    expect(groups.map((g) => g.fingerprint)).toEqual(["f2", "f1"]);
    expect(secretGroupsOf(list)).toBe(groups);
    const again = secretGroupsOf([...list]);
    expect(again).not.toBe(groups);
    expect(again).toEqual(groups);
  });
});

describe("countBy and severityRank", () => {
  it("counts keys, leaving out null, undefined and empty texts", () => {
    const items = [{ k: "a" }, { k: "b" }, { k: "a" }, { k: "" }, { k: null }, {}] as {
      k?: string | null;
    }[];
    expect(countBy(items, (i) => i.k)).toEqual(
      new Map([
        ["a", 2],
        ["b", 1],
      ]),
    );
  });

  it.each([
    ["critical", 4],
    ["high", 3],
    ["medium", 2],
    ["low", 1],
    ["info", 0],
    ["toString", -1],
    ["severe", -1],
  ])("ranks %s as %i", (name, rank) => {
    expect(severityRank(name)).toBe(rank);
  });
});
