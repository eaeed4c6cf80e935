// What the AI Sources page derives from one agent home of the discovery reply.
import type { TranslationKey } from "../../i18n/translate";
import type { ScanIssue, Snapshot, SourceRoot } from "../../ipc/types";

/** Agents on the roadmap, in display order; names of products, not translated. */
export const PLANNED_AGENTS = [
  "Cursor",
  "Gemini CLI",
  "GitHub Copilot",
  "Windsurf",
  "Cline",
  "Roo Code",
  "Aider",
  "OpenCode",
] as const;

export interface Text {
  key: TranslationKey;
  params?: Record<string, string | number>;
}

/** Where the home folder came from: the default, demo data or an environment variable. */
export function originText(origin: string): Text {
  if (origin === "default") return { key: "sources.origin.default" };
  if (origin === "demo") return { key: "sources.origin.demo" };
  return { key: "sources.origin.env", params: { name: origin } };
}

/** The format of the agent's history; null when no history folder was found to have one. */
export function formatText(root: SourceRoot): Text | null {
  if (root.status === "not_found") return null;
  return {
    key: root.format_hint.includes("zstd") ? "sources.format.zstd" : "sources.format.jsonl",
  };
}

export function readabilityText(root: SourceRoot): Text {
  if (root.status === "not_found") return { key: "sources.readability.missing" };
  if (root.status === "unreadable") return { key: "sources.readability.none" };
  const unreadable = root.areas.filter((a) => a.exists && !a.readable).length;
  return unreadable === 0
    ? { key: "sources.readability.ok" }
    : { key: "sources.readability.partial", params: { n: unreadable } };
}

/** A scan of a chosen folder or file: the path, and the last run stored before it started. */
export interface CustomScan {
  path: string;
  runBefore: number | null;
}

/** What a finished scan of a chosen location left out, and whether it read anything from it. */
export interface CustomOutcome {
  path: string;
  /** Issues of kind skipped at the chosen path or below it, in the snapshot's order. */
  skipped: ScanIssue[];
  /** No file was read or found unchanged. */
  readNothing: boolean;
}

function within(path: string, chosen: string): boolean {
  if (path === chosen) return true;
  return path.startsWith(chosen.endsWith("/") ? chosen : `${chosen}/`);
}

/**
 * The outcome of a scan of a chosen location once the snapshot holds its run (a newer run than
 * the one stored when it started); null before that.
 */
export function customOutcome(
  scan: CustomScan | null,
  snapshot: Snapshot | null,
): CustomOutcome | null {
  const run = snapshot?.last_run ?? null;
  if (scan === null || snapshot === null || run === null || run.id === scan.runBefore) return null;
  return {
    path: scan.path,
    skipped: snapshot.issues.filter((i) => i.kind === "skipped" && within(i.path, scan.path)),
    readNothing: run.files_scanned + run.files_unchanged === 0,
  };
}
