// Findings grouped by project or by agent session, the rows' order, sorting and search.
import { baseName, distinctNames } from "../../i18n/format";
import type { Finding, Severity, Snapshot } from "../../ipc/types";
import { severityRank } from "../../shared/findings";
import type { FindingsLink } from "../../store/store";

export interface ProjectRow {
  /** The project text; empty for the findings without one. */
  project: string;
  /** The project's name that tells it from the others (see projectNames); empty for none. */
  name: string;
  agents: string[];
  findings: number;
  unique: number;
  highest: Severity;
  lastSeen: string | null;
}

export interface SessionRow {
  /** Agent name, U+0000, session id. */
  key: string;
  sessionId: string;
  agent: string;
  project: string | null;
  /** The project's name that tells it from the others (see projectNames); empty for none. */
  projectName: string;
  findings: number;
  highestRisk: number;
  level: Severity;
  first: string | null;
  last: string | null;
}

export type ProjectColumn = "project" | "agents" | "findings" | "unique" | "highest" | "lastSeen";
export type SessionColumn =
  "session" | "agent" | "project" | "findings" | "risk" | "first" | "last";
export type SortDir = "asc" | "desc";
export interface Sort<C extends string> {
  column: C;
  dir: SortDir;
}

export const PAGE_SIZE = 200;

/**
 * Where a project row leads: every occurrence of the project, as many rows as its "Findings"
 * figure (one row per secret gives its "Unique secrets"); null for the row of findings without a
 * project, which the Findings page cannot pick out.
 */
export function projectLink(row: ProjectRow): FindingsLink | null {
  return row.project === "" ? null : { filter: { project: row.project }, view: "all" };
}

/** Where a session row leads: every occurrence in that session of that agent. */
export function sessionLink(row: SessionRow): FindingsLink {
  return { filter: { session: row.sessionId, agent: [row.agent] }, view: "all" };
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
const compareText = (a: string | null | undefined, b: string | null | undefined) =>
  collator.compare(a ?? "", b ?? "");

/** The last path component of a project, empty for no project. */
export function projectName(project: string | null | undefined): string {
  return project ? baseName(project) : "";
}

/**
 * The name of each project of the findings: its folder's name, or where two projects have
 * folders of the same name, as many of the last path components as tell them apart.
 */
export function projectNames(findings: readonly Finding[]): Map<string, string> {
  return distinctNames(findings.flatMap((f) => (f.project ? [f.project] : [])));
}

/** A session id longer than 13 characters becomes its first 8, "…" and its last 4. */
export function shortSessionId(id: string): string {
  return id.length > 13 ? `${id.slice(0, 8)}…${id.slice(-4)}` : id;
}

const later = (a: string | null, b: string | undefined): string | null =>
  b !== undefined && (a === null || b > a) ? b : a;
const earlier = (a: string | null, b: string | undefined): string | null =>
  b !== undefined && (a === null || b < a) ? b : a;

/** One row per project, most findings first, then by project text. */
export function projectRows(
  findings: readonly Finding[],
  names = projectNames(findings),
): ProjectRow[] {
  const groups = new Map<string, { row: ProjectRow; agents: Set<string>; prints: Set<string> }>();
  for (const f of findings) {
    const project = f.project ?? "";
    let group = groups.get(project);
    if (!group) {
      group = {
        row: {
          project,
          name: names.get(project) ?? projectName(project),
          agents: [],
          findings: 0,
          unique: 0,
          highest: f.severity,
          lastSeen: null,
        },
        agents: new Set(),
        prints: new Set(),
      };
      groups.set(project, group);
    }
    const { row } = group;
    row.findings += 1;
    group.agents.add(f.agent);
    group.prints.add(f.fingerprint);
    if (severityRank(f.severity) > severityRank(row.highest)) row.highest = f.severity;
    row.lastSeen = later(row.lastSeen, f.timestamp);
  }
  const rows = [...groups.values()].map(({ row, agents, prints }) => ({
    ...row,
    agents: [...agents].sort(),
    unique: prints.size,
  }));
  return rows.sort((a, b) => b.findings - a.findings || compareText(a.project, b.project));
}

/** One row per agent and session id, highest risk first; findings without a session are left out. */
export function sessionRows(
  findings: readonly Finding[],
  names = projectNames(findings),
): SessionRow[] {
  const rows = new Map<string, SessionRow>();
  for (const f of findings) {
    if (!f.session_id) continue;
    const key = `${f.agent}\u0000${f.session_id}`;
    let row = rows.get(key);
    if (!row) {
      row = {
        key,
        sessionId: f.session_id,
        agent: f.agent,
        project: null,
        projectName: "",
        findings: 0,
        highestRisk: f.risk.score,
        level: f.risk.level,
        first: null,
        last: null,
      };
      rows.set(key, row);
    }
    row.findings += 1;
    if (row.project === null && f.project) {
      row.project = f.project;
      row.projectName = names.get(f.project) ?? projectName(f.project);
    }
    if (f.risk.score > row.highestRisk) {
      row.highestRisk = f.risk.score;
      row.level = f.risk.level;
    }
    row.first = earlier(row.first, f.timestamp);
    row.last = later(row.last, f.timestamp);
  }
  return [...rows.values()].sort(
    (a, b) =>
      b.highestRisk - a.highestRisk ||
      b.findings - a.findings ||
      compareText(a.sessionId, b.sessionId),
  );
}

export interface ProjectsView {
  projects: ProjectRow[];
  sessions: SessionRow[];
}

const views = new WeakMap<Snapshot, ProjectsView>();

/** Both row lists of a snapshot, computed once per snapshot. */
export function projectsView(snapshot: Snapshot): ProjectsView {
  let view = views.get(snapshot);
  if (!view) {
    const names = projectNames(snapshot.findings);
    view = {
      projects: projectRows(snapshot.findings, names),
      sessions: sessionRows(snapshot.findings, names),
    };
    views.set(snapshot, view);
  }
  return view;
}

type Compare<R> = (a: R, b: R) => number;

const PROJECT_COMPARE: Record<ProjectColumn, Compare<ProjectRow>> = {
  project: (a, b) => compareText(a.name, b.name) || compareText(a.project, b.project),
  agents: (a, b) => compareText(a.agents.join(","), b.agents.join(",")),
  findings: (a, b) => a.findings - b.findings,
  unique: (a, b) => a.unique - b.unique,
  highest: (a, b) => severityRank(a.highest) - severityRank(b.highest),
  lastSeen: (a, b) => compareText(a.lastSeen, b.lastSeen),
};

const SESSION_COMPARE: Record<SessionColumn, Compare<SessionRow>> = {
  session: (a, b) => compareText(a.sessionId, b.sessionId),
  agent: (a, b) => compareText(a.agent, b.agent),
  project: (a, b) => compareText(a.projectName, b.projectName),
  findings: (a, b) => a.findings - b.findings,
  risk: (a, b) => a.highestRisk - b.highestRisk,
  first: (a, b) => compareText(a.first, b.first),
  last: (a, b) => compareText(a.last, b.last),
};

/** Rows in default order, sorted by one column; rows that compare equal keep the default order. */
function sortBy<R>(rows: readonly R[], compare: Compare<R>, dir: SortDir): R[] {
  const sign = dir === "asc" ? 1 : -1;
  return [...rows].sort((a, b) => sign * compare(a, b));
}

export function sortProjects(rows: readonly ProjectRow[], sort: Sort<ProjectColumn>): ProjectRow[] {
  return sortBy(rows, PROJECT_COMPARE[sort.column], sort.dir);
}

export function sortSessions(rows: readonly SessionRow[], sort: Sort<SessionColumn>): SessionRow[] {
  return sortBy(rows, SESSION_COMPARE[sort.column], sort.dir);
}

/** The sorted column flips its direction; another column is sorted descending first. */
export function nextSort<C extends string>(sort: Sort<C>, column: C): Sort<C> {
  if (sort.column === column) return { column, dir: sort.dir === "asc" ? "desc" : "asc" };
  return { column, dir: "desc" };
}

function needle(query: string): string {
  return query.trim().toLowerCase();
}

export function searchProjects(rows: readonly ProjectRow[], query: string): readonly ProjectRow[] {
  const q = needle(query);
  return q === "" ? rows : rows.filter((r) => r.project.toLowerCase().includes(q));
}

export function searchSessions(rows: readonly SessionRow[], query: string): readonly SessionRow[] {
  const q = needle(query);
  if (q === "") return rows;
  return rows.filter(
    (r) => r.sessionId.toLowerCase().includes(q) || (r.project ?? "").toLowerCase().includes(q),
  );
}

/** How many rows to show after `shown` and one more "Show more". */
export function showMore(shown: number, total: number): number {
  return Math.min(total, shown + PAGE_SIZE);
}
