import { describe, expect, it } from "vitest";
import { moveKey, type KeyedOption } from "./listKeys";

const list = (n: number, disabled: readonly number[] = []): KeyedOption[] =>
  Array.from({ length: n }, (_, i) => ({
    label: `option ${String(i)}`,
    disabled: disabled.includes(i),
  }));

// Twelve options: more than a page (eight), so Page Up and Page Down can fall short of an end or pass it.
const TWELVE = list(12);
// The same with the first and the last option disabled.
const ENDS_OFF = list(12, [0, 11]);
// A disabled option between two enabled ones, and one more disabled at the end.
const GAPS = list(4, [1, 3]);

describe("moveKey", () => {
  it.each([
    // [what, options, key, active, expected]
    ["ArrowDown moves one down", TWELVE, "ArrowDown", 3, 4],
    ["ArrowUp moves one up", TWELVE, "ArrowUp", 3, 2],
    ["ArrowDown at the last option stays", TWELVE, "ArrowDown", 11, 11],
    ["ArrowUp at the first option stays", TWELVE, "ArrowUp", 0, 0],
    ["ArrowDown with none active goes to the first", TWELVE, "ArrowDown", -1, 0],
    ["Home goes to the first", TWELVE, "Home", 7, 0],
    ["End goes to the last", TWELVE, "End", 2, 11],
    ["PageDown moves a page down", TWELVE, "PageDown", 2, 10],
    ["PageDown within a page of the end stops at the last", TWELVE, "PageDown", 5, 11],
    ["PageDown at the last but one goes to the last", TWELVE, "PageDown", 10, 11],
    ["PageDown at the last stays", TWELVE, "PageDown", 11, 11],
    ["PageUp moves a page up", TWELVE, "PageUp", 10, 2],
    ["PageUp within a page of the start stops at the first", TWELVE, "PageUp", 6, 0],
    ["PageUp at the first stays", TWELVE, "PageUp", 0, 0],
    ["ArrowDown skips a disabled option", GAPS, "ArrowDown", 0, 2],
    ["ArrowUp skips a disabled option", GAPS, "ArrowUp", 2, 0],
    ["ArrowDown before a disabled last option stays", GAPS, "ArrowDown", 2, 2],
    ["Home skips a disabled first option", ENDS_OFF, "Home", 6, 1],
    ["End skips a disabled last option", ENDS_OFF, "End", 6, 10],
    ["PageDown near the end stops at the last enabled", ENDS_OFF, "PageDown", 8, 10],
    ["PageDown at the last enabled stays", ENDS_OFF, "PageDown", 10, 10],
    ["PageUp near the start stops at the first enabled", ENDS_OFF, "PageUp", 3, 1],
    ["PageUp at the first enabled stays", ENDS_OFF, "PageUp", 1, 1],
    ["ArrowDown at the last enabled stays", ENDS_OFF, "ArrowDown", 10, 10],
    ["End in an empty list keeps none active", [], "End", -1, -1],
  ] as const)("%s", (_what, options, key, active, expected) => {
    expect(moveKey(key, options, active)).toBe(expected);
  });

  it.each(["Enter", " ", "Escape", "Tab", "a"])("leaves %j to the caller", (key) => {
    expect(moveKey(key, TWELVE, 3)).toBeNull();
  });
});
