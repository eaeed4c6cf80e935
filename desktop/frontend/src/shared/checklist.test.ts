import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  buildChecklist,
  checklistPercent,
  createChecklistStore,
  parseChecklist,
  sameChecklist,
  toggleChecklistItem,
  useChecklist,
  type RemediationChecklist,
} from "./checklist";
import type { ListedStorage } from "../store/storage";

describe("parseChecklist", () => {
  it.each<[string, string | null, RemediationChecklist | null]>([
    ["no text", null, null],
    ["not JSON", "{key:", null],
    ["not an object", "[1,2]", null],
    ["key not text", '{"key":1,"done":[],"total":2}', null],
    ["done not a list", '{"key":"k","done":"a0","total":2}', null],
    ["total not a number", '{"key":"k","done":[],"total":"2"}', null],
    ["total not finite", '{"key":"k","done":[],"total":1e999}', null],
    [
      "ids of another letter, of four digits, repeated or not text are dropped",
      '{"key":"k","done":["a1","x0","a1000","w2","a1",7,"w002"],"total":5}',
      { key: "k", done: ["a1", "w2", "w002"], total: 5 },
    ],
    [
      "total truncated and clamped",
      '{"key":"k","done":[],"total":1234.9}',
      { key: "k", done: [], total: 999 },
    ],
    ["negative total", '{"key":"k","done":[],"total":-3}', { key: "k", done: [], total: 0 }],
    [
      "a long key is cut to 64 characters",
      JSON.stringify({ key: "k".repeat(80), done: [], total: 1 }),
      { key: "k".repeat(64), done: [], total: 1 },
    ],
  ])("%s", (_label, text, expected) => {
    expect(parseChecklist(text)).toStrictEqual(expected);
  });
});

describe("buildChecklist", () => {
  it.each<[string, RemediationChecklist | null, RemediationChecklist]>([
    ["nothing stored", null, { key: "aws", done: [], total: 5 }],
    [
      "ticks kept in step order",
      { key: "aws", done: ["w1", "a0"], total: 5 },
      { key: "aws", done: ["a0", "w1"], total: 5 },
    ],
    [
      "another advice key clears the ticks",
      { key: "github", done: ["a0"], total: 5 },
      { key: "aws", done: [], total: 5 },
    ],
    [
      "ticks of steps that no longer exist are dropped",
      { key: "aws", done: ["a1", "a5", "w3"], total: 9 },
      { key: "aws", done: ["a1"], total: 5 },
    ],
  ])("%s", (_label, stored, expected) => {
    expect(buildChecklist(stored, "aws", 2, 3)).toStrictEqual(expected);
  });

  it.each<[string, RemediationChecklist | null, number, number, boolean]>([
    [
      "only the order of the ticks differs",
      { key: "aws", done: ["w1", "a0"], total: 5 },
      2,
      3,
      true,
    ],
    ["nothing stored yet", null, 2, 3, false],
    ["the advice gained a step", { key: "aws", done: [], total: 5 }, 3, 3, false],
    ["the advice lost a step", { key: "aws", done: [], total: 5 }, 2, 2, false],
    ["a tick names a step that is gone", { key: "aws", done: ["a1"], total: 4 }, 1, 3, false],
    ["another advice key", { key: "github", done: [], total: 5 }, 2, 3, false],
  ])("needs a write when %s: %s", (_label, stored, advice, always, same) => {
    expect(sameChecklist(stored, buildChecklist(stored, "aws", advice, always))).toBe(same);
  });

  it("takes two absent checklists as the same", () => {
    expect(sameChecklist(null, null)).toBe(true);
  });

  it("appends a tick and removes an untick", () => {
    const base = { key: "aws", done: ["w0"], total: 5 };
    expect(toggleChecklistItem(base, "a1").done).toStrictEqual(["w0", "a1"]);
    expect(toggleChecklistItem(base, "w0").done).toStrictEqual([]);
  });
});

describe("checklistPercent", () => {
  it.each([
    [0, 0, 0],
    [0, 5, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 5, 100],
  ])("%i of %i steps is %i %%", (done, total, percent) => {
    expect(checklistPercent(done, total)).toBe(percent);
  });
});

/** A storage over a map, as the page's local storage behaves. */
function mapStorage(data: Map<string, string>): ListedStorage {
  return {
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      data.set(k, v);
    },
    removeItem: (k) => {
      data.delete(k);
    },
    key: (i) => [...data.keys()][i] ?? null,
    get length() {
      return data.size;
    },
  };
}

describe("the checklist store", () => {
  it("stores the JSON record, tells every subscriber, and reads back through its cache", () => {
    const data = new Map<string, string>();
    const store = createChecklistStore(mapStorage(data));
    let calls = 0;
    const stop = store.subscribe(() => {
      calls += 1;
    });
    store.write("00ff00ff00ff00ff", { key: "aws", done: ["a1"], total: 5 });
    expect(data.get("qvn.checklist.00ff00ff00ff00ff")).toBe(
      '{"key":"aws","done":["a1"],"total":5}',
    );
    expect(calls).toBe(1);
    stop();
    data.set("qvn.checklist.00ff00ff00ff00ff", "changed behind its back");
    expect(store.read("00ff00ff00ff00ff")).toStrictEqual({ key: "aws", done: ["a1"], total: 5 });
  });

  it("keeps working through its cache when the storage refuses", () => {
    const refuse = () => {
      throw new Error("SecurityError");
    };
    const broken: ListedStorage = {
      getItem: refuse,
      setItem: refuse,
      removeItem: refuse,
      key: refuse,
      get length(): number {
        return refuse();
      },
    };
    const store = createChecklistStore(broken);
    expect(store.read("aa")).toBeNull();
    store.write("aa", { key: "k", done: ["a0"], total: 1 });
    expect(store.read("aa")).toStrictEqual({ key: "k", done: ["a0"], total: 1 });
    store.clear();
    expect(store.read("aa")).toBeNull();
  });

  it("redraws every view of a checklist at each write; another secret's stays empty", () => {
    const data = new Map([["qvn.checklist.aa", '{"key":"aws","done":["a0"],"total":5}']]);
    const store = createChecklistStore(mapStorage(data));
    const drawer = renderHook(() => useChecklist("aa", store));
    const card = renderHook(() => useChecklist("aa", store));
    const other = renderHook(() => useChecklist("bb", store));
    expect(card.result.current).toStrictEqual({ key: "aws", done: ["a0"], total: 5 });
    act(() => {
      store.write("aa", { key: "aws", done: ["a0", "w1"], total: 5 });
    });
    expect(card.result.current).toStrictEqual({ key: "aws", done: ["a0", "w1"], total: 5 });
    expect(drawer.result.current).toBe(card.result.current);
    expect(other.result.current).toBeNull();
  });

  it("keeps the demo database's checklists apart, and clears one database's alone", () => {
    const data = new Map([
      ["qvn.checklist.aa", '{"key":"aws","done":["a0"],"total":5}'],
      ["qvn.demo.checklist.aa", '{"key":"aws","done":["w2"],"total":5}'],
    ]);
    const store = createChecklistStore(mapStorage(data));
    expect(store.read("aa")).toStrictEqual({ key: "aws", done: ["a0"], total: 5 });
    expect(store.read("aa", true)).toStrictEqual({ key: "aws", done: ["w2"], total: 5 });
    store.write("bb", { key: "gh", done: ["a1"], total: 2 }, true);
    expect(data.get("qvn.demo.checklist.bb")).toBe('{"key":"gh","done":["a1"],"total":2}');
    expect(store.read("bb")).toBeNull();
    store.clear(true);
    expect([...data.keys()]).toEqual(["qvn.checklist.aa"]);
    expect(store.read("aa", true)).toBeNull();
    expect(store.read("aa")).toStrictEqual({ key: "aws", done: ["a0"], total: 5 });
  });

  it("forgets every checklist at once and redraws their views, leaving other keys", () => {
    const data = new Map([
      ["qvn.checklist.aa", '{"key":"aws","done":["a0"],"total":5}'],
      ["qvn.checklist.bb", '{"key":"gh","done":[],"total":2}'],
      ["qvn.lang", "nl"],
    ]);
    const store = createChecklistStore(mapStorage(data));
    const view = renderHook(() => useChecklist("aa", store));
    expect(view.result.current).not.toBeNull();
    act(() => {
      store.clear();
    });
    expect(view.result.current).toBeNull();
    expect([...data.keys()]).toEqual(["qvn.lang"]);
  });
});
