// What the AI Sources page derives from one agent home of the discovery reply.
import type { TranslationKey } from "../../i18n/translate";
import type { SourceRoot } from "../../ipc/types";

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

export function formatText(root: SourceRoot): Text {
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
