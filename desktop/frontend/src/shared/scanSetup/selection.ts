// What the user has ticked for a scan, how it is stored, and how it becomes the options of a scan.
// Pure functions over plain data: a selection is never changed in place.
import type { ScanMode, ScanOptions, SourceArea, SourceRoot } from "../../ipc/types";

/** Ticked agents and areas; an agent or area that is not in its map keeps its default. */
export interface ScanSelection {
  agents: Readonly<Record<string, boolean>>;
  areas: Readonly<Record<string, boolean>>;
}

export interface SelectionTotals {
  /** Roots with at least one selected area. */
  agents: number;
  /** Distinct selected area ids. */
  areas: number;
  files: number;
  bytes: number;
  sessions: number;
}

export const EMPTY_SELECTION: ScanSelection = Object.freeze({
  agents: Object.freeze({}),
  areas: Object.freeze({}),
});

export const SCAN_MODES: readonly ScanMode[] = ["quick", "full", "deep", "privacy"];

export type AreaKind = "default" | "optin" | "deep";

const ENTRY_NAME = /^[a-z0-9_.-]{1,64}$/;
const MAX_ENTRIES = 128;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Keeps the well-formed entries of one stored map, in their order, at most 128 of them. */
function sanitizeMap(value: unknown): Record<string, boolean> {
  const kept: Record<string, boolean> = {};
  if (!isPlainObject(value)) return kept;
  let count = 0;
  for (const [name, on] of Object.entries(value)) {
    if (count >= MAX_ENTRIES) break;
    if (typeof on !== "boolean" || !ENTRY_NAME.test(name)) continue;
    kept[name] = on;
    count += 1;
  }
  return kept;
}

/** Reads a stored selection; anything unreadable gives the empty selection. */
export function parseScanSelection(text: string | null | undefined): ScanSelection {
  if (!text) return EMPTY_SELECTION;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return EMPTY_SELECTION;
  }
  if (!isPlainObject(value)) return EMPTY_SELECTION;
  return { agents: sanitizeMap(value.agents), areas: sanitizeMap(value.areas) };
}

export function serializeScanSelection(selection: ScanSelection): string {
  return JSON.stringify({ v: 1, agents: selection.agents, areas: selection.areas });
}

/** An agent is scanned unless it was unticked. */
export function isAgentSelected(selection: ScanSelection, agent: string): boolean {
  return Object.hasOwn(selection.agents, agent) ? selection.agents[agent] === true : true;
}

/** An area is scanned when ticked, or by its default when never touched. */
export function isAreaSelected(selection: ScanSelection, area: SourceArea): boolean {
  return Object.hasOwn(selection.areas, area.id)
    ? selection.areas[area.id] === true
    : area.default_enabled;
}

export function withAgent(selection: ScanSelection, agent: string, on: boolean): ScanSelection {
  return { agents: { ...selection.agents, [agent]: on }, areas: selection.areas };
}

export function withArea(selection: ScanSelection, areaId: string, on: boolean): ScanSelection {
  return { agents: selection.agents, areas: { ...selection.areas, [areaId]: on } };
}

export function areaKind(area: SourceArea): AreaKind {
  if (area.deep_only) return "deep";
  return area.default_enabled ? "default" : "optin";
}

/**
 * The areas a scan in `mode` reads, in reply order, each with its root: the selected areas of
 * selected agents whose home was found; deep-only areas only in a deep scan. A ticked area that
 * does not exist on disk is still included.
 */
function selectedAreas(
  selection: ScanSelection,
  sources: readonly SourceRoot[],
  mode: ScanMode,
): { root: SourceRoot; area: SourceArea }[] {
  const picked: { root: SourceRoot; area: SourceArea }[] = [];
  for (const root of sources) {
    if (root.status !== "supported" || !isAgentSelected(selection, root.agent)) continue;
    for (const area of root.areas) {
      if (area.deep_only && mode !== "deep") continue;
      if (isAreaSelected(selection, area)) picked.push({ root, area });
    }
  }
  return picked;
}

/** The options of a scan of the selection, or null when nothing would be read. */
export function buildScanOptions(
  selection: ScanSelection,
  sources: readonly SourceRoot[],
  mode: ScanMode,
  extra: { threads?: number; categories?: readonly string[] } = {},
): ScanOptions | null {
  const picked = selectedAreas(selection, sources, mode);
  if (picked.length === 0) return null;
  const agents: string[] = [];
  for (const { root } of picked) if (!agents.includes(root.agent)) agents.push(root.agent);
  const options: ScanOptions = { mode, agents, areas: picked.map(({ area }) => area.id) };
  if (extra.threads !== undefined && extra.threads > 0) options.threads = extra.threads;
  if (extra.categories !== undefined && extra.categories.length > 0) {
    options.categories = [...extra.categories];
  }
  return options;
}

/** What a scan of the selection covers, summed over every area whose id is selected. */
export function selectionTotals(
  selection: ScanSelection,
  sources: readonly SourceRoot[],
  mode: ScanMode,
): SelectionTotals {
  const ids = new Set(selectedAreas(selection, sources, mode).map(({ area }) => area.id));
  const totals: SelectionTotals = { agents: 0, areas: ids.size, files: 0, bytes: 0, sessions: 0 };
  for (const root of sources) {
    let counted = false;
    for (const area of root.areas) {
      if (!ids.has(area.id)) continue;
      totals.files += area.files;
      totals.bytes += area.bytes;
      totals.sessions += area.sessions;
      counted = true;
    }
    if (counted) totals.agents += 1;
  }
  return totals;
}

/**
 * True when a selected agent's found home has a selected deep-only area that `mode` skips.
 */
export function hasSkippedDeepAreas(
  selection: ScanSelection,
  sources: readonly SourceRoot[],
  mode: ScanMode,
): boolean {
  if (mode === "deep") return false;
  return sources.some(
    (root) =>
      root.status === "supported" &&
      isAgentSelected(selection, root.agent) &&
      root.areas.some((area) => area.deep_only && isAreaSelected(selection, area)),
  );
}
