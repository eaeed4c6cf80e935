// The front end's one shared state and its actions.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { backend, errorText, isDesktopShell, type BackendClient } from "../ipc/client";
import type { AppInfo, ScanFinished, ScanOptions, ScanProgress, Snapshot } from "../ipc/types";
import type { Lang } from "../i18n/translate";
import {
  isScanningText,
  narrowingOf,
  narrowingText,
  parseNarrowing,
  readsStoredAreas,
  type ScanNarrowing,
} from "./narrowing";
import {
  narrowedScanKey,
  pageStorage,
  readStored,
  removeStored,
  STORAGE_KEYS,
  writeStored,
  type RemovableStorage,
} from "./storage";

export type { ScanNarrowing } from "./narrowing";

export type Route =
  | "overview"
  | "findings"
  | "sources"
  | "projects"
  | "sessions"
  | "live"
  | "exposure"
  | "privacy"
  | "rules"
  | "remediation"
  | "reports"
  | "diagnostics"
  | "settings"
  | "about";

export type Theme = "dark" | "light" | "system";

/** The scan as the front end sees it. */
export interface ScanState {
  running: boolean;
  progress: ScanProgress | null;
  last: ScanFinished | null;
  error: string | null;
}

export type ToastKind = "info" | "success" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

/** Constraints of the Findings page; an absent field, empty list or empty text constrains nothing. */
export interface FindingFilter {
  severity?: string[];
  agent?: string[];
  category?: string[];
  origin?: string[];
  status?: string[];
  /** Risk levels (severity names) of the finding's own risk. */
  risk?: string[];
  project?: string;
  session?: string;
  fingerprint?: string;
  ruleId?: string;
  privacy?: boolean;
  /**
   * Privacy findings only (true) or none of them (false): a finding with the privacy flag or of
   * category personal-data or financial.
   */
  privacyData?: boolean;
  /**
   * Only secrets first seen at this stored time (the snapshot's `seen`): the finish time of the
   * scan that found them first, which stamps their first sighting.
   */
  firstSeen?: string;
  /** First day, YYYY-MM-DD. */
  from?: string;
  /** Last day, YYYY-MM-DD. */
  to?: string;
  search?: string;
}

/** How the Findings page lists its rows: one per secret ("unique") or one per occurrence ("all"). */
export type FindingsView = "unique" | "all";

/** Where a figure leads: the Findings page with this filter, listed this way. */
export interface FindingsLink {
  filter: FindingFilter;
  view: FindingsView;
}

export interface AppState {
  route: Route;
  /**
   * Counts the pages opened (`navigate`, `goFindings`), the page already shown included: the frame
   * starts the page at its top on each.
   */
  visit: number;
  lang: Lang;
  theme: Theme;
  onboarded: boolean;
  info: AppInfo | null;
  snapshot: Snapshot | null;
  loading: boolean;
  /** "backend" outside the desktop shell; else the text of the last failed start-up call or refresh. */
  loadError: string | null;
  scan: ScanState;
  /**
   * True from a scan's finished event until the snapshot reloaded after it has been applied (or
   * has failed): the scan is done, its results are on their way.
   */
  resultsLoading: boolean;
  /**
   * What the scans behind the current mode's stored results looked for, while none of them looked
   * for everything; null once one has, and while the mode is not known yet.
   */
  narrowed: ScanNarrowing | null;
  filter: FindingFilter;
  /** The Findings page's rows; back to "unique" whenever another page is opened. */
  findingsView: FindingsView;
  selectedFinding: string | null;
  paletteOpen: boolean;
  /** Oldest first, at most TOAST_LIMIT. */
  toasts: Toast[];
}

export interface AppActions {
  navigate(route: Route): void;
  /** Opens the Findings page with this filter, one row per secret unless told otherwise. */
  goFindings(filter: FindingFilter, view?: FindingsView): void;
  setFilter(filter: FindingFilter): void;
  setFindingsView(view: FindingsView): void;
  openFinding(id: string | null): void;
  setLang(lang: Lang): void;
  setTheme(theme: Theme): void;
  setOnboarded(flag: boolean): void;
  setPalette(flag: boolean): void;
  toast(text: string, kind?: ToastKind): void;
  dismissToast(id: number): void;
  init(): Promise<void>;
  refresh(): Promise<void>;
  startScan(options: ScanOptions): Promise<void>;
  cancelScan(): Promise<void>;
  setDemo(enabled: boolean): Promise<void>;
  /** The current mode's data was deleted: forgets what its scans looked for. */
  forgetNarrowing(): void;
}

export type AppStore = AppState & AppActions;

export const TOAST_LIMIT = 4;
export const TOAST_MS = { error: 9000, other: 5000 } as const;

/** What the store needs from its surroundings; tests pass fakes. */
export interface StoreDeps {
  backend: Pick<
    BackendClient,
    | "appInfo"
    | "scanRunning"
    | "snapshot"
    | "startScan"
    | "cancelScan"
    | "setDemo"
    | "onScanProgress"
    | "onScanFinished"
    | "onScanError"
  >;
  isDesktopShell: () => boolean;
  storage: RemovableStorage | null;
  /** The browser's language (for example "nl-BE"), or undefined when unknown. */
  language: string | undefined;
  /** Receives the language attribute on a language switch. */
  root: HTMLElement | null;
}

function initialLang(deps: StoreDeps): Lang {
  const stored = readStored(deps.storage, STORAGE_KEYS.lang);
  if (stored === "en" || stored === "nl") return stored;
  return deps.language?.toLowerCase().startsWith("nl") ? "nl" : "en";
}

function initialTheme(deps: StoreDeps): Theme {
  const stored = readStored(deps.storage, STORAGE_KEYS.theme);
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "dark";
}

interface StartedScan {
  narrowing: ScanNarrowing | null;
  wholeBefore: boolean;
  /** It reads every area the stored results come from (see readsStoredAreas). */
  readsStored: boolean;
}

/** Whether a scan that was neither cancelled nor narrowed to personal data is among the runs. */
function hasFullRun(snapshot: Snapshot | null): boolean {
  return (snapshot?.runs ?? []).some((r) => !r.cancelled && r.mode !== "privacy");
}

/**
 * Resolves in a later task of the event loop. A large snapshot reply is parsed in the task that
 * delivers it, and applying it renders the open page in that task too: waiting for the next task
 * between them lets the browser paint and take input between the two.
 */
function nextTask(): Promise<void> {
  if (typeof MessageChannel === "undefined") return Promise.resolve();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export function createAppStore(deps: StoreDeps): StoreApi<AppStore> {
  const { backend: client, storage } = deps;
  let subscribed = false;
  let toastCounter = 0;
  // Reloads of the snapshot: how many were started, which one was applied last, how many still wait.
  let refreshesStarted = 0;
  let refreshApplied = 0;
  let refreshesPending = 0;
  // The first reload that can bring the results of the scan that finished last.
  let resultsFrom = 0;
  // The scan this window started, from its start until it ends: what it looks for, and whether
  // the runs stored before it held a scan of everything (its own run is not among them yet).
  let started: StartedScan | null = null;

  return createStore<AppStore>()((set, get) => {
    const patchScan = (change: Partial<ScanState>) => {
      set({ scan: { ...get().scan, ...change } });
    };
    const storedNarrowing = (info: AppInfo) =>
      parseNarrowing(readStored(storage, narrowedScanKey(info.demo)));
    // A narrowed scan writes what it looks for as it starts (marked as running), so that a reload
    // while it runs keeps it: the scan of this window that runs, as the storage holds it.
    const runningFromStorage = (): StartedScan | null => {
      const { info } = get();
      if (info === null) return null;
      const text = readStored(storage, narrowedScanKey(info.demo));
      const narrowing = isScanningText(text) ? parseNarrowing(text) : null;
      return narrowing === null ? null : { narrowing, wholeBefore: false, readsStored: false };
    };
    const rememberStart = (scan: StartedScan) => {
      const { info, narrowed } = get();
      if (info === null || scan.narrowing === null) return;
      // As narrowedAfter: a narrowed scan after a scan of everything leaves the results whole.
      if (narrowed === null && scan.wholeBefore) return;
      writeStored(storage, narrowedScanKey(info.demo), narrowingText(scan.narrowing, true));
    };
    // What the current narrowing is, stored again: after a start that was refused or a scan that
    // failed, or as the scan marked as running has ended unheard.
    const storeNarrowed = (narrowed: ScanNarrowing | null) => {
      const { info } = get();
      if (info === null) return;
      const key = narrowedScanKey(info.demo);
      if (narrowed === null) removeStored(storage, key);
      else writeStored(storage, key, narrowingText(narrowed));
    };
    // The narrowed scan marked as running has ended without this window hearing it (it ended while
    // the page reloaded, or another scan's progress came first): what it looked for stays.
    const settleUnheard = () => {
      const scan = runningFromStorage();
      if (scan?.narrowing == null) return;
      storeNarrowed(scan.narrowing);
      set({ narrowed: scan.narrowing });
    };
    // What the stored results look for once a scan has ended and saved its run. A scan not started
    // here (the tray's, the monitor's) is a quick scan of everything. A quick scan reads every file
    // again while only narrowed or cancelled scans ran (those save no file index), so any scan of
    // everything that is not cancelled covers it all; one of some agents or areas only covers what
    // the stored results looked for when it reads every area they come from. A narrowed scan after
    // a scan of everything replaces only what it looked for, and the results stay whole.
    const narrowedAfter = (scan: StartedScan | null, cancelled: boolean): ScanNarrowing | null => {
      const { info, narrowed } = get();
      if (info === null) return narrowed;
      const key = narrowedScanKey(info.demo);
      if (scan?.narrowing == null) {
        if (cancelled || scan?.readsStored === false) return narrowed;
        removeStored(storage, key);
        return null;
      }
      if (narrowed === null && scan.wholeBefore) return null;
      writeStored(storage, key, narrowingText(scan.narrowing));
      return scan.narrowing;
    };

    return {
      route: "overview",
      visit: 0,
      lang: initialLang(deps),
      theme: initialTheme(deps),
      onboarded: readStored(storage, STORAGE_KEYS.onboarded) === "1",
      info: null,
      snapshot: null,
      loading: false,
      loadError: null,
      scan: { running: false, progress: null, last: null, error: null },
      resultsLoading: false,
      narrowed: null,
      filter: {},
      findingsView: "unique",
      selectedFinding: null,
      paletteOpen: false,
      toasts: [],

      navigate: (route) => {
        // Opening a page anew starts its rows afresh; only a link chooses another grouping.
        const view = route === get().route ? {} : { findingsView: "unique" as const };
        set({ route, visit: get().visit + 1, paletteOpen: false, ...view });
      },
      goFindings: (filter, view = "unique") => {
        set({
          filter,
          findingsView: view,
          route: "findings",
          visit: get().visit + 1,
          paletteOpen: false,
        });
      },
      setFilter: (filter) => {
        set({ filter });
      },
      setFindingsView: (view) => {
        set({ findingsView: view });
      },
      openFinding: (id) => {
        set({ selectedFinding: id });
      },
      setLang: (lang) => {
        writeStored(storage, STORAGE_KEYS.lang, lang);
        deps.root?.setAttribute("lang", lang);
        set({ lang });
      },
      setTheme: (theme) => {
        writeStored(storage, STORAGE_KEYS.theme, theme);
        set({ theme });
      },
      setOnboarded: (flag) => {
        writeStored(storage, STORAGE_KEYS.onboarded, flag ? "1" : "0");
        set({ onboarded: flag });
      },
      setPalette: (flag) => {
        set({ paletteOpen: flag });
      },

      toast: (text, kind = "info") => {
        toastCounter += 1;
        const id = toastCounter;
        set({ toasts: [...get().toasts, { id, kind, text }].slice(-TOAST_LIMIT) });
        setTimeout(
          () => {
            get().dismissToast(id);
          },
          kind === "error" ? TOAST_MS.error : TOAST_MS.other,
        );
      },
      dismissToast: (id) => {
        const { toasts } = get();
        if (toasts.some((t) => t.id === id)) set({ toasts: toasts.filter((t) => t.id !== id) });
      },

      init: async () => {
        if (!deps.isDesktopShell()) {
          set({ loadError: "backend" });
          return;
        }
        if (!subscribed) {
          subscribed = true;
          try {
            await client.onScanProgress((progress) => {
              // Progress while no scan is shown as running: a scan started elsewhere.
              if (!get().scan.running) {
                started = null;
                settleUnheard();
              }
              patchScan({ running: true, progress });
            });
            await client.onScanFinished((last) => {
              const scan = started ?? runningFromStorage();
              started = null;
              resultsFrom = refreshesStarted + 1;
              set({
                scan: { ...get().scan, running: false, last, error: null },
                resultsLoading: true,
                narrowed: narrowedAfter(scan, last.cancelled),
              });
              void get().refresh();
            });
            await client.onScanError((error) => {
              started = null;
              storeNarrowed(get().narrowed);
              patchScan({ running: false, error });
            });
          } catch (e) {
            // Without the scan events the page cannot follow scans: stop here and say why.
            get().toast(errorText(e), "error");
            return;
          }
        }
        const [info, running] = await Promise.allSettled([client.appInfo(), client.scanRunning()]);
        if (info.status === "fulfilled" && running.status === "fulfilled") {
          set({
            info: info.value,
            scan: { ...get().scan, running: running.value },
            narrowed: storedNarrowing(info.value),
          });
          if (!running.value) settleUnheard();
        } else {
          const failure = info.status === "rejected" ? info : (running as PromiseRejectedResult);
          set({ loadError: errorText(failure.reason) });
        }
        await get().refresh();
      },

      refresh: async () => {
        // Reloads may overlap (a finished scan and a page both ask). A reply is applied only when
        // no later-started reload has been applied already, so an old snapshot never replaces a
        // newer one.
        refreshesStarted += 1;
        const ticket = refreshesStarted;
        refreshesPending += 1;
        set({ loading: true });
        let outcome: Partial<AppState>;
        try {
          const snapshot = await client.snapshot();
          await nextTask();
          outcome = { snapshot, loadError: null };
        } catch (e) {
          outcome = { loadError: errorText(e) };
        }
        refreshesPending -= 1;
        const current = ticket > refreshApplied;
        if (current) refreshApplied = ticket;
        set({
          ...(current ? outcome : {}),
          loading: refreshesPending > 0,
          ...(ticket >= resultsFrom ? { resultsLoading: false } : {}),
        });
      },

      startScan: async (options) => {
        set({ scan: { running: true, progress: null, last: get().scan.last, error: null } });
        const { snapshot } = get();
        started = {
          narrowing: narrowingOf(options),
          wholeBefore: hasFullRun(snapshot),
          readsStored: readsStoredAreas(options, snapshot),
        };
        rememberStart(started);
        try {
          await client.startScan(options);
        } catch (e) {
          started = null;
          storeNarrowed(get().narrowed);
          const text = errorText(e);
          patchScan({ running: false, error: text });
          get().toast(text, "error");
        }
      },

      cancelScan: async () => {
        try {
          await client.cancelScan();
        } catch (e) {
          get().toast(errorText(e), "error");
        }
      },

      setDemo: async (enabled) => {
        try {
          await client.setDemo(enabled);
          const info = await client.appInfo();
          set({
            info,
            snapshot: null,
            filter: {},
            selectedFinding: null,
            narrowed: storedNarrowing(info),
          });
        } catch (e) {
          get().toast(errorText(e), "error");
          return;
        }
        await get().refresh();
      },

      forgetNarrowing: () => {
        const { info } = get();
        if (info !== null) removeStored(storage, narrowedScanKey(info.demo));
        set({ narrowed: null });
      },
    };
  });
}

/**
 * Where a scan's results are while they cannot be shown yet: "saving" once the running scan has
 * read its last file (its run is being stored), "loading" from its end until the reloaded snapshot
 * holds them; null otherwise.
 */
export function resultsPhase(state: AppState): "saving" | "loading" | null {
  if (state.resultsLoading) return "loading";
  const { running, progress } = state.scan;
  if (running && progress !== null && progress.files_total > 0) {
    if (progress.files_done >= progress.files_total) return "saving";
  }
  return null;
}

/** The page's store, wired to the desktop shell. */
export const appStore = createAppStore({
  backend,
  isDesktopShell,
  storage: pageStorage(),
  language: typeof navigator === "undefined" ? undefined : navigator.language,
  root: typeof document === "undefined" ? null : document.documentElement,
});

/** Reads one value of the store in a view; the view redraws when that value changes. */
export function useAppStore<T>(selector: (state: AppStore) => T): T {
  return useStore(appStore, selector);
}
