import { describe, expect, it } from "vitest";
import type { FindingsLink } from "../../store/store";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";
import { finding } from "./testData";
import {
  barWidth,
  kindLink,
  moreValues,
  PRIVACY_LINK,
  privacyModel,
  privacyView,
  ruleLink,
  type PrivacyKind,
} from "./model";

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
    expect(kindLink("personal", view.kinds.personal).filter).toEqual({
      category: ["personal-data"],
    });
    expect(kindLink("financial", view.kinds.financial).filter).toEqual({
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
    expect(groups.map((g) => ruleLink(g).filter)).toEqual([
      { ruleId: "phone", privacy: true },
      { ruleId: "bsn", privacy: true },
      { ruleId: "iban" },
    ]);
  });
});

describe("where the figures lead", () => {
  // Flagged findings of several kinds and rules, secrets met more than once, and findings of the
  // same categories and rules that are not privacy findings at all.
  const person = {
    rule_id: "email",
    rule_name: "E-mail",
    category: "personal-data",
    privacy: true,
  };
  const host = { rule_id: "host", rule_name: "Host", category: "infrastructure" };
  const snap = snapshotOf([
    finding({ ...person, fingerprint: "p1" }),
    finding({ ...person, fingerprint: "p1" }),
    finding({ ...person, fingerprint: "p2" }),
    finding({ rule_id: "iban", category: "financial", privacy: true, fingerprint: "f1" }),
    finding({ rule_id: "iban", category: "financial", privacy: true, fingerprint: "f1" }),
    finding({ ...host, privacy: true, fingerprint: "h1" }),
    finding({ ...host, privacy: true, fingerprint: "h1" }),
    finding({ ...host, privacy: false, fingerprint: "h2" }),
    finding({ rule_id: "note", category: "confidential", privacy: true, fingerprint: "c1" }),
    finding({ category: "cloud", privacy: false }),
  ]);
  const view = privacyView(snap);
  const kinds = ["personal", "financial", "infrastructure"] as const satisfies PrivacyKind[];

  const figures: [string, number, FindingsLink][] = [
    ["Privacy findings", view.total, PRIVACY_LINK],
    ...kinds.map((k): [string, number, FindingsLink] => [
      k,
      view.kinds[k].findings,
      kindLink(k, view.kinds[k]),
    ]),
    ...view.groups.map((g): [string, number, FindingsLink] => [
      `rule ${g.ruleId}`,
      g.count,
      ruleLink(g),
    ]),
  ];

  it.each(figures)("%s: the figure %i opens as many rows", (_, shown, link) => {
    expect(rowsOpened(snap, link)).toBe(shown);
  });

  it("counts occurrences here, not secrets", () => {
    expect([view.total, view.unique]).toEqual([8, 5]);
  });
});

describe("where the figures lead with custom rules of personal and financial data", () => {
  // Custom rules of those categories that do not set the privacy flag, beside a flagged built-in
  // rule of each: their findings are privacy findings all the same.
  const snap = snapshotOf([
    finding({ rule_id: "email", category: "personal-data", privacy: true, fingerprint: "p1" }),
    finding({ rule_id: "custom.badge", category: "personal-data", fingerprint: "p2" }),
    finding({ rule_id: "custom.badge", category: "personal-data", fingerprint: "p3" }),
    finding({ rule_id: "iban", category: "financial", privacy: true, fingerprint: "f1" }),
    finding({ rule_id: "custom.ledger", category: "financial", fingerprint: "f2" }),
    finding({ rule_id: "token", category: "cloud", fingerprint: "s1" }),
  ]);
  const view = privacyView(snap);

  it.each<[string, number, FindingsLink]>([
    ["Privacy findings", view.total, PRIVACY_LINK],
    ["personal", view.kinds.personal.findings, kindLink("personal", view.kinds.personal)],
    ["financial", view.kinds.financial.findings, kindLink("financial", view.kinds.financial)],
    ...view.groups.map((g): [string, number, FindingsLink] => [
      `rule ${g.ruleId}`,
      g.count,
      ruleLink(g),
    ]),
  ])("%s: the figure %i opens as many rows", (_, shown, link) => {
    expect(rowsOpened(snap, link)).toBe(shown);
  });

  it("counts the unflagged ones in the total", () => {
    expect(view.total).toBe(5);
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
