import { describe, expect, it } from "vitest";
import {
  placeholderRows,
  redactionPlaceholder,
  defaultReportName,
  EXPORT_KINDS,
  jsonlView,
  redactedCopyName,
  type ExportKind,
} from "./model";

function kind(k: ExportKind) {
  const info = EXPORT_KINDS.find((i) => i.kind === k);
  if (info === undefined) throw new Error(`no export kind ${k}`);
  return info;
}

describe("export kinds", () => {
  it("sends html for the print-ready kind and each other kind's own format", () => {
    expect(EXPORT_KINDS.map((k) => [k.kind, k.format, k.extension])).toEqual([
      ["html", "html", "html"],
      ["pdf", "html", "html"],
      ["json", "json", "json"],
      ["csv", "csv", "csv"],
      ["sarif", "sarif", "sarif"],
    ]);
  });

  it.each<[ExportKind, string]>([
    ["html", "quorvane-report-2026-03-05.html"],
    ["pdf", "quorvane-report-2026-03-05-print.html"],
    ["sarif", "quorvane-report-2026-03-05.sarif"],
    ["csv", "quorvane-report-2026-03-05.csv"],
  ])("names a %s export after the local date", (k, expected) => {
    expect(defaultReportName(kind(k), new Date(2026, 2, 5, 23, 30))).toBe(expected);
  });

  it("uses the local date where it differs from the UTC one", () => {
    expect(defaultReportName(kind("json"), new Date(2026, 10, 21, 0, 30))).toBe(
      "quorvane-report-2026-11-21.json",
    );
  });
});

describe("redactedCopyName", () => {
  it.each<[string, string, string, string]>([
    ["C:\\logs\\abc.jsonl", "abc.redacted.jsonl", "jsonl", "C:\\logs\\abc.redacted.jsonl"],
    [
      "C:\\logs\\rollout-2026.jsonl.zst",
      "rollout-2026.redacted.jsonl",
      "jsonl",
      "C:\\logs\\rollout-2026.redacted.jsonl",
    ],
    [
      "C:\\logs\\session.JSONL.ZST",
      "session.redacted.JSONL",
      "JSONL",
      "C:\\logs\\session.redacted.JSONL",
    ],
    ["/home/u/notes", "notes.redacted.txt", "txt", "/home/u/notes.redacted.txt"],
    ["/home/u/.env", ".env.redacted.txt", "txt", "/home/u/.env.redacted.txt"],
    ["/home/u/file.", "file.redacted.txt", "txt", "/home/u/file.redacted.txt"],
    ["/home/u/.zst", ".zst.redacted.txt", "txt", "/home/u/.zst.redacted.txt"],
    ["/home/u/", "transcript.redacted.txt", "txt", "/home/u/transcript.redacted.txt"],
    ["plain.log", "plain.redacted.log", "log", "plain.redacted.log"],
    ["/a.b/c", "c.redacted.txt", "txt", "/a.b/c.redacted.txt"],
  ])("%s gives %s", (source, name, extension, path) => {
    expect(redactedCopyName(source)).toEqual({ name, extension, path });
  });
});

describe("redactionPlaceholder", () => {
  it.each<[string, string]>([
    ["api-keys", "[REDACTED_API_KEY]"],
    ["passwords", "[REDACTED_PASSWORD]"],
    ["authentication", "[REDACTED_TOKEN]"],
    ["private-keys", "[REDACTED_PRIVATE_KEY]"],
    ["cloud", "[REDACTED_CLOUD_CREDENTIAL]"],
    ["databases", "[REDACTED_DATABASE_CREDENTIAL]"],
    ["financial", "[REDACTED_FINANCIAL]"],
    ["personal-data", "[REDACTED_PERSONAL_DATA]"],
    ["infrastructure", "[REDACTED_INFRASTRUCTURE]"],
    ["confidential", "[REDACTED_SECRET]"],
    ["a custom rule's category", "[REDACTED_SECRET]"],
    ["toString", "[REDACTED_SECRET]"],
  ])("%s", (category, placeholder) => {
    expect(redactionPlaceholder(category)).toBe(placeholder);
  });
});

describe("placeholderRows", () => {
  it("names the placeholders, orders by count, ties by placeholder, and scales bars with a floor of 4 %", () => {
    const rows = placeholderRows({ "api-keys": 2, passwords: 2, cloud: 5, authentication: 0 });
    expect(rows.map((r) => [r.key, r.count, r.width])).toEqual([
      ["[REDACTED_CLOUD_CREDENTIAL]", 5, 100],
      ["[REDACTED_API_KEY]", 2, 40],
      ["[REDACTED_PASSWORD]", 2, 40],
      ["[REDACTED_TOKEN]", 0, 4],
    ]);
  });

  it("sums the categories that share a placeholder", () => {
    expect(placeholderRows({ confidential: 1, internal: 3, cloud: 2 })).toEqual([
      { key: "[REDACTED_SECRET]", count: 4, categories: ["confidential", "internal"], width: 100 },
      { key: "[REDACTED_CLOUD_CREDENTIAL]", count: 2, categories: ["cloud"], width: 50 },
    ]);
  });

  it("gives no rows for an empty map", () => {
    expect(placeholderRows({})).toEqual([]);
  });
});

describe("jsonlView", () => {
  it.each([
    [[10, 10] as [number, number], { kind: "all", valid: 10, total: 10 }],
    [[9, 10] as [number, number], { kind: "truncated", valid: 9, total: 10 }],
    [null, { kind: "none" }],
  ])("%j", (records, expected) => {
    expect(jsonlView(records)).toEqual(expected);
  });
});
