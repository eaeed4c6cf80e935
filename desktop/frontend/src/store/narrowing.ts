// What a scan looked for when it looked for less than everything: some categories, personal data
// only (privacy mode), or one project. The stored scan runs do not keep the categories or the
// project, so the front end remembers what the scans it started looked for, from the moment each
// starts.
import type { ScanOptions, Snapshot } from "../ipc/types";
import { parseStoredObject } from "./storage";

export interface ScanNarrowing {
  /** Category ids, in the order sent; empty: every category. */
  categories: string[];
  /** Privacy mode: only the findings of privacy rules. */
  privacy: boolean;
  /** The project filter; null: every project. */
  project: string | null;
}

const LIST_MAX = 64;
const TEXT_MAX = 256;

/** What a scan of these options leaves out, as the backend narrows it; null when nothing. */
export function narrowingOf(options: ScanOptions): ScanNarrowing | null {
  const categories = options.categories ?? [];
  const privacy = options.mode === "privacy";
  // A blank project filters nothing (the backend drops it).
  const project =
    typeof options.project === "string" && options.project.trim() !== "" ? options.project : null;
  if (categories.length === 0 && !privacy && project === null) return null;
  return { categories: [...categories], privacy, project };
}

/**
 * Whether a scan of these options reads every area that the stored scans which ran to their end
 * read. A scan of some agents, some areas or custom folders alone leaves the results of the other
 * areas as they were, and so what they looked for there.
 */
export function readsStoredAreas(options: ScanOptions, snapshot: Snapshot | null): boolean {
  const agents = options.agents ?? [];
  const areas = options.areas ?? [];
  const customOnly = (options.customPaths ?? []).length > 0 && agents.length === 0;
  if (!customOnly && agents.length === 0 && areas.length === 0) return true;
  const read = (snapshot?.scanned_areas ?? []).filter((id) => id !== "custom");
  // Only agents named: which of their areas the scan reads is the backend's choice.
  if (customOnly || areas.length === 0) return read.length === 0;
  return read.every((id) => areas.includes(id));
}

/**
 * The stored text of a narrowing. `scanning`: written as a narrowed scan starts, so that a page
 * reloaded while it runs still knows what the scan that is running looks for.
 */
export function narrowingText(n: ScanNarrowing, scanning = false): string {
  const value = { categories: n.categories, privacy: n.privacy, project: n.project };
  return JSON.stringify(scanning ? { ...value, scanning: true } : value);
}

/** Whether a stored text was written as a narrowed scan started, and that scan has not ended. */
export function isScanningText(text: string | null): boolean {
  return parseStoredObject(text)?.scanning === true && parseNarrowing(text) !== null;
}

/** A stored text read back; null when absent, not a narrowing, or one that leaves nothing out. */
export function parseNarrowing(text: string | null): ScanNarrowing | null {
  const value = parseStoredObject(text);
  if (value === null) return null;
  const { categories, privacy, project } = value;
  if (!Array.isArray(categories) || typeof privacy !== "boolean") return null;
  if (project !== null && typeof project !== "string") return null;
  const ids = categories
    .filter((c): c is string => typeof c === "string" && c !== "")
    .slice(0, LIST_MAX)
    .map((c) => c.slice(0, TEXT_MAX));
  const filter = project === null || project.trim() === "" ? null : project.slice(0, TEXT_MAX);
  if (ids.length === 0 && !privacy && filter === null) return null;
  return { categories: ids, privacy, project: filter };
}
