import { describe, expect, it } from "vitest";
import type { Finding, FindingStatus, Severity, Snapshot } from "../../ipc/types";
import type { LaneItem } from "../../shared/lanes";
import { boardOf, checklistLine, handledShare, LANE_PAGE, lanePage, noteOf } from "./model";

const fp = (i: number) => i.toString(16).padStart(16, "0");

function finding(i: number, severity: Severity, score: number): Finding {
  return {
    id: `${fp(i)}0000`,
    rule_id: "r",
    rule_name: `Rule ${i}`,
    category: "cloud",
    severity,
    confidence: 90,
    confidence_level: "very_high",
    fingerprint: fp(i),
    masked: "x***",
    secret_len: 20,
    agent: "claude_code",
    area: "transcripts",
    location: { path: "/p", line: 1, column: 1, byte_offset: 0 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "generic",
    risk: { score, level: severity, factors: [] },
  };
}

function snapshot(findings: Finding[], statuses: FindingStatus[] = []): Snapshot {
  return { findings, statuses } as unknown as Snapshot;
}

const row = (i: number, status: FindingStatus["status"], note = ""): FindingStatus => ({
  fingerprint: fp(i),
  status,
  note,
  updated_at: "2026-03-01T10:00:00Z",
});

describe("boardOf", () => {
  const snap = snapshot(
    [finding(1, "high", 90), finding(2, "medium", 80), finding(3, "high", 70)],
    [row(1, "revoked"), row(3, "false_positive")],
  );

  it("filters the lanes to one severity and leaves the progress over all secrets", () => {
    const all = boardOf(snap, null);
    const high = boardOf(snap, "high");
    expect(high.progress).toBe(all.progress);
    expect(all.progress).toMatchObject({ total: 3, handled: 2, open: 1 });
    const ids = (items: LaneItem[]) => items.map((i) => i.group.fingerprint);
    expect(ids(high.lanes.done)).toEqual([fp(1)]);
    expect(ids(high.lanes.dismissed)).toEqual([fp(3)]);
    expect(ids(high.lanes.new)).toEqual([]);
    expect(ids(all.lanes.new)).toEqual([fp(2)]);
  });

  it("computes a snapshot's board once per filter, and a new snapshot's afresh", () => {
    expect(boardOf(snap, "medium").lanes).toBe(boardOf(snap, "medium").lanes);
    const reloaded = snapshot(snap.findings);
    expect(boardOf(reloaded, null).lanes.new).toHaveLength(3);
  });
});

describe("lanePage", () => {
  const items = boardOf(
    snapshot(Array.from({ length: 95 }, (_, i) => finding(i, "high", 50))),
    null,
  ).lanes.new;

  it.each([
    [LANE_PAGE, 40, 55],
    [2 * LANE_PAGE, 80, 15],
    [3 * LANE_PAGE, 95, 0],
  ])("showing %i of 95 shows %i with %i remaining", (shown, visible, remaining) => {
    const page = lanePage(items, shown);
    expect(page.visible).toHaveLength(visible);
    expect(page.remaining).toBe(remaining);
  });
});

describe("noteOf", () => {
  const snap = snapshot([], [row(1, "confirmed", "asked the owner"), row(2, "investigating")]);
  it.each([
    ["the note of the status row", fp(1), "asked the owner"],
    ["an empty note", fp(2), ""],
    ["no status row", fp(3), ""],
  ])("%s", (_, fingerprint, note) => {
    expect(noteOf(snap, fingerprint)).toBe(note);
  });

  it("is empty without a snapshot", () => {
    expect(noteOf(null, fp(1))).toBe("");
  });
});

describe("card figures", () => {
  it.each([
    [
      { done: ["a0", "w1"], total: 5 },
      { done: 2, total: 5, percent: 40 },
    ],
    [
      { done: [], total: 3 },
      { done: 0, total: 3, percent: 0 },
    ],
    [{ done: [], total: 0 }, null],
    [null, null],
  ])("checklist %j gives %j", (stored, expected) => {
    expect(checklistLine(stored)).toEqual(expected);
  });

  it.each([
    [{ total: 4, open: 1 }, 75],
    [{ total: 0, open: 0 }, 0],
  ])("severity row %j is %i % handled", (r, share) => {
    expect(handledShare(r)).toBe(share);
  });
});
