// Saved views of the Findings page: a name, a row grouping and the two filters, kept in the web
// view's local storage. Whatever is read back, from storage or from the current filter, is
// sanitised: unknown names are dropped, never handed to the matcher.
import { SEVERITY_ORDER, STATUS_ORDER } from "../../components";
import type { FindingFilter } from "../../store/store";
import {
  parseStoredJson,
  readStored,
  STORAGE_KEYS,
  writeStored,
  type KeyValueStorage,
} from "../../store/storage";
import { AGENT_ORDER, EXPOSURE_ORDER, ORIGIN_ORDER, type ExtraFilter, type Mode } from "./model";

export interface SavedView {
  id: string;
  name: string;
  mode: Mode;
  filter: FindingFilter;
  extra: ExtraFilter;
}

export const VIEWS_MAX = 30;
export const VIEW_NAME_MAX = 60;
const TEXT_MAX = 1024;
const TEXT_LIST_MAX = 200;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isText(value: unknown): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= TEXT_MAX;
}

/** The known names the value holds, in their canonical order; undefined when none. */
function knownNames(value: unknown, order: readonly string[]): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const kept = order.filter((name) => value.includes(name));
  return kept.length > 0 ? kept : undefined;
}

/** Texts of 1 to 1024 characters, duplicates dropped, at most 200; undefined when none. */
function textList(value: unknown): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const kept = [...new Set(value.filter(isText))].slice(0, TEXT_LIST_MAX);
  return kept.length > 0 ? kept : undefined;
}

function withoutAbsent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as T;
}

/** A filter read from anywhere, cleaned: never a search text, only known and well-formed fields. */
export function sanitizeFilter(value: unknown): FindingFilter {
  if (!isRecord(value)) return {};
  const text = (v: unknown) => (isText(v) ? v : undefined);
  const date = (v: unknown) => (typeof v === "string" && DATE.test(v) ? v : undefined);
  return withoutAbsent<FindingFilter>({
    severity: knownNames(value.severity, SEVERITY_ORDER),
    agent: knownNames(value.agent, AGENT_ORDER),
    category: textList(value.category),
    origin: knownNames(value.origin, ORIGIN_ORDER),
    status: knownNames(value.status, STATUS_ORDER),
    risk: knownNames(value.risk, SEVERITY_ORDER),
    project: text(value.project),
    session: text(value.session),
    fingerprint: text(value.fingerprint),
    ruleId: text(value.ruleId),
    privacy: typeof value.privacy === "boolean" ? value.privacy : undefined,
    privacyData: typeof value.privacyData === "boolean" ? value.privacyData : undefined,
    firstSeen: text(value.firstSeen),
    from: date(value.from),
    to: date(value.to),
  });
}

export function sanitizeExtra(value: unknown): ExtraFilter {
  if (!isRecord(value)) return {};
  return withoutAbsent<ExtraFilter>({
    exposure: knownNames(value.exposure, EXPOSURE_ORDER),
    projects: textList(value.projects),
    rules: textList(value.rules),
  });
}

function sanitizeView(value: unknown): SavedView | null {
  if (!isRecord(value)) return null;
  const { id, name } = value;
  if (!isText(id) || !isText(name) || name.trim() === "") return null;
  return {
    id,
    name,
    mode: value.mode === "all" ? "all" : "unique",
    filter: sanitizeFilter(value.filter),
    extra: sanitizeExtra(value.extra),
  };
}

/** The stored views, newest first; none when the text is missing, not JSON or not a list. */
export function parseViews(text: string | null): SavedView[] {
  const parsed = parseStoredJson(text);
  if (!Array.isArray(parsed)) return [];
  const views: SavedView[] = [];
  for (const entry of parsed) {
    const view = sanitizeView(entry);
    if (view !== null) views.push(view);
    if (views.length === VIEWS_MAX) break;
  }
  return views;
}

export function readViews(storage: KeyValueStorage | null): SavedView[] {
  return parseViews(readStored(storage, STORAGE_KEYS.findingsViews));
}

/** Writes the first 30 views, each sanitised again; a storage failure is ignored. */
export function writeViews(storage: KeyValueStorage | null, views: readonly SavedView[]): void {
  const clean = views.slice(0, VIEWS_MAX).flatMap((v) => sanitizeView(v) ?? []);
  writeStored(storage, STORAGE_KEYS.findingsViews, JSON.stringify(clean));
}

/** A new id: the time in milliseconds in base 36, then six random base-36 characters. */
export function newViewId(now: number, random: number): string {
  return now.toString(36) + random.toString(36).slice(2, 8).padEnd(6, "0");
}

/** The views with a new one first; a view of the same name goes, and the list is cut to 30. */
export function addView(
  views: readonly SavedView[],
  draft: { id: string; name: string; mode: Mode; filter: FindingFilter; extra: ExtraFilter },
): SavedView[] {
  const name = draft.name.trim().slice(0, VIEW_NAME_MAX);
  const view: SavedView = {
    id: draft.id,
    name,
    mode: draft.mode,
    filter: sanitizeFilter(draft.filter),
    extra: sanitizeExtra(draft.extra),
  };
  return [view, ...views.filter((v) => v.name !== name)].slice(0, VIEWS_MAX);
}

export function removeView(views: readonly SavedView[], id: string): SavedView[] {
  return views.filter((v) => v.id !== id);
}
