// The remediation checklist of each secret, kept on this device: which advice steps the user has
// ticked. Stored per fingerprint as JSON, apart for the real and the demo database (deleting one's
// data leaves the other's checklists); a page-wide cache lets every open view of one checklist
// (the drawer's, the Remediation board's) see each write at once.
import { useCallback, useSyncExternalStore } from "react";
import {
  checklistKey,
  pageStorage,
  parseStoredObject,
  removeStoredPrefix,
  STORAGE_KEYS,
  writeStored,
  type ListedStorage,
} from "../store/storage";
import { appStore, useAppStore } from "../store/store";

export interface RemediationChecklist {
  /** The advice key the ticks belong to. */
  key: string;
  /** Ticked step ids ("a0" for the first advice step, "w2" for the third always-do step). */
  done: string[];
  /** Number of steps when last written. */
  total: number;
}

const KEY_MAX = 64;
const TOTAL_MAX = 999;
const ITEM_ID = /^[aw]\d{1,3}$/;

export function checklistItemId(kind: "advice" | "always", n: number): string {
  return `${kind === "advice" ? "a" : "w"}${n}`;
}

/** A stored text read back; null when absent or not a checklist record. */
export function parseChecklist(text: string | null): RemediationChecklist | null {
  const value = parseStoredObject(text);
  if (value === null) return null;
  const { key, done, total } = value;
  if (typeof key !== "string" || !Array.isArray(done)) return null;
  if (typeof total !== "number" || !Number.isFinite(total)) return null;
  const ids: string[] = [];
  for (const id of done)
    if (typeof id === "string" && ITEM_ID.test(id) && !ids.includes(id)) ids.push(id);
  return {
    key: key.slice(0, KEY_MAX),
    done: ids,
    total: Math.min(TOTAL_MAX, Math.max(0, Math.trunc(total))),
  };
}

/**
 * The record for the current advice: the stored ticks that still name a step, in step order, kept
 * only while the advice key is the same.
 */
export function buildChecklist(
  stored: RemediationChecklist | null,
  key: string,
  adviceCount: number,
  alwaysCount: number,
): RemediationChecklist {
  const ids = [
    ...Array.from({ length: adviceCount }, (_, n) => checklistItemId("advice", n)),
    ...Array.from({ length: alwaysCount }, (_, n) => checklistItemId("always", n)),
  ];
  const ticked = stored !== null && stored.key === key ? new Set(stored.done) : new Set<string>();
  return { key, done: ids.filter((id) => ticked.has(id)), total: ids.length };
}

/** Whether `built` says the same as `stored`; when not, `built` is written. */
export function sameChecklist(
  stored: RemediationChecklist | null,
  built: RemediationChecklist | null,
): boolean {
  if (stored === null || built === null) return stored === built;
  return (
    stored.key === built.key &&
    stored.total === built.total &&
    stored.done.length === built.done.length &&
    stored.done.every((id) => built.done.includes(id))
  );
}

/** `record` with `id` ticked (appended) or unticked (removed). */
export function toggleChecklistItem(
  record: RemediationChecklist,
  id: string,
): RemediationChecklist {
  const done = record.done.includes(id)
    ? record.done.filter((d) => d !== id)
    : [...record.done, id];
  return { ...record, done };
}

/** The checklist progress in whole per cent; 0 when there are no steps. */
export function checklistPercent(done: number, total: number): number {
  return total > 0 ? Math.round((done * 100) / total) : 0;
}

/** Each call names the database the secret belongs to: `demo` true for demo mode's. */
export interface ChecklistStore {
  read: (fingerprint: string, demo?: boolean) => RemediationChecklist | null;
  write: (fingerprint: string, record: RemediationChecklist, demo?: boolean) => void;
  subscribe: (listener: () => void) => () => void;
  /** Forgets the checklist of every secret of one database, stored and cached (its data is deleted). */
  clear: (demo?: boolean) => void;
}

/**
 * The cache over the storage. A storage that cannot be read gives none; a failed write is ignored
 * and the cache keeps the new record for the life of the page.
 */
export function createChecklistStore(storage: ListedStorage | null): ChecklistStore {
  const cache = new Map<string, RemediationChecklist | null>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const l of [...listeners]) l();
  };
  return {
    read(fingerprint, demo = false) {
      const at = checklistKey(demo, fingerprint);
      if (cache.has(at)) return cache.get(at) ?? null;
      let text: string | null = null;
      try {
        text = storage?.getItem(at) ?? null;
      } catch {
        text = null;
      }
      const record = parseChecklist(text);
      cache.set(at, record);
      return record;
    },
    write(fingerprint, record, demo = false) {
      const at = checklistKey(demo, fingerprint);
      cache.set(at, record);
      const { key, done, total } = record;
      writeStored(storage, at, JSON.stringify({ key, done, total }));
      notify();
    },
    clear(demo = false) {
      // Neither prefix begins the other, so one database's keys never match the other's.
      const prefix = demo ? STORAGE_KEYS.demoChecklistPrefix : STORAGE_KEYS.checklistPrefix;
      removeStoredPrefix(storage, prefix);
      for (const at of [...cache.keys()]) if (at.startsWith(prefix)) cache.delete(at);
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The page's checklists. */
export const checklists: ChecklistStore = createChecklistStore(pageStorage());

/** Stores the checklist of a secret of the database in use. */
export function writeChecklist(fingerprint: string, record: RemediationChecklist): void {
  checklists.write(fingerprint, record, appStore.getState().info?.demo === true);
}

/** Forgets the remediation checklists of every secret of the real or the demo database. */
export function clearChecklists(demo: boolean): void {
  checklists.clear(demo);
}

/**
 * The stored checklist of a secret of the database in use, or null; the caller redraws after
 * every write.
 */
export function useChecklist(
  fingerprint: string,
  store: ChecklistStore = checklists,
): RemediationChecklist | null {
  const demo = useAppStore((s) => s.info?.demo === true);
  const read = useCallback(() => store.read(fingerprint, demo), [store, fingerprint, demo]);
  return useSyncExternalStore(store.subscribe, read, read);
}
