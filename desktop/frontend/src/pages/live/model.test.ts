import { describe, expect, it } from "vitest";
import type { MonitorStatus } from "../../ipc/types";
import {
  feedSummary,
  feedTime,
  initialLiveState,
  LIVE_FEED_LIMIT,
  liveReducer,
  monitorDelay,
  newHighRiskLink,
  type LiveAction,
  type LiveState,
  watchedFolders,
} from "./model";
import { finding } from "../../test/findings";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";

const AT = "2026-03-05T10:00:00.000Z";

function status(change: Partial<MonitorStatus> = {}): MonitorStatus {
  return {
    running: true,
    watched: ["/home/u/.claude"],
    events: 0,
    scans: 0,
    lastScan: null,
    lastError: null,
    ...change,
  };
}

function run(actions: LiveAction[], from: LiveState = initialLiveState): LiveState {
  return actions.reduce(liveReducer, from);
}

const scan = (n: number): LiveAction => ({
  type: "scan",
  payload: { scans: n, filesScanned: 2, newHighRisk: 0, lastScan: null },
  at: AT,
});

describe("the activity feed", () => {
  it("keeps the newest 100 of 150 scan events, with rising ids, and starts again at 1 after Clear", () => {
    const full = run(Array.from({ length: 150 }, (_, i) => scan(i + 1)));
    expect(full.feed).toHaveLength(LIVE_FEED_LIMIT);
    expect(full.feed[0]).toMatchObject({ id: 150, kind: "scan", scans: 150 });
    expect(full.feed.at(-1)).toMatchObject({ id: 51, scans: 51 });

    const cleared = run([{ type: "clear" }, scan(151)], full);
    expect(cleared.feed.map((e) => e.id)).toEqual([1]);
  });

  it("adds started and stopped entries after taking the reply as the status", () => {
    const started = run([{ type: "started", status: status(), at: AT }]);
    expect(started.status?.running).toBe(true);
    const stopped = run([{ type: "stopped", status: status({ running: false }), at: AT }], started);
    expect(stopped.status?.running).toBe(false);
    expect(stopped.feed.map((e) => [e.id, e.kind])).toEqual([
      [2, "stopped"],
      [1, "started"],
    ]);
  });

  it("records a failed start as an error entry and leaves the status as it was", () => {
    const before = run([{ type: "status", status: status({ running: false }), at: AT }]);
    const after = run(
      [{ type: "failed", error: "no AI agent data directories found to watch", at: AT }],
      before,
    );
    expect(after.status).toBe(before.status);
    expect(after.feed[0]).toMatchObject({
      kind: "error",
      message: "no AI agent data directories found to watch",
    });
  });

  it("counts missing or ill-typed payload values as 0", () => {
    const state = run([
      { type: "scan", payload: null, at: AT },
      { type: "scan", payload: { filesScanned: 3 }, at: AT },
    ]);
    expect(state.feed[1]).toMatchObject({ scans: 0, filesScanned: 0, newHighRisk: 0 });
    expect(feedSummary(state.feed)).toEqual({ scans: 2, files: 3, newHighRisk: 0 });
  });

  it("keeps the scan's finish time, and none when the payload holds no text", () => {
    const finished = (finishedAt: unknown) =>
      run([{ type: "scan", payload: { newHighRisk: 2, finishedAt } as never, at: AT }]).feed[0];
    expect(finished("2026-03-05T09:59:58Z")).toMatchObject({ finishedAt: "2026-03-05T09:59:58Z" });
    for (const absent of [undefined, "", 12, null]) {
      expect(finished(absent)).toMatchObject({ finishedAt: null });
    }
  });

  it("sums the scan entries alone", () => {
    const state = run([
      { type: "started", status: status(), at: AT },
      { type: "scan", payload: { scans: 1, filesScanned: 4, newHighRisk: 2 }, at: AT },
      { type: "failed", error: "x", at: AT },
      { type: "scan", payload: { scans: 2, filesScanned: 1, newHighRisk: 1 }, at: AT },
    ]);
    expect(feedSummary(state.feed)).toEqual({ scans: 2, files: 5, newHighRisk: 3 });
  });
});

describe("status replies", () => {
  const errors = (s: LiveState) => s.feed.filter((e) => e.kind === "error").map((e) => e.message);

  it.each<[string, (string | null)[], string[]]>([
    ["the same error twice gives one entry", ["disk full", "disk full"], ["disk full"]],
    ["a different error adds a second one", ["disk full", "gone"], ["gone", "disk full"]],
    [
      "an error that disappears and comes back is added again",
      ["disk full", null, "disk full"],
      ["disk full", "disk full"],
    ],
    ["an empty text is no error", ["", null], []],
  ])("%s", (_, lastErrors, expected) => {
    const state = run(
      lastErrors.map((lastError) => ({ type: "status", status: status({ lastError }), at: AT })),
    );
    expect(errors(state)).toEqual(expected);
  });

  it("keeps the last status on a failed read and clears the error with the next good one", () => {
    const first = status({ events: 7 });
    const failed = run([
      { type: "status", status: first, at: AT },
      { type: "statusFailed", error: "locked" },
    ]);
    expect(failed.status).toBe(first);
    expect(failed.statusError).toBe("locked");
    expect(run([{ type: "status", status: status(), at: AT }], failed).statusError).toBeNull();
  });
});

describe("monitorDelay", () => {
  it.each<[string | null | undefined, number | null]>([
    ["10000", 10000],
    [" 10000 ", 10000],
    ["500", 500],
    ["999999", 999999],
    ["1500.7", 1500],
    ["400", null],
    ["", null],
    [null, null],
    [undefined, null],
    ["abc", null],
    ["-1000", null],
    ["Infinity", null],
  ])("%j sends %j", (stored, expected) => {
    expect(monitorDelay(stored)).toBe(expected);
  });
});

describe("feedTime", () => {
  it("shows hours, minutes and seconds in two digits in the local time zone", () => {
    expect(feedTime("2026-03-05T08:04:05.000Z", "en")).toBe("09:04:05");
    expect(feedTime("2026-03-05T08:04:05.000Z", "nl")).toBe("09:04:05");
  });
});

describe("watchedFolders", () => {
  it("blanks a right-to-left override and other controls in a path", () => {
    const s = status({ watched: ["/home/u/\u202egpj.exe/.claude", "/home/u/.codex\n"] });
    expect(watchedFolders(s)).toEqual(["/home/u/ gpj.exe/.claude", "/home/u/.codex"]);
  });
});

describe("where the new high-risk secrets lead", () => {
  const EARLIER = "2026-03-05T09:00:00Z";
  const SCAN = "2026-03-05T10:00:00Z";
  const LATER = "2026-03-05T11:00:00Z";

  it("lists one row per secret of critical or high risk that the scan saw first", () => {
    // The scan counted a, c, d and e: first seen at its finish, risk critical or high whatever
    // their severity or status. b is not high-risk; f and g wait from an earlier scan and h
    // came with a later one: all three still "new", none of them counted.
    const snap = {
      ...snapshotOf(
        [
          finding({ fingerprint: "a", severity: "low", level: "high", score: 70 }),
          finding({ fingerprint: "b", severity: "critical", level: "medium", score: 50 }),
          finding({ fingerprint: "c", severity: "high", level: "critical", score: 95 }),
          finding({ fingerprint: "c", severity: "high", level: "low", score: 20 }),
          finding({ fingerprint: "d", severity: "info", level: "high", score: 72 }),
          finding({ fingerprint: "e", severity: "high", level: "high", score: 75 }),
          finding({ fingerprint: "f", severity: "critical", level: "critical", score: 97 }),
          finding({ fingerprint: "g", severity: "high", level: "high", score: 80 }),
          finding({ fingerprint: "h", severity: "high", level: "high", score: 80 }),
          finding({ fingerprint: "i", severity: "high", level: "high", score: 80 }),
        ],
        { e: "investigating" },
      ),
      seen: {
        a: [SCAN, SCAN],
        b: [SCAN, SCAN],
        c: [SCAN, LATER],
        d: [SCAN, SCAN],
        e: [SCAN, SCAN],
        f: [EARLIER, SCAN],
        g: [EARLIER, EARLIER],
        h: [LATER, LATER],
        // i has no sighting at all: it is not among the scan's.
      } satisfies Record<string, [string, string]>,
    };
    expect(rowsOpened(snap, newHighRiskLink(SCAN))).toBe(4);
    expect(rowsOpened(snap, newHighRiskLink(EARLIER))).toBe(2);
    expect(rowsOpened(snap, newHighRiskLink("2026-03-05T10:00:01Z"))).toBe(0);
  });
});
