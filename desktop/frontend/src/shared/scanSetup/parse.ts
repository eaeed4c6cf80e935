// The front end's own settings: their keys, the parsers that read their stored texts, and the
// choices offered for the monitor delay and the scan's thread count. No state, no calls.

/** Keys of the settings the front end stores through the backend; each text equals its name. */
export const SETTINGS_KEYS = {
  closeToTray: "closeToTray",
  monitorDebounceMs: "monitorDebounceMs",
  scanThreads: "scanThreads",
  scanSelection: "scanSelection",
} as const;

export type SettingsKey = (typeof SETTINGS_KEYS)[keyof typeof SETTINGS_KEYS];

export const MONITOR_DEBOUNCE_DEFAULT = 3000;
const MONITOR_DEBOUNCE_MIN = 500;
const MONITOR_DEBOUNCE_MAX = 60000;
const MAX_THREADS = 32;

/** Monitor delays offered, in milliseconds, ascending. */
export const MONITOR_DEBOUNCE_CHOICES: readonly number[] = [
  500, 1000, 2000, 3000, 5000, 10000, 30000, 60000,
];

/** Exactly "true" or "false"; anything else, absent included, gives the fallback. */
export function parseBoolSetting(text: string | null | undefined, fallback = false): boolean {
  if (text === "true") return true;
  if (text === "false") return false;
  return fallback;
}

/** A plain decimal count of 1 to 9 digits, white space around it allowed; else null. */
function parseUintSetting(text: string | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  const trimmed = text.trim();
  return /^\d{1,9}$/.test(trimmed) ? Number(trimmed) : null;
}

/** The monitor's delay in milliseconds: the default when unset or unreadable, else clamped. */
export function parseDebounceSetting(text: string | null | undefined): number {
  const value = parseUintSetting(text);
  if (value === null) return MONITOR_DEBOUNCE_DEFAULT;
  return Math.min(MONITOR_DEBOUNCE_MAX, Math.max(MONITOR_DEBOUNCE_MIN, value));
}

/** The scan's thread count, 0 meaning automatic; unreadable gives 0, and at most 32. */
export function parseThreadsSetting(text: string | null | undefined): number {
  const value = parseUintSetting(text);
  return value === null ? 0 : Math.min(MAX_THREADS, value);
}

/** The browser's number of logical processors, 4 when it reports none. */
export function cpuCount(): number {
  const reported = typeof navigator === "undefined" ? 0 : navigator.hardwareConcurrency;
  return typeof reported === "number" && reported > 0 ? reported : 4;
}

/**
 * Thread counts offered: 0 (automatic), the powers of two below the processor count, the count
 * itself (at most 32), and the saved count when it is none of these; ascending, no duplicates.
 */
export function threadChoices(cpus: number, current = 0): number[] {
  const whole = Number.isFinite(cpus) ? Math.floor(cpus) : 1;
  const n = Math.min(MAX_THREADS, Math.max(1, whole));
  const choices = new Set<number>([0]);
  for (let p = 1; p < n; p *= 2) choices.add(p);
  choices.add(n);
  if (current > 0) choices.add(Math.min(MAX_THREADS, current));
  return [...choices].sort((a, b) => a - b);
}
