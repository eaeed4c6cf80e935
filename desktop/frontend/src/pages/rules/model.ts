// The Rules page's derivations: the catalogue filter and grouping, the custom-rule editor's size,
// example and error grouping, and the exception form's check. Pure functions over plain data.
import type { ExceptionEntry, RuleInfo, Severity } from "../../ipc/types";

/** The largest custom rule text, in UTF-8 bytes, that may be validated or saved. */
export const CUSTOM_RULES_MAX_BYTES = 1_048_576;

/** The commented starting point that "Insert example" adds to the editor. */
export const CUSTOM_RULES_TEMPLATE = `# Your own rules: confidential project names, customer names, internal URLs, company identifiers.

[[rule]]
id = "acme-project-codename"
name = "Confidential project codename"
category = "confidential"
severity = "medium"
confidence = 80
regex = '''(?i)\\b(?:project[ -]?phoenix|operation[ -]?bluebird)\\b'''
keywords = ["phoenix", "bluebird"]
privacy = true
mask = "prefix"
reveal = 64
remediation = "confidential"
description = "Internal codename that must not leave the company."

[[rule]]
id = "acme-internal-url"
name = "Internal Acme URL"
category = "confidential"
severity = "low"
confidence = 90
regex = '''https?://[a-z0-9.-]*acme\\.internal\\b[^\\s"']*'''
keywords = ["acme"]
privacy = true
mask = "prefix"
reveal = 40
remediation = "confidential"
description = "Link to an internal system."
`;

/** What an empty editor shows: the opening lines of a rule table. */
export const EDITOR_PLACEHOLDER = '[[rule]]\nid = "my-rule"\n…';

/** The length of `text` in UTF-8 bytes, as the backend counts it (a lone surrogate as U+FFFD). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

export function isTooLarge(text: string): boolean {
  return utf8Length(text) > CUSTOM_RULES_MAX_BYTES;
}

/** The editor text after "Insert example": the text's trailing blanks dropped, then the template. */
export function insertExample(text: string): string {
  if (!/\S/.test(text)) return CUSTOM_RULES_TEMPLATE;
  return `${text.trimEnd()}\n\n${CUSTOM_RULES_TEMPLATE}`;
}

export interface RuleError {
  origin: string | null;
  ruleId: string | null;
  message: string;
}

/** One error text of a validation, split into its source, its rule id and its message. */
export function parseRuleError(text: string): RuleError {
  const ofRule = /^(.+?) \[([^\]]+)\]: ([\s\S]+)$/.exec(text);
  if (ofRule)
    return { origin: ofRule[1] ?? null, ruleId: ofRule[2] ?? null, message: ofRule[3] ?? "" };
  const ofFile = /^(.+?\.toml|ruleset): ([\s\S]+)$/.exec(text);
  if (ofFile) return { origin: ofFile[1] ?? null, ruleId: null, message: ofFile[2] ?? "" };
  return { origin: null, ruleId: null, message: text };
}

export interface RuleErrorGroup {
  /** The rule's id, or "" for errors of the file as a whole. */
  ruleId: string;
  messages: string[];
}

/** Errors grouped by rule id, groups in order of first appearance, messages in their order. */
export function groupRuleErrors(errors: readonly string[]): RuleErrorGroup[] {
  const groups = new Map<string, string[]>();
  for (const text of errors) {
    const { ruleId, message } = parseRuleError(text);
    const id = ruleId ?? "";
    const messages = groups.get(id);
    if (messages) messages.push(message);
    else groups.set(id, [message]);
  }
  return [...groups].map(([ruleId, messages]) => ({ ruleId, messages }));
}

const BUILTIN_PREFIX = "builtin:";

export function isCustomRule(rule: Pick<RuleInfo, "origin">): boolean {
  return !rule.origin.startsWith(BUILTIN_PREFIX);
}

/** The pack file of a built-in rule, or null for a rule from a user's file. */
export function builtinFile(origin: string): string | null {
  return origin.startsWith(BUILTIN_PREFIX) ? origin.slice(BUILTIN_PREFIX.length) : null;
}

/** The validator's name, or null when the rule has none. */
export function validatorName(rule: Pick<RuleInfo, "validator">): string | null {
  return rule.validator === "" || rule.validator === "none" ? null : rule.validator;
}

export type SeverityFilter = "all" | Severity;
export const RULE_FLAGS = ["all", "privacy", "deep", "custom"] as const;
export type RuleFlag = (typeof RULE_FLAGS)[number];

export interface CatalogueFilter {
  search: string;
  severity: SeverityFilter;
  flag: RuleFlag;
}

export const NO_FILTER: CatalogueFilter = { search: "", severity: "all", flag: "all" };

function matchesSearch(rule: RuleInfo, needle: string): boolean {
  if (needle === "") return true;
  const fields = [rule.id, rule.name, rule.category, rule.description];
  return (
    fields.some((f) => f.toLowerCase().includes(needle)) ||
    rule.keywords.some((k) => k.toLowerCase().includes(needle))
  );
}

function matchesFlag(rule: RuleInfo, flag: RuleFlag): boolean {
  switch (flag) {
    case "all":
      return true;
    case "privacy":
      return rule.privacy;
    case "deep":
      return rule.deep_only;
    case "custom":
      return isCustomRule(rule);
  }
}

/** The rules the catalogue shows: severity, type and search text all hold. */
export function filterRules(rules: readonly RuleInfo[], filter: CatalogueFilter): RuleInfo[] {
  const needle = filter.search.trim().toLowerCase();
  return rules.filter(
    (rule) =>
      (filter.severity === "all" || rule.severity === filter.severity) &&
      matchesFlag(rule, filter.flag) &&
      matchesSearch(rule, needle),
  );
}

// Keyed by text, so that a severity this version does not know sorts last.
const SEVERITY_RANK: Record<string, number | undefined> = {
  critical: 0,
  high: 1,
  medium: 2,
  low: 3,
  info: 4,
};

export interface RuleGroup {
  category: string;
  rules: RuleInfo[];
}

/**
 * Rules grouped by category: groups by category id in locale order, rules inside by severity
 * (critical first), then by name in locale order.
 */
export function groupRules(rules: readonly RuleInfo[]): RuleGroup[] {
  const groups = new Map<string, RuleInfo[]>();
  for (const rule of rules) {
    const list = groups.get(rule.category);
    if (list) list.push(rule);
    else groups.set(rule.category, [rule]);
  }
  const byRank = (a: RuleInfo, b: RuleInfo) =>
    (SEVERITY_RANK[a.severity] ?? 5) - (SEVERITY_RANK[b.severity] ?? 5) ||
    a.name.localeCompare(b.name);
  return [...groups]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([category, list]) => ({ category, rules: [...list].sort(byRank) }));
}

export const EXCEPTION_KINDS = ["fingerprint", "rule", "path"] as const;
export type ExceptionKind = (typeof EXCEPTION_KINDS)[number];
export type ExceptionProblem = ExceptionKind | "expiry";

export const EXCEPTION_VALUE_MAX = 1024;
export const EXCEPTION_REASON_MAX = 500;

/** Characters as the form counts them: code points, not UTF-16 units. */
function characterCount(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    // A high surrogate followed by a low one is one character.
    if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) i += 1;
    n += 1;
  }
  return n;
}

/**
 * What keeps the exception form from being sent, or null. The value is checked without its
 * surrounding blanks; the expiry, when set, must be a date of the form 2026-12-31.
 */
export function exceptionProblem(
  kind: ExceptionKind,
  value: string,
  expiry: string,
): ExceptionProblem | null {
  const v = value.trim();
  if (kind === "fingerprint" && !/^[0-9a-fA-F]{16}$/.test(v)) return "fingerprint";
  if (kind === "rule" && !/^[a-z0-9-]{1,64}$/.test(v)) return "rule";
  if (kind === "path" && (v === "" || characterCount(v) > EXCEPTION_VALUE_MAX)) return "path";
  if (expiry !== "" && !/^\d{4}-\d{2}-\d{2}$/.test(expiry)) return "expiry";
  return null;
}

/** The value as it is sent: without surrounding blanks, a fingerprint in lower case. */
export function exceptionValue(kind: ExceptionKind, value: string): string {
  const v = value.trim();
  return kind === "fingerprint" ? v.toLowerCase() : v;
}

/** Whether an exception's end lies before `now`, compared as UTC time texts. */
export function isExpired(entry: Pick<ExceptionEntry, "expires_at">, now: Date): boolean {
  return entry.expires_at != null && entry.expires_at < now.toISOString();
}
