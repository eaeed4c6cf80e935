import { describe, expect, it } from "vitest";
import { dictionaries, translate, type TranslationKey } from "./translate";

function leaves(node: unknown, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(node as Record<string, unknown>)) {
    const key = prefix + name;
    if (typeof value === "string") out.set(key, value);
    else for (const [k, v] of leaves(value, `${key}.`)) out.set(k, v);
  }
  return out;
}

/** The names a text takes as params: its markers and the counts of its plural blocks. */
function placeholders(text: string): string[] {
  // A form's text in braces after its selector ("one {file}") is no marker.
  const names = [
    ...text.matchAll(
      /(?<!(?:zero|one|two|few|many|other|=\d+)\s*)\{(\w+)(?:\}|\s*,\s*plural\s*,)/g,
    ),
  ].map((m) => m[1] ?? "");
  return [...new Set(names)].sort();
}

describe("dictionaries", () => {
  const en = leaves(dictionaries.en);
  const nl = leaves(dictionaries.nl);

  it("hold the same keys, in the same order, each with a text", () => {
    expect([...nl.keys()]).toStrictEqual([...en.keys()]);
    for (const [key, text] of [...en, ...nl]) expect(text, key).not.toBe("");
  });

  it("use the same placeholders for every key", () => {
    for (const [key, text] of en)
      expect(placeholders(nl.get(key) ?? ""), key).toStrictEqual(placeholders(text));
  });

  it("count with plural blocks that every text resolves, never with both forms in one", () => {
    for (const [key, text] of [...en, ...nl]) {
      expect(text, key).not.toMatch(/\((s|e|en|n)\)|\w\/onderdelen/);
      if (!text.includes("plural")) continue;
      const lang = nl.get(key) === text ? "nl" : "en";
      for (const count of [1, 2]) {
        const params = Object.fromEntries(placeholders(text).map((name) => [name, count]));
        expect(translate(lang, key as TranslationKey, params), key).not.toMatch(/plural|[#{}]/);
      }
    }
  });

  it("start with the common namespaces", () => {
    expect(Object.keys(dictionaries.en).slice(0, 16)).toStrictEqual([
      "app",
      "nav",
      "actions",
      "severity",
      "confidence",
      "agent",
      "origin",
      "exposure",
      "status",
      "category",
      "mode",
      "scan",
      "demo",
      "palette",
      "misc",
      "theme",
    ]);
  });
});

describe("translate", () => {
  // Keys that are not texts reach translate only from outside the type system.
  const loose = (key: string) => key as TranslationKey;

  it.each<[string, string, string, Record<string, unknown> | undefined, string]>([
    ["Dutch text", "nl", "misc.loading", undefined, "Laden…"],
    ["English text", "en", "misc.loading", undefined, "Loading…"],
    ["unknown language falls back to English", "de", "misc.loading", undefined, "Loading…"],
    ["a namespace is not a text", "nl", "nav", undefined, "nav"],
    ["a key below a text", "en", "nav.overview.x", undefined, "nav.overview.x"],
    ["a key no dictionary holds", "nl", "nav.nowhere", undefined, "nav.nowhere"],
    ["an inherited name is no key", "en", "app.toString", undefined, "app.toString"],
    ["markers stay without params", "en", "scan.lastScan", undefined, "Last scan {when}"],
    [
      "a param fills its marker",
      "nl",
      "scan.lastScan",
      { when: "gisteren" },
      "Laatste scan gisteren",
    ],
    ["a missing param leaves the marker", "en", "scan.lastScan", { n: 1 }, "Last scan {when}"],
    ["0 is a value", "en", "scan.lastScan", { when: 0 }, "Last scan 0"],
    ["any value is turned into text", "en", "scan.lastScan", { when: null }, "Last scan null"],
    ["a fallback key gets its params too", "en", "x.{n}", { n: 3 }, "x.3"],
    ["one of a count", "en", "findings.bulk.selected", { n: 1 }, "1 unique secret selected"],
    [
      "a count in Dutch",
      "nl",
      "findings.bulk.selected",
      { n: 1200 },
      "1.200 unieke geheimen geselecteerd",
    ],
  ])("%s", (_label, lang, key, params, expected) => {
    expect(translate(lang, loose(key), params)).toBe(expected);
  });
});
