// Possible personal, financial and infrastructure data among the findings, by kind and by rule.
import type { Finding, Severity, Snapshot } from "../../ipc/types";
import { isPrivacyFinding, severityRank } from "../../shared/findings";
import type { FindingFilter, FindingsLink } from "../../store/store";

export type PrivacyKind = "personal" | "financial" | "infrastructure" | "other";

export const PRIVACY_KINDS: readonly PrivacyKind[] = [
  "personal",
  "financial",
  "infrastructure",
  "other",
];

/** The category a kind filters on; "other" has none. */
export const KIND_CATEGORY: Record<Exclude<PrivacyKind, "other">, string> = {
  personal: "personal-data",
  financial: "financial",
  infrastructure: "infrastructure",
};

export interface PrivacyKindSummary {
  findings: number;
  unique: number;
  /** Every finding of the kind carries the privacy flag; true for a kind without findings. */
  allFlagged: boolean;
}

export interface PrivacyRuleGroup {
  ruleId: string;
  ruleName: string;
  category: string;
  kind: PrivacyKind;
  count: number;
  unique: number;
  sessions: number;
  projects: number;
  level: Severity;
  /** Up to three masked values, one per fingerprint met, no text twice. */
  samples: string[];
  allFlagged: boolean;
}

export interface PrivacyView {
  total: number;
  unique: number;
  kinds: Record<PrivacyKind, PrivacyKindSummary>;
  groups: PrivacyRuleGroup[];
}

export const MAX_SAMPLES = 3;

export function kindOf(category: string): PrivacyKind {
  if (category === "personal-data") return "personal";
  if (category === "financial") return "financial";
  if (category === "infrastructure") return "infrastructure";
  return "other";
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

interface GroupAcc {
  group: PrivacyRuleGroup;
  prints: Set<string>;
  sessions: Set<string>;
  projects: Set<string>;
}

export function privacyModel(findings: readonly Finding[]): PrivacyView {
  const kindAcc = new Map<
    PrivacyKind,
    { findings: number; prints: Set<string>; allFlagged: boolean }
  >(PRIVACY_KINDS.map((k) => [k, { findings: 0, prints: new Set(), allFlagged: true }]));
  const groups = new Map<string, GroupAcc>();
  const allPrints = new Set<string>();
  let total = 0;

  for (const f of findings) {
    if (!isPrivacyFinding(f)) continue;
    total += 1;
    allPrints.add(f.fingerprint);
    const kind = kindOf(f.category);
    const k = kindAcc.get(kind);
    if (k) {
      k.findings += 1;
      k.prints.add(f.fingerprint);
      k.allFlagged &&= f.privacy;
    }

    let acc = groups.get(f.rule_id);
    if (!acc) {
      acc = {
        group: {
          ruleId: f.rule_id,
          ruleName: f.rule_name,
          category: f.category,
          kind,
          count: 0,
          unique: 0,
          sessions: 0,
          projects: 0,
          level: f.risk.level,
          samples: [],
          allFlagged: true,
        },
        prints: new Set(),
        sessions: new Set(),
        projects: new Set(),
      };
      groups.set(f.rule_id, acc);
    }
    const { group } = acc;
    group.count += 1;
    group.allFlagged &&= f.privacy;
    if (severityRank(f.risk.level) > severityRank(group.level)) group.level = f.risk.level;
    if (!acc.prints.has(f.fingerprint)) {
      acc.prints.add(f.fingerprint);
      if (group.samples.length < MAX_SAMPLES && !group.samples.includes(f.masked)) {
        group.samples.push(f.masked);
      }
    }
    if (f.session_id) acc.sessions.add(f.session_id);
    if (f.project) acc.projects.add(f.project);
  }

  const kinds = Object.fromEntries(
    [...kindAcc].map(([kind, k]) => [
      kind,
      { findings: k.findings, unique: k.prints.size, allFlagged: k.allFlagged },
    ]),
  ) as Record<PrivacyKind, PrivacyKindSummary>;
  const list = [...groups.values()]
    .map(({ group, prints, sessions, projects }) => ({
      ...group,
      unique: prints.size,
      sessions: sessions.size,
      projects: projects.size,
    }))
    .sort((a, b) => b.count - a.count || collator.compare(a.ruleName, b.ruleName));
  return { total, unique: allPrints.size, kinds, groups: list };
}

const views = new WeakMap<Snapshot, PrivacyView>();

/** The privacy view of a snapshot, computed once per snapshot. */
export function privacyView(snapshot: Snapshot): PrivacyView {
  let view = views.get(snapshot);
  if (!view) {
    view = privacyModel(snapshot.findings);
    views.set(snapshot, view);
  }
  return view;
}

/** "+{n} more" counts the distinct values a group's samples leave out. */
export function moreValues(group: PrivacyRuleGroup): number {
  return Math.max(0, group.unique - group.samples.length);
}

// The figures count occurrences, so each opens the Findings page on every occurrence.

/**
 * Where the "Privacy findings" figure leads: every privacy finding, flagged or of a personal or
 * financial category, as the figure counts them (a custom rule of those categories need not set
 * the flag).
 */
export const PRIVACY_LINK: FindingsLink = { filter: { privacyData: true }, view: "all" };

/** A kind's figure: its category, and only the flagged findings when all of the kind's are. */
export function kindLink(
  kind: Exclude<PrivacyKind, "other">,
  summary: PrivacyKindSummary,
): FindingsLink {
  const filter: FindingFilter = { category: [KIND_CATEGORY[kind]] };
  if (summary.allFlagged) filter.privacy = true;
  return { filter, view: "all" };
}

/** A rule row: its rule, and only the flagged findings when all of the group's are. */
export function ruleLink(group: PrivacyRuleGroup): FindingsLink {
  const filter: FindingFilter = { ruleId: group.ruleId };
  if (group.allFlagged) filter.privacy = true;
  return { filter, view: "all" };
}

/** Width of a group's bar in percent of the first (largest) group, at least 3. */
export function barWidth(count: number, largest: number): number {
  return Math.max(3, largest > 0 ? (count / largest) * 100 : 0);
}
