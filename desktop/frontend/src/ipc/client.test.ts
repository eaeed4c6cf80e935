import { describe, expect, it, vi } from "vitest";
import { installBridge, refuse } from "../test/fakeBridge";
import { backend, errorText, isDesktopShell } from "./client";

type Case = [label: string, call: () => Promise<unknown>, cmd: string, args: object];

// Every command with the argument object it must carry; optional arguments left out arrive as
// null (or the empty note), everything else exactly as given.
const commands: Case[] = [
  ["appInfo", () => backend.appInfo(), "app_info", {}],
  ["setDemo", () => backend.setDemo(false), "set_demo", { enabled: false }],
  ["discover", () => backend.discover(), "discover", {}],
  [
    "startScan passes options unchanged",
    () => backend.startScan({ mode: "quick", customPaths: ["/a"], threads: 0 }),
    "start_scan",
    { options: { mode: "quick", customPaths: ["/a"], threads: 0 } },
  ],
  ["cancelScan", () => backend.cancelScan(), "cancel_scan", {}],
  ["scanRunning", () => backend.scanRunning(), "scan_running", {}],
  ["snapshot", () => backend.snapshot(), "snapshot", {}],
  ["findingDetail", () => backend.findingDetail("ab12"), "finding_detail", { id: "ab12" }],
  [
    "setStatus without a note",
    () => backend.setStatus(["00ff00ff00ff00ff"], "rotated"),
    "set_status",
    { fingerprints: ["00ff00ff00ff00ff"], status: "rotated", note: "" },
  ],
  [
    "setStatus with a note",
    () => backend.setStatus([], "new", " kept as is "),
    "set_status",
    { fingerprints: [], status: "new", note: " kept as is " },
  ],
  ["exceptions", () => backend.exceptions(), "exceptions", {}],
  [
    "addException without an expiry",
    () => backend.addException("rule", "aws-key", "test data"),
    "add_exception",
    { kind: "rule", value: "aws-key", reason: "test data", expiresAt: null },
  ],
  [
    "addException with a null expiry",
    () => backend.addException("path", "/tmp", "", null),
    "add_exception",
    { kind: "path", value: "/tmp", reason: "", expiresAt: null },
  ],
  [
    "addException with an empty expiry",
    () => backend.addException("path", "", "r", ""),
    "add_exception",
    { kind: "path", value: "", reason: "r", expiresAt: "" },
  ],
  ["removeException", () => backend.removeException(0), "remove_exception", { id: 0 }],
  ["listRules", () => backend.listRules(), "list_rules", {}],
  [
    "validateCustomRules",
    () => backend.validateCustomRules(""),
    "validate_custom_rules",
    { text: "" },
  ],
  ["saveCustomRules", () => backend.saveCustomRules("x"), "save_custom_rules", { text: "x" }],
  [
    "exportReport",
    () => backend.exportReport("sarif", "C:\\r.sarif"),
    "export_report",
    { format: "sarif", path: "C:\\r.sarif" },
  ],
  [
    "redactCopy",
    () => backend.redactCopy("/in.jsonl", "/out.jsonl"),
    "redact_copy",
    { source: "/in.jsonl", output: "/out.jsonl" },
  ],
  ["openInEditor", () => backend.openInEditor("f1"), "open_in_editor", { id: "f1" }],
  ["revealInFolder", () => backend.revealInFolder("f1"), "reveal_in_folder", { id: "f1" }],
  ["diagnostics", () => backend.diagnostics(), "diagnostics", {}],
  ["purgeData", () => backend.purgeData(), "purge_data", {}],
  ["getSetting", () => backend.getSetting("scanThreads"), "get_setting", { key: "scanThreads" }],
  [
    "setSetting",
    () => backend.setSetting("closeToTray", "true"),
    "set_setting",
    { key: "closeToTray", value: "true" },
  ],
  [
    "monitorStart without a delay",
    () => backend.monitorStart(),
    "monitor_start",
    { debounceMs: null },
  ],
  [
    "monitorStart with null",
    () => backend.monitorStart(null),
    "monitor_start",
    { debounceMs: null },
  ],
  ["monitorStart with 0", () => backend.monitorStart(0), "monitor_start", { debounceMs: 0 }],
  ["monitorStop", () => backend.monitorStop(), "monitor_stop", {}],
  ["monitorStatus", () => backend.monitorStatus(), "monitor_status", {}],
];

describe("backend client inside the shell", () => {
  it.each(commands)("%s sends its command and argument object", async (_label, call, cmd, args) => {
    const bridge = installBridge();
    await call();
    expect(bridge.calls).toStrictEqual([{ cmd, args }]);
  });

  it("covers every command once", () => {
    expect(new Set(commands.map(([, , cmd]) => cmd)).size).toBe(26);
  });

  it("hands back the reply unchanged and the backend's error text unwrapped", async () => {
    const reply = { findings: [], demo: true };
    installBridge((cmd) => {
      if (cmd === "snapshot") return reply;
      return refuse("database: disk I/O error");
    });
    await expect(backend.snapshot()).resolves.toBe(reply);
    const failure: unknown = await backend.diagnostics().catch((e: unknown) => e);
    expect(failure).toBe("database: disk I/O error");
    expect(errorText(failure)).toBe("database: disk I/O error");
  });

  it("delivers only the payload to subscribers of that event, until unsubscribed", async () => {
    const bridge = installBridge();
    const progress = vi.fn();
    const errors = vi.fn();
    const stopProgress = await backend.onScanProgress(progress);
    await backend.onScanError(errors);
    expect(bridge.calls).toStrictEqual([
      { cmd: "plugin:event|listen", args: { event: "scan://progress" } },
      { cmd: "plugin:event|listen", args: { event: "scan://error" } },
    ]);

    const record = {
      files_done: 1,
      files_total: 2,
      bytes_done: 3,
      bytes_total: 4,
      findings: 0,
      elapsed_ms: 5,
    };
    bridge.emit("scan://progress", record);
    bridge.emit("scan://error", "a scan is already running");
    expect(progress).toHaveBeenCalledExactlyOnceWith(record);
    expect(errors).toHaveBeenCalledExactlyOnceWith("a scan is already running");

    await stopProgress();
    await stopProgress();
    bridge.emit("scan://progress", record);
    expect(progress).toHaveBeenCalledTimes(1);
    expect(bridge.calls.filter((c) => c.cmd === "plugin:event|unlisten")).toStrictEqual([
      { cmd: "plugin:event|unlisten", args: { event: "scan://progress", id: 1 } },
    ]);
    expect([...bridge.listeners.values()].map((l) => l.event)).toStrictEqual(["scan://error"]);
  });

  it("unsubscribes quietly when the shell refuses the unlisten", async () => {
    const bridge = installBridge(() => refuse("not allowed"));
    const stop = await backend.onMonitorScan(() => undefined);
    await expect(stop()).resolves.toBeUndefined();
    expect(bridge.listeners.size).toBe(0);
  });

  it("rejects the subscription when the shell refuses the listen", async () => {
    const bridge = installBridge();
    bridge.invoke = () => Promise.reject(new Error("listen refused"));
    await expect(backend.onScanFinished(() => undefined)).rejects.toThrow("listen refused");
  });
});

describe("native dialogs", () => {
  it("asks for a save path with one filter named after the extension", async () => {
    const bridge = installBridge(() => "/home/u/report.sarif");
    await expect(backend.pickSavePath("quorvane-report.sarif", "sarif")).resolves.toBe(
      "/home/u/report.sarif",
    );
    expect(bridge.calls).toStrictEqual([
      {
        cmd: "plugin:dialog|save",
        args: {
          options: {
            defaultPath: "quorvane-report.sarif",
            filters: [{ name: "SARIF", extensions: ["sarif"] }],
          },
        },
      },
    ]);
  });

  it("opens one transcript file or one folder, and maps anything but a text to null", async () => {
    const answers: unknown[] = ["/t/a.jsonl", ["/x", "/y"], "/home/u/src", null];
    const bridge = installBridge(() => answers.shift());
    await expect(backend.pickTranscriptFile()).resolves.toBe("/t/a.jsonl");
    await expect(backend.pickTranscriptFile()).resolves.toBeNull();
    await expect(backend.pickFolder()).resolves.toBe("/home/u/src");
    await expect(backend.pickFolder()).resolves.toBeNull();
    expect(bridge.calls[0]).toStrictEqual({
      cmd: "plugin:dialog|open",
      args: {
        options: {
          multiple: false,
          directory: false,
          filters: [
            { name: "Transcripts", extensions: ["jsonl", "json", "md", "txt", "log", "zst"] },
          ],
        },
      },
    });
    expect(bridge.calls[2]).toStrictEqual({
      cmd: "plugin:dialog|open",
      args: { options: { multiple: false, directory: true } },
    });
  });

  it("gives null on cancel", async () => {
    installBridge(() => null);
    await expect(backend.pickSavePath("r.csv", "csv")).resolves.toBeNull();
  });
});

describe("outside the desktop shell", () => {
  it("knows it is not in the shell", () => {
    expect(isDesktopShell()).toBe(false);
  });

  it.each(commands)("%s rejects with the fixed text", async (_label, call) => {
    const failure: unknown = await call().then(
      () => "resolved",
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(Error);
    expect(errorText(failure)).toBe("Backend not available (not running inside the desktop app).");
  });

  it("subscribes to nothing and shows no dialog", async () => {
    const stop = await backend.onScanProgress(() => undefined);
    await stop();
    await stop();
    await expect(backend.pickFolder()).resolves.toBeNull();
    await expect(backend.pickTranscriptFile()).resolves.toBeNull();
    await expect(backend.pickSavePath("r.csv", "csv")).resolves.toBeNull();
  });
});

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    [
      "a text",
      "output file already exists: /r.csv (choose another path)",
      "output file already exists: /r.csv (choose another path)",
    ],
    ["an empty text", "", ""],
    ["an error object", new TypeError("boom"), "boom"],
    ["undefined", undefined, "Unexpected error"],
    ["null", null, "Unexpected error"],
    ["a number", 42, "Unexpected error"],
    ["a record with a message", { message: "not an error" }, "Unexpected error"],
  ])("of %s", (_label, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});
