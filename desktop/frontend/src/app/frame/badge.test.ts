import { describe, expect, it } from "vitest";
import type { Finding, FindingStatus, Severity, TriageStatus } from "../../ipc/types";
import { finding, snapshot } from "../test/fixtures";
import { openHighRiskCount } from "./badge";

function f(fingerprint: string, level: Severity, severity: Severity = level): Finding {
  return finding({
    id: `${fingerprint}-${level}`,
    fingerprint,
    severity,
    risk: { score: 50, level, factors: [] },
  });
}

function status(fingerprint: string, s: TriageStatus): FindingStatus {
  return { fingerprint, status: s, note: "", updated_at: "2026-12-01T10:00:00Z" };
}

describe("openHighRiskCount", () => {
  it.each<[string, Finding[], FindingStatus[], number]>([
    ["two occurrences of one high-risk secret count once", [f("a", "high"), f("a", "high")], [], 1],
    ["a rotated secret is closed", [f("a", "critical")], [status("a", "rotated")], 0],
    [
      "rotation required is still open",
      [f("a", "critical")],
      [status("a", "rotation_required")],
      1,
    ],
    ["risk level decides, not severity", [f("a", "medium", "critical")], [], 0],
    ["a high risk of low severity counts", [f("a", "high", "low")], [], 1],
    ["no findings of high or critical risk", [f("a", "medium"), f("b", "low")], [], 0],
    [
      "closed and open secrets side by side",
      [f("a", "critical"), f("b", "high"), f("c", "high")],
      [status("a", "false_positive"), status("b", "investigating")],
      2,
    ],
  ])("%s", (_label, findings, statuses, expected) => {
    expect(openHighRiskCount(snapshot({ findings, statuses }))).toBe(expected);
  });

  it("is 0 before the first snapshot", () => {
    expect(openHighRiskCount(null)).toBe(0);
  });
});
