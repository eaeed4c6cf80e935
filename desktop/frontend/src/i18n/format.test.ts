import { afterEach, describe, expect, it, vi } from "vitest";
import {
  baseName,
  categoryLabel,
  distinctNames,
  formatBytes,
  formatDate,
  formatDateTime,
  formatDuration,
  formatLocation,
  formatNumber,
  formatPercent,
  formatRelative,
  shortPath,
} from "./format";

// The tests run in the time zone Europe/Amsterdam (vite.config.ts), one hour ahead of UTC in winter.

describe("formatBytes", () => {
  it.each<[number, string]>([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [99.96 * 1024, "100.0 KB"], // the decimals are chosen before rounding
    [102_400, "100 KB"],
    [150 * 1024, "150 KB"],
    [1_572_864, "1.5 MB"],
    [1024 ** 3 * 2.25, "2.3 GB"],
    [1024 ** 4, "1.0 TB"],
    [1024 ** 5, "1024 TB"], // nothing above TB
    [1024 ** 5 * 3, "3072 TB"],
    // A value that rounds up to 1024 of its unit is carried into the next one.
    [1_048_524, "1.0 MB"],
    [1_048_575, "1.0 MB"],
    [1024 ** 3 - 1, "1.0 GB"],
    [1_048_063, "1023 KB"],
  ])("%d bytes is %s", (n, expected) => {
    expect(formatBytes(n)).toBe(expected);
  });
});

describe("formatDuration", () => {
  it.each<[number, string]>([
    [0, "0 ms"],
    [999, "999 ms"],
    [1000, "1.00 s"],
    [1005, "1.01 s"],
    [9_999, "10.00 s"], // two decimals chosen before rounding
    [10_000, "10.0 s"], // one decimal from 10 s on
    [12_340, "12.3 s"],
    [59_999, "60.0 s"],
    [60_000, "1m 0s"],
    [125_000, "2m 5s"],
    [3_600_000, "60m 0s"],
    // Seconds that round up to 60 are carried into the minutes.
    [119_600, "2m 0s"],
    [119_499, "1m 59s"],
    [179_999, "3m 0s"],
  ])("%d ms is %s", (ms, expected) => {
    expect(formatDuration(ms)).toBe(expected);
  });
});

describe("formatNumber", () => {
  it.each<[number, string, string]>([
    [1234567.89123, "en", "1,234,567.891"],
    [1234567.89123, "nl", "1.234.567,891"],
    [0.5, "nl", "0,5"],
    [42, "fr", "42"],
  ])("%d in %s is %s", (n, lang, expected) => {
    expect(formatNumber(n, lang)).toBe(expected);
  });

  it("defaults to English", () => {
    expect(formatNumber(1000)).toBe("1,000");
  });
});

describe("formatDateTime and formatDate", () => {
  it.each<[string | null | undefined, string, string, string]>([
    ["2025-01-31T10:00:00Z", "en", "31 Jan 2025, 11:00", "31 Jan 2025"],
    ["2025-01-31T10:00:00Z", "nl", "31 jan 2025, 11:00", "31 jan 2025"],
    ["2025-07-01T23:30:00Z", "en", "2 Jul 2025, 01:30", "2 Jul 2025"], // local day
    ["", "en", "—", "—"],
    [null, "nl", "—", "—"],
    [undefined, "en", "—", "—"],
    ["not a time", "en", "not a time", "not a time"],
  ])("%s in %s", (text, lang, dateTime, date) => {
    expect(formatDateTime(text, lang)).toBe(dateTime);
    expect(formatDate(text, lang)).toBe(date);
  });
});

describe("formatRelative", () => {
  const now = Date.parse("2025-06-15T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<[number, string, string]>([
    [0, "en", "now"],
    [0.4, "en", "now"],
    [59.6, "en", "60 seconds ago"], // the unit is chosen on the unrounded value
    [60, "en", "1 minute ago"],
    [3599, "en", "60 minutes ago"],
    [7200, "nl", "2 uur geleden"],
    [86_400, "en", "yesterday"],
    [86_400, "nl", "gisteren"],
    [30 * 86_400, "en", "last month"],
    [400 * 86_400, "en", "last year"],
    [-2 * 3600, "en", "in 2 hours"],
    [-3 * 86_400, "nl", "over 3 dagen"],
  ])("%d seconds ago in %s", (seconds, lang, expected) => {
    vi.useFakeTimers({ now });
    expect(formatRelative(ago(seconds), lang)).toBe(expected);
  });

  it("measures from the time it is given instead of the clock", () => {
    vi.useFakeTimers({ now });
    expect(formatRelative(ago(0), "en", now + 85_000)).toBe("1 minute ago");
    expect(formatRelative(ago(0), "nl", now - 2000)).toBe("over 2 seconden");
  });

  it("passes empty and unparsable texts through", () => {
    expect(formatRelative("")).toBe("—");
    expect(formatRelative(null, "nl")).toBe("—");
    expect(formatRelative("soon")).toBe("soon");
  });
});

describe("paths and locations", () => {
  it.each<[Parameters<typeof formatLocation>[0], string]>([
    [
      { path: "/h/.claude/a.jsonl", line: 0, column: 0, byte_offset: 4096 },
      "/h/.claude/a.jsonl @ byte 4096",
    ],
    [
      { path: "/h/.claude/a.jsonl", line: 12, column: 3, byte_offset: 900 },
      "/h/.claude/a.jsonl:12:3",
    ],
  ])("formatLocation %#", (location, expected) => {
    expect(formatLocation(location)).toBe(expected);
  });

  it.each<[string, number | undefined, string]>([
    ["C:\\Users\\ann\\.codex\\history.jsonl", undefined, "…/.codex/history.jsonl"],
    ["/home/ann/.claude/projects/p/s.jsonl", 3, "…/projects/p/s.jsonl"],
    ["a/b", undefined, "a/b"],
    ["//a//b//", undefined, "//a//b//"],
  ])("shortPath %s keep %s", (path, keep, expected) => {
    expect(shortPath(path, keep)).toBe(expected);
  });

  it.each<[string | null | undefined, string]>([
    ["/home/ann/.claude/settings.json", "settings.json"],
    ["C:\\Users\\ann\\notes.txt", "notes.txt"],
    ["dir/", "dir"],
    ["///", "///"],
    ["", "—"],
    [null, "—"],
  ])("baseName %s", (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });
});

describe("distinctNames", () => {
  it.each<[string, string[], string[]]>([
    ["last components where they differ", ["/w/api", "/w/shop"], ["api", "shop"]],
    [
      "as many components as set same-named folders apart",
      ["/home/me/client-a/repo", "/home/me/client-b/repo", "/srv/x/client-a/tools"],
      ["client-a/repo", "client-b/repo", "tools"],
    ],
    [
      "deeper where the parents share a name too",
      ["/a/src/app/repo", "/b/src/app/repo", "/c/other"],
      ["/a/src/app/repo", "/b/src/app/repo", "other"],
    ],
    ["Windows paths", ["C:\\work\\one\\repo", "D:\\two\\repo"], ["one/repo", "two/repo"]],
    ["a path that is all of another's suffix", ["repo", "/x/repo"], ["repo", "/x/repo"]],
    [
      "paths no suffix sets apart keep their text",
      ["/x/repo", "\\x\\repo"],
      ["/x/repo", "\\x\\repo"],
    ],
    ["a repeated path once", ["/a/b", "/a/b"], ["b"]],
  ])("%s", (_label, paths, expected) => {
    const names = distinctNames(paths);
    expect([...new Set(paths)].map((p) => names.get(p))).toEqual(expected);
  });
});

describe("formatPercent", () => {
  it.each<[number, number, string]>([
    [1, 3, "33%"],
    [2, 3, "67%"],
    [5, 0, "0%"],
    [5, -1, "0%"],
    [3, 3, "100%"],
  ])("%d of %d", (part, whole, expected) => {
    expect(formatPercent(part, whole)).toBe(expected);
  });
});

describe("categoryLabel", () => {
  it.each<[string, string, string]>([
    ["nl", "api-keys", "API-keys"],
    ["en", "personal-data", "Personal data"],
    ["de", "financial", "Financial"],
    ["nl", "my-custom", "my-custom"],
  ])("%s %s", (lang, id, expected) => {
    expect(categoryLabel(lang, id)).toBe(expected);
  });
});
