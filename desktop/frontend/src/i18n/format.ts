// Display formatting of numbers, sizes, durations, time stamps, paths and finding locations.
import type { Location } from "../ipc/types";
import { translateKey } from "./translate";

export { formatNumber } from "./number";

/** `value` rounded to `decimals` places, with a full stop as decimal mark. */
function fixed(value: number, decimals: number): string {
  const scale = 10 ** decimals;
  return (Math.round(value * scale) / scale).toFixed(decimals);
}

const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/**
 * Size in units of 1024: "512 B", "1.5 KB", "150 KB". One decimal below 100 of the unit, none from
 * 100 up. A value that rounds up to 1024 of a unit is shown in the next one ("1.0 MB", not
 * "1024 KB"); sizes of a petabyte and more stay in TB.
 */
export function formatBytes(n: number): string {
  const last = BYTE_UNITS.length - 1;
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < last) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${n} B`;
  let text = fixed(value, value < 100 ? 1 : 0);
  if (Number(text) >= 1024 && unit < last) {
    value /= 1024;
    unit += 1;
    text = fixed(value, 1);
  }
  return `${text} ${BYTE_UNITS[unit] ?? "TB"}`;
}

/**
 * Duration: "999 ms", "1.00 s", "12.3 s", "2m 5s". Seconds that round up to a whole minute are
 * carried ("2m 0s", not "1m 60s").
 */
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${ms} ms`;
  const s = ms / 1000;
  // Rounded from the milliseconds, so that 1005 ms is 1.01 s whatever the binary form of 1.005.
  if (s < 10) return `${(Math.round(ms / 10) / 100).toFixed(2)} s`;
  if (s < 60) return `${(Math.round(ms / 100) / 10).toFixed(1)} s`;
  let minutes = Math.floor(s / 60);
  let seconds = Math.round(s - minutes * 60);
  if (seconds === 60) {
    minutes += 1;
    seconds = 0;
  }
  return `${minutes}m ${seconds}s`;
}

function parseTime(text: string): Date | null {
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

function dateLocale(lang: string): string {
  return lang === "nl" ? "nl-NL" : "en-GB";
}

/** Date with hours and minutes in the local time zone; "—" when empty; unparsable text as is. */
export function formatDateTime(text: string | null | undefined, lang = "en"): string {
  if (!text) return "—";
  const d = parseTime(text);
  if (d === null) return text;
  return d.toLocaleString(dateLocale(lang), {
    year: "numeric",
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** Date only in the local time zone; "—" when empty; unparsable text as is. */
export function formatDate(text: string | null | undefined, lang = "en"): string {
  if (!text) return "—";
  const d = parseTime(text);
  if (d === null) return text;
  return d.toLocaleDateString(dateLocale(lang), {
    year: "numeric",
    month: "short",
    day: "numeric",
  });
}

const RELATIVE_UNITS: readonly [
  limit: number,
  seconds: number,
  unit: Intl.RelativeTimeFormatUnit,
][] = [
  [60, 1, "second"],
  [3600, 60, "minute"],
  [86_400, 3600, "hour"],
  [2_592_000, 86_400, "day"],
  [31_536_000, 2_592_000, "month"],
];

/** The unit for a distance of `a` seconds, and its length in seconds. */
function relativeUnit(a: number): [seconds: number, unit: Intl.RelativeTimeFormatUnit] {
  for (const [limit, seconds, unit] of RELATIVE_UNITS) if (a < limit) return [seconds, unit];
  return [31_536_000, "year"];
}

/**
 * Time relative to now ("5 minutes ago", "yesterday", "in 2 hours"); `now` in milliseconds since
 * the epoch. A view that shows one reads now from useNow (clock.tsx), so that it moves on.
 */
export function formatRelative(
  text: string | null | undefined,
  lang = "en",
  now: number = Date.now(),
): string {
  if (!text) return "—";
  const d = parseTime(text);
  if (d === null) return text;
  const r = (now - d.getTime()) / 1000;
  const [length, unit] = relativeUnit(Math.abs(r));
  // `+ 0` turns -0 into 0, which the locale words as "now" or "today".
  const amount = Math.round(-r / length) + 0;
  return new Intl.RelativeTimeFormat(lang === "nl" ? "nl" : "en", { numeric: "auto" }).format(
    amount,
    unit,
  );
}

/** "path:line:column", or "path @ byte N" for a position known only as a byte offset. */
export function formatLocation(location: Location): string {
  if (location.line === 0) return `${location.path} @ byte ${location.byte_offset}`;
  return `${location.path}:${location.line}:${location.column}`;
}

function pathParts(path: string): string[] {
  return path.split(/[\\/]/).filter((part) => part !== "");
}

/** The last `keep` components behind "…/", joined by "/"; a short path unchanged. */
export function shortPath(path: string, keep = 2): string {
  const parts = pathParts(path);
  if (parts.length <= keep) return path;
  return `…/${parts.slice(-keep).join("/")}`;
}

/**
 * A short name for each of the paths that tells it from the others: its last component where no
 * other path ends in the same one, else as few last components as set it apart, joined by "/"
 * ("client-a/repo" beside "client-b/repo"). A path that no suffix sets apart keeps its full text.
 */
export function distinctNames(paths: Iterable<string>): Map<string, string> {
  const all = [...new Set(paths)].map((path) => ({ path, parts: pathParts(path) }));
  const names = new Map<string, string>();
  let pending = all;
  for (let keep = 1; pending.length > 0; keep += 1) {
    const suffix = (parts: string[]) => parts.slice(-keep).join("/");
    const counts = new Map<string, number>();
    for (const { parts } of all) counts.set(suffix(parts), (counts.get(suffix(parts)) ?? 0) + 1);
    pending = pending.filter(({ path, parts }) => {
      if (parts.length <= keep) names.set(path, path);
      else if (counts.get(suffix(parts)) === 1) names.set(path, suffix(parts));
      else return true;
      return false;
    });
  }
  return names;
}

/** The last path component; "—" for an empty path. */
export function baseName(path: string | null | undefined): string {
  if (!path) return "—";
  return pathParts(path).at(-1) ?? path;
}

/** Whole-number percentage of part in whole; "0%" when whole is 0 or less. */
export function formatPercent(part: number, whole: number): string {
  if (whole <= 0) return "0%";
  return `${Math.round((part / whole) * 100)}%`;
}

/** The display name of a category; a category neither dictionary knows shows as its id. */
export function categoryLabel(lang: string, id: string): string {
  const key = `category.${id}`;
  const text = translateKey(lang, key);
  return text === key ? id : text;
}
