import { describe, expect, it } from "vitest";
import { CLOSED_STATUSES, STATUS_ORDER } from "./constants";
import { joinClasses } from "./joinClasses";
import { visibleText } from "./visibleText";

describe("statuses", () => {
  it("keeps a secret waiting for rotation open and closes only known statuses", () => {
    expect(CLOSED_STATUSES).not.toContain("rotation_required");
    for (const s of CLOSED_STATUSES) expect(STATUS_ORDER).toContain(s);
  });
});

describe("visibleText", () => {
  it.each([
    ["plain text", "src/app.ts", "src/app.ts"],
    ["right-to-left override", "invoice\u202Efdp.exe", "invoice⟨RLO⟩fdp.exe"],
    ["every embedding and override", "\u202A\u202B\u202C\u202D", "⟨LRE⟩⟨RLE⟩⟨PDF⟩⟨LRO⟩"],
    ["isolates", "a\u2066b\u2067c\u2068d\u2069", "a⟨LRI⟩b⟨RLI⟩c⟨FSI⟩d⟨PDI⟩"],
    ["marks outside the ranges stay", "a\u200Fb\u2065c", "a\u200Fb\u2065c"],
    ["empty", "", ""],
  ])("%s", (_, input, shown) => {
    expect(visibleText(input)).toBe(shown);
  });
});

describe("joinClasses", () => {
  it("joins the non-empty names with single blanks", () => {
    expect(joinClasses("a", "", undefined, false, null, " ", "b")).toBe("a b");
  });
});
