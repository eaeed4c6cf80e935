// Pure views of a finding detail reply for the drawer.
import type { AgentKind, Finding, FindingDetail, Location } from "../../ipc/types";
import { shortPath } from "../../i18n/format";

/** How many occurrences are listed at first, and how many more each "Show more" adds. */
export const OCCURRENCE_PAGE = 20;
export const OCCURRENCE_STEP = 100;

/** The occurrence asked for, or else the first one; null when there is none. */
export function shownFinding(detail: FindingDetail, id: string): Finding | null {
  return detail.occurrences.find((f) => f.id === id) ?? detail.occurrences[0] ?? null;
}

export interface OccurrenceStats {
  occurrences: number;
  /** Distinct non-empty session ids. */
  sessions: number;
  /** Distinct non-empty projects. */
  projects: number;
  /** Distinct agents in order of first appearance. */
  agents: AgentKind[];
}

export function occurrenceStats(occurrences: readonly Finding[]): OccurrenceStats {
  const sessions = new Set<string>();
  const projects = new Set<string>();
  const agents: AgentKind[] = [];
  for (const f of occurrences) {
    if (f.session_id) sessions.add(f.session_id);
    if (f.project) projects.add(f.project);
    if (!agents.includes(f.agent)) agents.push(f.agent);
  }
  return {
    occurrences: occurrences.length,
    sessions: sessions.size,
    projects: projects.size,
    agents,
  };
}

export type DeltaTone = "high" | "success" | "muted";

/** A risk factor's delta as shown: "+20", "−15" (a true minus sign) or "0". */
export function deltaText(delta: number): { text: string; tone: DeltaTone } {
  if (delta > 0) return { text: `+${delta}`, tone: "high" };
  if (delta < 0) return { text: `\u2212${Math.abs(delta)}`, tone: "success" };
  return { text: "0", tone: "muted" };
}

/** The short location of an occurrence: the last three path parts with line and column, or the byte offset. */
export function shortLocation(location: Location): string {
  const path = shortPath(location.path, 3);
  return location.line > 0
    ? `${path}:${location.line}:${location.column}`
    : `${path} @ byte ${location.byte_offset}`;
}

export type EditorBlock = "compressed" | "binary" | null;

/** Why the editor cannot open an occurrence at its line, or null when it can. */
export function editorBlock(location: Location): EditorBlock {
  if (location.compressed === true) return "compressed";
  if (location.line <= 0) return "binary";
  return null;
}
