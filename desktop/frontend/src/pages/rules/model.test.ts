import { describe, expect, it } from "vitest";
import type { RuleInfo } from "../../ipc/types";
import {
  CUSTOM_RULES_MAX_BYTES,
  CUSTOM_RULES_TEMPLATE,
  exceptionProblem,
  exceptionValue,
  filterRules,
  groupRuleErrors,
  groupRules,
  insertExample,
  isExpired,
  isTooLarge,
  NO_FILTER,
  parseRuleError,
  utf8Length,
  type ExceptionKind,
} from "./model";

function rule(over: Partial<RuleInfo>): RuleInfo {
  return {
    id: "r",
    name: "R",
    category: "api-keys",
    severity: "high",
    confidence: 80,
    keywords: [],
    validator: "none",
    privacy: false,
    deep_only: false,
    remediation: "",
    description: "",
    origin: "builtin:cloud.toml",
    regex: "x",
    ...over,
  };
}

describe("custom rule size", () => {
  it.each([
    ["exactly the limit in ASCII", "a".repeat(CUSTOM_RULES_MAX_BYTES), false],
    ["one byte more", "a".repeat(CUSTOM_RULES_MAX_BYTES + 1), true],
    ["600,000 two-byte characters (1,200,000 bytes)", "é".repeat(600_000), true],
    [
      "the limit reached with a two-byte character last",
      `${"a".repeat(CUSTOM_RULES_MAX_BYTES - 2)}é`,
      false,
    ],
  ])("%s", (_, text, tooLarge) => {
    expect(isTooLarge(text)).toBe(tooLarge);
  });

  it.each([
    ["a", 1],
    ["é", 2],
    ["€", 3],
    ["😀", 4],
    ["\ud800", 3],
    ["a\udc00b", 5],
  ])("counts %j as %i UTF-8 bytes, as the encoder does", (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});

describe("insertExample", () => {
  it.each([
    ["an empty text", "", CUSTOM_RULES_TEMPLATE],
    ["blanks only", "  \n\t\n ", CUSTOM_RULES_TEMPLATE],
    ["a text ending in blank lines", "# mine\n\n\n  ", `# mine\n\n${CUSTOM_RULES_TEMPLATE}`],
    ["a text without a line end", "# mine", `# mine\n\n${CUSTOM_RULES_TEMPLATE}`],
    ["leading blanks kept", "\n  # mine\n", `\n  # mine\n\n${CUSTOM_RULES_TEMPLATE}`],
  ])("on %s", (_, text, result) => {
    expect(insertExample(text)).toBe(result);
  });

  it("holds two rule tables with their keys in order and ends in a line break", () => {
    const tables = CUSTOM_RULES_TEMPLATE.split("\n\n").slice(1);
    expect(tables).toHaveLength(2);
    for (const table of tables) {
      const keys = table
        .split("\n")
        .slice(1)
        .filter((line) => line !== "")
        .map((line) => line.split(" = ")[0]);
      expect(keys).toEqual([
        "id",
        "name",
        "category",
        "severity",
        "confidence",
        "regex",
        "keywords",
        "privacy",
        "mask",
        "reveal",
        "remediation",
        "description",
      ]);
    }
    expect(CUSTOM_RULES_TEMPLATE).toContain(
      "regex = '''(?i)\\b(?:project[ -]?phoenix|operation[ -]?bluebird)\\b'''",
    );
    expect(CUSTOM_RULES_TEMPLATE.endsWith("\n")).toBe(true);
  });

  it("has a URL pattern that finds an internal address and stops at quotes and blanks", () => {
    const source = /regex = '''(https[^\n]*)'''\nkeywords = \["acme"\]/.exec(
      CUSTOM_RULES_TEMPLATE,
    )?.[1];
    expect(source).toBeDefined();
    const re = new RegExp(source ?? "", "g");
    const text = `see "https://wiki.acme.internal/page?id=7" or http://acme.internalx/ and https://acme.internal`;
    expect(text.match(re)).toEqual([
      "https://wiki.acme.internal/page?id=7",
      "https://acme.internal",
    ]);
  });
});

describe("parseRuleError", () => {
  it.each([
    [
      "an error of one rule",
      "custom.toml [acme-x]: invalid regex: missing )",
      { origin: "custom.toml", ruleId: "acme-x", message: "invalid regex: missing )" },
    ],
    [
      "an error of a file",
      "custom.toml: TOML: parse error at line 3, column 1",
      { origin: "custom.toml", ruleId: null, message: "TOML: parse error at line 3, column 1" },
    ],
    [
      "an error of the rule set",
      "ruleset: too many rules",
      { origin: "ruleset", ruleId: null, message: "too many rules" },
    ],
    [
      "a file error whose message quotes a line with a colon",
      "custom.toml: expected '=' at line 2:\nid: x",
      { origin: "custom.toml", ruleId: null, message: "expected '=' at line 2:\nid: x" },
    ],
    [
      "a rule error whose message spans lines",
      "/data/rules/a.toml [b]: first\nsecond: more",
      { origin: "/data/rules/a.toml", ruleId: "b", message: "first\nsecond: more" },
    ],
    [
      "anything else",
      "rule file too large",
      { origin: null, ruleId: null, message: "rule file too large" },
    ],
    [
      "a colon after a name that is no .toml file",
      "notes.txt: bad",
      { origin: null, ruleId: null, message: "notes.txt: bad" },
    ],
  ])("%s", (_, text, parsed) => {
    expect(parseRuleError(text)).toEqual(parsed);
  });

  it("groups by rule id in order of first appearance, file errors under the empty id", () => {
    expect(
      groupRuleErrors([
        "custom.toml [a]: one",
        "custom.toml: broken",
        "custom.toml [b]: two",
        "custom.toml [a]: three",
        "something else",
      ]),
    ).toEqual([
      { ruleId: "a", messages: ["one", "three"] },
      { ruleId: "", messages: ["broken", "something else"] },
      { ruleId: "b", messages: ["two"] },
    ]);
  });
});

describe("catalogue", () => {
  const custom = rule({
    id: "acme-codename",
    name: "Codename",
    category: "confidential",
    keywords: ["phoenix"],
    origin: "/data/rules/custom.toml",
    regex: "secretpattern",
  });
  const rules = [
    rule({
      id: "aws",
      name: "AWS key",
      category: "cloud",
      severity: "critical",
      description: "Amazon",
    }),
    rule({ id: "iban", name: "IBAN", category: "financial", privacy: true, severity: "medium" }),
    rule({
      id: "sqlite",
      name: "State DB",
      category: "databases",
      deep_only: true,
      keywords: ["state"],
    }),
    custom,
  ];

  it.each([
    ["no filter", NO_FILTER, ["aws", "iban", "sqlite", "acme-codename"]],
    [
      "a capital search finds a lower-case keyword",
      { ...NO_FILTER, search: " PHOENIX " },
      ["acme-codename"],
    ],
    ["search matches descriptions", { ...NO_FILTER, search: "amazon" }, ["aws"]],
    ["search matches the category", { ...NO_FILTER, search: "financ" }, ["iban"]],
    ["search never matches the pattern", { ...NO_FILTER, search: "secretpattern" }, []],
    ["severity", { ...NO_FILTER, severity: "critical" as const }, ["aws"]],
    ["privacy", { ...NO_FILTER, flag: "privacy" as const }, ["iban"]],
    ["deep only", { ...NO_FILTER, flag: "deep" as const }, ["sqlite"]],
    ["custom", { ...NO_FILTER, flag: "custom" as const }, ["acme-codename"]],
    [
      "custom with no user rules",
      { ...NO_FILTER, flag: "custom" as const, severity: "low" as const },
      [],
    ],
  ])("%s", (_, filter, ids) => {
    expect(filterRules(rules, filter).map((r) => r.id)).toEqual(ids);
  });

  it("groups by category id, then severity (critical first), then name", () => {
    const groups = groupRules([
      rule({ id: "1", category: "passwords", severity: "low", name: "B" }),
      rule({ id: "2", category: "api-keys", severity: "medium", name: "Z" }),
      rule({ id: "3", category: "passwords", severity: "critical", name: "Y" }),
      rule({ id: "4", category: "passwords", severity: "low", name: "a" }),
      rule({ id: "5", category: "api-keys", severity: "high", name: "Z" }),
    ]);
    expect(groups.map((g) => [g.category, g.rules.map((r) => r.id)])).toEqual([
      ["api-keys", ["5", "2"]],
      ["passwords", ["3", "4", "1"]],
    ]);
  });
});

describe("exception form", () => {
  const hex16 = "0123456789ABCDEF";
  it.each<[string, ExceptionKind, string, string, string | null]>([
    ["16 upper-case hex digits with blanks", "fingerprint", `  ${hex16}  `, "", null],
    ["15 hex digits", "fingerprint", hex16.slice(1), "", "fingerprint"],
    ["a non-hex character", "fingerprint", "0123456789abcdeg", "", "fingerprint"],
    ["a rule id", "rule", "aws-access-key-id", "", null],
    ["a rule id with capitals", "rule", "AWS-key", "", "rule"],
    ["a rule id with an underscore", "rule", "aws_key", "", "rule"],
    ["a rule id of 65 characters", "rule", "a".repeat(65), "", "rule"],
    ["an empty rule id", "rule", "  ", "", "rule"],
    ["a path of blanks", "path", "   ", "", "path"],
    ["a path of 1024 characters", "path", "p".repeat(1024), "", null],
    ["a path of 1025 characters", "path", "p".repeat(1025), "", "path"],
    [
      "a path of 600 two-byte characters (the backend counts bytes)",
      "path",
      "é".repeat(600),
      "",
      null,
    ],
    ["a path of 1024 characters outside the BMP", "path", "😀".repeat(1024), "", null],
    ["a valid date", "path", "secrets", "2026-12-31", null],
    ["a past date", "rule", "aws", "2020-01-01", null],
    ["a date in another form", "path", "secrets", "31-12-2026", "expiry"],
    ["a value problem before the date's", "rule", "BAD", "nope", "rule"],
  ])("%s", (_, kind, value, expiry, problem) => {
    expect(exceptionProblem(kind, value, expiry)).toBe(problem);
  });

  it.each<[ExceptionKind, string, string]>([
    ["fingerprint", `  ${hex16} `, hex16.toLowerCase()],
    ["rule", " aws ", "aws"],
    ["path", "  Secrets/X ", "Secrets/X"],
  ])("sends %s values trimmed, fingerprints lower-cased", (kind, value, sent) => {
    expect(exceptionValue(kind, value)).toBe(sent);
  });

  it.each([
    ["no expiry", null, false],
    ["a past day", "2026-12-13", true],
    ["the current day, from its first second", "2026-12-14", true],
    ["the next day", "2026-12-15", false],
    ["a later time stamp of the day", "2026-12-14T10:00:00Z", false],
    ["an earlier time stamp of the day", "2026-12-14T09:59:58Z", true],
  ])("%s", (_, expires_at, expired) => {
    expect(isExpired({ expires_at }, new Date("2026-12-14T09:59:59.500Z"))).toBe(expired);
  });
});
