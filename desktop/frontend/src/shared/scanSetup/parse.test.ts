import { afterEach, describe, expect, it, vi } from "vitest";
import {
  MONITOR_DEBOUNCE_CHOICES,
  MONITOR_DEBOUNCE_DEFAULT,
  SETTINGS_KEYS,
  cpuCount,
  parseBoolSetting,
  parseDebounceSetting,
  parseThreadsSetting,
  threadChoices,
} from "./parse";

describe("settings keys", () => {
  it("stores every setting under its own name", () => {
    for (const [name, key] of Object.entries(SETTINGS_KEYS)) expect(key).toBe(name);
    expect(Object.keys(SETTINGS_KEYS).sort()).toEqual([
      "closeToTray",
      "monitorDebounceMs",
      "scanSelection",
      "scanThreads",
    ]);
  });
});

describe("parseBoolSetting", () => {
  it.each<[string | null | undefined, boolean, boolean]>([
    ["true", false, true],
    ["false", true, false],
    [null, false, false],
    [undefined, true, true],
    ["TRUE", false, false],
    [" true", false, false],
    ["1", true, true],
    ["", false, false],
  ])("%j with fallback %s gives %s", (text, fallback, expected) => {
    expect(parseBoolSetting(text, fallback)).toBe(expected);
  });

  it("falls back to false", () => {
    expect(parseBoolSetting("yes")).toBe(false);
  });
});

describe("parseThreadsSetting", () => {
  it.each<[string | null, number]>([
    [null, 0],
    ["", 0],
    ["0", 0],
    ["8", 8],
    [" 8 ", 8],
    ["\t12\n", 12],
    ["8.0", 0],
    ["1e3", 0],
    ["+8", 0],
    ["-1", 0],
    ["0x10", 0],
    ["8 threads", 0],
    ["1234567890", 0], // ten digits
    ["32", 32],
    ["33", 32],
    ["64", 32],
    ["999999999", 32],
  ])("%j gives %d", (text, expected) => {
    expect(parseThreadsSetting(text)).toBe(expected);
  });
});

describe("parseDebounceSetting", () => {
  it.each<[string | null, number]>([
    [null, MONITOR_DEBOUNCE_DEFAULT],
    ["", 3000],
    ["3 s", 3000],
    ["1.5", 3000],
    ["-100", 3000],
    ["0", 500],
    ["499", 500],
    ["500", 500],
    ["2000", 2000],
    [" 10000 ", 10000],
    ["60000", 60000],
    ["250000", 60000],
  ])("%j gives %d", (text, expected) => {
    expect(parseDebounceSetting(text)).toBe(expected);
  });

  it("offers only delays within its bounds, ascending", () => {
    expect(MONITOR_DEBOUNCE_CHOICES).toEqual([500, 1000, 2000, 3000, 5000, 10000, 30000, 60000]);
    for (const ms of MONITOR_DEBOUNCE_CHOICES) {
      expect(parseDebounceSetting(String(ms))).toBe(ms);
    }
    expect(MONITOR_DEBOUNCE_CHOICES).toContain(MONITOR_DEBOUNCE_DEFAULT);
  });
});

describe("threadChoices", () => {
  it.each<[number, number, number[]]>([
    [8, 0, [0, 1, 2, 4, 8]],
    [12, 0, [0, 1, 2, 4, 8, 12]],
    [64, 0, [0, 1, 2, 4, 8, 16, 32]],
    [6, 12, [0, 1, 2, 4, 6, 12]],
    [8, 4, [0, 1, 2, 4, 8]], // a saved count already offered is not repeated
    [4, 64, [0, 1, 2, 4, 32]], // a saved count above the cap is offered capped
    [1, 0, [0, 1]],
    [0, 0, [0, 1]],
    [Number.NaN, 0, [0, 1]],
    [2.9, 0, [0, 1, 2]],
  ])("%d processors with %d saved give %j", (cpus, current, expected) => {
    expect(threadChoices(cpus, current)).toEqual(expected);
  });
});

describe("cpuCount", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each<[number, number]>([
    [16, 16],
    [0, 4],
  ])("a browser reporting %d processors gives %d", (reported, expected) => {
    vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(reported);
    expect(cpuCount()).toBe(expected);
  });
});
