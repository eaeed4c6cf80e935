// The Exposure map's model: a graph of AI agents, projects, sessions and secrets built from the
// snapshot's findings and the page's filters, with its figures of reuse and the filter choices.
// Pure functions over plain data, linear in the findings plus a few sorts.
import type { Finding, Severity, Snapshot } from "../../ipc/types";
import { sanitizeText, truncateLabel } from "../../charts/text";
import {
  groupBySecret,
  matchesFilter,
  secretGroupsOf,
  severityRank,
  type SecretGroup,
  type StatusMap,
} from "../../shared/findings";
import type { FindingFilter, FindingsLink } from "../../store/store";

/** At most this many secrets, sessions and named projects are drawn. */
export const MAX_SECRETS = 150;
export const MAX_SESSIONS = 200;
export const MAX_PROJECTS = 60;
/** Above this many nodes the graph is drawn with its light settings. */
export const LARGE_GRAPH = 160;

export interface ExposureOptions {
  /** Risk levels of the secrets kept; empty keeps every level. */
  levels: readonly Severity[];
  agent: string | null;
  project: string | null;
  /** Earliest time kept, in milliseconds; findings without a time are then dropped. */
  sinceMs: number | null;
  reusedOnly: boolean;
}

export const NO_FILTERS: ExposureOptions = {
  levels: [],
  agent: null,
  project: null,
  sinceMs: null,
  reusedOnly: false,
};

export type NodeKind = "agent" | "project" | "session" | "secret";

export interface SecretInfo {
  /** The top occurrence. */
  findingId: string;
  ruleName: string;
  masked: string;
  agents: number;
  projects: number;
  sessions: number;
  reused: boolean;
  first: string | null;
  last: string | null;
}

export interface ExposureNode {
  id: string;
  kind: NodeKind;
  /** Agent name, project text, session id or fingerprint; empty for the two project placeholders. */
  raw: string;
  label: string;
  placeholder?: "none" | "other";
  level: Severity;
  score: number;
  occurrences: number;
  secret?: SecretInfo;
}

export interface ExposureLink {
  source: string;
  target: string;
  /** Occurrences that made this link. */
  weight: number;
}

export interface ReuseCounts {
  sessions: number;
  projects: number;
  agents: number;
  any: number;
}

export interface ExposureGraph {
  nodes: ExposureNode[];
  links: ExposureLink[];
  byId: Map<string, ExposureNode>;
  neighbors: Map<string, string[]>;
  totals: { findings: number; secrets: number; sessions: number; projects: number };
  shown: { secrets: number; sessions: number; projects: number };
  reuse: ReuseCounts;
  reused: ExposureNode[];
}

export const NO_PROJECT_ID = "project:";
export const OTHER_PROJECTS_ID = "project:\u0000other";

export function isReused(g: SecretGroup): boolean {
  return g.sessions.size > 1 || g.projects.size > 1 || g.agents.size > 1;
}

function lastComponent(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== "");
  return parts.at(-1) ?? path;
}

function passes(f: Finding, options: ExposureOptions): boolean {
  if (options.agent !== null && f.agent !== options.agent) return false;
  if (options.project !== null && (f.project ?? "") !== options.project) return false;
  if (options.sinceMs !== null) {
    const at = f.timestamp ? Date.parse(f.timestamp) : Number.NaN;
    if (Number.isNaN(at) || at < options.sinceMs) return false;
  }
  return true;
}

/** The `limit` keys with the highest counts; ties by key in the collator's order. */
function topKeys(counts: Map<string, number>, limit: number, collator: Intl.Collator): Set<string> {
  const keys = [...counts.keys()].sort(
    (a, b) => (counts.get(b) ?? 0) - (counts.get(a) ?? 0) || collator.compare(a, b),
  );
  return new Set(keys.slice(0, limit));
}

/**
 * Fingerprints are 16 lower-case hexadecimal digits, which every locale orders as plain text does;
 * plain comparison keeps the collator out of a sort over thousands of secrets.
 */
function byFingerprint(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function secretNode(g: SecretGroup): ExposureNode {
  const { top } = g;
  const ruleName = sanitizeText(top.rule_name);
  const masked = sanitizeText(top.masked);
  return {
    id: `secret:${g.fingerprint}`,
    kind: "secret",
    raw: g.fingerprint,
    label: truncateLabel(`${ruleName} · ${masked}`, 44),
    level: top.risk.level,
    score: top.risk.score,
    occurrences: g.occurrences.length,
    secret: {
      findingId: top.id,
      ruleName,
      masked,
      agents: g.agents.size,
      projects: g.projects.size,
      sessions: g.sessions.size,
      reused: isReused(g),
      first: g.first,
      last: g.last,
    },
  };
}

/**
 * The secrets of the findings that pass the agent, project and period filters. Unfiltered, the
 * grouping of all findings, made once per findings list and shared with the other pages: the map
 * opens unfiltered, and filters on risk level or reuse only pick among these groups.
 */
function groupingOf(
  findings: readonly Finding[],
  options: ExposureOptions,
): readonly SecretGroup[] {
  if (options.agent !== null || options.project !== null || options.sinceMs !== null) {
    return groupBySecret(findings.filter((f) => passes(f, options)));
  }
  return secretGroupsOf(findings);
}

/** The graph of the findings that pass the options; see the page for how it is drawn. */
export function buildExposureGraph(
  findings: readonly Finding[],
  options: ExposureOptions,
  collator: Intl.Collator,
): ExposureGraph {
  let secrets = groupingOf(findings, options);
  if (options.levels.length > 0) {
    secrets = secrets.filter((g) => options.levels.includes(g.top.risk.level));
  }
  const reuse: ReuseCounts = { sessions: 0, projects: 0, agents: 0, any: 0 };
  for (const g of secrets) {
    if (g.sessions.size > 1) reuse.sessions += 1;
    if (g.projects.size > 1) reuse.projects += 1;
    if (g.agents.size > 1) reuse.agents += 1;
    if (isReused(g)) reuse.any += 1;
  }
  if (options.reusedOnly) secrets = secrets.filter(isReused);

  const sessions = new Set<string>();
  const projects = new Set<string>();
  let occurrences = 0;
  for (const g of secrets) {
    occurrences += g.occurrences.length;
    for (const s of g.sessions) sessions.add(s);
    for (const p of g.projects) projects.add(p);
  }

  const shown = [...secrets]
    .sort(
      (a, b) =>
        b.top.risk.score - a.top.risk.score ||
        b.occurrences.length - a.occurrences.length ||
        byFingerprint(a.fingerprint, b.fingerprint),
    )
    .slice(0, MAX_SECRETS);

  const projectCounts = new Map<string, number>();
  const sessionSecrets = new Map<string, number>();
  for (const g of shown) {
    for (const f of g.occurrences) {
      if (f.project) projectCounts.set(f.project, (projectCounts.get(f.project) ?? 0) + 1);
    }
    for (const s of g.sessions) sessionSecrets.set(s, (sessionSecrets.get(s) ?? 0) + 1);
  }
  const drawnProjects = topKeys(projectCounts, MAX_PROJECTS, collator);
  const drawnSessions = topKeys(sessionSecrets, MAX_SESSIONS, collator);

  const nodes: ExposureNode[] = [];
  const byId = new Map<string, ExposureNode>();
  const links = new Map<string, ExposureLink>();
  const add = (node: ExposureNode): ExposureNode => {
    nodes.push(node);
    byId.set(node.id, node);
    return node;
  };
  const countInto = (
    id: string,
    f: Finding,
    make: () => Omit<ExposureNode, "id" | "level" | "score" | "occurrences">,
  ) => {
    const node = byId.get(id) ?? add({ id, level: "info", score: 0, occurrences: 0, ...make() });
    node.occurrences += 1;
    if (f.risk.score > node.score) node.score = f.risk.score;
    if (severityRank(f.risk.level) > severityRank(node.level)) node.level = f.risk.level;
  };
  const link = (source: string, target: string) => {
    const key = `${source}\u0001${target}`;
    const existing = links.get(key);
    if (existing) existing.weight += 1;
    else links.set(key, { source, target, weight: 1 });
  };

  for (const g of shown) {
    const secret = add(secretNode(g));
    for (const f of g.occurrences) {
      const agentId = `agent:${f.agent}`;
      countInto(agentId, f, () => ({ kind: "agent", raw: f.agent, label: sanitizeText(f.agent) }));

      let projectId: string;
      if (!f.project) {
        projectId = NO_PROJECT_ID;
        countInto(projectId, f, () => ({
          kind: "project",
          raw: "",
          label: "",
          placeholder: "none",
        }));
      } else if (!drawnProjects.has(f.project)) {
        projectId = OTHER_PROJECTS_ID;
        countInto(projectId, f, () => ({
          kind: "project",
          raw: "",
          label: "",
          placeholder: "other",
        }));
      } else {
        const project = f.project;
        projectId = `project:${project}`;
        countInto(projectId, f, () => ({
          kind: "project",
          raw: project,
          label: truncateLabel(lastComponent(project), 32),
        }));
      }
      link(agentId, projectId);

      const session = f.session_id;
      if (session && drawnSessions.has(session)) {
        const sessionId = `session:${session}`;
        countInto(sessionId, f, () => ({
          kind: "session",
          raw: session,
          label: truncateLabel(session, 9),
        }));
        link(projectId, sessionId);
        link(sessionId, secret.id);
      } else {
        link(projectId, secret.id);
      }
    }
  }

  const neighbors = new Map<string, string[]>();
  const linkList = [...links.values()];
  for (const { source, target } of linkList) {
    (neighbors.get(source) ?? neighbors.set(source, []).get(source))?.push(target);
    (neighbors.get(target) ?? neighbors.set(target, []).get(target))?.push(source);
  }

  const reach = (n: ExposureNode) =>
    (n.secret?.agents ?? 0) * 100 + (n.secret?.projects ?? 0) * 10 + (n.secret?.sessions ?? 0);
  const reused = nodes
    .filter((n) => n.secret?.reused === true)
    .sort((a, b) => reach(b) - reach(a) || b.score - a.score);

  return {
    nodes,
    links: linkList,
    byId,
    neighbors,
    totals: {
      findings: occurrences,
      secrets: secrets.length,
      sessions: sessions.size,
      projects: projects.size,
    },
    shown: {
      secrets: shown.length,
      sessions: nodes.filter((n) => n.kind === "session").length,
      projects: nodes.filter((n) => n.kind === "project" && n.placeholder === undefined).length,
    },
    reuse,
    reused,
  };
}

/** The node that is selected, while it is in the graph; null when it is not (or nothing is). */
export function selectedNode(graph: ExposureGraph, id: string | null): ExposureNode | null {
  return id === null ? null : (graph.byId.get(id) ?? null);
}

export type CapNotice =
  | { kind: "secrets"; shown: number; total: number }
  | { kind: "sessions"; shown: number; total: number }
  | null;

/** What the notice under the filters says about the graph's caps. */
export function capNotice(graph: ExposureGraph): CapNotice {
  if (graph.totals.secrets > graph.shown.secrets) {
    return { kind: "secrets", shown: graph.shown.secrets, total: graph.totals.secrets };
  }
  if (graph.totals.sessions > graph.shown.sessions) {
    return { kind: "sessions", shown: graph.shown.sessions, total: graph.totals.sessions };
  }
  return null;
}

const FILTERED_AGENTS: ReadonlySet<string> = new Set(["claude_code", "codex", "custom"]);

/**
 * The Findings filter that shows a node's findings; null for the two project placeholders and for
 * agents the Findings page cannot filter on.
 */
export function findingsFilterOf(node: ExposureNode): FindingFilter | null {
  switch (node.kind) {
    case "secret":
      return { fingerprint: node.raw };
    case "session":
      return { session: node.raw };
    case "agent":
      return FILTERED_AGENTS.has(node.raw) ? { agent: [node.raw] } : null;
    case "project":
      return node.placeholder === undefined ? { project: node.raw } : null;
  }
}

/**
 * Where "Show in Findings" of a node leads: every occurrence of the node, within the agent and
 * project the map is narrowed to; null where the node has no Findings filter. The Findings page
 * has no filter for the map's risk levels, period or reuse, so under those the node's figure can
 * be smaller than what its link opens: the button says its own number (`linkedOccurrences`).
 */
export function findingsLinkOf(node: ExposureNode, options: ExposureOptions): FindingsLink | null {
  const own = findingsFilterOf(node);
  if (own === null) return null;
  const filter: FindingFilter = { ...own };
  if (options.agent !== null) filter.agent = [options.agent];
  if (options.project !== null) filter.project = options.project;
  return { filter, view: "all" };
}

const NO_STATUSES: StatusMap = new Map();

/** The occurrences a node's link opens (its filters never ask for a status). */
export function linkedOccurrences(findings: readonly Finding[], link: FindingsLink): number {
  let n = 0;
  for (const f of findings) if (matchesFilter(f, link.filter, NO_STATUSES)) n += 1;
  return n;
}

export interface FilterChoice {
  value: string;
  label: string;
}

export interface FilterChoices {
  agents: string[];
  projects: FilterChoice[];
}

/** Projects offered in the project filter. */
export const PROJECT_CHOICES = 200;

/** Agents and projects of all findings, most findings first, then by name. */
export function filterChoices(
  findings: readonly Finding[],
  collator: Intl.Collator,
): FilterChoices {
  const agents = new Map<string, number>();
  const projects = new Map<string, number>();
  for (const f of findings) {
    agents.set(f.agent, (agents.get(f.agent) ?? 0) + 1);
    if (f.project) projects.set(f.project, (projects.get(f.project) ?? 0) + 1);
  }
  const ranked = (counts: Map<string, number>) =>
    [...counts.entries()]
      .sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0]))
      .map(([key]) => key);
  return {
    agents: ranked(agents),
    projects: ranked(projects)
      .slice(0, PROJECT_CHOICES)
      .map((p) => ({ value: p, label: truncateLabel(lastComponent(p), 40) })),
  };
}

/** Linked nodes of a node, by kind in the order agent, project, session, secret. */
export interface LinkedGroup {
  kind: NodeKind;
  nodes: ExposureNode[];
  /** Neighbours of this kind beyond the ones listed. */
  more: number;
}

const KIND_ORDER: readonly NodeKind[] = ["agent", "project", "session", "secret"];
export const LINKED_PER_KIND = 10;

export function linkedGroups(graph: ExposureGraph, id: string): LinkedGroup[] {
  const linked = (graph.neighbors.get(id) ?? [])
    .map((n) => graph.byId.get(n))
    .filter((n): n is ExposureNode => n !== undefined);
  const groups: LinkedGroup[] = [];
  for (const kind of KIND_ORDER) {
    const all = linked
      .filter((n) => n.kind === kind)
      .sort((a, b) => b.score - a.score || b.occurrences - a.occurrences);
    if (all.length === 0) continue;
    groups.push({
      kind,
      nodes: all.slice(0, LINKED_PER_KIND),
      more: Math.max(0, all.length - LINKED_PER_KIND),
    });
  }
  return groups;
}

const choiceCache = new WeakMap<Snapshot, FilterChoices>();

/** The filter choices of a snapshot, built once per snapshot object. */
export function snapshotChoices(snapshot: Snapshot, collator: Intl.Collator): FilterChoices {
  let choices = choiceCache.get(snapshot);
  if (choices === undefined) {
    choices = filterChoices(snapshot.findings, collator);
    choiceCache.set(snapshot, choices);
  }
  return choices;
}
