// Small records and helpers for the frame's tests.
import { configure } from "@testing-library/react";
import { vi } from "vitest";
import type { AppInfo, Finding, FindingDetail, Snapshot } from "../../ipc/types";
import { appStore, type AppState } from "../../store/store";

const pristine: AppState = { ...appStore.getState() };

/** Puts the page's store back to its first state, with `change` applied. */
export function resetStore(change: Partial<AppState> = {}): void {
  appStore.setState({ ...pristine, ...change });
}

export const INFO: AppInfo = {
  version: "0.1.0",
  rules_version: "2026.11.1",
  rules: 98,
  data_dir: "/home/ann/.local/share/com.kaldrune.quorvane",
  demo: false,
  platform: "linux",
  developer: "Kaldrune",
  website: "https://example.invalid",
  user_rule_files: [],
};

export function finding(change: Partial<Finding> = {}): Finding {
  return {
    id: "f000000000000000000a",
    rule_id: "aws-access-key",
    rule_name: "AWS access key",
    category: "cloud",
    severity: "critical",
    confidence: 90,
    confidence_level: "very_high",
    fingerprint: "00aa00aa00aa00aa",
    masked: "AKIA************MPLE",
    secret_len: 20,
    agent: "claude_code",
    area: "claude.projects",
    location: {
      path: "/home/ann/.claude/projects/shop/s1.jsonl",
      line: 12,
      column: 3,
      byte_offset: 900,
    },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    session_id: "s1",
    project: "shop",
    timestamp: "2026-12-01T10:00:00Z",
    privacy: false,
    remediation: "cloud",
    risk: { score: 80, level: "critical", factors: [] },
    ...change,
  };
}

export function detail(occurrences: Finding[], change: Partial<FindingDetail> = {}): FindingDetail {
  return {
    occurrences,
    rule: null,
    advice: {
      key: "aws",
      title_en: "Rotate the AWS key",
      title_nl: "Roteer de AWS-sleutel",
      steps_en: ["Deactivate the key", "Create a new key"],
      steps_nl: ["Deactiveer de sleutel", "Maak een nieuwe sleutel"],
    },
    alwaysEn: ["Check the logs", "Tell your team", "Scan again"],
    alwaysNl: ["Controleer de logs", "Vertel het je team", "Scan opnieuw"],
    status: null,
    firstSeen: null,
    lastSeen: null,
    ...change,
  };
}

export function snapshot(change: Partial<Snapshot> = {}): Snapshot {
  return {
    findings: [],
    suppressed: 0,
    summary: {
      total: 0,
      unique_fingerprints: 0,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: 0,
      posture_score: 100,
    },
    last_run: null,
    issues: [],
    statuses: [],
    seen: {},
    runs: [],
    demo: false,
    ...change,
  };
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * Gives waits for lazily loaded modules and replies room on a busy machine. Only the limits
 * grow: no test measures time.
 */
export function allowSlowMachine(): void {
  configure({ asyncUtilTimeout: 10_000 });
  vi.setConfig({ testTimeout: 60_000 });
}
