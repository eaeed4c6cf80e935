import { describe, expect, it } from "vitest";
import { finding } from "./testData";
import { barWidth, kindFilter, moreValues, privacyModel, ruleFilter } from "./model";

describe("privacyModel", () => {
  it("takes flagged findings and personal or financial ones, by kind", () => {
    const view = privacyModel([
      finding({ category: "infrastructure", privacy: false }),
      finding({ category: "infrastructure", privacy: true, fingerprint: "i1" }),
      finding({ category: "personal-data", privacy: true, fingerprint: "p1" }),
      finding({ category: "personal-data", privacy: false, fingerprint: "p1" }),
      finding({ category: "financial", privacy: true, fingerprint: "f1" }),
      finding({ category: "confidential", privacy: true, fingerprint: "c1" }),
      finding({ category: "cloud", privacy: false }),
    ]);
    expect(view.total).toBe(5);
    expect(view.unique).toBe(4);
    expect(view.kinds).toEqual({
      personal: { findings: 2, unique: 1, allFlagged: false },
      financial: { findings: 1, unique: 1, allFlagged: true },
      infrastructure: { findings: 1, unique: 1, allFlagged: true },
      other: { findings: 1, unique: 1, allFlagged: true },
    });
    expect(kindFilter("personal", view.kinds.personal)).toEqual({ category: ["personal-data"] });
    expect(kindFilter("financial", view.kinds.financial)).toEqual({
      category: ["financial"],
      privacy: true,
    });
  });

  it("keeps one sample per new value, no text twice, at most three", () => {
    const email = (fingerprint: string, masked: string) =>
      finding({
        rule_id: "email",
        rule_name: "E-mail address",
        category: "personal-data",
        privacy: true,
        fingerprint,
        masked,
      });
    const [group] = privacyModel([
      email("a", "a***@x.nl"),
      email("b", "a***@x.nl"),
      email("a", "other text of a"),
      email("c", "c***@x.nl"),
      email("d", "d***@x.nl"),
      email("e", "e***@x.nl"),
    ]).groups;
    expect(group?.samples).toEqual(["a***@x.nl", "c***@x.nl", "d***@x.nl"]);
    expect(group && moreValues(group)).toBe(2);
  });

  it("shows two samples and three more when the first two of five values share a text", () => {
    const [group] = privacyModel(
      ["x", "x", "y", "z", "w"].map((masked, i) =>
        finding({ rule_id: "iban", category: "financial", fingerprint: `f${i}`, masked }),
      ),
    ).groups;
    expect(group?.samples).toEqual(["x", "y", "z"]);
    expect(group && moreValues(group)).toBe(2);
  });

  it("groups by rule with distinct sessions and projects, the highest level, most findings first", () => {
    const risk = (level: "low" | "high") => ({ score: 1, level, factors: [] });
    const { groups } = privacyModel([
      finding({
        rule_id: "phone",
        rule_name: "Phone",
        category: "personal-data",
        privacy: true,
        session_id: "s1",
        project: "/p",
        risk: risk("low"),
      }),
      finding({
        rule_id: "iban",
        rule_name: "IBAN",
        category: "financial",
        privacy: false,
        risk: risk("low"),
      }),
      finding({
        rule_id: "phone",
        rule_name: "Phone",
        category: "personal-data",
        privacy: true,
        session_id: "s1",
        project: "",
        risk: risk("high"),
      }),
      finding({
        rule_id: "bsn",
        rule_name: "BSN",
        category: "personal-data",
        privacy: true,
        session_id: "s2",
        risk: risk("low"),
      }),
    ]);
    expect(groups.map((g) => [g.ruleId, g.count, g.sessions, g.projects, g.level])).toEqual([
      ["phone", 2, 1, 1, "high"],
      ["bsn", 1, 1, 0, "low"],
      ["iban", 1, 0, 0, "low"],
    ]);
    expect(groups.map(ruleFilter)).toEqual([
      { ruleId: "phone", privacy: true },
      { ruleId: "bsn", privacy: true },
      { ruleId: "iban" },
    ]);
  });
});

describe("barWidth", () => {
  it.each<[number, number, number]>([
    [10, 10, 100],
    [5, 10, 50],
    [1, 100, 3],
    [0, 0, 3],
  ])("%d of %d gives a width of %d", (count, largest, width) => {
    expect(barWidth(count, largest)).toBe(width);
  });
});
