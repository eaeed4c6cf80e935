import { describe, expect, it } from "vitest";
import { selectPlurals } from "./plural";

const FILES = "{n, plural, one {# file} other {# files}}";
const BESTANDEN = "{n, plural, one {# bestand} other {# bestanden}}";

describe("selectPlurals", () => {
  it.each<[string, string, string, Record<string, unknown>, string]>([
    ["one in English", "en", FILES, { n: 1 }, "1 file"],
    ["zero takes the other form", "en", FILES, { n: 0 }, "0 files"],
    ["a fraction takes the other form", "en", FILES, { n: 1.5 }, "1.5 files"],
    ["the count is written in the language", "en", FILES, { n: 12_345 }, "12,345 files"],
    ["one in Dutch", "nl", BESTANDEN, { n: 1 }, "1 bestand"],
    ["many in Dutch", "nl", BESTANDEN, { n: 1234.5 }, "1.234,5 bestanden"],
    [
      "an exact number comes first",
      "en",
      "{n, plural, =0 {none} one {#} other {#}}",
      { n: 0 },
      "none",
    ],
    ["text that is no number takes other", "en", FILES, { n: "1" }, "1 files"],
    ["a missing count leaves the block", "en", `${FILES}!`, { m: 1 }, `${FILES}!`],
    [
      "several blocks, text around them, markers left for the caller",
      "en",
      `{a, plural, one {# scan} other {# scans}} · ${FILES} in {where}`,
      { a: 1, n: 2 },
      "1 scan · 2 files in {where}",
    ],
    [
      "a block inside a form",
      "en",
      "{a, plural, one {# area} other {# areas across {b, plural, one {# agent} other {# agents}}}}",
      { a: 3, b: 1 },
      "3 areas across 1 agent",
    ],
    ["blanks between the forms", "en", "{n, plural,\n one {a}\n other {b} }", { n: 1 }, "a"],
    // Not well formed: shown as written rather than cut.
    ["no other form", "en", "{n, plural, one {a}}", { n: 2 }, "{n, plural, one {a}}"],
    ["an unclosed form", "en", "{n, plural, other {a}", { n: 2 }, "{n, plural, other {a}"],
    [
      "a selector without a form",
      "en",
      "{n, plural, one other {a}}",
      { n: 2 },
      "{n, plural, one other {a}}",
    ],
  ])("%s", (_label, lang, text, params, expected) => {
    expect(selectPlurals(text, params, lang)).toBe(expected);
  });

  it("fills # with a value that holds replacement patterns as it is", () => {
    expect(selectPlurals("{n, plural, other {# x}}", { n: "$&" }, "en")).toBe("$& x");
  });
});
