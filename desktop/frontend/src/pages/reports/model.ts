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

export interface CategoryRow {
  key: string;
  count: number;
  /** Bar width in per cent of the largest count, at least 4. */
  width: number;
}

/** The replaced spans per placeholder, largest first, ties by key in locale order. */
export function categoryRows(byCategory: Readonly<Record<string, number>>): CategoryRow[] {
  const entries = Object.entries(byCategory).sort(
    ([ka, a], [kb, b]) => b - a || ka.localeCompare(kb),
  );
  const largest = entries[0]?.[1] ?? 0;
  return entries.map(([key, count]) => ({
    key,
    count,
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
