import { describe, expect, it } from "vitest";
import type { Finding } from "../../ipc/types";
import type { FindingFilter } from "../../store/store";
import { statusMapOf } from "../../shared/findings";
import {
  activeChips,
  buildRows,
  chooseIn,
  chooseProjects,
  chooseRules,
  filterFindings,
  filterOptions,
  groupRows,
  headerCheck,
  LIST_FIELDS,
  makeCollator,
  matchingRows,
  moveActive,
  nextSort,
  pageStep,
  pageView,
  patchFilter,
  removeChip,
  selectedInRows,
  sendBatches,
  sortRows,
  statusBatches,
  toggleAllRows,
  totalOf,
  visibleOptions,
  type Chip,
  type ColumnId,
  type ExtraFilter,
  type FindingRow,
  type ListField,
} from "./model";
import { finding, snapshot, status } from "./testData";

const collator = makeCollator();

function rowsOf(findings: Finding[], mode: "unique" | "all" = "all") {
  const snap = snapshot(findings);
  return { snap, rows: buildRows(snap, findings, mode) };
}

const ids = (rows: readonly FindingRow[]) => rows.map((r) => r.id);

describe("filter updates", () => {
  it("merges a patch and drops absent, empty-text and empty-list fields", () => {
    const current: FindingFilter = { severity: ["high"], project: "/p", search: "key" };
    expect(
      patchFilter(current, { severity: [], project: "", search: undefined, agent: ["codex"] }),
    ).toEqual({
      agent: ["codex"],
    });
  });

  it("keeps privacy false, which is a constraint", () => {
    expect(patchFilter({}, { privacy: false })).toEqual({ privacy: false });
  });

  it.each([
    ["none", [], {}, {}],
    ["one goes into the store filter", ["/a"], { project: "/a" }, {}],
    ["two go into the page's list", ["/a", "/b"], {}, { projects: ["/a", "/b"] }],
  ] as const)("projects: %s", (_, list, filter, extra) => {
    const start = {
      filter: { project: "/old", severity: ["high"] },
      extra: { projects: ["/x", "/y"] },
    };
    const out = chooseProjects(start.filter, start.extra, [...list]);
    expect(out.filter).toEqual({ severity: ["high"], ...filter });
    expect(out.extra).toEqual(extra);
  });

  it("rules follow the same split between the store filter and the page's list", () => {
    expect(chooseRules({}, {}, ["r1"])).toEqual({ filter: { ruleId: "r1" }, extra: {} });
    expect(chooseRules({ ruleId: "r1" }, {}, ["r1", "r2"])).toEqual({
      filter: {},
      extra: { rules: ["r1", "r2"] },
    });
  });
});

describe("filterFindings with the page's own filter", () => {
  const a = finding({ project: "/a", rule_id: "r1", exposure: "tool_output_exposure" });
  const b = finding({ project: "/b", rule_id: "r2" });
  const c = finding({ rule_id: "r3", severity: "low" });
  const all = [a, b, c];
  const none = statusMapOf(null);
  it.each([
    ["no extra filter", {}, {}, [a, b, c]],
    ["exposure list", {}, { exposure: ["tool_output_exposure"] }, [a]],
    ["two projects", {}, { projects: ["/a", "/b"] }, [a, b]],
    ["two projects, one absent read as empty", {}, { projects: ["/a", ""] }, [a, c]],
    ["a single listed project is not in force", {}, { projects: ["/a"] }, [a, b, c]],
    ["two rules", {}, { rules: ["r2", "r3"] }, [b, c]],
    ["store filter first, then the extra", { severity: ["low"] }, { rules: ["r1", "r3"] }, [c]],
  ] as [string, FindingFilter, ExtraFilter, Finding[]][])("%s", (_, filter, extra, expected) => {
    expect(filterFindings(all, filter, extra, none)).toEqual(expected);
    expect(matchingRows(snapshot(all), filter, extra).map((r) => r.finding)).toEqual(expected);
  });
});

describe("rows", () => {
  it("unique: the first highest-risk filtered occurrence, at its fingerprint's first position", () => {
    const fp = "aaaaaaaaaaaaaaaa";
    const o1 = finding({ fingerprint: fp, score: 40 });
    const other = finding({ score: 90 });
    const o2 = finding({ fingerprint: fp, score: 72 });
    const o3 = finding({ fingerprint: fp, score: 72 });
    const { rows } = rowsOf([o1, other, o2, o3], "unique");
    expect(ids(rows)).toEqual([o2.id, other.id]);
  });

  it("counts occurrences over the whole snapshot even when a filter hides some", () => {
    const fp = "aaaaaaaaaaaaaaaa";
    const all = [
      finding({ fingerprint: fp, score: 40 }),
      finding({ fingerprint: fp, score: 72, agent: "codex" }),
      finding({ fingerprint: fp, score: 72 }),
    ];
    const snap = snapshot(all);
    const filtered = filterFindings(all, { agent: ["codex"] }, {}, statusMapOf(snap));
    for (const mode of ["unique", "all"] as const) {
      const rows = buildRows(snap, filtered, mode);
      expect(rows).toHaveLength(1);
      expect(rows[0]?.occurrences).toBe(3);
    }
  });

  it("all: one row per finding in snapshot order, with the secret's sightings and status", () => {
    const fp = "bbbbbbbbbbbbbbbb";
    const list = [finding({ fingerprint: fp }), finding(), finding({ fingerprint: fp })];
    const snap = snapshot(list, {
      statuses: [status(fp, "confirmed")],
      seen: { [fp]: ["2025-01-01T00:00:00Z", "2025-02-01T00:00:00Z"] },
    });
    const rows = buildRows(snap, list, "all");
    expect(ids(rows)).toEqual(list.map((f) => f.id));
    expect(rows[0]).toMatchObject({
      occurrences: 2,
      status: "confirmed",
      firstSeen: "2025-01-01T00:00:00Z",
    });
    expect(rows[1]).toMatchObject({
      occurrences: 1,
      status: "new",
      firstSeen: null,
      lastSeen: null,
    });
  });

  it("sets the count against secrets or occurrences", () => {
    const fp = "cccccccccccccccc";
    const snap = snapshot([finding({ fingerprint: fp }), finding({ fingerprint: fp }), finding()]);
    expect([totalOf(snap, "unique"), totalOf(snap, "all")]).toEqual([2, 3]);
  });
});

describe("sorting", () => {
  function sorted(findings: Finding[], id: ColumnId, desc: boolean, seen = {}) {
    const snap = snapshot(findings, { seen });
    return ids(sortRows(buildRows(snap, findings, "all"), { id, desc }, snap, collator));
  }

  it("breaks ties by risk descending, then id ascending, whatever the direction", () => {
    const low = finding({ id: "a3", score: 50 });
    const high = finding({ id: "a4", score: 80 });
    const twinB = finding({ id: "a2", score: 60 });
    const twinA = finding({ id: "a1", score: 60 });
    const list = [low, high, twinB, twinA];
    expect(sorted(list, "agent", true)).toEqual(["a4", "a1", "a2", "a3"]);
    expect(sorted(list, "agent", false)).toEqual(["a4", "a1", "a2", "a3"]);
  });

  const cases: [string, ColumnId, Finding[], string[]][] = [
    [
      "severity by rank",
      "severity",
      [
        finding({ id: "m", severity: "medium" }),
        finding({ id: "c", severity: "critical" }),
        finding({ id: "i", severity: "info" }),
      ],
      ["i", "m", "c"],
    ],
    [
      "risk",
      "risk",
      [finding({ id: "x", score: 90 }), finding({ id: "y", score: 10 })],
      ["y", "x"],
    ],
    [
      "confidence",
      "confidence",
      [finding({ id: "x", confidence: 95 }), finding({ id: "y", confidence: 60 })],
      ["y", "x"],
    ],
    [
      "rule name with numeric digit runs",
      "rule",
      [finding({ id: "x", rule_name: "Key 10" }), finding({ id: "y", rule_name: "Key 9" })],
      ["y", "x"],
    ],
    [
      "rule name ignoring case and accents",
      "rule",
      [
        finding({ id: "x", rule_name: "ébd" }),
        finding({ id: "y", rule_name: "Abc" }),
        finding({ id: "z", rule_name: "EBE" }),
      ],
      ["y", "x", "z"],
    ],
    [
      "masked",
      "masked",
      [finding({ id: "x", masked: "b***" }), finding({ id: "y", masked: "A***" })],
      ["y", "x"],
    ],
    [
      "agent by name, not label",
      "agent",
      [
        finding({ id: "x", agent: "custom" }),
        finding({ id: "y", agent: "codex" }),
        finding({ id: "z", agent: "claude_code" }),
      ],
      ["z", "y", "x"],
    ],
    [
      "project by its last component, absent first",
      "project",
      [
        finding({ id: "x", project: "/a/zeta" }),
        finding({ id: "y", project: "/z/alpha" }),
        finding({ id: "z" }),
      ],
      ["z", "y", "x"],
    ],
    [
      "source: area, path, then line numerically",
      "source",
      [
        finding({ id: "w", area: "sessions", path: "/b", line: 10 }),
        finding({ id: "x", area: "sessions", path: "/b", line: 9 }),
        finding({ id: "y", area: "history", path: "/z" }),
        finding({ id: "z", area: "sessions", path: "/a", line: 99 }),
      ],
      ["y", "z", "x", "w"],
    ],
    [
      "exposure by name",
      "exposure",
      [
        finding({ id: "x", exposure: "unknown" }),
        finding({ id: "y", exposure: "assistant_generated" }),
      ],
      ["y", "x"],
    ],
  ];
  it.each(cases)("%s, ascending and descending", (_, column, list, ascending) => {
    expect(sorted(list, column, false)).toEqual(ascending);
    expect(sorted(list, column, true)).toEqual([...ascending].reverse());
  });

  it("texts the collator holds equal tie, and the tie goes by risk", () => {
    const list = [
      finding({ id: "x", masked: "ABC", score: 10 }),
      finding({ id: "y", masked: "abc", score: 90 }),
    ];
    expect(sorted(list, "masked", false)).toEqual(["y", "x"]);
    expect(sorted(list, "masked", true)).toEqual(["y", "x"]);
  });

  it("first and last seen compare as text, a missing sighting first when ascending", () => {
    const a = finding({ id: "a", fingerprint: "aaaaaaaaaaaaaaaa" });
    const b = finding({ id: "b", fingerprint: "bbbbbbbbbbbbbbbb" });
    const c = finding({ id: "c", fingerprint: "cccccccccccccccc" });
    const seen = {
      aaaaaaaaaaaaaaaa: ["2025-02-01T00:00:00Z", "2025-02-03T00:00:00Z"],
      bbbbbbbbbbbbbbbb: ["2025-01-01T00:00:00Z", "2025-03-01T00:00:00Z"],
    };
    expect(sorted([a, b, c], "firstSeen", false, seen)).toEqual(["c", "b", "a"]);
    expect(sorted([a, b, c], "lastSeen", true, seen)).toEqual(["b", "a", "c"]);
  });

  it("occurrences and status compare by number and by status order", () => {
    const fp = "dddddddddddddddd";
    const list = [
      finding({ id: "x", fingerprint: fp }),
      finding({ id: "y", fingerprint: fp }),
      finding({ id: "z", fingerprint: "eeeeeeeeeeeeeeee" }),
    ];
    const snap = snapshot(list, {
      statuses: [status(fp, "resolved"), status("eeeeeeeeeeeeeeee", "investigating")],
    });
    const rows = buildRows(snap, list, "all");
    expect(ids(sortRows(rows, { id: "occurrences", desc: false }, snap, collator))).toEqual([
      "z",
      "x",
      "y",
    ]);
    expect(ids(sortRows(rows, { id: "status", desc: true }, snap, collator))).toEqual([
      "x",
      "y",
      "z",
    ]);
  });

  it("flips the sorted column and sorts another one descending", () => {
    expect(nextSort({ id: "risk", desc: true }, "risk")).toEqual({ id: "risk", desc: false });
    expect(nextSort({ id: "risk", desc: false }, "rule")).toEqual({ id: "rule", desc: true });
  });
});

describe("filter options", () => {
  const fp = "aaaaaaaaaaaaaaaa";
  const list = [
    finding({
      category: "cloud",
      project: "/w/shop",
      rule_id: "aws",
      rule_name: "AWS key",
      fingerprint: fp,
    }),
    finding({ category: "passwords", project: "/w/blog", fingerprint: fp }),
    finding({ category: "passwords", agent: "codex", rule_id: "aws", rule_name: "Renamed" }),
    finding({ category: "cloud" }),
  ];
  const snap = snapshot(list, { statuses: [status(fp, "confirmed")] });

  it("lists every severity and status with counts, zeros included", () => {
    const o = filterOptions(snap, {}, {}, "all");
    expect(o.severity.map((x) => [x.value, x.count])).toEqual([
      ["critical", 0],
      ["high", 0],
      ["medium", 4],
      ["low", 0],
      ["info", 0],
    ]);
    expect(o.status.map((x) => x.value)).toHaveLength(9);
    expect(o.status.find((x) => x.value === "confirmed")?.count).toBe(2);
    expect(o.status.find((x) => x.value === "new")?.count).toBe(2);
  });

  it("lists agents, origins and exposures present or chosen, in their fixed order", () => {
    const o = filterOptions(
      snap,
      { agent: ["custom"], origin: ["system"] },
      { exposure: ["unknown"] },
      "all",
    );
    // No finding has the chosen origin or exposure, so every agent shows none.
    expect(o.agent.map((x) => [x.value, x.count])).toEqual([
      ["claude_code", 0],
      ["codex", 0],
      ["custom", 0],
    ]);
    expect(o.origin.map((x) => x.value)).toEqual(["user_input", "system"]);
    expect(o.exposure.map((x) => x.value)).toEqual(["possibly_submitted_to_ai", "unknown"]);
  });

  it("lists categories, projects and rules by count, ties in first-met order, chosen ones kept", () => {
    const o = filterOptions(
      snap,
      { category: ["financial", "cloud", "passwords"] },
      { projects: ["/w/blog", "/old"], rules: ["aws", "generic-api-key", "gone"] },
      "all",
    );
    // Only the blog's finding passes the projects; each list is counted without its own choice.
    expect(o.category.map((x) => [x.value, x.count])).toEqual([
      ["passwords", 1],
      ["cloud", 0],
      ["financial", 0],
    ]);
    expect(o.project).toEqual([
      { value: "/w/shop", count: 1, label: "shop", tooltip: "/w/shop" },
      { value: "/w/blog", count: 1, label: "blog", tooltip: "/w/blog" },
      { value: "/old", count: 0, label: "old", tooltip: "/old" },
    ]);
    expect(o.rule.map((x) => [x.label, x.count])).toEqual([
      ["Generic API key", 1],
      ["AWS key", 0],
      ["gone", 0],
    ]);
  });

  it("filters a panel's options by label or tooltip and lists at most 300", () => {
    const opts = [
      { label: "shop", tooltip: "/work/Shop" },
      { label: "blog", tooltip: "/home/blog" },
    ];
    expect(visibleOptions(opts, "  WORK ")).toEqual([opts[0]]);
    expect(visibleOptions(opts, "")).toEqual(opts);
    const many = Array.from({ length: 400 }, (_, i) => ({ label: `p${i}` }));
    expect(visibleOptions(many, "p")).toHaveLength(300);
  });
});

describe("option counts", () => {
  // Secrets met more than once, with occurrences that differ in every listed field, so that a
  // secret's row and its occurrences disagree on severity, agent, project, rule and the rest.
  const A = "a".repeat(16);
  const B = "b".repeat(16);
  const C = "c".repeat(16);
  const list = [
    finding({
      fingerprint: A,
      severity: "critical",
      score: 90,
      project: "/w/shop",
      timestamp: "2026-01-02T10:00:00Z",
    }),
    finding({
      fingerprint: A,
      severity: "medium",
      score: 40,
      agent: "codex",
      origin: "tool_result",
      exposure: "tool_output_exposure",
      timestamp: "2026-02-01T10:00:00Z",
    }),
    finding({ fingerprint: A, severity: "low", score: 20, project: "/w/blog", category: "cloud" }),
    finding({
      fingerprint: B,
      severity: "critical",
      score: 70,
      rule_id: "aws",
      rule_name: "AWS key",
      category: "cloud",
      project: "/w/blog",
      timestamp: "2026-03-01T10:00:00Z",
    }),
    finding({
      fingerprint: B,
      severity: "high",
      score: 95,
      rule_id: "aws",
      rule_name: "AWS key",
      category: "cloud",
      agent: "codex",
      timestamp: "2026-01-15T10:00:00Z",
    }),
    finding({
      fingerprint: B,
      severity: "critical",
      score: 50,
      rule_id: "aws",
      rule_name: "AWS key",
      category: "cloud",
    }),
    finding({
      fingerprint: C,
      severity: "high",
      score: 60,
      origin: "assistant_output",
      exposure: "assistant_generated",
      project: "/w/shop",
      level: "high",
    }),
    finding({
      fingerprint: C,
      severity: "info",
      score: 10,
      origin: "tool_result",
      masked: "needle",
      project: "/w/blog",
    }),
    finding({
      severity: "critical",
      score: 99,
      category: "passwords",
      agent: "custom",
      project: "/w/shop",
      timestamp: "2026-01-20T10:00:00Z",
    }),
    finding({
      severity: "medium",
      score: 45,
      rule_id: "aws",
      rule_name: "AWS key",
      project: "/w/api",
    }),
  ];
  const snap = snapshot(list, {
    statuses: [status(A, "confirmed"), status(C, "rotated")],
  });

  const cases: [string, FindingFilter, ExtraFilter][] = [
    ["no filter", {}, {}],
    ["one severity", { severity: ["critical"] }, {}],
    ["two severities and an agent", { severity: ["critical", "high"], agent: ["codex"] }, {}],
    ["a category and a status", { category: ["cloud"], status: ["new", "rotated"] }, {}],
    [
      "an origin and an exposure",
      { origin: ["tool_result"] },
      { exposure: ["tool_output_exposure"] },
    ],
    ["one project", { project: "/w/shop" }, {}],
    ["two projects", {}, { projects: ["/w/shop", "/w/blog"] }],
    ["one rule and a risk level", { ruleId: "aws", risk: ["medium", "high"] }, {}],
    ["two rules", {}, { rules: ["aws", "generic-api-key"] }],
    ["a date range", { from: "2026-01-10", to: "2026-02-28" }, {}],
    ["a search", { search: "needle" }, {}],
  ];

  it.each(cases)(
    "with %s, each option counts the rows choosing it alone shows, in both groupings",
    (_, filter, extra) => {
      for (const mode of ["unique", "all"] as const) {
        const options = filterOptions(snap, filter, extra, mode);
        for (const field of LIST_FIELDS) {
          for (const option of options[field]) {
            // What the page does when the option is the one chosen in its list.
            const chosen = chooseIn({ filter, extra }, field, [option.value]);
            const shown = groupRows(snap, matchingRows(snap, chosen.filter, chosen.extra), mode);
            expect({ mode, field, value: option.value, count: option.count }).toEqual({
              mode,
              field,
              value: option.value,
              count: shown.length,
            });
          }
        }
      }
    },
  );

  it("counts a secret under every severity one of its occurrences has, once", () => {
    const counts = (mode: "unique" | "all") =>
      filterOptions(snap, {}, {}, mode).severity.map((o) => [o.value, o.count]);
    // A, B and the lone finding have a critical occurrence; C's row shows high, B's too.
    expect(counts("unique")).toEqual([
      ["critical", 3],
      ["high", 2],
      ["medium", 2],
      ["low", 1],
      ["info", 1],
    ]);
    expect(counts("all")).toEqual([
      ["critical", 4],
      ["high", 2],
      ["medium", 2],
      ["low", 1],
      ["info", 1],
    ]);
    // With an agent chosen, the severities count only that agent's occurrences.
    expect(
      filterOptions(snap, { agent: ["codex"] }, {}, "unique").severity.map((o) => o.count),
    ).toEqual([0, 1, 1, 0, 0]);
  });

  it("counts a secret once however many of its occurrences share the value", () => {
    const o = filterOptions(snap, {}, {}, "unique");
    const count = (field: ListField, value: string) =>
      o[field].find((x) => x.value === value)?.count;
    expect([count("project", "/w/blog"), count("rule", "aws"), count("status", "new")]).toEqual([
      3, 2, 3,
    ]);
    const all = filterOptions(snap, {}, {}, "all");
    expect(all.project.find((x) => x.value === "/w/blog")?.count).toBe(3);
    expect(all.rule.find((x) => x.value === "aws")?.count).toBe(4);
    expect(all.status.find((x) => x.value === "new")?.count).toBe(5);
  });
});

describe("active filter chips", () => {
  const filter: FindingFilter = {
    privacy: true,
    fingerprint: "abcdef0123456789",
    session: "s1",
    to: "2025-03-31",
    from: "2025-03-01",
    ruleId: "r1",
    status: ["new"],
    origin: ["tool_call"],
    category: ["cloud"],
    agent: ["codex"],
    severity: ["high", "low"],
    search: "key",
  };
  const extra: ExtraFilter = { exposure: ["unknown"], projects: ["/a", "/b"] };

  it("shows one chip per value in the fixed group order", () => {
    expect(activeChips(filter, extra).map((c) => `${c.group}:${c.value}`)).toEqual([
      "search:key",
      "severity:high",
      "severity:low",
      "agent:codex",
      "category:cloud",
      "origin:tool_call",
      "exposure:unknown",
      "status:new",
      "project:/a",
      "project:/b",
      "rule:r1",
      "from:2025-03-01",
      "to:2025-03-31",
      "session:s1",
      "fingerprint:abcdef0123456789",
      "privacy:true",
    ]);
  });

  it("removes just the chip's value", () => {
    expect(removeChip(filter, extra, { group: "severity", value: "high" }).filter.severity).toEqual(
      ["low"],
    );
    expect(removeChip({ agent: ["codex"] }, {}, { group: "agent", value: "codex" }).filter).toEqual(
      {},
    );
    expect(
      removeChip(filter, extra, { group: "privacy", value: "true" }).filter,
    ).not.toHaveProperty("privacy");
    expect(removeChip(filter, extra, { group: "exposure", value: "unknown" }).extra).toEqual({
      projects: ["/a", "/b"],
    });
  });

  it("shows and removes the privacy-findings and first-sighting constraints of a link", () => {
    const linked: FindingFilter = { privacyData: false, firstSeen: "2026-03-05T10:00:00Z" };
    const kind: Chip = { group: "privacyData", value: "false" };
    const seen: Chip = { group: "firstSeen", value: "2026-03-05T10:00:00Z" };
    expect(activeChips(linked, {})).toEqual([kind, seen]);
    expect(removeChip(linked, {}, kind).filter).toEqual({ firstSeen: linked.firstSeen });
    expect(removeChip(linked, {}, seen).filter).toEqual({ privacyData: false });
  });

  it("removing one of two projects moves the other into the store filter", () => {
    const out = removeChip({}, { projects: ["/a", "/b"] }, { group: "project", value: "/a" });
    expect(out).toEqual({ filter: { project: "/b" }, extra: {} });
  });
});

describe("selection", () => {
  const fp = "aaaaaaaaaaaaaaaa";
  const { rows } = rowsOf([
    finding({ fingerprint: fp }),
    finding({ fingerprint: "b".repeat(16) }),
    finding({ fingerprint: fp }),
  ]);

  it.each([
    ["nothing selected", [], "none"],
    ["some", [fp], "some"],
    ["every distinct fingerprint", [fp, "b".repeat(16)], "all"],
    ["fingerprints outside the rows do not count", ["c".repeat(16)], "none"],
  ] as const)("header checkbox: %s", (_, selected, expected) => {
    expect(headerCheck(rows, new Set(selected))).toBe(expected);
  });

  it("has no checked header without rows", () => {
    expect(headerCheck([], new Set([fp]))).toBe("none");
  });

  it("takes the selected fingerprints in row order, each once, ignoring those out of view", () => {
    expect(selectedInRows(rows, new Set(["b".repeat(16), "z".repeat(16), fp]))).toEqual([
      fp,
      "b".repeat(16),
    ]);
  });

  it("selects all rows and removes them again, keeping other selected secrets", () => {
    const all = toggleAllRows(rows, new Set(["z".repeat(16)]), true);
    expect(all).toEqual(new Set(["z".repeat(16), fp, "b".repeat(16)]));
    expect(toggleAllRows(rows, all, false)).toEqual(new Set(["z".repeat(16)]));
  });
});

describe("bulk status change", () => {
  const fps = (n: number, prefix: string) =>
    Array.from({ length: n }, (_, i) => `${prefix}${i.toString(16).padStart(15, "0")}`);

  it("sends 12,000 secrets without notes as 5000, 5000 and 2000", () => {
    const batches = statusBatches(snapshot([]), fps(12000, "a"));
    expect(batches.map((b) => [b.note, b.fingerprints.length])).toEqual([
      ["", 5000],
      ["", 5000],
      ["", 2000],
    ]);
    expect(batches.flatMap((b) => b.fingerprints)).toEqual(fps(12000, "a"));
  });

  it("sends secrets with different notes in separate calls, groups in first-met order", () => {
    const snap = snapshot([], {
      statuses: [
        status("b1", "confirmed", "vault"),
        status("b2", "new", ""),
        status("b3", "investigating", "vault"),
      ],
    });
    expect(statusBatches(snap, ["b1", "x", "b3", "b2"])).toEqual([
      { note: "vault", fingerprints: ["b1", "b3"] },
      { note: "", fingerprints: ["x", "b2"] },
    ]);
  });

  it("adds up the replies and stops at the first failure", async () => {
    const calls: number[] = [];
    const batches = statusBatches(snapshot([]), fps(12000, "a"));
    const ok = await sendBatches(batches, "resolved", (list) => {
      calls.push(list.length);
      return Promise.resolve(list.length);
    });
    expect(ok).toEqual({ ok: true, written: 12000 });

    calls.length = 0;
    const failed = await sendBatches(batches, "resolved", (list) => {
      calls.push(list.length);
      return calls.length === 2
        ? Promise.reject(new Error("database: locked"))
        : Promise.resolve(list.length);
    });
    expect(calls).toEqual([5000, 5000]);
    expect(failed).toMatchObject({ ok: false, written: 5000 });
  });
});

describe("keyboard", () => {
  it.each([
    [436, 9],
    [100, 1],
    [36, 1],
    [476, 10],
  ])("PageDown in a grid of %i px moves %i rows", (height, step) => {
    expect(pageStep(height)).toBe(step);
  });

  it.each([
    ["ArrowDown", 3, 4],
    ["ArrowDown", 49, 49],
    ["ArrowUp", 0, 0],
    ["PageDown", 45, 49],
    ["PageUp", 5, 0],
    ["PageDown", 0, 9],
    ["Home", 30, 0],
    ["End", 3, 49],
    ["Enter", 3, null],
  ] as const)("%s from row %i goes to %s", (key, from, to) => {
    expect(moveActive(key, from, 50, 436)).toBe(to);
  });
});

describe("page view", () => {
  it.each([
    ["no snapshot yet", null, 0, "loading"],
    ["no stored scan and no findings", snapshot([], { noRun: true }), 0, "noScan"],
    ["a scan that found nothing", snapshot([]), 0, "clean"],
    ["findings, none passing", snapshot([finding()]), 0, "noMatch"],
    ["rows", snapshot([finding()]), 1, "grid"],
  ] as const)("%s", (_, snap, rows, view) => {
    expect(pageView(snap, rows)).toBe(view);
  });
});
