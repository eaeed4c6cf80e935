import { describe, expect, it } from "vitest";
import { area, root } from "../../shared/scanSetup/fixtures";
import { formatText, originText, readabilityText } from "./model";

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
  it.each<[string, string]>([
    ["jsonl+zstd", "sources.format.zstd"],
    ["jsonl", "sources.format.jsonl"],
    ["", "sources.format.jsonl"],
  ])("%j", (hint, key) => {
    expect(formatText(root("codex", [], { format_hint: hint })).key).toBe(key);
  });
});
