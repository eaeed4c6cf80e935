import { describe, expect, it } from "vitest";
import { escapeHtml, ringCount, sanitizeText, truncateLabel } from "./text";

describe("sanitizeText", () => {
  it.each([
    ["plain", "payments-api", "payments-api"],
    ["C0 controls and the ends trimmed", "\u0000 a\tb\nc\u001f ", "a b c"],
    ["DEL and C1 controls", "a\u007fb\u0085c\u009fd", "a b c d"],
    ["directional marks", "a\u200eb\u200fc", "a b c"],
    ["embeddings and overrides", "x\u202ay\u202ez", "x y z"],
    ["isolates", "\u2066iso\u2069", "iso"],
    ["neighbours of the ranges stay", "a\u00a0b\u2065c\u202fd", "a\u00a0b\u2065c\u202fd"],
  ])("%s", (_, input, output) => {
    expect(sanitizeText(input)).toBe(output);
  });
});

describe("escapeHtml", () => {
  it("escapes every markup character after sanitising", () => {
    expect(escapeHtml(`<img src=x onerror='a'>&"\`\u202e`)).toBe(
      "&lt;img src=x onerror=&#39;a&#39;&gt;&amp;&quot;&#96;",
    );
  });

  it.each([
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
    ["&amp;", "&amp;amp;"],
  ])("%s as text", (value, output) => {
    expect(escapeHtml(value)).toBe(output);
  });
});

describe("truncateLabel", () => {
  const thirty = "abcdefghijklmnopqrstuvwxyz0123";
  it.each([
    ["30 characters, default maximum", thirty, undefined, `${thirty.slice(0, 25)}…`],
    ["26 characters stay whole", thirty.slice(0, 26), undefined, thirty.slice(0, 26)],
    ["27 characters are cut", thirty.slice(0, 27), undefined, `${thirty.slice(0, 25)}…`],
    ["own maximum", "payments-service", 8, "payment…"],
    [
      "sanitised before counting",
      ` \u202e${thirty.slice(0, 26)}\n`,
      undefined,
      thirty.slice(0, 26),
    ],
    ["characters, not UTF-16 units", "🔑🔑🔑🔑", 3, "🔑🔑…"],
    ["empty", "", undefined, ""],
  ])("%s", (_, text, max, output) => {
    expect(truncateLabel(text, max)).toBe(output);
  });
});

describe("ringCount", () => {
  it.each<[number, "en" | "nl", string, boolean]>([
    [0, "en", "0", false],
    [99_999, "en", "99,999", false],
    [99_999, "nl", "99.999", false],
    [100_000, "en", "100K", true],
    [100_000, "nl", "100K", true],
    [1_234_567, "en", "1.2M", true],
    [1_234_567, "nl", "1,2\u00a0mln.", true],
  ])("%d in %s", (n, lang, text, compact) => {
    expect(ringCount(n, lang)).toStrictEqual({ text, compact });
  });
});
