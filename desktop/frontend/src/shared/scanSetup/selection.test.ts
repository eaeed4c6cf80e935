import { describe, expect, it } from "vitest";
import { area, root, TWO_AGENTS } from "./fixtures";
import {
  EMPTY_SELECTION,
  areaKind,
  buildScanOptions,
  hasSkippedDeepAreas,
  isAgentSelected,
  isAreaSelected,
  parseScanSelection,
  selectionTotals,
  serializeScanSelection,
  withAgent,
  withArea,
} from "./selection";

describe("parseScanSelection", () => {
  it.each<[string, string | null]>([
    ["absent", null],
    ["empty", ""],
    ["not JSON", "{agents:"],
    ["null", "null"],
    ["a list", "[1,2]"],
    ["a number", "7"],
    ["a text", '"codex"'],
  ])("reads %s text as the empty selection", (_name, text) => {
    expect(parseScanSelection(text)).toEqual(EMPTY_SELECTION);
  });

  it("keeps only lower-case names with boolean values and ignores the version", () => {
    const selection = parseScanSelection(
      '{"v":7,"agents":{"Codex":false,"codex":"no","claude_code":false}}',
    );
    expect(selection).toEqual({ agents: { claude_code: false }, areas: {} });
  });

  it.each<[string, unknown]>([
    ["a list", [true]],
    ["a text", "claude.projects"],
    ["null", null],
  ])("reads a map that is %s as an empty map", (_name, areas) => {
    const text = JSON.stringify({ agents: { codex: true }, areas });
    expect(parseScanSelection(text)).toEqual({ agents: { codex: true }, areas: {} });
  });

  it("keeps the first 128 valid entries; invalid ones before them do not count", () => {
    const areas: Record<string, unknown> = { "Bad.Name": true, "ok.zero": 1 };
    for (let i = 0; i < 200; i += 1) areas[`area.${String(i).padStart(3, "0")}`] = i % 2 === 0;
    const kept = Object.keys(parseScanSelection(JSON.stringify({ areas })).areas);
    expect(kept).toHaveLength(128);
    expect(kept[0]).toBe("area.000");
    expect(kept.at(-1)).toBe("area.127");
  });

  it.each<[string, boolean]>([
    ["a".repeat(64), true],
    ["a".repeat(65), false],
    ["claude.paste-cache", true],
    ["claude_code", true],
    ["with space", false],
    ["ümlaut", false],
    ["", false],
  ])("name %j is kept: %s", (name, kept) => {
    const selection = parseScanSelection(JSON.stringify({ agents: { [name]: true } }));
    expect(Object.hasOwn(selection.agents, name)).toBe(kept);
  });

  it("reads back what it stores", () => {
    const selection = withArea(withAgent(EMPTY_SELECTION, "codex", false), "claude.backups", true);
    const text = serializeScanSelection(selection);
    expect(text).toBe('{"v":1,"agents":{"codex":false},"areas":{"claude.backups":true}}');
    expect(parseScanSelection(text)).toEqual(selection);
  });
});

describe("lookups and updates", () => {
  const backups = area("claude.backups", { default_enabled: false });
  const projects = area("claude.projects");

  it("takes the defaults of an untouched selection", () => {
    expect(isAgentSelected(EMPTY_SELECTION, "codex")).toBe(true);
    expect(isAreaSelected(EMPTY_SELECTION, projects)).toBe(true);
    expect(isAreaSelected(EMPTY_SELECTION, backups)).toBe(false);
  });

  it("takes stored choices over the defaults", () => {
    const selection = withArea(withArea(EMPTY_SELECTION, backups.id, true), projects.id, false);
    expect(isAreaSelected(selection, backups)).toBe(true);
    expect(isAreaSelected(selection, projects)).toBe(false);
    expect(isAgentSelected(withAgent(selection, "codex", false), "codex")).toBe(false);
  });

  it("never changes a selection in place and shares the other map", () => {
    const before = withAgent(EMPTY_SELECTION, "codex", true);
    const after = withArea(before, "claude.backups", true);
    expect(before.areas).toEqual({});
    expect(after.agents).toBe(before.agents);
    expect(withAgent(after, "codex", false).areas).toBe(after.areas);
    expect(EMPTY_SELECTION).toEqual({ agents: {}, areas: {} });
  });

  it.each<[Partial<Parameters<typeof area>[1]>, string]>([
    [{ default_enabled: true, deep_only: false }, "default"],
    [{ default_enabled: false, deep_only: false }, "optin"],
    [{ default_enabled: false, deep_only: true }, "deep"],
    [{ default_enabled: true, deep_only: true }, "deep"],
  ])("an area %j is of kind %s", (change, kind) => {
    expect(areaKind(area("x", change))).toBe(kind);
  });
});

describe("buildScanOptions", () => {
  it("sends the ticked areas of selected agents in reply order, without optional keys", () => {
    const selection = withAgent(EMPTY_SELECTION, "codex", false);
    const options = buildScanOptions(selection, TWO_AGENTS, "full", { threads: 0 });
    expect(JSON.stringify(options)).toBe(
      '{"mode":"full","agents":["claude_code"],"areas":["claude.projects","claude.history"]}',
    );
  });

  it("adds threads and categories only when given and not empty", () => {
    const options = buildScanOptions(EMPTY_SELECTION, TWO_AGENTS, "privacy", {
      threads: 4,
      categories: ["passwords", "cloud"],
    });
    expect(JSON.stringify(options)).toBe(
      '{"mode":"privacy","agents":["claude_code","codex"],' +
        '"areas":["claude.projects","claude.history","codex.sessions","codex.history"],' +
        '"threads":4,"categories":["passwords","cloud"]}',
    );
    const bare = buildScanOptions(EMPTY_SELECTION, TWO_AGENTS, "full", { categories: [] });
    expect(bare).not.toHaveProperty("categories");
    expect(bare).not.toHaveProperty("threads");
  });

  it("reads deep-only areas only in a deep scan", () => {
    let onlyDeep = withArea(EMPTY_SELECTION, "claude.debug", true);
    for (const id of ["claude.projects", "claude.history"])
      onlyDeep = withArea(onlyDeep, id, false);
    onlyDeep = withAgent(onlyDeep, "codex", false);
    expect(buildScanOptions(onlyDeep, TWO_AGENTS, "quick")).toBeNull();
    expect(hasSkippedDeepAreas(onlyDeep, TWO_AGENTS, "quick")).toBe(true);
    expect(selectionTotals(onlyDeep, TWO_AGENTS, "quick").areas).toBe(0);
    expect(buildScanOptions(onlyDeep, TWO_AGENTS, "deep")).toEqual({
      mode: "deep",
      agents: ["claude_code"],
      areas: ["claude.debug"],
    });
    expect(hasSkippedDeepAreas(onlyDeep, TWO_AGENTS, "deep")).toBe(false);
  });

  it("leaves out homes that were not found, whatever is stored for them", () => {
    const sources = [
      root("claude_code", [], { status: "not_found", exists: false }),
      root("codex", [area("codex.sessions")], { status: "unreadable" }),
    ];
    const selection = withArea(EMPTY_SELECTION, "codex.sessions", true);
    expect(buildScanOptions(selection, sources, "full")).toBeNull();
    expect(hasSkippedDeepAreas(withArea(selection, "x", true), sources, "full")).toBe(false);
  });

  it("still sends a ticked area that is not on disk", () => {
    const sources = [root("codex", [area("codex.logs", { exists: false, files: 0 })])];
    expect(buildScanOptions(EMPTY_SELECTION, sources, "full")?.areas).toEqual(["codex.logs"]);
  });

  it("gives no options when the only agent is unticked", () => {
    const selection = withAgent(withAgent(EMPTY_SELECTION, "codex", false), "claude_code", false);
    expect(buildScanOptions(selection, TWO_AGENTS, "full")).toBeNull();
    expect(selectionTotals(selection, TWO_AGENTS, "full")).toEqual({
      agents: 0,
      areas: 0,
      files: 0,
      bytes: 0,
      sessions: 0,
    });
  });
});

describe("selectionTotals", () => {
  it("sums the selected areas and counts each agent once", () => {
    const selection = withArea(EMPTY_SELECTION, "claude.backups", true);
    expect(selectionTotals(selection, TWO_AGENTS, "full")).toEqual({
      agents: 2,
      areas: 5,
      files: 10 + 2 + 1 + 3 + 1,
      bytes: 4000 + 50 + 300 + 700 + 20,
      sessions: 11,
    });
  });

  it("counts deep-only areas in a deep scan", () => {
    const selection = withArea(EMPTY_SELECTION, "claude.debug", true);
    const full = selectionTotals(selection, TWO_AGENTS, "full");
    const deep = selectionTotals(selection, TWO_AGENTS, "deep");
    expect(deep.areas - full.areas).toBe(1);
    expect(deep.bytes - full.bytes).toBe(9000);
  });
});
