// Every key the front end keeps in the web view's local storage. Values are texts.

export const STORAGE_KEYS = {
  lang: "qvn.lang",
  theme: "qvn.theme",
  onboarded: "qvn.onboarded",
  /** Followed by a fingerprint: the remediation checklist of that secret (JSON). */
  checklistPrefix: "qvn.checklist.",
  /** The same for the secrets of demo mode, which "Delete all data" in demo mode clears alone. */
  demoChecklistPrefix: "qvn.demo.checklist.",
  /** JSON list of at most 30 saved Findings views. */
  findingsViews: "qvn.findings.views",
  /**
   * What the scans behind the stored results looked for, while none of them looked for everything
   * (JSON); absent once a scan that was not narrowed has completed.
   */
  narrowedScan: "qvn.narrowedScan",
  /** The same for the demo database. */
  demoNarrowedScan: "qvn.demo.narrowedScan",
} as const;

/** The key of the checklist of a secret of the real or the demo database. */
export function checklistKey(demo: boolean, fingerprint: string): string {
  return (demo ? STORAGE_KEYS.demoChecklistPrefix : STORAGE_KEYS.checklistPrefix) + fingerprint;
}

/** The key of the narrowing of the real or the demo database's results. */
export function narrowedScanKey(demo: boolean): string {
  return demo ? STORAGE_KEYS.demoNarrowedScan : STORAGE_KEYS.narrowedScan;
}

/** The part of the Web Storage interface the front end uses. */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem">;

/** A storage whose keys can also be removed one by one. */
export type RemovableStorage = KeyValueStorage & Pick<Storage, "removeItem">;

/** A storage whose keys can also be listed and removed, as the page's local storage can. */
export type ListedStorage = RemovableStorage & Pick<Storage, "key" | "length">;

/** The page's local storage, or null when it cannot be reached at all. */
export function pageStorage(): ListedStorage | null {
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

/** A stored JSON text read back: its value, or undefined when the text is absent or not JSON. */
export function parseStoredJson(text: string | null | undefined): unknown {
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A stored JSON object read back: its members, or null when absent, not JSON or not an object. */
export function parseStoredObject(text: string | null | undefined): Record<string, unknown> | null {
  const value = parseStoredJson(text);
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/** Removes every key that begins with the prefix; a storage that refuses is left as it is. */
export function removeStoredPrefix(storage: ListedStorage | null, prefix: string): void {
  if (storage === null) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (key?.startsWith(prefix)) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // Unavailable storage.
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

/** Removes a key; a storage that refuses is left as it is. */
export function removeStored(storage: RemovableStorage | null, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // Unavailable storage.
  }
}
