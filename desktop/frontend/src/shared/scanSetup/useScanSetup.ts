// Loads what a scan can read (the discovery reply) with the saved selection and thread count, and
// saves changes to either at once. State lives per mounted page; replies after unmount are dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { backend, errorText, type BackendClient } from "../../ipc/client";
import type { SourceRoot } from "../../ipc/types";
import { parseThreadsSetting, SETTINGS_KEYS } from "./parse";
import {
  EMPTY_SELECTION,
  parseScanSelection,
  serializeScanSelection,
  type ScanSelection,
} from "./selection";

export interface ScanSetup {
  /** The discovery reply; null until the first successful discovery. */
  sources: SourceRoot[] | null;
  loading: boolean;
  /** The last failure of discovery or of saving a setting. */
  error: string | null;
  selection: ScanSelection;
  /** Saved thread count, 0 = automatic. */
  threads: number;
  setSelection: (selection: ScanSelection) => void;
  setThreads: (n: number) => void;
  /** Discovers again; settles once the reply (or failure) is applied. */
  reload: () => Promise<void>;
}

type Client = Pick<BackendClient, "discover" | "getSetting" | "setSetting">;

/** A saved text, or null when it cannot be read. */
async function readSetting(client: Client, key: string): Promise<string | null> {
  try {
    return await client.getSetting(key);
  } catch {
    return null;
  }
}

type LoadResult =
  | { ok: true; sources: SourceRoot[]; selection: string | null; threads: string | null }
  | { ok: false; error: string };

/** Discovery and the two saved settings, asked for together. */
async function fetchSetup(client: Client): Promise<LoadResult> {
  const [reply, selection, threads] = await Promise.all([
    client.discover().then(
      (sources) => ({ ok: true as const, sources }),
      (reason: unknown) => ({ ok: false as const, error: errorText(reason) }),
    ),
    readSetting(client, SETTINGS_KEYS.scanSelection),
    readSetting(client, SETTINGS_KEYS.scanThreads),
  ]);
  return reply.ok ? { ...reply, selection, threads } : reply;
}

export function useScanSetup(client: Client = backend): ScanSetup {
  const [sources, setSources] = useState<SourceRoot[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [selection, setSelectionState] = useState<ScanSelection>(EMPTY_SELECTION);
  const [threads, setThreadsState] = useState(0);
  const mounted = useRef(true);
  // Only the reply of the latest load is applied, so a slow earlier one never overwrites it.
  const loadTicket = useRef(0);

  const load = useCallback(() => {
    loadTicket.current += 1;
    const ticket = loadTicket.current;
    return fetchSetup(client).then((result) => {
      if (!mounted.current || ticket !== loadTicket.current) return;
      if (result.ok) {
        setSources(result.sources);
        setSelectionState(parseScanSelection(result.selection));
        setThreadsState(parseThreadsSetting(result.threads));
        setError(null);
      } else {
        setError(result.error);
      }
      setLoading(false);
    });
  }, [client]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const save = useCallback(
    (key: string, value: string) => {
      client.setSetting(key, value).catch((reason: unknown) => {
        if (mounted.current) setError(errorText(reason));
      });
    },
    [client],
  );

  const setSelection = useCallback(
    (next: ScanSelection) => {
      setSelectionState(next);
      save(SETTINGS_KEYS.scanSelection, serializeScanSelection(next));
    },
    [save],
  );

  const setThreads = useCallback(
    (n: number) => {
      setThreadsState(n);
      save(SETTINGS_KEYS.scanThreads, String(n));
    },
    [save],
  );

  const reload = useCallback(() => {
    setLoading(true);
    return load();
  }, [load]);

  return { sources, loading, error, selection, threads, setSelection, setThreads, reload };
}
