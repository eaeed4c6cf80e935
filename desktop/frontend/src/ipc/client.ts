// The backend client: one method per command, the event subscriptions, the native dialogs and the
// rule by which a failure becomes a message text. It keeps no state and does not look into replies.
import { invokeCommand, isDesktopShell, listen, type Unsubscribe } from "./bridge";
import type {
  AppInfo,
  Diagnostics,
  ExceptionEntry,
  FindingDetail,
  MonitorScan,
  MonitorStatus,
  RedactionSummary,
  RuleCatalogue,
  RuleValidation,
  ScanFinished,
  ScanOptions,
  ScanProgress,
  Snapshot,
  SourceRoot,
} from "./types";

export { isDesktopShell, NOT_IN_SHELL, type Unsubscribe } from "./bridge";

function call<T>(name: string, args: object = {}): Promise<T> {
  return invokeCommand(name, args) as Promise<T>;
}

export const backend = {
  appInfo: () => call<AppInfo>("app_info"),
  setDemo: (enabled: boolean) => call<boolean>("set_demo", { enabled }),
  discover: () => call<SourceRoot[]>("discover"),
  startScan: (options: ScanOptions) => call<null>("start_scan", { options }),
  cancelScan: () => call<null>("cancel_scan"),
  scanRunning: () => call<boolean>("scan_running"),
  snapshot: () => call<Snapshot>("snapshot"),
  findingDetail: (id: string) => call<FindingDetail>("finding_detail", { id }),
  setStatus: (fingerprints: string[], status: string, note?: string) =>
    call<number>("set_status", { fingerprints, status, note: note ?? "" }),
  exceptions: () => call<ExceptionEntry[]>("exceptions"),
  addException: (kind: string, value: string, reason: string, expiresAt?: string | null) =>
    call<number>("add_exception", { kind, value, reason, expiresAt: expiresAt ?? null }),
  removeException: (id: number) => call<boolean>("remove_exception", { id }),
  listRules: () => call<RuleCatalogue>("list_rules"),
  validateCustomRules: (text: string) => call<RuleValidation>("validate_custom_rules", { text }),
  saveCustomRules: (text: string) => call<RuleValidation>("save_custom_rules", { text }),
  exportReport: (format: string, path: string) => call<string>("export_report", { format, path }),
  redactCopy: (source: string, output: string) =>
    call<RedactionSummary>("redact_copy", { source, output }),
  openInEditor: (id: string) => call<null>("open_in_editor", { id }),
  revealInFolder: (id: string) => call<null>("reveal_in_folder", { id }),
  diagnostics: () => call<Diagnostics>("diagnostics"),
  purgeData: () => call<null>("purge_data"),
  getSetting: (key: string) => call<string | null>("get_setting", { key }),
  setSetting: (key: string, value: string) => call<null>("set_setting", { key, value }),
  monitorStart: (debounceMs?: number | null) =>
    call<MonitorStatus>("monitor_start", { debounceMs: debounceMs ?? null }),
  monitorStop: () => call<MonitorStatus>("monitor_stop"),
  monitorStatus: () => call<MonitorStatus>("monitor_status"),

  onScanProgress: (handler: (p: ScanProgress) => void): Promise<Unsubscribe> =>
    listen("scan://progress", handler),
  onScanFinished: (handler: (p: ScanFinished) => void): Promise<Unsubscribe> =>
    listen("scan://finished", handler),
  onScanError: (handler: (text: string) => void): Promise<Unsubscribe> =>
    listen("scan://error", handler),
  onMonitorScan: (handler: (p: MonitorScan) => void): Promise<Unsubscribe> =>
    listen("monitor://scan", handler),

  /** Save dialog with one filter for `extension`; the chosen path, or null. */
  async pickSavePath(defaultPath: string, extension: string): Promise<string | null> {
    if (!isDesktopShell()) return null;
    const dialog = await import("./dialog");
    const answer = await dialog.save({
      defaultPath,
      filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
    return answer as string | null;
  },

  /** Open dialog for one transcript file; the chosen path, or null. */
  async pickTranscriptFile(): Promise<string | null> {
    if (!isDesktopShell()) return null;
    const dialog = await import("./dialog");
    const answer = await dialog.open({
      multiple: false,
      directory: false,
      filters: [{ name: "Transcripts", extensions: ["jsonl", "json", "md", "txt", "log", "zst"] }],
    });
    return typeof answer === "string" ? answer : null;
  },

  /** Open dialog for one folder; the chosen path, or null. */
  async pickFolder(): Promise<string | null> {
    if (!isDesktopShell()) return null;
    const dialog = await import("./dialog");
    const answer = await dialog.open({ multiple: false, directory: true });
    return typeof answer === "string" ? answer : null;
  },
};

export type BackendClient = typeof backend;

/** The message of a failure: a text itself, an Error's message, otherwise "Unexpected error". */
export function errorText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  return "Unexpected error";
}
