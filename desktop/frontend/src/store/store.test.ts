import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type {
  AppInfo,
  ScanFinished,
  ScanMode,
  ScanOptions,
  ScanProgress,
  ScanRun,
  Snapshot,
} from "../ipc/types";
import { resultsNarrowing } from "../shared/findings";
import { TWO_AGENTS } from "../shared/scanSetup/fixtures";
import type { RemovableStorage } from "./storage";
import { createAppStore, resultsPhase, type ScanNarrowing, type StoreDeps } from "./store";

const INFO: AppInfo = {
  version: "0.1.0",
  rules_version: "2026.11.1",
  rules: 98,
  data_dir: "/home/ann/.local/share/com.kaldrune.quorvane",
  demo: false,
  platform: "linux",
  developer: "Kaldrune",
  website: "https://example.invalid",
  user_rule_files: [],
};
const DEMO_INFO: AppInfo = { ...INFO, demo: true, data_dir: `${INFO.data_dir}/demo` };

function snapshot(tag: string): Snapshot {
  return {
    findings: [],
    suppressed: 0,
    summary: {
      total: 0,
      unique_fingerprints: 0,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: 0,
      posture_score: 100,
    },
    last_run: null,
    issues: [],
    statuses: [],
    seen: {},
    runs: [],
    demo: tag === "demo",
  };
}

const PROGRESS: ScanProgress = {
  files_done: 3,
  files_total: 10,
  bytes_done: 300,
  bytes_total: 1000,
  findings: 1,
  elapsed_ms: 250,
};
const FINISHED: ScanFinished = {
  cancelled: false,
  filesScanned: 10,
  filesUnchanged: 0,
  bytesScanned: 1000,
  durationMs: 900,
  findings: 4,
  newHighRisk: 1,
  issues: 0,
};

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function memoryStorage(initial: Record<string, string> = {}): RemovableStorage & {
  data: Map<string, string>;
} {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => {
      data.set(key, value);
    },
    removeItem: (key) => {
      data.delete(key);
    },
  };
}

const brokenStorage: RemovableStorage = {
  getItem: () => {
    throw new Error("SecurityError");
  },
  setItem: () => {
    throw new Error("QuotaExceededError");
  },
  removeItem: () => {
    throw new Error("SecurityError");
  },
};

/** A fake backend that logs what the store asks of it, in order. */
function fakeBackend() {
  const log: string[] = [];
  const events: {
    progress?: (p: ScanProgress) => void;
    finished?: (p: ScanFinished) => void;
    error?: (text: string) => void;
  } = {};
  const backend = {
    appInfo: vi.fn(() => {
      log.push("appInfo");
      return Promise.resolve(INFO);
    }),
    scanRunning: vi.fn(() => {
      log.push("scanRunning");
      return Promise.resolve(false);
    }),
    snapshot: vi.fn(() => {
      log.push("snapshot");
      return Promise.resolve(snapshot("normal"));
    }),
    startScan: vi.fn(() => {
      log.push("startScan");
      return Promise.resolve(null);
    }),
    cancelScan: vi.fn(() => {
      log.push("cancelScan");
      return Promise.resolve(null);
    }),
    setDemo: vi.fn((enabled: boolean) => {
      log.push(`setDemo ${enabled}`);
      return Promise.resolve(enabled);
    }),
    onScanProgress: vi.fn((handler: (p: ScanProgress) => void) => {
      log.push("listen progress");
      events.progress = handler;
      return Promise.resolve(() => Promise.resolve());
    }),
    onScanFinished: vi.fn((handler: (p: ScanFinished) => void) => {
      log.push("listen finished");
      events.finished = handler;
      return Promise.resolve(() => Promise.resolve());
    }),
    onScanError: vi.fn((handler: (text: string) => void) => {
      log.push("listen error");
      events.error = handler;
      return Promise.resolve(() => Promise.resolve());
    }),
  } satisfies StoreDeps["backend"];
  return { backend, log, events };
}

function makeStore(
  options: Partial<Omit<StoreDeps, "backend">> & { fake?: ReturnType<typeof fakeBackend> } = {},
) {
  const fake = options.fake ?? fakeBackend();
  const root = document.createElement("html");
  const store = createAppStore({
    backend: fake.backend,
    isDesktopShell: options.isDesktopShell ?? (() => true),
    storage: options.storage ?? memoryStorage(),
    language: "language" in options ? options.language : "en-US",
    root: options.root ?? root,
  });
  return { store, fake, root };
}

describe("store creation", () => {
  it.each<[string, Record<string, string>, string | undefined, string, string, boolean]>([
    ["nothing stored, Belgian Dutch browser", {}, "nl-BE", "nl", "dark", false],
    ["nothing stored, upper-case Dutch browser", {}, "NL", "nl", "dark", false],
    ["nothing stored, American browser", {}, "en-US", "en", "dark", false],
    ["nothing stored, no browser language", {}, undefined, "en", "dark", false],
    ["stored English beats a Dutch browser", { "qvn.lang": "en" }, "nl-NL", "en", "dark", false],
    ["an unknown language counts as absent", { "qvn.lang": "de" }, "nl-NL", "nl", "dark", false],
    ["stored light theme", { "qvn.theme": "light" }, "en", "en", "light", false],
    ["stored system theme", { "qvn.theme": "system" }, "en", "en", "system", false],
    ["an unknown theme gives dark", { "qvn.theme": "auto" }, "en", "en", "dark", false],
    ["onboarded is exactly 1", { "qvn.onboarded": "1" }, "en", "en", "dark", true],
    ["onboarded true is not 1", { "qvn.onboarded": "true" }, "en", "en", "dark", false],
  ])("%s", (_label, stored, language, lang, theme, onboarded) => {
    const { store } = makeStore({ storage: memoryStorage(stored), language });
    expect(store.getState()).toMatchObject({
      route: "overview",
      lang,
      theme,
      onboarded,
      info: null,
      snapshot: null,
      loading: false,
      loadError: null,
      scan: { running: false, progress: null, last: null, error: null },
      selectedFinding: null,
      paletteOpen: false,
      toasts: [],
    });
    // An empty object inside toMatchObject would match any filter.
    expect(store.getState().filter).toStrictEqual({});
  });

  it("starts from the defaults when the storage cannot be read", () => {
    const { store } = makeStore({ storage: brokenStorage, language: "nl" });
    expect(store.getState()).toMatchObject({ lang: "nl", theme: "dark", onboarded: false });
  });
});

describe("preferences", () => {
  it("writes language, theme and first-run flag, and the next start reads them back", () => {
    const storage = memoryStorage();
    const { store, root } = makeStore({ storage });
    const s = store.getState();
    s.setLang("nl");
    s.setTheme("system");
    s.setOnboarded(true);
    s.setOnboarded(false);
    expect(root.getAttribute("lang")).toBe("nl");
    expect(Object.fromEntries(storage.data)).toStrictEqual({
      "qvn.lang": "nl",
      "qvn.theme": "system",
      "qvn.onboarded": "0",
    });
    expect(makeStore({ storage }).store.getState()).toMatchObject({
      lang: "nl",
      theme: "system",
      onboarded: false,
    });
  });

  it("never writes the defaults it started from", () => {
    const storage = memoryStorage();
    makeStore({ storage, language: "nl-NL" });
    expect(storage.data.size).toBe(0);
  });

  it("keeps the values in memory when the storage refuses writes", () => {
    const { store } = makeStore({ storage: brokenStorage });
    store.getState().setLang("nl");
    store.getState().setOnboarded(true);
    expect(store.getState()).toMatchObject({ lang: "nl", onboarded: true });
  });
});

describe("navigation", () => {
  it("closes the palette on a page change and keeps the drawer's finding", () => {
    const { store } = makeStore();
    const s = store.getState();
    s.openFinding("f1");
    s.setFilter({ severity: ["low"], search: "aws" });
    s.setPalette(true);
    s.goFindings({ fingerprint: "00ff00ff00ff00ff" });
    expect(store.getState()).toMatchObject({
      route: "findings",
      paletteOpen: false,
      selectedFinding: "f1",
    });
    expect(store.getState().filter).toStrictEqual({ fingerprint: "00ff00ff00ff00ff" });

    s.setPalette(true);
    s.navigate("rules");
    s.openFinding(null);
    expect(store.getState()).toMatchObject({
      route: "rules",
      paletteOpen: false,
      selectedFinding: null,
    });
  });

  it("opens the Findings page in the grouping a link asks for, and afresh from anywhere else", () => {
    const { store } = makeStore();
    const s = store.getState();
    s.goFindings({ severity: ["critical"] }, "all");
    expect(store.getState()).toMatchObject({ route: "findings", findingsView: "all" });
    // Staying on the page keeps the grouping; the page itself may change it.
    s.navigate("findings");
    expect(store.getState().findingsView).toBe("all");
    s.setFindingsView("unique");
    expect(store.getState().findingsView).toBe("unique");
    s.goFindings({}, "all");
    s.navigate("overview");
    s.navigate("findings");
    expect(store.getState()).toMatchObject({ route: "findings", findingsView: "unique" });
    s.goFindings({ status: ["new"] });
    expect(store.getState().findingsView).toBe("unique");
  });
});

describe("init", () => {
  it("keeps a page chosen while the start-up calls and the snapshot are still on their way", async () => {
    const fake = fakeBackend();
    const info = deferred<AppInfo>();
    const shot = deferred<Snapshot>();
    fake.backend.appInfo.mockImplementationOnce(() => info.promise);
    fake.backend.snapshot.mockImplementationOnce(() => shot.promise);
    const { store } = makeStore({ fake });

    const started = store.getState().init();
    store.getState().navigate("findings");
    info.resolve(INFO);
    await vi.waitFor(() => {
      expect(fake.backend.snapshot).toHaveBeenCalled();
    });
    store.getState().navigate("rules");
    shot.resolve(snapshot("normal"));
    await started;
    expect(store.getState()).toMatchObject({ route: "rules", info: INFO, loading: false });
    expect(store.getState().snapshot).toStrictEqual(snapshot("normal"));
  });

  it("outside the shell only records the missing backend", async () => {
    const { store, fake } = makeStore({ isDesktopShell: () => false });
    await store.getState().init();
    expect(store.getState().loadError).toBe("backend");
    expect(fake.log).toStrictEqual([]);
  });

  it("subscribes one event after the other, then loads info and scan flag together, then the snapshot", async () => {
    const fake = fakeBackend();
    const progressListen = deferred<() => Promise<void>>();
    fake.backend.onScanProgress.mockImplementationOnce((handler) => {
      fake.log.push("listen progress");
      fake.events.progress = handler;
      return progressListen.promise;
    });
    fake.backend.scanRunning.mockImplementation(() => {
      fake.log.push("scanRunning");
      return Promise.resolve(true);
    });
    const { store } = makeStore({ fake });

    const started = store.getState().init();
    await Promise.resolve();
    expect(fake.log).toStrictEqual(["listen progress"]);
    progressListen.resolve(() => Promise.resolve());
    await started;

    expect(fake.log).toStrictEqual([
      "listen progress",
      "listen finished",
      "listen error",
      "appInfo",
      "scanRunning",
      "snapshot",
    ]);
    expect(store.getState()).toMatchObject({
      info: INFO,
      snapshot: snapshot("normal"),
      loading: false,
      loadError: null,
      scan: { running: true },
    });
  });

  it("subscribes once however often it runs, but reloads every time", async () => {
    const { store, fake } = makeStore();
    await store.getState().init();
    await store.getState().init();
    expect(fake.log.filter((c) => c.startsWith("listen"))).toHaveLength(3);
    expect(fake.backend.appInfo).toHaveBeenCalledTimes(2);
    expect(fake.backend.scanRunning).toHaveBeenCalledTimes(2);
    expect(fake.backend.snapshot).toHaveBeenCalledTimes(2);
  });

  it("keeps a failed start-up call's text until a refresh succeeds, and stores neither value", async () => {
    const fake = fakeBackend();
    fake.backend.appInfo.mockRejectedValue("database: database is locked");
    fake.backend.scanRunning.mockResolvedValue(true);
    const pending = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(pending.promise);
    const { store } = makeStore({ fake });

    const started = store.getState().init();
    await vi.waitFor(() => {
      expect(fake.backend.snapshot).toHaveBeenCalled();
    });
    expect(store.getState()).toMatchObject({
      info: null,
      loading: true,
      loadError: "database: database is locked",
      scan: { running: false },
    });
    pending.resolve(snapshot("normal"));
    await started;
    expect(store.getState()).toMatchObject({ info: null, loadError: null, loading: false });
  });

  it("stops with an error toast when the shell refuses a scan event subscription", async () => {
    const fake = fakeBackend();
    fake.backend.onScanFinished.mockRejectedValue(new Error("plugin:event|listen not allowed"));
    const { store } = makeStore({ fake });
    await store.getState().init();
    expect(fake.log).toStrictEqual(["listen progress"]);
    expect(store.getState()).toMatchObject({
      loadError: null,
      info: null,
      toasts: [{ kind: "error", text: "plugin:event|listen not allowed" }],
    });
  });

  it("reports a failed first snapshot through loadError without a toast", async () => {
    const fake = fakeBackend();
    fake.backend.snapshot.mockRejectedValue(new Error("data: invalid JSON"));
    const { store } = makeStore({ fake });
    await store.getState().init();
    expect(store.getState()).toMatchObject({
      info: INFO,
      snapshot: null,
      loadError: "data: invalid JSON",
      toasts: [],
    });
  });
});

describe("scan events", () => {
  async function started() {
    const made = makeStore();
    await made.store.getState().init();
    const { events } = made.fake;
    if (!events.progress || !events.finished || !events.error) throw new Error("not subscribed");
    return { ...made, progress: events.progress, finished: events.finished, error: events.error };
  }

  it("follow a scan started elsewhere from progress to finish, then reload the snapshot", async () => {
    const { store, fake, progress, finished } = await started();
    progress(PROGRESS);
    expect(store.getState().scan).toStrictEqual({
      running: true,
      progress: PROGRESS,
      last: null,
      error: null,
    });
    finished(FINISHED);
    expect(store.getState().scan).toStrictEqual({
      running: false,
      progress: PROGRESS,
      last: FINISHED,
      error: null,
    });
    await vi.waitFor(() => {
      expect(fake.backend.snapshot).toHaveBeenCalledTimes(2);
    });
  });

  it("record a failed scan without a toast; the next finish clears the error", async () => {
    const { store, progress, finished, error } = await started();
    progress(PROGRESS);
    error("unknown area 'claude.nowhere'");
    expect(store.getState().scan).toMatchObject({
      running: false,
      error: "unknown area 'claude.nowhere'",
    });
    expect(store.getState().toasts).toStrictEqual([]);
    finished(FINISHED);
    expect(store.getState().scan).toMatchObject({ running: false, error: null, last: FINISHED });
  });

  it("a new scan keeps the last result but drops old progress and error", async () => {
    const { store, fake, progress, finished, error } = await started();
    progress(PROGRESS);
    finished(FINISHED);
    error("late failure");
    let seenByBackend: unknown;
    fake.backend.startScan.mockImplementation(() => {
      seenByBackend = store.getState().scan;
      return Promise.resolve(null);
    });
    await store.getState().startScan({ mode: "quick" });
    expect(fake.backend.startScan).toHaveBeenCalledWith({ mode: "quick" });
    expect(seenByBackend).toStrictEqual({
      running: true,
      progress: null,
      last: FINISHED,
      error: null,
    });
    expect(store.getState().scan.running).toBe(true);
  });
});

describe("scan actions", () => {
  it("a refused start stops the running state and shows the backend's text; progress of the other scan resumes it", async () => {
    const { store, fake } = makeStore();
    await store.getState().init();
    fake.backend.startScan.mockRejectedValue("a scan is already running");
    await store.getState().startScan({ mode: "full" });
    expect(store.getState().scan).toMatchObject({
      running: false,
      error: "a scan is already running",
    });
    expect(store.getState().toasts).toStrictEqual([
      { id: 1, kind: "error", text: "a scan is already running" },
    ]);
    fake.events.progress?.(PROGRESS);
    expect(store.getState().scan.running).toBe(true);
  });

  it("cancel leaves the scan running until the finished event; a failed cancel is a toast", async () => {
    const { store, fake } = makeStore();
    await store.getState().init();
    await store.getState().startScan({ mode: "deep" });
    await store.getState().cancelScan();
    expect(fake.backend.cancelScan).toHaveBeenCalledOnce();
    expect(store.getState().scan.running).toBe(true);

    fake.backend.cancelScan.mockRejectedValue(new Error("Backend gone"));
    await store.getState().cancelScan();
    expect(store.getState().toasts.map((t) => t.text)).toStrictEqual(["Backend gone"]);
    fake.events.finished?.({ ...FINISHED, cancelled: true });
    expect(store.getState().scan).toMatchObject({ running: false, last: { cancelled: true } });
  });
});

describe("refresh", () => {
  it("applies a snapshot in a later task than the one that delivered it", async () => {
    const { store, fake } = makeStore();
    const reply = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(reply.promise);
    const done = store.getState().refresh();
    reply.resolve(snapshot("later"));
    // Every continuation of the delivering task has run once this microtask chain is through.
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(store.getState()).toMatchObject({ snapshot: null, loading: true });
    await done;
    expect(store.getState()).toMatchObject({ snapshot: snapshot("later"), loading: false });
  });

  it("keeps the previous snapshot when a reload fails", async () => {
    const { store, fake } = makeStore();
    await store.getState().refresh();
    const first = store.getState().snapshot;
    fake.backend.snapshot.mockRejectedValueOnce("database: disk I/O error");
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({
      snapshot: first,
      loading: false,
      loadError: "database: disk I/O error",
    });
  });

  it.each<[string, "older first" | "newer first", boolean]>([
    // [case, order of the replies, whether the older reload fails]
    ["an older reply after a newer one is dropped", "newer first", false],
    ["an older reply before a newer one is replaced by it", "older first", false],
    ["an older failure after a newer success leaves no error", "newer first", true],
  ])("when reloads overlap, the newer snapshot stays: %s", async (_label, order, olderFails) => {
    const { store, fake } = makeStore();
    const older = deferred<Snapshot>();
    const newer = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    const a = store.getState().refresh();
    const b = store.getState().refresh();
    const settleOlder = async () => {
      if (olderFails) older.reject("database: database is locked");
      else older.resolve({ ...snapshot("older"), suppressed: 1 });
      await a;
    };
    const settleNewer = async () => {
      newer.resolve({ ...snapshot("newer"), suppressed: 2 });
      await b;
    };
    if (order === "older first") {
      await settleOlder();
      expect(store.getState().loading).toBe(true);
      await settleNewer();
    } else {
      await settleNewer();
      expect(store.getState().loading).toBe(true);
      await settleOlder();
    }
    expect(store.getState()).toMatchObject({ loading: false, loadError: null });
    expect(store.getState().snapshot?.suppressed).toBe(2);
  });

  it("applies a failure when no later reload has been applied", async () => {
    const { store, fake } = makeStore();
    await store.getState().refresh();
    const older = deferred<Snapshot>();
    const newer = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    const a = store.getState().refresh();
    const b = store.getState().refresh();
    older.resolve({ ...snapshot("older"), suppressed: 1 });
    await a;
    newer.reject("database: disk I/O error");
    await b;
    expect(store.getState()).toMatchObject({
      snapshot: { suppressed: 1 },
      loadError: "database: disk I/O error",
      loading: false,
    });
  });
});

describe("setDemo", () => {
  it("resets the mode's data together, then loads the new mode's snapshot", async () => {
    const { store, fake } = makeStore();
    await store.getState().init();
    store.getState().goFindings({ severity: ["critical"] });
    store.getState().openFinding("f9");
    fake.backend.appInfo.mockResolvedValue(DEMO_INFO);
    const pending = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(pending.promise);

    const switched = store.getState().setDemo(true);
    await vi.waitFor(() => {
      expect(store.getState().info).toBe(DEMO_INFO);
    });
    expect(store.getState()).toMatchObject({ snapshot: null, selectedFinding: null });
    expect(store.getState().filter).toStrictEqual({});
    pending.resolve(snapshot("demo"));
    await switched;
    expect(fake.backend.setDemo).toHaveBeenCalledWith(true);
    expect(store.getState().snapshot?.demo).toBe(true);
  });

  it.each<[string, "setDemo" | "appInfo"]>([
    ["the switch", "setDemo"],
    ["the info reload", "appInfo"],
  ])("stops with an error toast when %s fails, changing nothing", async (_label, failing) => {
    const { store, fake } = makeStore();
    await store.getState().init();
    store.getState().setFilter({ project: "shop" });
    const before = store.getState();
    fake.backend[failing].mockRejectedValue("poisoned lock: another task failed inside");
    const snapshots = fake.backend.snapshot.mock.calls.length;

    await store.getState().setDemo(true);
    expect(store.getState()).toMatchObject({
      info: before.info,
      snapshot: before.snapshot,
      filter: { project: "shop" },
    });
    expect(store.getState().toasts).toMatchObject([
      { kind: "error", text: "poisoned lock: another task failed inside" },
    ]);
    expect(fake.backend.snapshot.mock.calls.length).toBe(snapshots);
  });
});

describe("toasts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("keeps the last four", () => {
    const { store } = makeStore();
    for (const n of [1, 2, 3, 4, 5]) store.getState().toast(`t${n}`);
    expect(store.getState().toasts).toStrictEqual([
      { id: 2, kind: "info", text: "t2" },
      { id: 3, kind: "info", text: "t3" },
      { id: 4, kind: "info", text: "t4" },
      { id: 5, kind: "info", text: "t5" },
    ]);
  });

  it("dismisses errors after 9 s and every other kind after 5 s", () => {
    const { store } = makeStore();
    const s = store.getState();
    s.toast("saved", "success");
    s.toast("failed", "error");
    s.toast("note");
    vi.advanceTimersByTime(4999);
    expect(store.getState().toasts.map((t) => t.text)).toStrictEqual(["saved", "failed", "note"]);
    vi.advanceTimersByTime(1);
    expect(store.getState().toasts.map((t) => t.text)).toStrictEqual(["failed"]);
    vi.advanceTimersByTime(3999);
    expect(store.getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.getState().toasts).toStrictEqual([]);
  });

  it("a manual dismissal leaves the timer harmless for later toasts", () => {
    const { store } = makeStore();
    store.getState().toast("first");
    store.getState().dismissToast(1);
    store.getState().dismissToast(1);
    vi.advanceTimersByTime(2000);
    store.getState().toast("second");
    vi.advanceTimersByTime(3000);
    expect(store.getState().toasts).toStrictEqual([{ id: 2, kind: "info", text: "second" }]);
  });
});

function run(id: number, mode: ScanMode, cancelled: boolean): ScanRun {
  const { summary } = snapshot("normal");
  return {
    id,
    started_at: "2026-12-01T10:00:00Z",
    finished_at: "2026-12-01T10:00:01Z",
    mode,
    files_scanned: 1,
    files_unchanged: 0,
    bytes: 10,
    findings: 0,
    duration_ms: 1000,
    cancelled,
    rules_version: "1",
    summary,
  };
}

const CLOUD = { categories: ["cloud", "financial"], privacy: false, project: null };
const CLOUD_TEXT = '{"categories":["cloud","financial"],"privacy":false,"project":null}';

describe("what the stored results looked for", () => {
  // [case, runs stored before the scan, remembered before, the scan ("tray": not started here),
  //  whether it was cancelled, remembered after]
  it.each<[string, ScanRun[], string | null, ScanOptions | "tray", boolean, ScanNarrowing | null]>([
    [
      "a first scan of some categories",
      [],
      null,
      { mode: "full", categories: ["cloud", "financial"] },
      false,
      CLOUD,
    ],
    [
      "a first privacy scan",
      [],
      null,
      { mode: "privacy" },
      false,
      { categories: [], privacy: true, project: null },
    ],
    [
      "a first scan of one project",
      [],
      null,
      { mode: "deep", project: "/work/shop" },
      false,
      { categories: [], privacy: false, project: "/work/shop" },
    ],
    ["a blank project filters nothing", [], null, { mode: "full", project: " " }, false, null],
    [
      "a cancelled narrowed first scan",
      [],
      null,
      { mode: "full", categories: ["cloud", "financial"] },
      true,
      CLOUD,
    ],
    [
      "a narrowed scan after a cancelled one",
      [run(1, "full", true)],
      null,
      { mode: "full", categories: ["cloud", "financial"] },
      false,
      CLOUD,
    ],
    [
      "a narrowed scan after one of personal data only",
      [run(1, "privacy", false)],
      null,
      { mode: "quick", categories: ["cloud", "financial"] },
      false,
      CLOUD,
    ],
    [
      "a narrowed scan after a scan of everything changes nothing",
      [run(1, "full", false)],
      null,
      { mode: "full", categories: ["cloud"] },
      false,
      null,
    ],
    [
      "a later narrowed scan replaces the narrowing",
      [run(1, "full", false)],
      '{"categories":[],"privacy":true,"project":null}',
      { mode: "full", categories: ["cloud", "financial"] },
      false,
      CLOUD,
    ],
    [
      "a quick scan of everything reads every file again",
      [run(1, "full", false)],
      CLOUD_TEXT,
      { mode: "quick" },
      false,
      null,
    ],
    [
      "a deep scan of everything",
      [run(1, "full", false)],
      CLOUD_TEXT,
      { mode: "deep" },
      false,
      null,
    ],
    [
      "the tray's or the monitor's quick scan",
      [run(1, "full", false)],
      CLOUD_TEXT,
      "tray",
      false,
      null,
    ],
    [
      "a cancelled scan of everything changes nothing",
      [run(1, "full", false)],
      CLOUD_TEXT,
      { mode: "full" },
      true,
      CLOUD,
    ],
  ])("%s", async (_label, runs, before, scan, cancelled, after) => {
    const storage = memoryStorage(before === null ? {} : { "qvn.narrowedScan": before });
    const fake = fakeBackend();
    fake.backend.snapshot.mockResolvedValue({ ...snapshot("normal"), runs });
    const { store } = makeStore({ fake, storage });
    await store.getState().init();
    if (scan === "tray") fake.events.progress?.(PROGRESS);
    else await store.getState().startScan(scan);
    fake.events.finished?.({ ...FINISHED, cancelled });
    expect(store.getState().narrowed).toStrictEqual(after);
    expect(storage.data.get("qvn.narrowedScan") ?? null).toBe(
      after === null ? null : JSON.stringify(after),
    );
    // It holds after a restart.
    const restarted = makeStore({ storage });
    expect(restarted.store.getState().narrowed).toBeNull();
    await restarted.store.getState().init();
    expect(restarted.store.getState().narrowed).toStrictEqual(after);
  });

  it("a refused narrowed start leaves the scan that runs to count as the tray's", async () => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const { store, fake } = makeStore({ storage });
    await store.getState().init();
    fake.backend.startScan.mockRejectedValueOnce("a scan is already running");
    await store.getState().startScan({ mode: "privacy" });
    fake.events.progress?.(PROGRESS);
    fake.events.finished?.(FINISHED);
    expect(store.getState().narrowed).toBeNull();
    expect(storage.data.has("qvn.narrowedScan")).toBe(false);
  });

  it("takes a scan that follows one that ended without a word as started elsewhere", async () => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const { store, fake } = makeStore({ storage });
    await store.getState().init();
    await store.getState().startScan({ mode: "privacy" });
    // The narrowed scan ended without a word (the frame found no scan running), then the tray's ran.
    store.setState({ scan: { ...store.getState().scan, running: false } });
    fake.events.progress?.(PROGRESS);
    fake.events.finished?.(FINISHED);
    expect(store.getState().narrowed).toBeNull();
  });

  // [case, the options of a scan of all categories after one of some, narrowing after]
  it.each<[string, ScanOptions, ScanNarrowing | null]>([
    [
      "one of another agent alone keeps it",
      { mode: "full", agents: ["codex"], areas: ["codex.sessions"] },
      CLOUD,
    ],
    ["one of a custom folder alone keeps it", { mode: "full", customPaths: ["/w/notes"] }, CLOUD],
    [
      "one of every area read so far ends it",
      {
        mode: "full",
        agents: ["claude_code", "codex"],
        areas: ["claude.projects", "codex.sessions"],
      },
      null,
    ],
    ["one of everything ends it", { mode: "quick" }, null],
  ])("a scan of some agents or areas after a narrowed one: %s", async (_label, options, after) => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const fake = fakeBackend();
    fake.backend.snapshot.mockResolvedValue({
      ...snapshot("normal"),
      runs: [run(1, "full", false)],
      scanned_areas: ["claude.projects", "custom"],
    });
    const { store } = makeStore({ fake, storage });
    await store.getState().init();
    await store.getState().startScan(options);
    fake.events.finished?.(FINISHED);
    expect(store.getState().narrowed).toStrictEqual(after);
  });

  it("a scan of one of two areas read since a narrowed scan keeps it; the notice names only areas never read", async () => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const fake = fakeBackend();
    // What the finished scans read together: the narrowed one, then one of both areas.
    const read = ["claude.projects", "codex.sessions"];
    const before = { ...snapshot("normal"), runs: [run(2, "full", false), run(1, "full", false)] };
    fake.backend.snapshot.mockResolvedValue({ ...before, scanned_areas: read });
    const { store } = makeStore({ fake, storage });
    await store.getState().init();
    await store.getState().startScan({
      mode: "quick",
      agents: ["claude_code"],
      areas: ["claude.projects"],
    });
    fake.events.finished?.(FINISHED);
    expect(store.getState().narrowed).toStrictEqual(CLOUD);

    const after = {
      ...before,
      runs: [run(3, "quick", false), ...before.runs],
      scanned_areas: read,
    };
    const notice = resultsNarrowing(after, store.getState().narrowed, TWO_AGENTS);
    expect(notice?.categories).toStrictEqual(CLOUD.categories);
    expect(notice?.unread.map((h) => [h.agent, h.areas.map((a) => a.id), h.whole])).toStrictEqual([
      ["claude_code", ["claude.history"], false],
      ["codex", ["codex.history"], false],
    ]);
  });

  // [case, whether the scan still runs when the page is back, how it ends after that]
  it.each<[string, boolean, "finished" | "cancelled" | "error" | null]>([
    ["it ends after the reload", true, "finished"],
    ["it is cancelled after the reload", true, "cancelled"],
    ["it ended while the page reloaded", false, null],
  ])(
    "a reload while a narrowed first scan runs keeps what it looks for: %s",
    async (_label, running, end) => {
      const storage = memoryStorage();
      const first = makeStore({ storage });
      await first.store.getState().init();
      await first.store.getState().startScan({ mode: "full", categories: ["cloud", "financial"] });

      const fake = fakeBackend();
      fake.backend.scanRunning.mockResolvedValue(running);
      const { store } = makeStore({ fake, storage });
      await store.getState().init();
      if (end !== null) fake.events.finished?.({ ...FINISHED, cancelled: end === "cancelled" });
      expect(store.getState().narrowed).toStrictEqual(CLOUD);
      expect(storage.data.get("qvn.narrowedScan")).toBe(CLOUD_TEXT);
      // The next scan not started here is one of everything.
      fake.events.progress?.(PROGRESS);
      fake.events.finished?.(FINISHED);
      expect(store.getState().narrowed).toBeNull();
    },
  );

  it("a narrowed scan that fails leaves what the results looked for as it was", async () => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const { store, fake } = makeStore({ storage });
    await store.getState().init();
    await store.getState().startScan({ mode: "privacy" });
    fake.events.error?.("the store is locked");
    expect(store.getState().narrowed).toStrictEqual(CLOUD);
    expect(storage.data.get("qvn.narrowedScan")).toBe(CLOUD_TEXT);
  });

  it("keeps demo mode's apart from the real one's, and forgets only the current mode's", async () => {
    const storage = memoryStorage({ "qvn.narrowedScan": CLOUD_TEXT });
    const { store, fake } = makeStore({ storage });
    await store.getState().init();
    expect(store.getState().narrowed).toStrictEqual(CLOUD);

    fake.backend.appInfo.mockResolvedValue(DEMO_INFO);
    await store.getState().setDemo(true);
    expect(store.getState().narrowed).toBeNull();
    await store.getState().startScan({ mode: "privacy" });
    fake.events.finished?.(FINISHED);
    const privacy = { categories: [], privacy: true, project: null };
    expect(store.getState().narrowed).toStrictEqual(privacy);

    fake.backend.appInfo.mockResolvedValue(INFO);
    await store.getState().setDemo(false);
    expect(store.getState().narrowed).toStrictEqual(CLOUD);
    store.getState().forgetNarrowing();
    expect(store.getState().narrowed).toBeNull();
    expect(Object.fromEntries(storage.data)).toStrictEqual({
      "qvn.demo.narrowedScan": JSON.stringify(privacy),
    });
  });
});

describe("a finished scan's results", () => {
  it.each<[string, Partial<ScanProgress> | null, boolean, boolean, "saving" | "loading" | null]>([
    // [case, progress, running, results loading, phase]
    ["reading files", { files_done: 3, files_total: 10 }, true, false, null],
    [
      "every file read, the run being saved",
      { files_done: 10, files_total: 10 },
      true,
      false,
      "saving",
    ],
    ["nothing to read", { files_done: 0, files_total: 0 }, true, false, null],
    ["finished, snapshot on its way", { files_done: 10, files_total: 10 }, false, true, "loading"],
    ["shown", { files_done: 10, files_total: 10 }, false, false, null],
    ["no scan", null, false, false, null],
  ])("%s: %s", (_label, progress, running, resultsLoading, phase) => {
    const { store } = makeStore();
    store.setState({
      resultsLoading,
      scan: {
        running,
        progress: progress === null ? null : { ...PROGRESS, ...progress },
        last: null,
        error: null,
      },
    });
    expect(resultsPhase(store.getState())).toBe(phase);
  });

  it.each<[string, boolean]>([
    ["arrive with the reloaded snapshot", false],
    ["stop loading when the reload fails", true],
  ])("%s", async (_label, fails) => {
    const { store, fake } = makeStore();
    await store.getState().init();
    const reload = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(reload.promise);
    fake.events.finished?.(FINISHED);
    expect(store.getState()).toMatchObject({ resultsLoading: true, snapshot: snapshot("normal") });
    await vi.waitFor(() => {
      expect(fake.backend.snapshot).toHaveBeenCalledTimes(2);
    });
    if (fails) reload.reject("database: locked");
    else reload.resolve({ ...snapshot("normal"), suppressed: 3 });
    await vi.waitFor(() => {
      expect(store.getState().resultsLoading).toBe(false);
    });
    expect(store.getState().snapshot?.suppressed).toBe(fails ? 0 : 3);
  });

  it("are still loading when a reload that started before the scan ended arrives", async () => {
    const { store, fake } = makeStore();
    await store.getState().init();
    const early = deferred<Snapshot>();
    const late = deferred<Snapshot>();
    fake.backend.snapshot.mockReturnValueOnce(early.promise).mockReturnValueOnce(late.promise);
    const first = store.getState().refresh();
    fake.events.finished?.(FINISHED);
    early.resolve(snapshot("normal"));
    await first;
    expect(store.getState().resultsLoading).toBe(true);
    late.resolve({ ...snapshot("normal"), suppressed: 1 });
    await vi.waitFor(() => {
      expect(store.getState().resultsLoading).toBe(false);
    });
  });
});
