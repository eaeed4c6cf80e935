import { describe, expect, it } from "vitest";
import { translate, type TranslationKey } from "../i18n/translate";
import type { Finding, Severity } from "../ipc/types";
import { groupBySecret, type StatusMap } from "./findings";
import { assignLanes, groupByNote, laneOf, remediationProgress, REMEDIATION_LANES } from "./lanes";

function finding(fingerprint: string, severity: Severity = "high", score = 50): Finding {
  return {
    id: `${fingerprint}0000`,
    rule_id: "r",
    rule_name: "Rule",
    category: "cloud",
    severity,
    confidence: 90,
    confidence_level: "very_high",
    fingerprint,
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

const fp = (i: number) => i.toString(16).padStart(16, "0");
const statusMap = (entries: [string, string][]) => new Map(entries) as StatusMap;

describe("names of statuses and lanes", () => {
  // The product's own names of the statuses; a name read as another's would mislead at triage.
  it.each([
    ["new", "New", "Nieuw"],
    ["investigating", "Investigating", "In onderzoek"],
    ["confirmed", "Confirmed", "Bevestigd"],
    ["false_positive", "False positive", "Vals positief"],
    ["accepted_risk", "Accepted risk", "Geaccepteerd risico"],
    ["rotation_required", "Rotation required", "Rotatie vereist"],
    ["rotated", "Rotated", "Geroteerd"],
    ["revoked", "Revoked", "Ingetrokken"],
    ["resolved", "Resolved", "Opgelost"],
  ])("calls %s “%s” and “%s”", (status, en, nl) => {
    const key = `status.${status}` as TranslationKey;
    expect([translate("en", key), translate("nl", key)]).toEqual([en, nl]);
  });

  it.each(["en", "nl"])("titles each lane in %s by the names of its statuses", (lang) => {
    const name = (status: string) => translate(lang, `status.${status}` as TranslationKey);
    const titles = REMEDIATION_LANES.map((lane) => translate(lang, lane.title));
    expect(titles).toEqual(
      REMEDIATION_LANES.map((lane) =>
        lane.statuses
          .map((s, i) => (i === 0 ? name(s) : name(s).toLocaleLowerCase(lang)))
          .join(" / "),
      ),
    );
    expect(new Set(titles).size).toBe(titles.length);
  });
});

describe("lanes", () => {
  it.each([
    ["new", "new"],
    ["investigating", "investigating"],
    ["confirmed", "confirmed"],
    ["rotation_required", "rotation_required"],
    ["rotated", "done"],
    ["revoked", "done"],
    ["resolved", "done"],
    ["false_positive", "dismissed"],
    ["accepted_risk", "dismissed"],
    ["escalated", "new"],
  ])("puts %s in the lane %s", (status, lane) => {
    expect(laneOf(status)).toBe(lane);
  });

  it("holds every status in exactly one lane, in board order", () => {
    expect(REMEDIATION_LANES.map((l) => l.id)).toEqual([
      "new",
      "investigating",
      "confirmed",
      "rotation_required",
      "done",
      "dismissed",
    ]);
    expect(REMEDIATION_LANES.flatMap((l) => l.statuses)).toHaveLength(9);
  });

  it("assigns each secret with its status and keeps the order of the groups", () => {
    const groups = groupBySecret([
      finding(fp(1), "high", 90),
      finding(fp(2), "high", 80),
      finding(fp(3), "high", 70),
      finding(fp(4), "high", 60),
    ]);
    const lanes = assignLanes(
      groups,
      statusMap([
        [fp(1), "revoked"],
        [fp(3), "escalated"],
        [fp(4), "resolved"],
      ]),
    );
    expect(lanes.done.map((i) => [i.group.fingerprint, i.status])).toEqual([
      [fp(1), "revoked"],
      [fp(4), "resolved"],
    ]);
    // No status row and an unknown status both stand in "new".
    expect(lanes.new.map((i) => [i.group.fingerprint, i.status])).toEqual([
      [fp(2), "new"],
      [fp(3), "escalated"],
    ]);
    expect(lanes.investigating).toEqual([]);
    expect(lanes.dismissed).toEqual([]);
  });
});

describe("remediationProgress", () => {
  it("counts 10 secrets with 3 rotated and 1 false positive as 4 handled, 40 %, 6 open", () => {
    const groups = groupBySecret(Array.from({ length: 10 }, (_, i) => finding(fp(i))));
    const progress = remediationProgress(
      groups,
      statusMap([
        [fp(0), "rotated"],
        [fp(1), "rotated"],
        [fp(2), "rotated"],
        [fp(3), "false_positive"],
        [fp(4), "rotation_required"],
      ]),
    );
    expect(progress).toMatchObject({ total: 10, handled: 4, percent: 40, open: 6 });
    expect(progress.bySeverity.high).toEqual({ total: 10, open: 6 });
  });

  it("counts a secret under the severity of its highest-risk occurrence", () => {
    const groups = groupBySecret([finding(fp(1), "high", 40), finding(fp(1), "medium", 70)]);
    const progress = remediationProgress(groups, statusMap([]));
    expect(progress.bySeverity.medium).toEqual({ total: 1, open: 1 });
    expect(progress.bySeverity.high).toEqual({ total: 0, open: 0 });
  });

  it("is 0 % without secrets and rounds to whole per cent", () => {
    expect(remediationProgress([], statusMap([]))).toMatchObject({ total: 0, percent: 0 });
    const three = groupBySecret([finding(fp(1)), finding(fp(2)), finding(fp(3))]);
    expect(remediationProgress(three, statusMap([[fp(1), "resolved"]])).percent).toBe(33);
  });
});

describe("groupByNote", () => {
  it("groups fingerprints by note in first-met order, without a note under the empty note", () => {
    const notes = new Map([
      ["a", "rotated in console"],
      ["c", ""],
      ["d", "rotated in console"],
    ]);
    expect([...groupByNote(["a", "b", "c", "d", "e"], notes)]).toEqual([
      ["rotated in console", ["a", "d"]],
      ["", ["b", "c", "e"]],
    ]);
  });
});
