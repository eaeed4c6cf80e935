import { describe, expect, it } from "vitest";
import type { KeyValueStorage } from "../../store/storage";
import {
  addView,
  newViewId,
  parseViews,
  readViews,
  sanitizeExtra,
  sanitizeFilter,
  writeViews,
  type SavedView,
} from "./views";

const KEY = "qvn.findings.views";

function view(i: number, spec: Partial<SavedView> = {}): SavedView {
  return { id: `id${i}`, name: `View ${i}`, mode: "unique", filter: {}, extra: {}, ...spec };
}

function storageWith(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  const storage: KeyValueStorage = {
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      data.set(k, v);
    },
  };
  return { storage, data };
}

describe("sanitizeFilter", () => {
  it.each([
    ["null", null, {}],
    ["a list", [{ severity: ["high"] }], {}],
    ["a scalar", "high", {}],
    [
      "unknown severities dropped, duplicates folded, canonical order",
      { severity: ["low", "bogus", "high", "high"] },
      { severity: ["high", "low"] },
    ],
    ["a severity that is not a list", { severity: "high" }, {}],
    ["nothing known left", { agent: ["gemini"], origin: [], status: ["open"] }, {}],
    [
      "agents, origins and statuses in their order",
      {
        agent: ["custom", "claude_code"],
        origin: ["system", "tool_call"],
        status: ["resolved", "new"],
      },
      {
        agent: ["claude_code", "custom"],
        origin: ["tool_call", "system"],
        status: ["new", "resolved"],
      },
    ],
    [
      "categories: texts only, no duplicates, first kept",
      { category: ["cloud", 3, "", "cloud", "financial"] },
      { category: ["cloud", "financial"] },
    ],
    [
      "texts of 1 to 1024 characters",
      { project: "/p", session: "", ruleId: "r".repeat(1025), fingerprint: 12 },
      { project: "/p" },
    ],
    ["privacy only as a bool", { privacy: false }, { privacy: false }],
    ["privacy as text dropped", { privacy: "true" }, {}],
    [
      "privacy findings only as a bool",
      { privacyData: true, firstSeen: "" },
      { privacyData: true },
    ],
    [
      "a first sighting as text",
      { firstSeen: "2026-03-05T10:00:00Z" },
      { firstSeen: "2026-03-05T10:00:00Z" },
    ],
    ["dates of the exact form", { from: "2025-03-01", to: "2025-3-1" }, { from: "2025-03-01" }],
    ["a date with a time dropped", { to: "2025-03-01T00:00:00Z" }, {}],
    ["a date followed by a line break dropped", { from: "2025-03-01\n" }, {}],
    [
      "search and unknown fields dropped",
      { search: "key", colour: "red", ruleId: "aws" },
      { ruleId: "aws" },
    ],
  ])("%s", (_, value, expected) => {
    expect(sanitizeFilter(value)).toEqual(expected);
  });

  it("keeps at most 200 categories", () => {
    const category = Array.from({ length: 250 }, (_, i) => `c${i}`);
    expect(sanitizeFilter({ category }).category).toHaveLength(200);
  });

  it("cleans the page's own filter the same way", () => {
    expect(
      sanitizeExtra({
        exposure: ["unknown", "nope", "assistant_generated"],
        projects: ["/a", "/a", ""],
        rules: "r1",
      }),
    ).toEqual({
      exposure: ["assistant_generated", "unknown"],
      projects: ["/a"],
    });
    expect(sanitizeExtra([])).toEqual({});
  });
});

describe("loading views", () => {
  it("loads at most 30 of 35 valid entries, newest first", () => {
    const stored = JSON.stringify(Array.from({ length: 35 }, (_, i) => view(i)));
    const views = parseViews(stored);
    expect(views).toHaveLength(30);
    expect(views[0]?.id).toBe("id0");
    expect(views[29]?.id).toBe("id29");
  });

  it("skips entries that are not views and repairs the others", () => {
    const stored = JSON.stringify([
      "a text",
      null,
      { id: "blank", name: "   " },
      { id: "", name: "no id" },
      { id: "x".repeat(1025), name: "long id" },
      { id: 7, name: "numeric id" },
      {
        id: "ok",
        name: "Mine",
        mode: "table",
        filter: { severity: ["nope", "high", "high"], search: "s" },
        extra: null,
      },
      { id: "all", name: "All", mode: "all" },
    ]);
    expect(parseViews(stored)).toEqual([
      { id: "ok", name: "Mine", mode: "unique", filter: { severity: ["high"] }, extra: {} },
      { id: "all", name: "All", mode: "all", filter: {}, extra: {} },
    ]);
  });

  it("counts only accepted entries towards the 30", () => {
    const entries = [
      ...Array.from({ length: 5 }, () => ({ name: "" })),
      ...Array.from({ length: 32 }, (_, i) => view(i)),
    ];
    expect(parseViews(JSON.stringify(entries))).toHaveLength(30);
  });

  it.each([
    ["nothing stored", null],
    ["not JSON", "{views"],
    ["JSON but not a list", '{"id":"a","name":"b"}'],
  ])("gives no views for %s", (_, text) => {
    expect(parseViews(text)).toEqual([]);
  });

  it("gives no views when the storage cannot be read", () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => undefined,
    };
    expect(readViews(broken)).toEqual([]);
    expect(readViews(null)).toEqual([]);
  });
});

describe("saving views", () => {
  it("puts the new view first, trimmed and sanitised", () => {
    const views = addView([view(1)], {
      id: "new",
      name: "  Cloud keys  ",
      mode: "all",
      filter: { search: "aws", category: ["cloud"] },
      extra: { exposure: ["unknown"] },
    });
    expect(views[0]).toEqual({
      id: "new",
      name: "Cloud keys",
      mode: "all",
      filter: { category: ["cloud"] },
      extra: { exposure: ["unknown"] },
    });
    expect(views[1]?.id).toBe("id1");
  });

  it("replaces a view of the same name and moves it to the top", () => {
    const views = addView([view(1), view(2, { name: "Mine" }), view(3)], {
      id: "n",
      name: "Mine",
      mode: "unique",
      filter: {},
      extra: {},
    });
    expect(views.map((v) => v.id)).toEqual(["n", "id1", "id3"]);
  });

  it("cuts the list to 30, dropping the oldest", () => {
    const views = addView(
      Array.from({ length: 30 }, (_, i) => view(i)),
      { id: "n", name: "New", mode: "unique", filter: {}, extra: {} },
    );
    expect(views).toHaveLength(30);
    expect(views.map((v) => v.id)).not.toContain("id29");
  });

  it("names are at most 60 characters", () => {
    expect(
      addView([], { id: "n", name: "x".repeat(80), mode: "unique", filter: {}, extra: {} })[0]
        ?.name,
    ).toHaveLength(60);
  });

  it("writes the first 30 views, sanitised, and reads them back", () => {
    const { storage, data } = storageWith();
    const views = Array.from({ length: 31 }, (_, i) =>
      view(i, { filter: { search: "s", severity: ["high"] } }),
    );
    writeViews(storage, views);
    const back = readViews(storage);
    expect(back).toHaveLength(30);
    expect(back[0]?.filter).toEqual({ severity: ["high"] });
    expect(JSON.parse(data.get(KEY) ?? "[]")).toHaveLength(30);
  });

  it("ignores a storage that refuses writes", () => {
    const full: KeyValueStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    expect(() => {
      writeViews(full, [view(1)]);
    }).not.toThrow();
  });

  it("makes ids of the time in base 36 and six random base-36 characters", () => {
    expect(newViewId(1_700_000_000_000, 0.123456789)).toMatch(/^[0-9a-z]{8}[0-9a-z]{6}$/);
    expect(newViewId(1_700_000_000_000, 0.5)).toBe(`${(1_700_000_000_000).toString(36)}i00000`);
  });
});
