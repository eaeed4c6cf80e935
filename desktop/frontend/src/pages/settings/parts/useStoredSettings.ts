// The three database settings of the Settings page: read together, shown at once when changed,
// written one at a time and put back when the write fails.
import { useCallback, useEffect, useRef, useState } from "react";
import { backend, errorText } from "../../../ipc/client";
import {
  MONITOR_DEBOUNCE_DEFAULT,
  parseBoolSetting,
  parseDebounceSetting,
  parseThreadsSetting,
  SETTINGS_KEYS,
} from "../../../shared/scanSetup/parse";

export interface StoredSettings {
  closeToTray: boolean;
  monitorDebounceMs: number;
  scanThreads: number;
}

export const SETTINGS_DEFAULTS: StoredSettings = {
  closeToTray: false,
  monitorDebounceMs: MONITOR_DEBOUNCE_DEFAULT,
  scanThreads: 0,
};

type Client = Pick<typeof backend, "getSetting" | "setSetting">;

/** The stored text of a value. */
function storedText(value: boolean | number): string {
  return typeof value === "boolean" ? (value ? "true" : "false") : String(value);
}

export async function readSettings(client: Client): Promise<StoredSettings> {
  const [tray, delay, threads] = await Promise.all([
    client.getSetting(SETTINGS_KEYS.closeToTray),
    client.getSetting(SETTINGS_KEYS.monitorDebounceMs),
    client.getSetting(SETTINGS_KEYS.scanThreads),
  ]);
  return {
    closeToTray: parseBoolSetting(tray),
    monitorDebounceMs: parseDebounceSetting(delay),
    scanThreads: parseThreadsSetting(threads),
  };
}

export interface SettingsHandle {
  values: StoredSettings;
  loadError: string | null;
  reload: () => void;
  /** Shows `value` at once and writes it; `onFailure` receives the error text. */
  save: <K extends keyof StoredSettings>(
    key: K,
    value: StoredSettings[K],
    onFailure: (error: string) => void,
  ) => void;
}

export function useStoredSettings(client: Client = backend): SettingsHandle {
  const [values, setValues] = useState<StoredSettings>(SETTINGS_DEFAULTS);
  const [loadError, setLoadError] = useState<string | null>(null);
  const mounted = useRef(false);
  const ticket = useRef(0);

  const reload = useCallback(() => {
    ticket.current += 1;
    const mine = ticket.current;
    readSettings(client).then(
      (read) => {
        if (!mounted.current || mine !== ticket.current) return;
        setValues(read);
        setLoadError(null);
      },
      (reason: unknown) => {
        if (mounted.current && mine === ticket.current) setLoadError(errorText(reason));
      },
    );
  }, [client]);

  useEffect(() => {
    mounted.current = true;
    reload();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  const save = useCallback(
    <K extends keyof StoredSettings>(
      key: K,
      value: StoredSettings[K],
      onFailure: (error: string) => void,
    ) => {
      const previous = values[key];
      setValues((v) => ({ ...v, [key]: value }));
      client.setSetting(SETTINGS_KEYS[key], storedText(value)).catch((reason: unknown) => {
        onFailure(errorText(reason));
        // Back to the old value, unless another change has been shown since.
        if (mounted.current) setValues((v) => (v[key] === value ? { ...v, [key]: previous } : v));
      });
    },
    [client, values],
  );

  return { values, loadError, reload, save };
}
