// The rules every page applies to findings: the triage status of a secret, whether a finding passes
// a FindingFilter, grouping by secret and counting. Pure functions over the snapshot's records,
// plus one hook that filters the store's snapshot with the store's filter.
import { useMemo } from "react";
import { CLOSED_STATUSES } from "../components";
import type {
  AgentKind,
  Finding,
  Snapshot,
  SourceArea,
  SourceRoot,
  TriageStatus,
} from "../ipc/types";
import {
  useAppStore,
  type FindingFilter,
  type FindingsLink,
  type ScanNarrowing,
} from "../store/store";

/** Fingerprint → triage status of that secret. */
export type StatusMap = ReadonlyMap<string, TriageStatus>;

const CLOSED: ReadonlySet<string> = new Set(CLOSED_STATUSES);

const EMPTY_STATUSES: StatusMap = new Map();
const statusMaps = new WeakMap<Snapshot, StatusMap>();

/**
 * Whether a stored scan ran to its end. Until one has, the stored results are incomplete: no
 * posture score and no "nothing found" can be drawn from them.
 */
export function scanCompleted(snapshot: Snapshot): boolean {
  if (snapshot.last_run !== null && !snapshot.last_run.cancelled) return true;
  return snapshot.runs.some((r) => !r.cancelled);
}

/** The areas of one agent home that no stored scan which ran to its end has read. */
export interface UnreadHome {
  agent: AgentKind;
  /** In the order discovery lists them. */
  areas: SourceArea[];
  /** Every area of the home that a scan of everything reads is among them. */
  whole: boolean;
}

/** What the stored results leave out: what their scans looked for, and where none has read. */
export interface ResultsNarrowing extends ScanNarrowing {
  unread: UnreadHome[];
}

const LOOKED_FOR_EVERYTHING: ScanNarrowing = { categories: [], privacy: false, project: null };

/** Whether a narrowing leaves out categories, everything but personal data or other projects. */
export function looksForLess(n: ScanNarrowing): boolean {
  return n.categories.length > 0 || n.privacy || n.project !== null;
}

/**
 * The discovered homes with areas that a scan of everything reads (found, on by default, not
 * deep-only) and that no stored scan which ran to its end has read: a first scan of some agents
 * or areas leaves the others unread. Nothing while no scan has run to its end (the results are
 * incomplete anyway) or when the snapshot does not tell what was read.
 */
export function unreadHomes(snapshot: Snapshot, roots: readonly SourceRoot[]): UnreadHome[] {
  const scanned = snapshot.scanned_areas;
  if (scanned === undefined || !scanCompleted(snapshot)) return [];
  const read = new Set(scanned);
  const unread: UnreadHome[] = [];
  for (const root of roots) {
    if (root.status !== "supported") continue;
    const wanted = root.areas.filter((a) => a.exists && a.default_enabled && !a.deep_only);
    const areas = wanted.filter((a) => !read.has(a.id));
    if (areas.length > 0) {
      unread.push({ agent: root.agent, areas, whole: areas.length === wanted.length });
    }
  }
  return unread;
}

/**
 * What the stored results leave out while no scan that looked for everything has completed: what
 * the front end remembers of the narrowed scans it started, else personal data when every
 * completed run is a privacy scan; and the discovered homes and areas (`roots`) that no completed
 * scan has read. Null when the results are whole (or no scan completed).
 */
export function resultsNarrowing(
  snapshot: Snapshot,
  remembered: ScanNarrowing | null,
  roots: readonly SourceRoot[] = [],
): ResultsNarrowing | null {
  let looked = remembered;
  const completed = snapshot.runs.filter((r) => !r.cancelled);
  if (looked === null && completed.length > 0 && completed.every((r) => r.mode === "privacy")) {
    looked = { categories: [], privacy: true, project: null };
  }
  const unread = unreadHomes(snapshot, roots);
  if (looked === null && unread.length === 0) return null;
  return { ...(looked ?? LOOKED_FOR_EVERYTHING), unread };
}

/** The status of every fingerprint that has a status row; empty without a snapshot. */
export function statusMapOf(snapshot: Snapshot | null): StatusMap {
  if (snapshot === null) return EMPTY_STATUSES;
  let map = statusMaps.get(snapshot);
  if (map === undefined) {
    map = new Map(snapshot.statuses.map((s) => [s.fingerprint, s.status]));
    statusMaps.set(snapshot, map);
  }
  return map;
}

/** The secret's current status: its status row, else "new". */
export function statusOf(statuses: StatusMap, fingerprint: string): TriageStatus {
  return statuses.get(fingerprint) ?? "new";
}

export function isOpen(statuses: StatusMap, fingerprint: string): boolean {
  return !CLOSED.has(statusOf(statuses, fingerprint));
}

const RANKS: Readonly<Record<string, number>> = {
  critical: 4,
  high: 3,
  medium: 2,
  low: 1,
  info: 0,
};

/** critical 4, high 3, medium 2, low 1, info 0; -1 for a name that is not a severity. */
export function severityRank(severity: string): number {
  return Object.hasOwn(RANKS, severity) ? (RANKS[severity] ?? -1) : -1;
}

// A finding's lower-cased search text, built once per finding object. Every snapshot reply brings
// new objects, so a new snapshot gets new keys and the old ones go with it.
const searchKeys = new WeakMap<Finding, string>();

/**
 * The text a search looks in: rule name, rule id, category, masked value, path, project, session,
 * fingerprint and id, lower-cased and joined by U+0000 so that no match spans two fields.
 */
export function searchKeyOf(f: Finding): string {
  let key = searchKeys.get(f);
  if (key === undefined) {
    key = [
      f.rule_name,
      f.rule_id,
      f.category,
      f.masked,
      f.location.path,
      f.project ?? "",
      f.session_id ?? "",
      f.fingerprint,
      f.id,
    ]
      .join("\u0000")
      .toLowerCase();
    searchKeys.set(f, key);
  }
  return key;
}

function listPasses(list: readonly string[] | undefined, value: string): boolean {
  return list === undefined || list.length === 0 || list.includes(value);
}

function textPasses(wanted: string | undefined, value: string): boolean {
  return wanted === undefined || wanted === "" || wanted === value;
}

/** A privacy finding: one with the privacy flag, or of category personal-data or financial. */
export function isPrivacyFinding(f: Finding): boolean {
  return f.privacy || f.category === "personal-data" || f.category === "financial";
}

/** Per fingerprint: [first seen, last seen], as the snapshot's `seen`. */
export type SeenMap = Readonly<Record<string, readonly [string, string]>>;

const NO_SEEN: SeenMap = {};

/**
 * Whether a finding passes every constraint of the filter; absent, empty texts and lists pass.
 * `seen` gives the first sightings a `firstSeen` constraint compares; a fingerprint it lacks
 * does not pass one.
 */
export function matchesFilter(
  f: Finding,
  filter: FindingFilter,
  statuses: StatusMap,
  seen: SeenMap = NO_SEEN,
): boolean {
  if (!listPasses(filter.severity, f.severity)) return false;
  if (!listPasses(filter.agent, f.agent)) return false;
  if (!listPasses(filter.category, f.category)) return false;
  if (!listPasses(filter.origin, f.origin)) return false;
  if (!listPasses(filter.status, statusOf(statuses, f.fingerprint))) return false;
  if (!listPasses(filter.risk, f.risk.level)) return false;
  if (!textPasses(filter.project, f.project ?? "")) return false;
  if (!textPasses(filter.session, f.session_id ?? "")) return false;
  if (!textPasses(filter.fingerprint, f.fingerprint)) return false;
  if (!textPasses(filter.ruleId, f.rule_id)) return false;
  if (typeof filter.privacy === "boolean" && f.privacy !== filter.privacy) return false;
  if (typeof filter.privacyData === "boolean" && isPrivacyFinding(f) !== filter.privacyData) {
    return false;
  }
  if (filter.firstSeen) {
    const range = Object.hasOwn(seen, f.fingerprint) ? seen[f.fingerprint] : undefined;
    if (range?.[0] !== filter.firstSeen) return false;
  }
  // Dates are compared as text: a day bound against the record's own ISO 8601 time stamp.
  if (filter.from) {
    if (!f.timestamp || f.timestamp < filter.from) return false;
  }
  if (filter.to) {
    if (!f.timestamp || f.timestamp > `${filter.to}T23:59:59Z`) return false;
  }
  if (filter.search) {
    if (!searchKeyOf(f).includes(filter.search.toLowerCase())) return false;
  }
  return true;
}

export interface FilteredFindings {
  /** The snapshot's findings; empty without a snapshot. */
  all: readonly Finding[];
  /** Those that pass the store's filter. */
  filtered: readonly Finding[];
  statuses: StatusMap;
  snapshot: Snapshot | null;
}

const NO_FINDINGS: readonly Finding[] = [];

/** The store's snapshot filtered by the store's filter; recomputed only when either changes. */
export function useFilteredFindings(): FilteredFindings {
  const snapshot = useAppStore((s) => s.snapshot);
  const filter = useAppStore((s) => s.filter);
  return useMemo(() => {
    const all = snapshot?.findings ?? NO_FINDINGS;
    const statuses = statusMapOf(snapshot);
    const seen = snapshot?.seen ?? NO_SEEN;
    const filtered = all.filter((f) => matchesFilter(f, filter, statuses, seen));
    return { all, filtered, statuses, snapshot };
  }, [snapshot, filter]);
}

/** All occurrences of one secret. */
export interface SecretGroup {
  readonly fingerprint: string;
  /** The occurrence with the highest risk score; the first one met wins a tie. */
  readonly top: Finding;
  /** In input order. */
  readonly occurrences: readonly Finding[];
  /** Non-empty values met; made from the occurrences when first read. */
  readonly agents: ReadonlySet<string>;
  readonly projects: ReadonlySet<string>;
  readonly sessions: ReadonlySet<string>;
  /** Smallest and largest time stamp text met; null when none. */
  readonly first: string | null;
  readonly last: string | null;
}

function valuesOf(
  occurrences: readonly Finding[],
  value: (f: Finding) => string | undefined,
): Set<string> {
  const values = new Set<string>();
  for (const f of occurrences) {
    const v = value(f);
    if (v) values.add(v);
  }
  return values;
}

// Most groups are only counted, sorted and filtered by status: their sets of agents, projects and
// sessions are made on the first read of each.
class Group implements SecretGroup {
  readonly occurrences: Finding[] = [];
  first: string | null = null;
  last: string | null = null;
  #agents: Set<string> | undefined;
  #projects: Set<string> | undefined;
  #sessions: Set<string> | undefined;

  constructor(
    readonly fingerprint: string,
    public top: Finding,
  ) {}

  get agents(): ReadonlySet<string> {
    return (this.#agents ??= valuesOf(this.occurrences, (f) => f.agent));
  }
  get projects(): ReadonlySet<string> {
    return (this.#projects ??= valuesOf(this.occurrences, (f) => f.project ?? undefined));
  }
  get sessions(): ReadonlySet<string> {
    return (this.#sessions ??= valuesOf(this.occurrences, (f) => f.session_id ?? undefined));
  }
}

/**
 * One group per fingerprint, highest `top.risk.score` first; equal scores keep the order in which
 * the fingerprints were first met.
 */
export function groupBySecret(findings: readonly Finding[]): SecretGroup[] {
  const groups = new Map<string, Group>();
  for (const f of findings) {
    let g = groups.get(f.fingerprint);
    if (g === undefined) {
      g = new Group(f.fingerprint, f);
      groups.set(f.fingerprint, g);
    } else if (f.risk.score > g.top.risk.score) {
      g.top = f;
    }
    g.occurrences.push(f);
    if (f.timestamp) {
      if (g.first === null || f.timestamp < g.first) g.first = f.timestamp;
      if (g.last === null || f.timestamp > g.last) g.last = f.timestamp;
    }
  }
  // Array.prototype.sort is stable, so equal scores stay in first-met order.
  return [...groups.values()].sort((a, b) => b.top.risk.score - a.top.risk.score);
}

const groupings = new WeakMap<readonly Finding[], readonly SecretGroup[]>();

/**
 * `groupBySecret` of a findings list, made once per list: the pages that group a snapshot's
 * findings share one grouping, made when the first of them is shown.
 */
export function secretGroupsOf(findings: readonly Finding[]): readonly SecretGroup[] {
  let groups = groupings.get(findings);
  if (groups === undefined) {
    groups = groupBySecret(findings);
    groupings.set(findings, groups);
  }
  return groups;
}

/** Key → number of items with that key; null, undefined and empty-text keys are not counted. */
export function countBy<T, K extends string | number = string>(
  items: readonly T[],
  keyOf: (item: T) => K | null | undefined,
): Map<K, number> {
  const counts = new Map<K, number>();
  for (const item of items) {
    const key = keyOf(item);
    if (key === null || key === undefined || key === "") continue;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

/** The statuses of a secret that still needs work, in status order. */
export const OPEN_STATUSES: readonly TriageStatus[] = [
  "new",
  "investigating",
  "confirmed",
  "rotation_required",
];

const HIGH_RISK: ReadonlySet<string> = new Set(["critical", "high"]);

/**
 * Where the open high-risk secrets are listed: one row per open secret with an occurrence of risk
 * level critical or high. A secret's top occurrence has its highest risk, so these are exactly
 * the secrets `openHighRisk` counts.
 */
export const OPEN_HIGH_LINK: FindingsLink = {
  filter: { risk: ["critical", "high"], status: [...OPEN_STATUSES] },
  view: "unique",
};

/** The open secrets among `groups` whose top occurrence has risk level critical or high. */
export function openHighRisk(groups: readonly SecretGroup[], statuses: StatusMap): number {
  let n = 0;
  for (const g of groups) {
    if (HIGH_RISK.has(g.top.risk.level) && isOpen(statuses, g.fingerprint)) n += 1;
  }
  return n;
}
