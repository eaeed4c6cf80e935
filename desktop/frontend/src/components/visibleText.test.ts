import { describe, expect, it } from "vitest";
import { cutShort, visibleText } from "./visibleText";

describe("visibleText", () => {
  it("names bidirectional controls instead of applying them", () => {
    expect(visibleText("a\u202eb\u2066c")).toBe("a⟨RLO⟩b⟨LRI⟩c");
  });
});

describe("cutShort", () => {
  it.each<[string, string]>([
    ["", ""],
    ["github", "github"],
    ["twelve chars", "twelve chars"],
    ["ghp_0123456789abcdefghijABCDEFGHIJ012345", "ghp_…"],
    // Characters as seen, not UTF-16 units: an emoji is one character and never cut in half.
    ["😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀"],
    ["😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀…"],
  ])("%j", (text, expected) => {
    expect(cutShort(text)).toBe(expected);
  });
});
