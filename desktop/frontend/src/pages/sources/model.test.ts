import { describe, expect, it } from "vitest";
import { area, root } from "../../shared/scanSetup/fixtures";
import type { ScanIssue, Snapshot } from "../../ipc/types";
import { customOutcome, formatText, originText, readabilityText } from "./model";

describe("originText", () => {
  it.each<[string, unknown]>([
    ["default", { key: "sources.origin.default" }],
    ["demo", { key: "sources.origin.demo" }],
    ["CLAUDE_CONFIG_DIR", { key: "sources.origin.env", params: { name: "CLAUDE_CONFIG_DIR" } }],
    ["CODEX_HOME", { key: "sources.origin.env", params: { name: "CODEX_HOME" } }],
  ])("%s", (origin, expected) => {
    expect(originText(origin)).toEqual(expected);
  });
});

describe("readabilityText", () => {
  it.each<[string, Parameters<typeof root>[1], Parameters<typeof root>[2], unknown]>([
    ["not found", [], { status: "not_found" }, { key: "sources.readability.missing" }],
    ["unreadable", [], { status: "unreadable" }, { key: "sources.readability.none" }],
    [
      "all readable, missing areas aside",
      [area("codex.logs"), area("codex.config", { exists: false, readable: false })],
      {},
      { key: "sources.readability.ok" },
    ],
    [
      "two existing areas unreadable",
      [
        area("codex.logs", { readable: false }),
        area("codex.sessions", { readable: false }),
        area("codex.config", { exists: false, readable: false }),
      ],
      {},
      { key: "sources.readability.partial", params: { n: 2 } },
    ],
  ])("%s", (_name, areas, change, expected) => {
    expect(readabilityText(root("codex", areas, change))).toEqual(expected);
  });
});

describe("formatText", () => {
  it.each<[string, Parameters<typeof root>[2], string | null]>([
    ["jsonl+zstd", {}, "sources.format.zstd"],
    ["jsonl", {}, "sources.format.jsonl"],
    ["", {}, "sources.format.jsonl"],
    ["jsonl", { status: "unreadable" }, "sources.format.jsonl"],
    // A folder that is not there has no format to state.
    ["jsonl+zstd", { status: "not_found" }, null],
  ])("%j %j", (hint, change, key) => {
    expect(formatText(root("codex", [], { format_hint: hint, ...change }))?.key ?? null).toBe(key);
  });
});

describe("customOutcome", () => {
  const skipped = (path: string): ScanIssue => ({
    path,
    line: null,
    kind: "skipped",
    message: "m",
  });
  const snap = (id: number, files: number, issues: ScanIssue[]) =>
    ({ last_run: { id, files_scanned: files, files_unchanged: 0 }, issues }) as Snapshot;
  const chosen = { path: "/data/x", runBefore: 7 };

  it.each([
    ["no scan of a chosen location", null, snap(8, 1, []), null],
    ["the run stored before it started", chosen, snap(7, 1, [skipped("/data/x")]), null],
    [
      "skipped issues at and below the path, not beside it",
      chosen,
      snap(8, 2, [skipped("/data/x"), skipped("/data/x/a/link"), skipped("/data/xy")]),
      {
        path: "/data/x",
        skipped: [skipped("/data/x"), skipped("/data/x/a/link")],
        readNothing: false,
      },
    ],
    [
      "a run that read nothing",
      chosen,
      snap(8, 0, [{ ...skipped("/data/x"), kind: "unreadable" }]),
      { path: "/data/x", skipped: [], readNothing: true },
    ],
  ] as const)("%s", (_label, scan, snapshot, expected) => {
    expect(customOutcome(scan, snapshot)).toStrictEqual(expected);
  });
});
