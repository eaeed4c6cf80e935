import { describe, expect, it } from "vitest";
import {
  PAGE_SIZE,
  nextSort,
  projectLink,
  projectRows,
  searchProjects,
  searchSessions,
  sessionLink,
  sessionRows,
  shortSessionId,
  showMore,
  sortProjects,
  sortSessions,
  type ProjectColumn,
} from "./model";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";
import { finding } from "./testData";

describe("projectRows", () => {
  it("groups by project, with the findings without one in a row of their own", () => {
    const rows = projectRows([
      finding({ project: "/w/shop", agent: "codex", fingerprint: "a", severity: "low" }),
      finding({ project: "/w/shop", agent: "claude_code", fingerprint: "a", severity: "critical" }),
      finding({
        project: "/w/shop",
        agent: "codex",
        fingerprint: "b",
        severity: "critical",
        timestamp: "2026-01-02T00:00:00Z",
      }),
      finding({ fingerprint: "c", timestamp: "2026-03-01T00:00:00Z" }),
      finding({ project: "", fingerprint: "d" }),
      finding({ project: "/w/api", fingerprint: "e", timestamp: "2026-01-01T00:00:00Z" }),
      finding({ project: "/w/api", fingerprint: "e", timestamp: "2026-02-01T00:00:00Z" }),
    ]);
    expect(rows).toEqual([
      {
        project: "/w/shop",
        name: "shop",
        agents: ["claude_code", "codex"],
        findings: 3,
        unique: 2,
        highest: "critical",
        lastSeen: "2026-01-02T00:00:00Z",
      },
      {
        project: "",
        name: "",
        agents: ["claude_code"],
        findings: 2,
        unique: 2,
        highest: "high",
        lastSeen: "2026-03-01T00:00:00Z",
      },
      {
        project: "/w/api",
        name: "api",
        agents: ["claude_code"],
        findings: 2,
        unique: 1,
        highest: "high",
        lastSeen: "2026-02-01T00:00:00Z",
      },
    ]);
  });

  it("breaks ties of the finding count by project text, digit runs as numbers", () => {
    const rows = projectRows(["/w/p10", "/w/p9", "/w/P2"].map((project) => finding({ project })));
    expect(rows.map((r) => r.project)).toEqual(["/w/P2", "/w/p9", "/w/p10"]);
  });
});

describe("project names", () => {
  const findings = [
    finding({ project: "/home/me/client-a/repo", session_id: "s1" }),
    finding({ project: "/home/me/client-b/repo", session_id: "s2" }),
    finding({ project: "/home/me/tools", session_id: "s3" }),
  ];

  it("tell projects in folders of the same name apart, in both views", () => {
    expect(projectRows(findings).map((r) => r.name)).toEqual([
      "client-a/repo",
      "client-b/repo",
      "tools",
    ]);
    expect(sessionRows(findings).map((r) => r.projectName)).toEqual([
      "client-a/repo",
      "client-b/repo",
      "tools",
    ]);
  });

  it("sort by the name shown", () => {
    const rows = sortProjects(projectRows(findings), { column: "project", dir: "asc" });
    expect(rows.map((r) => r.name)).toEqual(["client-a/repo", "client-b/repo", "tools"]);
  });
});

describe("sessionRows", () => {
  it("keeps the same session id of two agents apart and leaves out findings without one", () => {
    const rows = sessionRows([
      finding({ session_id: "s1", agent: "claude_code" }),
      finding({ session_id: "s1", agent: "codex" }),
      finding({ session_id: "" }),
      finding({}),
    ]);
    expect(rows.map((r) => [r.agent, r.sessionId, r.key])).toEqual([
      ["claude_code", "s1", "claude_code\u0000s1"],
      ["codex", "s1", "codex\u0000s1"],
    ]);
  });

  it("takes the first project met, the highest risk and the time span", () => {
    const [row] = sessionRows([
      finding({
        session_id: "s",
        risk: { score: 40, level: "medium", factors: [] },
        timestamp: "2026-05-02T00:00:00Z",
      }),
      finding({
        session_id: "s",
        project: "/w/a",
        risk: { score: 70, level: "high", factors: [] },
      }),
      finding({
        session_id: "s",
        project: "/w/b",
        risk: { score: 70, level: "critical", factors: [] },
        timestamp: "2026-05-01T00:00:00Z",
      }),
      finding({ session_id: "s", timestamp: "2026-05-03T00:00:00Z" }),
    ]);
    expect(row).toMatchObject({
      project: "/w/a",
      findings: 4,
      highestRisk: 70,
      level: "high",
      first: "2026-05-01T00:00:00Z",
      last: "2026-05-03T00:00:00Z",
    });
  });

  it("orders by risk, then finding count, then session id", () => {
    const risk = (score: number) => ({ score, level: "low" as const, factors: [] });
    const rows = sessionRows([
      finding({ session_id: "b", risk: risk(10) }),
      finding({ session_id: "a", risk: risk(10) }),
      finding({ session_id: "c", risk: risk(10) }),
      finding({ session_id: "c", risk: risk(10) }),
      finding({ session_id: "z", risk: risk(90) }),
    ]);
    expect(rows.map((r) => r.sessionId)).toEqual(["z", "c", "a", "b"]);
  });
});

describe("shortSessionId", () => {
  it.each<[string, string]>([
    ["abcdefghijklm", "abcdefghijklm"],
    ["abcdefghijklmn", "abcdefgh…klmn"],
    ["019a7c2e-5b1f-7d33-9e0a-4c2b8f6d1e77", "019a7c2e…1e77"],
    ["", ""],
  ])("%j is shown as %j", (id, shown) => {
    expect(shortSessionId(id)).toBe(shown);
  });
});

describe("sorting", () => {
  // Default order: a, b, c, d (counts descending, then project text).
  const rows = projectRows([
    ...Array.from({ length: 4 }, () => finding({ project: "/w/a", agent: "codex" })),
    ...Array.from({ length: 3 }, () => finding({ project: "/w/b" })),
    ...Array.from({ length: 2 }, () => finding({ project: "/w/c", agent: "codex" })),
    finding({ project: "/w/d" }),
  ]);
  const order = (column: ProjectColumn, dir: "asc" | "desc") =>
    sortProjects(rows, { column, dir }).map((r) => r.project);

  it("keeps rows of equal agent lists in the default order both ways", () => {
    expect(order("agents", "desc")).toEqual(["/w/a", "/w/c", "/w/b", "/w/d"]);
    expect(order("agents", "asc")).toEqual(["/w/b", "/w/d", "/w/a", "/w/c"]);
  });

  it("sorts numbers as numbers", () => {
    expect(order("findings", "asc")).toEqual(["/w/d", "/w/c", "/w/b", "/w/a"]);
  });

  it("sorts sessions by their project's last path component only", () => {
    const sessions = sessionRows([
      finding({ session_id: "1", project: "/z/alpha" }),
      finding({ session_id: "2", project: "/a/beta" }),
      finding({ session_id: "3" }),
    ]);
    expect(
      sortSessions(sessions, { column: "project", dir: "asc" }).map((r) => r.sessionId),
    ).toEqual(["3", "1", "2"]);
  });

  it("flips the sorted column and sorts another one descending first", () => {
    const byFindings = { column: "findings", dir: "desc" } as const;
    expect(nextSort(byFindings, "findings")).toEqual({ column: "findings", dir: "asc" });
    expect(nextSort(nextSort(byFindings, "findings"), "findings")).toEqual(byFindings);
    expect(nextSort({ column: "findings", dir: "asc" }, "agents")).toEqual({
      column: "agents",
      dir: "desc",
    });
  });
});

describe("search and paging", () => {
  it("matches trimmed, lower-cased text in projects, and in session ids or projects", () => {
    const projects = projectRows([finding({ project: "/W/Shop" }), finding({ project: "/w/api" })]);
    expect(searchProjects(projects, "  SHOP ").map((r) => r.project)).toEqual(["/W/Shop"]);
    expect(searchProjects(projects, " ")).toBe(projects);
    const sessions = sessionRows([
      finding({ session_id: "ABC-1", project: "/w/x" }),
      finding({ session_id: "def", project: "/w/abc" }),
      finding({ session_id: "ghi" }),
    ]);
    expect(searchSessions(sessions, "abc").map((r) => r.sessionId)).toEqual(["ABC-1", "def"]);
  });

  it("shows 200 rows, then 400, then all 450", () => {
    let shown = Math.min(PAGE_SIZE, 450);
    const steps = [shown];
    while (shown < 450) {
      shown = showMore(shown, 450);
      steps.push(shown);
    }
    expect(steps).toEqual([200, 400, 450]);
  });
});

describe("where a row leads", () => {
  // The same secret in two projects and sessions, and one session id under two agents.
  const snap = snapshotOf([
    finding({ fingerprint: "a", project: "/w/shop", session_id: "s1" }),
    finding({ fingerprint: "a", project: "/w/shop", session_id: "s1" }),
    finding({ fingerprint: "a", project: "/w/api", session_id: "s2" }),
    finding({ fingerprint: "b", project: "/w/shop", session_id: "s2", agent: "codex" }),
    finding({ fingerprint: "b", project: "/w/shop", session_id: "s2" }),
    finding({ fingerprint: "c", project: "/w/api" }),
    finding({ fingerprint: "c" }),
  ]);

  it.each(projectRows(snap.findings).filter((r) => r.project !== ""))(
    "project $project opens its $findings occurrences, or its $unique secrets one row each",
    (row) => {
      const link = projectLink(row);
      expect(link?.view).toBe("all");
      if (link === null) return;
      expect(rowsOpened(snap, link)).toBe(row.findings);
      expect(rowsOpened(snap, { ...link, view: "unique" })).toBe(row.unique);
    },
  );

  it.each(sessionRows(snap.findings))("session $key opens its $findings occurrences", (row) => {
    expect(rowsOpened(snap, sessionLink(row))).toBe(row.findings);
  });

  it("leads nowhere from the findings without a project", () => {
    const none = projectRows(snap.findings).find((r) => r.project === "");
    expect(none && projectLink(none)).toBeNull();
  });
});
