// Dates as people type them: day, month and year in the order of the interface language (as the
// formatters show them), held as ISO dates (2026-12-31), which is what the commands take.

/** The separator between day, month and year that the language writes. */
function separator(lang: string): string {
  return lang === "nl" ? "-" : "/";
}

function daysIn(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

function iso(year: number, month: number, day: number): string | null {
  if (!Number.isInteger(year + month + day)) return null;
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return null;
  return `${String(year)}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/**
 * The ISO date a typed text names: day, month and a four-digit year separated by "-", "/", "."
 * or a space (31-12-2026, 31/12/2026, 1.2.2027), or an ISO date as is. "" for an empty text,
 * null for one that is no date of the calendar.
 */
export function parseDateText(text: string): string | null {
  const t = text.trim();
  if (t === "") return "";
  const isoForm = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (isoForm) return iso(Number(isoForm[1]), Number(isoForm[2]), Number(isoForm[3]));
  const dayFirst = /^(\d{1,2})[-/. ](\d{1,2})[-/. ](\d{4})$/.exec(t);
  if (dayFirst) return iso(Number(dayFirst[3]), Number(dayFirst[2]), Number(dayFirst[1]));
  return null;
}

/** An ISO date as the language writes it (31-12-2026, 31/12/2026); other text unchanged. */
export function formatDateText(value: string, lang: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!m) return value;
  const sep = separator(lang);
  return `${m[3] ?? ""}${sep}${m[2] ?? ""}${sep}${m[1] ?? ""}`;
}
