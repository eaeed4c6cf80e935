// The Findings page's view model: pure functions from the snapshot, the store filter and the
// page's own state to rows, filter options, chips, selections and status batches. Whatever depends
// on the snapshot alone is computed once per snapshot object.
import type { Exposure, Finding, Origin, Snapshot, TriageStatus } from "../../ipc/types";
import type { FindingFilter, FindingsLink, FindingsView } from "../../store/store";
import { SEVERITY_ORDER, STATUS_ORDER } from "../../components";
import { baseName, formatDate, formatDateTime } from "../../i18n/format";
import {
  matchesFilter,
  severityRank,
  statusMapOf,
  statusOf,
  type SeenMap,
  type StatusMap,
} from "../../shared/findings";

export type Mode = FindingsView;

/** The page's own further filters; not kept in the store. */
export interface ExtraFilter {
  exposure?: string[];
  /** Only in force with two or more projects; a single one lives in the store filter. */
  projects?: string[];
  /** Only in force with two or more rule ids; a single one lives in the store filter. */
  rules?: string[];
}

export interface FindingRow {
  /** The shown finding's id; also the row key. */
  id: string;
  finding: Finding;
  fingerprint: string;
  /** Findings with this fingerprint in the whole snapshot, whatever the filters. */
  occurrences: number;
  firstSeen: string | null;
  lastSeen: string | null;
  status: TriageStatus;
  /** The finding's position in the snapshot. */
  index: number;
}

/**
 * The grid's columns in the order they are shown: the columns a secret is triaged by (severity,
 * risk, type, masked value and status) come first, so that they are in view without scrolling
 * sideways from a 1080 px wide window up; the others follow and may need scrolling.
 */
export const COLUMN_IDS = [
  "severity",
  "risk",
  "rule",
  "masked",
  "status",
  "confidence",
  "agent",
  "project",
  "source",
  "firstSeen",
  "lastSeen",
  "occurrences",
  "exposure",
] as const;
export type ColumnId = (typeof COLUMN_IDS)[number];

export interface SortState {
  id: ColumnId;
  desc: boolean;
}

export const INITIAL_SORT: SortState = { id: "risk", desc: true };

export const AGENT_ORDER = ["claude_code", "codex", "custom"] as const;
export const ORIGIN_ORDER: readonly Origin[] = [
  "user_input",
  "assistant_output",
  "tool_call",
  "tool_result",
  "system",
  "file_snapshot",
  "unknown",
];
export const EXPOSURE_ORDER: readonly Exposure[] = [
  "possibly_submitted_to_ai",
  "tool_output_exposure",
  "assistant_generated",
  "locally_detected",
  "unknown",
];

// ---------------------------------------------------------------------------------------------
// Filters

type Compactable = Record<string, unknown>;

/** Drops the fields that are absent, empty texts or empty lists. */
function compact<T extends Compactable>(record: T): T {
  const out: Compactable = {};
  for (const [k, v] of Object.entries(record)) {
    if (v === undefined || v === null || v === "") continue;
    if (Array.isArray(v) && v.length === 0) continue;
    out[k] = v;
  }
  return out as T;
}

/** The current filter with a change merged in; fields made absent or empty are removed. */
export function patchFilter(filter: FindingFilter, patch: Partial<FindingFilter>): FindingFilter {
  return compact({ ...filter, ...patch });
}

export function patchExtra(extra: ExtraFilter, patch: Partial<ExtraFilter>): ExtraFilter {
  return compact({ ...extra, ...patch });
}

function isMulti(list: readonly string[] | undefined): list is readonly string[] {
  return list !== undefined && list.length >= 2;
}

export function matchesExtra(f: Finding, extra: ExtraFilter): boolean {
  if (
    extra.exposure !== undefined &&
    extra.exposure.length > 0 &&
    !extra.exposure.includes(f.exposure)
  )
    return false;
  if (isMulti(extra.projects) && !extra.projects.includes(f.project ?? "")) return false;
  if (isMulti(extra.rules) && !extra.rules.includes(f.rule_id)) return false;
  return true;
}

/** The findings that pass the store filter and then the page's own filter. */
export function filterFindings(
  findings: readonly Finding[],
  filter: FindingFilter,
  extra: ExtraFilter,
  statuses: StatusMap,
  seen?: SeenMap,
): Finding[] {
  const useExtra = Object.keys(extra).length > 0;
  return findings.filter(
    (f) => matchesFilter(f, filter, statuses, seen) && (!useExtra || matchesExtra(f, extra)),
  );
}

/** The chosen projects: the page's list when set, else the store's single project. */
export function chosenProjects(filter: FindingFilter, extra: ExtraFilter): string[] {
  if (extra.projects !== undefined && extra.projects.length > 0) return extra.projects;
  return filter.project ? [filter.project] : [];
}

export function chosenRules(filter: FindingFilter, extra: ExtraFilter): string[] {
  if (extra.rules !== undefined && extra.rules.length > 0) return extra.rules;
  return filter.ruleId ? [filter.ruleId] : [];
}

export interface Filters {
  filter: FindingFilter;
  extra: ExtraFilter;
}

/**
 * A new choice of projects: one goes into the store filter (so it stays in force on other pages),
 * two or more into the page's list, none removes both.
 */
export function chooseProjects(filter: FindingFilter, extra: ExtraFilter, list: string[]): Filters {
  return {
    filter: patchFilter(filter, { project: list.length === 1 ? list[0] : undefined }),
    extra: patchExtra(extra, { projects: list.length >= 2 ? list : undefined }),
  };
}

export function chooseRules(filter: FindingFilter, extra: ExtraFilter, list: string[]): Filters {
  return {
    filter: patchFilter(filter, { ruleId: list.length === 1 ? list[0] : undefined }),
    extra: patchExtra(extra, { rules: list.length >= 2 ? list : undefined }),
  };
}

/** The list with the value removed when present, else appended. */
export function toggleValue(list: readonly string[], value: string): string[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

// ---------------------------------------------------------------------------------------------
// Rows

// One row per finding of a snapshot, made once per snapshot: its occurrences, sightings and
// status depend on the snapshot alone.
interface SnapshotRows {
  rows: FindingRow[];
  indexOf: Map<Finding, number>;
  /** Per finding, a number of its fingerprint (0 to secrets - 1). */
  secretOf: Int32Array;
  secrets: number;
}

const snapshotRows = new WeakMap<Snapshot, SnapshotRows>();

function rowsOfSnapshot(snapshot: Snapshot): SnapshotRows {
  let cached = snapshotRows.get(snapshot);
  if (cached === undefined) {
    const occurrences = new Map<string, number>();
    const secretNumbers = new Map<string, number>();
    const secretOf = new Int32Array(snapshot.findings.length);
    snapshot.findings.forEach((f, i) => {
      occurrences.set(f.fingerprint, (occurrences.get(f.fingerprint) ?? 0) + 1);
      let secret = secretNumbers.get(f.fingerprint);
      if (secret === undefined) {
        secret = secretNumbers.size;
        secretNumbers.set(f.fingerprint, secret);
      }
      secretOf[i] = secret;
    });
    const statuses = statusMapOf(snapshot);
    const indexOf = new Map<Finding, number>();
    const rows = snapshot.findings.map((f, index): FindingRow => {
      indexOf.set(f, index);
      const seen = Object.hasOwn(snapshot.seen, f.fingerprint)
        ? snapshot.seen[f.fingerprint]
        : undefined;
      return {
        id: f.id,
        finding: f,
        fingerprint: f.fingerprint,
        occurrences: occurrences.get(f.fingerprint) ?? 0,
        firstSeen: seen?.[0] ?? null,
        lastSeen: seen?.[1] ?? null,
        status: statusOf(statuses, f.fingerprint),
        index,
      };
    });
    cached = { rows, indexOf, secretOf, secrets: secretNumbers.size };
    snapshotRows.set(snapshot, cached);
  }
  return cached;
}

/**
 * Rows of the filtered findings (which come from the snapshot). "all": one row per finding in
 * snapshot order. "unique": one row per fingerprint at its first position, showing the filtered
 * occurrence with the highest risk score (a later one replaces it only when strictly higher).
 */
export function buildRows(
  snapshot: Snapshot,
  filtered: readonly Finding[],
  mode: Mode,
): FindingRow[] {
  const { rows, indexOf } = rowsOfSnapshot(snapshot);
  return groupRows(
    snapshot,
    filtered.flatMap((f) => rows[indexOf.get(f) ?? -1] ?? []),
    mode,
  );
}

/** The rows of the findings that pass both filters, in snapshot order, one per finding. */
export function matchingRows(
  snapshot: Snapshot,
  filter: FindingFilter,
  extra: ExtraFilter,
): FindingRow[] {
  const statuses = statusMapOf(snapshot);
  const useExtra = Object.keys(extra).length > 0;
  return rowsOfSnapshot(snapshot).rows.filter(
    (r) =>
      matchesFilter(r.finding, filter, statuses, snapshot.seen) &&
      (!useExtra || matchesExtra(r.finding, extra)),
  );
}

/**
 * The rows this page lists when a link opens it: the link's filter, no filter of the page's own,
 * in the link's grouping. What every figure that leads here is checked against.
 */
export function linkedRows(snapshot: Snapshot, link: FindingsLink): FindingRow[] {
  return groupRows(snapshot, matchingRows(snapshot, link.filter, {}), link.view);
}

/** `buildRows` for rows of matching findings (from `matchingRows`). */
export function groupRows(
  snapshot: Snapshot,
  matching: readonly FindingRow[],
  mode: Mode,
): FindingRow[] {
  if (mode === "all") return [...matching];
  const { rows, secretOf, secrets } = rowsOfSnapshot(snapshot);
  // Per secret, the position of the shown occurrence; secrets in order of first occurrence.
  const shown = new Int32Array(secrets).fill(-1);
  const order: number[] = [];
  for (const { index: i, finding } of matching) {
    const secret = secretOf[i] ?? 0;
    const current = shown[secret] ?? -1;
    if (current < 0) {
      shown[secret] = i;
      order.push(secret);
    } else if (finding.risk.score > (rows[current]?.finding.risk.score ?? 0)) {
      shown[secret] = i;
    }
  }
  return order.flatMap((secret) => rows[shown[secret] ?? -1] ?? []);
}

export interface RowDates {
  firstSeen: string;
  firstSeenFull: string;
  lastSeenFull: string;
}

// The date texts of a row, made once per row object and language: building the locale's date
// format takes far longer than using it, and a row object lives as long as its snapshot.
const rowDates = new WeakMap<FindingRow, { lang: string; dates: RowDates }>();

export function datesOf(row: FindingRow, lang: string): RowDates {
  const cached = rowDates.get(row);
  if (cached?.lang === lang) return cached.dates;
  const dates = {
    firstSeen: formatDate(row.firstSeen, lang),
    firstSeenFull: formatDateTime(row.firstSeen, lang),
    lastSeenFull: formatDateTime(row.lastSeen, lang),
  };
  rowDates.set(row, { lang, dates });
  return dates;
}

/** The number of distinct fingerprints among the findings. */
export function distinctFingerprints(findings: readonly Finding[]): number {
  return new Set(findings.map((f) => f.fingerprint)).size;
}

/** The total the row count is set against: secrets in mode "unique", occurrences in mode "all". */
export function totalOf(snapshot: Snapshot, mode: Mode): number {
  if (mode === "all") return snapshot.findings.length;
  const unique = (snapshot.summary as Partial<Snapshot["summary"]> | undefined)
    ?.unique_fingerprints;
  return typeof unique === "number" ? unique : distinctFingerprints(snapshot.findings);
}

// ---------------------------------------------------------------------------------------------
// Sorting
//
// Every finding of a snapshot gets, once per column, its rank under that column's comparison
// (equal findings share a rank), and once its rank under the tie order (risk descending, then
// id). A sort is then one numeric sort of rank × n + tie rank, a key that is unique per row.

/** Numeric ordering of digit runs, case and accents ignored, in the environment's locale. */
export function makeCollator(): Intl.Collator {
  return new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
}

interface Ranks {
  rank: Int32Array;
  max: number;
}

interface SortCache {
  tie: Int32Array | null;
  columns: Map<ColumnId, Ranks>;
}

const sortCaches = new WeakMap<Intl.Collator, WeakMap<Snapshot, SortCache>>();

function sortCacheOf(snapshot: Snapshot, collator: Intl.Collator): SortCache {
  let bySnapshot = sortCaches.get(collator);
  if (bySnapshot === undefined) {
    bySnapshot = new WeakMap();
    sortCaches.set(collator, bySnapshot);
  }
  let cache = bySnapshot.get(snapshot);
  if (cache === undefined) {
    cache = { tie: null, columns: new Map() };
    bySnapshot.set(snapshot, cache);
  }
  return cache;
}

/** Each value's rank among the distinct values in `compare` order; equal values share a rank. */
function valueRanks(
  values: readonly string[],
  compare: (a: string, b: string) => number,
): Float64Array {
  const distinct = [...new Set(values)].sort(compare);
  const rankOf = new Map<string, number>();
  let rank = 0;
  for (let i = 0; i < distinct.length; i++) {
    const v = distinct[i] ?? "";
    if (i > 0 && compare(distinct[i - 1] ?? "", v) !== 0) rank++;
    rankOf.set(v, rank);
  }
  return Float64Array.from(values, (v) => rankOf.get(v) ?? 0);
}

const plainCompare = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const statusIndex = new Map<string, number>(STATUS_ORDER.map((s, i) => [s, i]));
const projectName = (f: Finding) => (f.project ? baseName(f.project) : "");

/** The comparison keys of every row for one column, compared in turn. */
function columnKeys(
  column: ColumnId,
  rows: readonly FindingRow[],
  collator: Intl.Collator,
): Float64Array[] {
  const num = (key: (r: FindingRow) => number) => [Float64Array.from(rows, key)];
  const text = (key: (r: FindingRow) => string, compare = collator.compare) =>
    valueRanks(rows.map(key), compare);
  switch (column) {
    case "severity":
      return num((r) => severityRank(r.finding.severity));
    case "risk":
      return num((r) => r.finding.risk.score);
    case "confidence":
      return num((r) => r.finding.confidence);
    case "rule":
      return [text((r) => r.finding.rule_name)];
    case "masked":
      return [text((r) => r.finding.masked)];
    case "agent":
      return [text((r) => r.finding.agent)];
    case "project":
      return [text((r) => projectName(r.finding))];
    case "source":
      return [
        text((r) => r.finding.area),
        text((r) => r.finding.location.path),
        Float64Array.from(rows, (r) => r.finding.location.line),
      ];
    case "firstSeen":
      return [text((r) => r.firstSeen ?? "", plainCompare)];
    case "lastSeen":
      return [text((r) => r.lastSeen ?? "", plainCompare)];
    case "occurrences":
      return num((r) => r.occurrences);
    case "exposure":
      return [text((r) => r.finding.exposure)];
    case "status":
      return num((r) => statusIndex.get(r.status) ?? STATUS_ORDER.length);
  }
}

/**
 * Dense ranks of the indices 0..n-1 under the keys compared in turn; equal ones share a rank.
 * One sort of the indices: no map or set of the values is made.
 */
function keyRanks(keys: readonly Float64Array[], n: number): Ranks {
  const compare = (a: number, b: number): number => {
    for (const key of keys) {
      const d = (key[a] ?? 0) - (key[b] ?? 0);
      if (d !== 0) return d;
    }
    return 0;
  };
  const order = Array.from({ length: n }, (_, i) => i).sort(compare);
  const rank = new Int32Array(n);
  let r = 0;
  for (let p = 1; p < n; p++) {
    if (compare(order[p - 1] ?? 0, order[p] ?? 0) !== 0) r++;
    rank[order[p] ?? 0] = r;
  }
  return { rank, max: r };
}

function columnRanks(snapshot: Snapshot, column: ColumnId, collator: Intl.Collator): Ranks {
  const cache = sortCacheOf(snapshot, collator);
  let ranks = cache.columns.get(column);
  if (ranks === undefined) {
    const keys = columnKeys(column, rowsOfSnapshot(snapshot).rows, collator);
    ranks = keyRanks(keys, snapshot.findings.length);
    cache.columns.set(column, ranks);
  }
  return ranks;
}

/** Each finding's place in the tie order: risk score descending, then id in plain text order. */
function tieRanks(snapshot: Snapshot, collator: Intl.Collator): Int32Array {
  const cache = sortCacheOf(snapshot, collator);
  if (cache.tie === null) {
    const f = snapshot.findings;
    const risk = Float64Array.from(f, (x) => x.risk.score);
    const ids = f.map((x) => x.id);
    // The index last makes every place distinct, also for equal ids.
    const order = Array.from({ length: f.length }, (_, i) => i).sort(
      (a, b) =>
        (risk[b] ?? 0) - (risk[a] ?? 0) || plainCompare(ids[a] ?? "", ids[b] ?? "") || a - b,
    );
    const tie = new Int32Array(f.length);
    order.forEach((i, place) => {
      tie[i] = place;
    });
    cache.tie = tie;
  }
  return cache.tie;
}

/**
 * The rows sorted by one column, reversed when descending. Rows that compare equal are ordered by
 * risk score descending and then id ascending, in both directions.
 */
export function sortRows(
  rows: readonly FindingRow[],
  sort: SortState,
  snapshot: Snapshot,
  collator: Intl.Collator,
): FindingRow[] {
  const n = snapshot.findings.length;
  const { rank, max } = columnRanks(snapshot, sort.id, collator);
  const tie = tieRanks(snapshot, collator);
  const keys = new Float64Array(rows.length);
  const rowAtTie: FindingRow[] = new Array<FindingRow>(n);
  rows.forEach((row, p) => {
    const r = rank[row.index] ?? 0;
    const t = tie[row.index] ?? 0;
    keys[p] = (sort.desc ? max - r : r) * n + t;
    rowAtTie[t] = row;
  });
  keys.sort();
  return Array.from(keys, (k) => rowAtTie[k % n] as FindingRow);
}

/** Clicking a header: the sorted column flips, another column sorts descending. */
export function nextSort(sort: SortState, column: ColumnId): SortState {
  return sort.id === column ? { id: column, desc: !sort.desc } : { id: column, desc: true };
}

// ---------------------------------------------------------------------------------------------
// Filter options

export interface FilterOption {
  value: string;
  /**
   * The rows choosing this option alone in its list shows, with every other filter as it is, in
   * the current grouping: secrets in mode "unique", occurrences in mode "all".
   */
  count: number;
  /** A label of the option's own (project name, rule name); enumerations are labelled by the page. */
  label?: string;
  /** Full text shown on hover (project path, rule id). */
  tooltip?: string;
}

export interface FilterOptions {
  severity: FilterOption[];
  agent: FilterOption[];
  category: FilterOption[];
  origin: FilterOption[];
  exposure: FilterOption[];
  status: FilterOption[];
  project: FilterOption[];
  rule: FilterOption[];
}

/** The list filters of the filter bar. */
export type ListField = keyof FilterOptions;

export const LIST_FIELDS: readonly ListField[] = [
  "severity",
  "agent",
  "category",
  "origin",
  "exposure",
  "status",
  "project",
  "rule",
];

/** The values chosen in one list filter. */
export function chosenIn(filters: Filters, field: ListField): string[] {
  const { filter, extra } = filters;
  switch (field) {
    case "severity":
    case "agent":
    case "category":
    case "origin":
    case "status":
      return filter[field] ?? [];
    case "exposure":
      return extra.exposure ?? [];
    case "project":
      return chosenProjects(filter, extra);
    case "rule":
      return chosenRules(filter, extra);
  }
}

/** Both filters with one list filter's choice replaced by `list`, the others as they are. */
export function chooseIn(filters: Filters, field: ListField, list: string[]): Filters {
  const { filter, extra } = filters;
  switch (field) {
    case "severity":
    case "agent":
    case "category":
    case "origin":
    case "status":
      return { filter: patchFilter(filter, { [field]: list }), extra };
    case "exposure":
      return { filter, extra: patchExtra(extra, { exposure: list }) };
    case "project":
      return chooseProjects(filter, extra, list);
    case "rule":
      return chooseRules(filter, extra, list);
  }
}

/**
 * The value of a row's finding that a list filter compares with its chosen values: a row passes
 * the list filter with just `v` chosen exactly when this is `v` (no project reads as "").
 */
function listValueOf(field: ListField, row: FindingRow): string {
  const f = row.finding;
  switch (field) {
    case "severity":
      return f.severity;
    case "agent":
      return f.agent;
    case "category":
      return f.category;
    case "origin":
      return f.origin;
    case "exposure":
      return f.exposure;
    case "status":
      return row.status;
    case "project":
      return f.project ?? "";
    case "rule":
      return f.rule_id;
  }
}

/**
 * Per value of one list filter, the rows choosing that value alone shows: the findings that pass
 * every filter but that list (the page's own matching) split by their value, counted as secrets
 * in mode "unique" (one row per secret with a passing occurrence) or occurrences in mode "all".
 */
function listCounts(
  field: ListField,
  without: readonly FindingRow[],
  mode: Mode,
): Map<string, number> {
  const counts = new Map<string, number>();
  if (mode === "all") {
    for (const row of without) bump(counts, listValueOf(field, row));
    return counts;
  }
  const secrets = new Map<string, Set<string>>();
  for (const row of without) {
    const value = listValueOf(field, row);
    let set = secrets.get(value);
    if (set === undefined) {
      set = new Set();
      secrets.set(value, set);
    }
    set.add(row.fingerprint);
  }
  for (const [value, set] of secrets) counts.set(value, set.size);
  return counts;
}

// The values present in a snapshot per list filter, in first-met order, and each rule id's name.
interface Present {
  lists: Record<ListField, Set<string>>;
  ruleNames: Map<string, string>;
}

const presentValues = new WeakMap<Snapshot, Present>();

function bump(map: Map<string, number>, key: string): void {
  map.set(key, (map.get(key) ?? 0) + 1);
}

function presentOf(snapshot: Snapshot): Present {
  let p = presentValues.get(snapshot);
  if (p === undefined) {
    const lists = Object.fromEntries(
      LIST_FIELDS.map((field) => [field, new Set<string>()]),
    ) as Record<ListField, Set<string>>;
    const ruleNames = new Map<string, string>();
    for (const row of rowsOfSnapshot(snapshot).rows) {
      for (const field of LIST_FIELDS) {
        const value = listValueOf(field, row);
        // A finding without a project offers no project to choose.
        if (field !== "project" || value !== "") lists[field].add(value);
      }
      const f = row.finding;
      if (!ruleNames.has(f.rule_id)) ruleNames.set(f.rule_id, f.rule_name);
    }
    p = { lists, ruleNames };
    presentValues.set(snapshot, p);
  }
  return p;
}

/** Fixed options in their order; with `all` false only those present or chosen. */
function fixed(
  order: readonly string[],
  present: ReadonlySet<string>,
  counts: Map<string, number>,
  chosen: readonly string[],
  all: boolean,
): FilterOption[] {
  return order
    .filter((v) => all || present.has(v) || chosen.includes(v))
    .map((value) => ({ value, count: counts.get(value) ?? 0 }));
}

/** Values present plus chosen ones, by count descending (ties keep first-met order). */
function byCount(
  present: ReadonlySet<string>,
  counts: Map<string, number>,
  chosen: readonly string[],
): FilterOption[] {
  const values = [...present, ...chosen.filter((v) => !present.has(v))];
  return values
    .map((value) => ({ value, count: counts.get(value) ?? 0 }))
    .sort((a, b) => b.count - a.count);
}

/**
 * The options of every list filter: the values present in the snapshot plus the chosen ones, each
 * counted as the rows choosing it alone in its list would show (see `FilterOption.count`). Those
 * rows are found by the page's own matching, so a count cannot differ from what the choice shows.
 */
export function filterOptions(
  snapshot: Snapshot,
  filter: FindingFilter,
  extra: ExtraFilter,
  mode: Mode,
): FilterOptions {
  const filters = { filter, extra };
  const { lists, ruleNames } = presentOf(snapshot);
  let current: FindingRow[] | null = null;
  const countsIn = (field: ListField) => {
    // With nothing chosen in the list, leaving it out changes nothing: the current matching.
    let without: FindingRow[];
    if (chosenIn(filters, field).length === 0) {
      current ??= matchingRows(snapshot, filter, extra);
      without = current;
    } else {
      const open = chooseIn(filters, field, []);
      without = matchingRows(snapshot, open.filter, open.extra);
    }
    return listCounts(field, without, mode);
  };
  const fixedList = (field: ListField, order: readonly string[], all: boolean) =>
    fixed(order, lists[field], countsIn(field), chosenIn(filters, field), all);
  const countedList = (field: ListField) =>
    byCount(lists[field], countsIn(field), chosenIn(filters, field));
  return {
    severity: fixedList("severity", SEVERITY_ORDER, true),
    agent: fixedList("agent", AGENT_ORDER, false),
    category: countedList("category"),
    origin: fixedList("origin", ORIGIN_ORDER, false),
    exposure: fixedList("exposure", EXPOSURE_ORDER, false),
    status: fixedList("status", STATUS_ORDER, true),
    project: countedList("project").map((o) => ({
      ...o,
      label: baseName(o.value),
      tooltip: o.value,
    })),
    rule: countedList("rule").map((o) => ({
      ...o,
      label: ruleNames.get(o.value) ?? o.value,
      tooltip: o.value,
    })),
  };
}

export const OPTION_LIST_MAX = 300;
export const OPTION_SEARCH_FROM = 9;

/** The options a panel lists: those whose label or tooltip holds the query, at most 300. */
export function visibleOptions<T extends { label: string; tooltip?: string }>(
  options: readonly T[],
  query: string,
): T[] {
  const q = query.trim().toLowerCase();
  const kept =
    q === ""
      ? options
      : options.filter(
          (o) => o.label.toLowerCase().includes(q) || (o.tooltip ?? "").toLowerCase().includes(q),
        );
  return kept.slice(0, OPTION_LIST_MAX);
}

// ---------------------------------------------------------------------------------------------
// Active-filter chips

export type ChipGroup =
  | "search"
  | "severity"
  | "agent"
  | "category"
  | "origin"
  | "exposure"
  | "status"
  | "risk"
  | "project"
  | "rule"
  | "from"
  | "to"
  | "session"
  | "fingerprint"
  | "privacy"
  | "privacyData"
  | "firstSeen";

export interface Chip {
  group: ChipGroup;
  value: string;
}

/** One chip per active value, in the order the filter line shows them. */
export function activeChips(filter: FindingFilter, extra: ExtraFilter): Chip[] {
  const chips: Chip[] = [];
  const text = (group: ChipGroup, value: string | undefined) => {
    if (value) chips.push({ group, value });
  };
  const list = (group: ChipGroup, values: readonly string[] | undefined) => {
    for (const value of values ?? []) chips.push({ group, value });
  };
  text("search", filter.search);
  list("severity", filter.severity);
  list("agent", filter.agent);
  list("category", filter.category);
  list("origin", filter.origin);
  list("exposure", extra.exposure);
  list("status", filter.status);
  list("risk", filter.risk);
  list("project", chosenProjects(filter, extra));
  list("rule", chosenRules(filter, extra));
  text("from", filter.from);
  text("to", filter.to);
  text("session", filter.session);
  text("fingerprint", filter.fingerprint);
  if (typeof filter.privacy === "boolean")
    chips.push({ group: "privacy", value: String(filter.privacy) });
  if (typeof filter.privacyData === "boolean")
    chips.push({ group: "privacyData", value: String(filter.privacyData) });
  text("firstSeen", filter.firstSeen);
  return chips;
}

/** Both filters without the chip's value. */
export function removeChip(filter: FindingFilter, extra: ExtraFilter, chip: Chip): Filters {
  const without = (list: readonly string[] | undefined) =>
    (list ?? []).filter((v) => v !== chip.value);
  switch (chip.group) {
    case "severity":
    case "agent":
    case "category":
    case "origin":
    case "status":
    case "risk":
      return { filter: patchFilter(filter, { [chip.group]: without(filter[chip.group]) }), extra };
    case "exposure":
      return { filter, extra: patchExtra(extra, { exposure: without(extra.exposure) }) };
    case "project":
      return chooseProjects(filter, extra, without(chosenProjects(filter, extra)));
    case "rule":
      return chooseRules(filter, extra, without(chosenRules(filter, extra)));
    case "search":
    case "from":
    case "to":
    case "session":
    case "fingerprint":
    case "privacy":
    case "privacyData":
    case "firstSeen":
      return { filter: patchFilter(filter, { [chip.group]: undefined }), extra };
  }
}

// ---------------------------------------------------------------------------------------------
// Selection

/** The selected fingerprints among the rows, in row order, each once. */
export function selectedInRows(
  rows: readonly FindingRow[],
  selection: ReadonlySet<string>,
): string[] {
  const out: string[] = [];
  const met = new Set<string>();
  for (const r of rows) {
    if (selection.has(r.fingerprint) && !met.has(r.fingerprint)) {
      met.add(r.fingerprint);
      out.push(r.fingerprint);
    }
  }
  return out;
}

export type HeaderCheck = "none" | "some" | "all";

/** The header checkbox: all when every distinct fingerprint of the rows is selected. */
export function headerCheck(
  rows: readonly FindingRow[],
  selection: ReadonlySet<string>,
): HeaderCheck {
  if (rows.length === 0) return "none";
  let any = false;
  let every = true;
  for (const r of rows) {
    if (selection.has(r.fingerprint)) any = true;
    else every = false;
  }
  return every ? "all" : any ? "some" : "none";
}

/** Clicking the header checkbox: select every row's fingerprint, or, when all were, remove them. */
export function toggleAllRows(
  rows: readonly FindingRow[],
  selection: ReadonlySet<string>,
  select: boolean,
): Set<string> {
  const next = new Set(selection);
  for (const r of rows) {
    if (select) next.add(r.fingerprint);
    else next.delete(r.fingerprint);
  }
  return next;
}

export function toggleOne(selection: ReadonlySet<string>, fingerprint: string): Set<string> {
  const next = new Set(selection);
  if (!next.delete(fingerprint)) next.add(fingerprint);
  return next;
}

// ---------------------------------------------------------------------------------------------
// Bulk status change

export const BULK_CHUNK = 5000;

export interface StatusBatch {
  note: string;
  fingerprints: string[];
}

/**
 * The `set_status` calls for a status change: fingerprints grouped by their current note (none
 * counts as the empty note; groups in first-met order) so that every secret keeps its note, each
 * group cut into chunks of at most 5000.
 */
export function statusBatches(
  snapshot: Snapshot,
  fingerprints: readonly string[],
  chunk = BULK_CHUNK,
): StatusBatch[] {
  const notes = new Map(snapshot.statuses.map((s) => [s.fingerprint, s.note]));
  const groups = new Map<string, string[]>();
  for (const fp of fingerprints) {
    const note = notes.get(fp) ?? "";
    let g = groups.get(note);
    if (g === undefined) {
      g = [];
      groups.set(note, g);
    }
    g.push(fp);
  }
  const batches: StatusBatch[] = [];
  for (const [note, fps] of groups)
    for (let i = 0; i < fps.length; i += chunk)
      batches.push({ note, fingerprints: fps.slice(i, i + chunk) });
  return batches;
}

export type SetStatus = (
  fingerprints: string[],
  status: TriageStatus,
  note: string,
) => Promise<number>;

export type BulkOutcome =
  { ok: true; written: number } | { ok: false; written: number; error: unknown };

/** Sends the batches in turn; stops at the first failure. `written` sums the replies received. */
export async function sendBatches(
  batches: readonly StatusBatch[],
  status: TriageStatus,
  setStatus: SetStatus,
): Promise<BulkOutcome> {
  let written = 0;
  for (const b of batches) {
    try {
      written += await setStatus(b.fingerprints, status, b.note);
    } catch (error) {
      return { ok: false, written, error };
    }
  }
  return { ok: true, written };
}

// ---------------------------------------------------------------------------------------------
// Keyboard

export const HEADER_HEIGHT = 36;
export const ROW_HEIGHT = 40;

/** Rows moved by PageDown and PageUp: one screen of rows less one, at least one. */
export function pageStep(clientHeight: number): number {
  return Math.max(1, Math.floor((clientHeight - HEADER_HEIGHT) / ROW_HEIGHT) - 1);
}

/** The active row after a key, clamped to the rows; null for a key the grid does not move on. */
export function moveActive(
  key: string,
  active: number,
  count: number,
  clientHeight: number,
): number | null {
  const last = count - 1;
  const clamp = (i: number) => Math.min(Math.max(i, 0), last);
  switch (key) {
    case "ArrowDown":
      return clamp(active + 1);
    case "ArrowUp":
      return clamp(active - 1);
    case "PageDown":
      return clamp(active + pageStep(clientHeight));
    case "PageUp":
      return clamp(active - pageStep(clientHeight));
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}

// ---------------------------------------------------------------------------------------------
// What the page shows

export type PageView = "loading" | "noScan" | "clean" | "noMatch" | "grid";

export function pageView(snapshot: Snapshot | null, rowCount: number): PageView {
  if (snapshot === null) return "loading";
  if (snapshot.findings.length === 0) return snapshot.last_run === null ? "noScan" : "clean";
  return rowCount === 0 ? "noMatch" : "grid";
}
