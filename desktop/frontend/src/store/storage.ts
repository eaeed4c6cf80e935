// Every key the front end keeps in the web view's local storage. Values are texts.

export const STORAGE_KEYS = {
  lang: "qvn.lang",
  theme: "qvn.theme",
  onboarded: "qvn.onboarded",
  /** Followed by a fingerprint: the remediation checklist of that secret (JSON). */
  checklistPrefix: "qvn.checklist.",
  /** JSON list of at most 30 saved Findings views. */
  findingsViews: "qvn.findings.views",
} as const;

/** The part of the Web Storage interface the front end uses. */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem">;

/** The page's local storage, or null when it cannot be reached at all. */
export function pageStorage(): KeyValueStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The stored text, or null when the key is absent or the storage cannot be read. */
export function readStored(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores a text; any failure is ignored and the page goes on with the value in memory. */
export function writeStored(storage: KeyValueStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Full or unavailable storage.
  }
}
