// The Reports page's derivations: the export kinds, default file names, the suggested name of a
// redacted copy and the view of a redaction summary. Pure functions.

export type ExportKind = "html" | "pdf" | "json" | "csv" | "sarif";

export interface ExportKindInfo {
  kind: ExportKind;
  /** The format name the export command receives. */
  format: "html" | "json" | "csv" | "sarif";
  /** The file extension, without a dot. */
  extension: string;
}

/** The five presentations, in display order. The print-ready kind writes the same HTML report. */
export const EXPORT_KINDS: readonly ExportKindInfo[] = [
  { kind: "html", format: "html", extension: "html" },
  { kind: "pdf", format: "html", extension: "html" },
  { kind: "json", format: "json", extension: "json" },
  { kind: "csv", format: "csv", extension: "csv" },
  { kind: "sarif", format: "sarif", extension: "sarif" },
];

const two = (n: number) => String(n).padStart(2, "0");

/** "quorvane-report-YYYY-MM-DD[-print].ext" for the local calendar date of `now`. */
export function defaultReportName(info: ExportKindInfo, now: Date): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const print = info.kind === "pdf" ? "-print" : "";
  return `quorvane-report-${date}${print}.${info.extension}`;
}

export interface CopyName {
  name: string;
  /** Without a dot; "txt" when the source has none. */
  extension: string;
  /** The name in the source's folder. */
  path: string;
}

/**
 * The suggested name of a redacted copy beside `source`: "stem.redacted.ext". A ".zst" ending is
 * dropped (the copy is written uncompressed); a name without an extension gets "txt".
 */
export function redactedCopyName(source: string): CopyName {
  const cut = Math.max(source.lastIndexOf("/"), source.lastIndexOf("\\"));
  const folder = source.slice(0, cut + 1);
  let name = source.slice(cut + 1) || "transcript";
  if (name.length > 4 && name.toLowerCase().endsWith(".zst")) name = name.slice(0, -4);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 && dot < name.length - 1 ? name.slice(dot + 1) : "txt";
  const copy = `${stem}.redacted.${extension}`;
  return { name: copy, extension, path: folder + copy };
}

/** The class of secret each category's placeholder names; any other category is a SECRET. */
const REDACTION_CLASSES: Readonly<Record<string, string>> = {
  "api-keys": "API_KEY",
  passwords: "PASSWORD",
  authentication: "TOKEN",
  "private-keys": "PRIVATE_KEY",
  cloud: "CLOUD_CREDENTIAL",
  databases: "DATABASE_CREDENTIAL",
  financial: "FINANCIAL",
  "personal-data": "PERSONAL_DATA",
  infrastructure: "INFRASTRUCTURE",
};

/** The placeholder the redacted copy holds in place of a secret of the category. */
export function redactionPlaceholder(category: string): string {
  const cls = Object.hasOwn(REDACTION_CLASSES, category) ? REDACTION_CLASSES[category] : undefined;
  return `[REDACTED_${cls ?? "SECRET"}]`;
}

export interface PlaceholderRow {
  /** The placeholder as written in the copy. */
  key: string;
  count: number;
  /** The categories replaced by it, in key order. */
  categories: string[];
  /** Bar width in per cent of the largest count, at least 4. */
  width: number;
}

/**
 * The replaced spans per placeholder, from the counts per category of the redaction's reply:
 * categories that share a placeholder are summed. Largest first, ties by placeholder.
 */
export function placeholderRows(byCategory: Readonly<Record<string, number>>): PlaceholderRow[] {
  const rows = new Map<string, { count: number; categories: string[] }>();
  for (const [category, count] of Object.entries(byCategory).sort(([a], [b]) =>
    a < b ? -1 : a > b ? 1 : 0,
  )) {
    const key = redactionPlaceholder(category);
    const row = rows.get(key) ?? { count: 0, categories: [] };
    row.count += count;
    row.categories.push(category);
    rows.set(key, row);
  }
  const entries = [...rows].sort(([ka, a], [kb, b]) => b.count - a.count || ka.localeCompare(kb));
  const largest = entries[0]?.[1].count ?? 0;
  return entries.map(([key, { count, categories }]) => ({
    key,
    count,
    categories,
    width: Math.max(4, largest > 0 ? (count / largest) * 100 : 0),
  }));
}

/** How the JSON Lines check reads: both counts, whether they agree, or no JSON Lines file. */
export type JsonlView =
  | { kind: "none" }
  | { kind: "all"; valid: number; total: number }
  | { kind: "truncated"; valid: number; total: number };

export function jsonlView(records: readonly [number, number] | null | undefined): JsonlView {
  if (!records) return { kind: "none" };
  const [valid, total] = records;
  return { kind: valid === total ? "all" : "truncated", valid, total };
}
