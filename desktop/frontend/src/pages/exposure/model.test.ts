import { describe, expect, it } from "vitest";
import type { Finding } from "../../ipc/types";
import {
  buildExposureGraph,
  capNotice,
  filterChoices,
  findingsFilterOf,
  findingsLinkOf,
  linkedGroups,
  linkedOccurrences,
  NO_FILTERS,
  NO_PROJECT_ID,
  OTHER_PROJECTS_ID,
  selectedNode,
  type ExposureGraph,
  type ExposureOptions,
} from "./model";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";
import { finding } from "./testData";

const collator = new Intl.Collator("en");
const graphOf = (findings: Finding[], options: Partial<ExposureOptions> = {}) =>
  buildExposureGraph(findings, { ...NO_FILTERS, ...options }, collator);
const linkWeight = (g: ExposureGraph, source: string, target: string) =>
  g.links.find((l) => l.source === source && l.target === target)?.weight;
const pad = (i: number) => String(i).padStart(3, "0");

describe("building the graph", () => {
  it("links agent, project, session and secret and counts each node", () => {
    const g = graphOf([
      finding({
        fingerprint: "s1",
        agent: "codex",
        project: "/w/app",
        session_id: "sess-1",
        score: 40,
        level: "medium",
      }),
      finding({
        fingerprint: "s1",
        agent: "codex",
        project: "/w/app",
        session_id: "sess-1",
        score: 90,
        level: "critical",
      }),
      finding({ fingerprint: "s2", agent: "codex", project: "/w/app", score: 20, level: "low" }),
    ]);
    expect(g.nodes.map((n) => n.id)).toEqual([
      "secret:s1",
      "agent:codex",
      "project:/w/app",
      "session:sess-1",
      "secret:s2",
    ]);
    expect(g.byId.get("project:/w/app")).toMatchObject({
      label: "app",
      raw: "/w/app",
      occurrences: 3,
      score: 90,
      level: "critical",
    });
    expect(g.byId.get("secret:s1")).toMatchObject({ occurrences: 2, score: 90, level: "critical" });
    expect(linkWeight(g, "agent:codex", "project:/w/app")).toBe(3);
    expect(linkWeight(g, "project:/w/app", "session:sess-1")).toBe(2);
    expect(linkWeight(g, "session:sess-1", "secret:s1")).toBe(2);
    expect(linkWeight(g, "project:/w/app", "secret:s2")).toBe(1);
    expect(g.neighbors.get("project:/w/app")).toEqual([
      "agent:codex",
      "session:sess-1",
      "secret:s2",
    ]);
    expect(g.totals).toEqual({ findings: 3, secrets: 2, sessions: 1, projects: 1 });
    expect(g.shown).toEqual({ secrets: 2, sessions: 1, projects: 1 });
  });

  it("labels secrets with their rule and masked value, cleaned and cut", () => {
    const g = graphOf([
      finding({
        fingerprint: "x",
        rule_name: "AWS\u202Eaccess key",
        masked: "AKIA************WXYZ-and-more-and-more",
      }),
      finding({ fingerprint: "y", project: "" }),
    ]);
    const secret = g.byId.get("secret:x");
    expect(secret?.label).toHaveLength(44);
    expect(secret?.label.startsWith("AWS access key · AKIA")).toBe(true);
    expect(secret?.label.endsWith("…")).toBe(true);
    expect(g.byId.get(NO_PROJECT_ID)).toMatchObject({ placeholder: "none", raw: "" });
  });

  it("shows the 150 highest-risk of 151 secrets and says so", () => {
    const findings = Array.from({ length: 151 }, (_, i) =>
      finding({ fingerprint: `f${pad(i)}`, score: i + 1 }),
    );
    const g = graphOf(findings);
    expect(g.shown.secrets).toBe(150);
    expect(g.byId.has("secret:f000")).toBe(false);
    expect(g.byId.has("secret:f150")).toBe(true);
    expect(capNotice(g)).toEqual({ kind: "secrets", shown: 150, total: 151 });
  });

  it("breaks equal risk by occurrences, then by fingerprint", () => {
    const findings = [
      ...Array.from({ length: 150 }, (_, i) => finding({ fingerprint: `b${pad(i)}`, score: 50 })),
      finding({ fingerprint: "z", score: 50 }),
      finding({ fingerprint: "z", score: 50 }),
      finding({ fingerprint: "a", score: 50 }),
    ];
    const g = graphOf(findings);
    expect(
      g.nodes
        .filter((n) => n.kind === "secret")
        .map((n) => n.raw)
        .slice(0, 3),
    ).toEqual(["z", "a", "b000"]);
    expect(g.byId.has("secret:b148")).toBe(false);
  });

  it("links the 61st project through the other-projects node", () => {
    const findings: Finding[] = [];
    for (let p = 0; p < 60; p++) {
      findings.push(finding({ fingerprint: `p${p}`, project: `/w/p${pad(p)}` }));
      findings.push(finding({ fingerprint: `p${p}`, project: `/w/p${pad(p)}` }));
    }
    findings.push(finding({ fingerprint: "spread", project: "/w/p000" }));
    findings.push(finding({ fingerprint: "spread", project: "/w/late", agent: "codex" }));
    const g = graphOf(findings);
    expect(g.shown.projects).toBe(60);
    expect(g.byId.has("project:/w/late")).toBe(false);
    expect(g.byId.get(OTHER_PROJECTS_ID)).toMatchObject({ placeholder: "other", occurrences: 1 });
    expect(linkWeight(g, "agent:codex", OTHER_PROJECTS_ID)).toBe(1);
    expect(linkWeight(g, OTHER_PROJECTS_ID, "secret:spread")).toBe(1);
    expect(linkWeight(g, "project:/w/p000", "secret:spread")).toBe(1);
  });

  it("links an occurrence without a drawn session straight from its project to the secret", () => {
    const findings = Array.from({ length: 201 }, (_, i) =>
      finding({ fingerprint: "wide", project: "/w/a", session_id: `s${pad(i)}` }),
    );
    findings.push(finding({ fingerprint: "wide", project: "/w/a" }));
    const g = graphOf(findings);
    expect(g.shown.sessions).toBe(200);
    expect(g.byId.has("session:s199")).toBe(true);
    expect(g.byId.has("session:s200")).toBe(false);
    // The session beyond the 200 and the session-less occurrence.
    expect(linkWeight(g, "project:/w/a", "secret:wide")).toBe(2);
    expect(linkWeight(g, "session:s000", "secret:wide")).toBe(1);
    expect(capNotice(g)).toEqual({ kind: "sessions", shown: 200, total: 201 });
  });

  it("draws the sessions with most secrets first", () => {
    const findings = Array.from({ length: 200 }, (_, i) =>
      finding({ fingerprint: "one", session_id: `a${pad(i)}` }),
    );
    findings.push(finding({ fingerprint: "two", session_id: "z-busy" }));
    findings.push(finding({ fingerprint: "one", session_id: "z-busy" }));
    const g = graphOf(findings);
    expect(g.byId.has("session:z-busy")).toBe(true);
    expect(g.byId.has("session:a199")).toBe(false);
  });

  it("orders reused secrets by how far they spread, then by risk", () => {
    const g = graphOf([
      finding({ fingerprint: "sessions", session_id: "1", score: 99 }),
      finding({ fingerprint: "sessions", session_id: "2", score: 99 }),
      finding({ fingerprint: "agents", agent: "claude_code", score: 10 }),
      finding({ fingerprint: "agents", agent: "codex", score: 10 }),
      finding({ fingerprint: "projects", project: "/a", score: 50 }),
      finding({ fingerprint: "projects", project: "/b", score: 50 }),
      finding({ fingerprint: "projects2", project: "/a", score: 60 }),
      finding({ fingerprint: "projects2", project: "/b", score: 60 }),
      finding({ fingerprint: "alone", score: 100 }),
    ]);
    expect(g.reused.map((n) => n.raw)).toEqual(["agents", "projects2", "projects", "sessions"]);
    expect(g.reuse).toEqual({ sessions: 1, projects: 2, agents: 1, any: 4 });
  });
});

describe("filters", () => {
  const now = Date.parse("2025-06-15T12:00:00Z");
  const week = now - 7 * 86_400_000;

  it.each([
    ["a recent finding", "2025-06-14T00:00:00Z", 1],
    ["one on the first moment kept", "2025-06-08T12:00:00Z", 1],
    ["an older finding", "2025-06-01T00:00:00Z", 0],
    ["one without a time stamp", undefined, 0],
    ["one with an unreadable time stamp", "soon", 0],
  ])("a 7-day period keeps %s: %s", (_, timestamp, kept) => {
    const g = graphOf([finding({ timestamp })], { sinceMs: week });
    expect(g.totals.findings).toBe(kept);
    expect(g.nodes).toHaveLength(kept === 0 ? 0 : 3);
  });

  it("keeps one agent or one project, the empty project meaning none", () => {
    const findings = [
      finding({ agent: "codex", project: "/w/a" }),
      finding({ agent: "claude_code", project: "/w/a" }),
      finding({ agent: "codex" }),
    ];
    expect(graphOf(findings, { agent: "codex" }).totals.findings).toBe(2);
    expect(graphOf(findings, { project: "/w/a" }).totals.findings).toBe(2);
    expect(graphOf(findings, { project: "" }).totals.findings).toBe(1);
  });

  it("risk levels change the reuse figures; only-reused does not", () => {
    const findings = [
      finding({ fingerprint: "hi", level: "high", score: 80, session_id: "1" }),
      finding({ fingerprint: "hi", level: "high", score: 80, session_id: "2" }),
      finding({ fingerprint: "lo", level: "low", score: 10, project: "/a" }),
      finding({ fingerprint: "lo", level: "low", score: 10, project: "/b" }),
      finding({ fingerprint: "single", level: "high", score: 70 }),
    ];
    const all = graphOf(findings);
    const high = graphOf(findings, { levels: ["high"] });
    const reusedOnly = graphOf(findings, { reusedOnly: true });
    expect(all.reuse).toEqual({ sessions: 1, projects: 1, agents: 0, any: 2 });
    expect(high.reuse).toEqual({ sessions: 1, projects: 0, agents: 0, any: 1 });
    expect(high.totals.secrets).toBe(2);
    expect(reusedOnly.reuse).toEqual(all.reuse);
    expect(reusedOnly.totals).toEqual({ findings: 4, secrets: 2, sessions: 2, projects: 2 });
  });

  it("a selected node survives a filter that hides it and shows again when the filter is undone", () => {
    const findings = [
      finding({ agent: "codex", session_id: "only-codex" }),
      finding({ agent: "claude_code", session_id: "other" }),
    ];
    const selection = "session:only-codex";
    expect(selectedNode(graphOf(findings), selection)?.raw).toBe("only-codex");
    expect(selectedNode(graphOf(findings, { agent: "claude_code" }), selection)).toBeNull();
    expect(selectedNode(graphOf(findings, { agent: "codex" }), selection)?.raw).toBe("only-codex");
    expect(selectedNode(graphOf(findings), null)).toBeNull();
  });
});

describe("choices and links", () => {
  it("offers agents and projects by findings, then name, projects cut at 200 with short labels", () => {
    const findings = [
      finding({ agent: "codex", project: "/w/b" }),
      finding({ agent: "custom", project: "/w/a" }),
      finding({ agent: "codex", project: "/w/a" }),
      finding({ agent: "codex", project: "/w/a" }),
      finding({ agent: "claude_code", project: `/w/${"long-name-".repeat(6)}` }),
      finding({ agent: "claude_code", project: `/w/${"long-name-".repeat(6)}` }),
      ...Array.from({ length: 200 }, (_, i) => finding({ project: `/many/${pad(i)}` })),
    ];
    const choices = filterChoices(findings, collator);
    expect(choices.agents).toEqual(["claude_code", "codex", "custom"]);
    expect(choices.projects).toHaveLength(200);
    expect(choices.projects[0]).toEqual({ value: "/w/a", label: "a" });
    expect(choices.projects[1]?.label).toHaveLength(40);
    expect(choices.projects[2]?.value).toBe("/many/000");
    expect(choices.projects.some((p) => p.value === "/many/198" || p.value === "/w/b")).toBe(false);
  });

  it.each([
    ["secret:ab12", { fingerprint: "ab12" }],
    ["session:s-1", { session: "s-1" }],
    ["agent:codex", { agent: ["codex"] }],
    ["agent:gemini", null],
    ["project:/w/a", { project: "/w/a" }],
    [NO_PROJECT_ID, null],
    [OTHER_PROJECTS_ID, null],
  ])("the Findings filter of %s", (id, filter) => {
    const findings = Array.from({ length: 61 }, (_, i) =>
      finding({ fingerprint: "ab12", project: `/w/${i === 60 ? "x" : "a"}`, session_id: "s-1" }),
    );
    findings.push(finding({ agent: "gemini" as Finding["agent"], project: "" }));
    findings.push(finding({ agent: "codex", project: "/w/a" }));
    const many = Array.from({ length: 60 }, (_, i) => finding({ project: `/w/p${pad(i)}` }));
    const g = graphOf([...findings, ...many, ...many]);
    const node = g.byId.get(id);
    expect(node).toBeDefined();
    if (node) expect(findingsFilterOf(node)).toEqual(filter);
  });

  it("groups linked nodes by kind, best first, at most 10 each", () => {
    const findings = Array.from({ length: 12 }, (_, i) =>
      finding({ fingerprint: `s${pad(i)}`, project: "/w/a", score: i }),
    );
    const groups = linkedGroups(graphOf(findings), "project:/w/a");
    expect(groups.map((g) => [g.kind, g.nodes.length, g.more])).toEqual([
      ["agent", 1, 0],
      ["secret", 10, 2],
    ]);
    expect(groups[1]?.nodes[0]?.raw).toBe("s011");
  });
});

describe("where a node leads", () => {
  // Secrets over two agents, two projects and sessions, one without a project or a session.
  const findings = [
    finding({
      fingerprint: "a",
      agent: "codex",
      project: "/w/a",
      session_id: "s1",
      score: 90,
      level: "critical",
    }),
    finding({ fingerprint: "a", project: "/w/a", session_id: "s1", score: 90, level: "critical" }),
    finding({ fingerprint: "a", project: "/w/b", session_id: "s2", score: 40, level: "medium" }),
    finding({
      fingerprint: "b",
      agent: "codex",
      project: "/w/b",
      session_id: "s2",
      timestamp: "2025-01-01T00:00:00Z",
    }),
    finding({
      fingerprint: "b",
      project: "/w/b",
      session_id: "s3",
      timestamp: "2025-06-01T00:00:00Z",
    }),
    finding({ fingerprint: "c", agent: "codex", project: "/w/a" }),
    finding({ fingerprint: "c", agent: "codex" }),
    finding({ fingerprint: "d", session_id: "s1", score: 20, level: "low" }),
  ];
  const snap = snapshotOf(findings);

  it.each([
    ["the whole map", {}],
    ["one agent", { agent: "codex" }],
    ["one project", { project: "/w/b" }],
    ["an agent and a project", { agent: "claude_code", project: "/w/a" }],
  ] as const)("over %s, each node's occurrences are the rows it opens", (_, options) => {
    const g = graphOf(findings, options);
    const linked = g.nodes.flatMap((node) => {
      const link = findingsLinkOf(node, { ...NO_FILTERS, ...options });
      return link === null ? [] : [[node.id, node.occurrences, link] as const];
    });
    expect(linked.length).toBeGreaterThan(3);
    for (const [id, occurrences, link] of linked) {
      expect([id, rowsOpened(snap, link)]).toEqual([id, occurrences]);
      expect(link.view).toBe("all");
    }
  });

  it("says on its button what it opens where the map narrows further than Findings can", () => {
    // Risk level and period have no Findings filter: the node counts fewer than the link opens,
    // and the button's number is the link's.
    const options = {
      ...NO_FILTERS,
      levels: ["critical" as const],
      sinceMs: Date.parse("2025-03-01T00:00:00Z"),
    };
    for (const narrowed of [options, { ...NO_FILTERS, levels: ["low" as const] }]) {
      const g = graphOf(findings, narrowed);
      for (const node of g.nodes) {
        const link = findingsLinkOf(node, narrowed);
        if (link !== null) expect(linkedOccurrences(findings, link)).toBe(rowsOpened(snap, link));
      }
    }
    const session = graphOf(findings, { levels: ["low"] }).byId.get("session:s1");
    const link = session && findingsLinkOf(session, { ...NO_FILTERS, levels: ["low"] });
    expect([session?.occurrences, link && linkedOccurrences(findings, link)]).toEqual([1, 3]);
  });
});
