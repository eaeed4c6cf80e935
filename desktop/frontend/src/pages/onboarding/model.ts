// The first-run setup's rules: steps and moves between them, which keys move, the phase of the
// first scan, its progress, and the rating of the posture score.
import type { ScanFinished, ScanProgress, Snapshot } from "../../ipc/types";
import { openHighRisk, secretGroupsOf, statusMapOf } from "../../shared/findings";
import type { ScanState } from "../../store/store";

export const ONBOARDING_STEPS = [
  "welcome",
  "privacy",
  "discovery",
  "selection",
  "preferences",
  "scan",
  "overview",
] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];
export const LAST_STEP = ONBOARDING_STEPS.length - 1;
export const SCAN_STEP = ONBOARDING_STEPS.indexOf("scan");

export const ONBOARDING_CATEGORIES = [
  "passwords",
  "api-keys",
  "cloud",
  "databases",
  "private-keys",
  "authentication",
  "infrastructure",
  "financial",
  "personal-data",
  "confidential",
] as const;

export interface StepState {
  current: number;
  furthest: number;
  dir: "forward" | "back";
}

export const FIRST_STEP: StepState = { current: 0, furthest: 0, dir: "forward" };

/** A step index truncated and clamped to the steps; not a number gives 0. */
export function clampStep(target: number): number {
  if (!Number.isFinite(target)) return 0;
  return Math.min(LAST_STEP, Math.max(0, Math.trunc(target)));
}

/** The state after a move to `target`; the same state when nothing moves. */
export function moveTo(state: StepState, target: number, busy: boolean): StepState {
  const to = clampStep(target);
  if (to === state.current || busy) return state;
  return {
    current: to,
    furthest: Math.max(state.furthest, to),
    dir: to > state.current ? "forward" : "back",
  };
}

/** A stepper entry can be chosen when it is the current step, or one reached before while idle. */
export function stepEnabled(index: number, state: StepState, busy: boolean): boolean {
  return index === state.current || (index <= state.furthest && !busy);
}

const TYPING_ROLES = new Set(["radio", "slider", "tab", "combobox"]);

/** Keys aimed at a field or a choice control belong to it, not to the step navigation. */
export function ownsKeys(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) return true;
  return TYPING_ROLES.has(target.getAttribute("role") ?? "");
}

export interface KeyInput {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

/** The step a key press moves to, or null when the key is not ours or cannot move. */
export function stepForKey(e: KeyInput, current: number, busy: boolean): number | null {
  if (e.altKey || e.ctrlKey || e.metaKey || ownsKeys(e.target)) return null;
  if (e.key === "ArrowRight" || e.key === "PageDown") {
    return !busy && current < LAST_STEP ? current + 1 : null;
  }
  if (e.key === "ArrowLeft" || e.key === "PageUp") {
    return current > 0 ? current - 1 : null;
  }
  return null;
}

export type ScanPhase = "idle" | "running" | "error" | "done" | "cancelled";

/**
 * The first scan's phase. `baseline` is undefined until this page starts a scan, then the store's
 * last finished payload at that moment; a different payload means the scan has finished.
 */
export function scanPhase(scan: ScanState, baseline: ScanFinished | null | undefined): ScanPhase {
  if (scan.running) return "running";
  if (baseline === undefined) return "idle";
  if (scan.error !== null) return "error";
  if (scan.last !== null && scan.last !== baseline)
    return scan.last.cancelled ? "cancelled" : "done";
  return "idle";
}

/** How far the scan is, 0..1, by bytes when known, else by files; null when unknown. */
export function progressFraction(p: ScanProgress | null): number | null {
  if (!p) return null;
  let fraction: number;
  if (p.bytes_total > 0) fraction = p.bytes_done / p.bytes_total;
  else if (p.files_total > 0) fraction = p.files_done / p.files_total;
  else return null;
  return Math.min(1, Math.max(0, fraction));
}

const MB = 1_048_576;

/** Megabytes per second while running; 0 without progress or elapsed time. */
export function progressSpeed(p: ScanProgress | null): number {
  if (!p || p.elapsed_ms <= 0) return 0;
  return p.bytes_done / MB / (p.elapsed_ms / 1000);
}

/** Megabytes per second of a finished scan; 0 when it read nothing or took no time. */
export function finishedSpeed(f: ScanFinished | null): number {
  if (!f || f.durationMs <= 0 || f.bytesScanned <= 0) return 0;
  return f.bytesScanned / MB / (f.durationMs / 1000);
}

export type Rating = "strong" | "moderate" | "weak" | "critical";

export function onboardingRating(score: number): Rating {
  if (score >= 85) return "strong";
  if (score >= 60) return "moderate";
  if (score >= 30) return "weak";
  return "critical";
}

export const RATING_COLORS: Record<Rating, string> = {
  strong: "var(--qvn-success)",
  moderate: "var(--qvn-medium)",
  weak: "var(--qvn-high)",
  critical: "var(--qvn-critical)",
};

/** Ticks or unticks a category, keeping the list in the order of the category list. */
export function toggleCategory(ticked: readonly string[], category: string, on: boolean): string[] {
  const next = new Set(ticked);
  if (on) next.add(category);
  else next.delete(category);
  return ONBOARDING_CATEGORIES.filter((c) => next.has(c));
}

/** Categories to send: none when all or none are ticked (every category is scanned). */
export function categoriesOption(ticked: readonly string[]): string[] {
  return ticked.length === ONBOARDING_CATEGORIES.length ? [] : [...ticked];
}

/**
 * The secrets the results step asks to look at first: the open ones of critical or high risk, as
 * the Overview's "High-risk open secrets" counts them.
 */
export function urgentSecrets(snapshot: Snapshot): number {
  return openHighRisk(secretGroupsOf(snapshot.findings), statusMapOf(snapshot));
}

/** Width in percent of a severity's bar: 0 for none, else at least 3. */
export function severityBar(count: number, largest: number): number {
  if (count <= 0) return 0;
  return Math.max(3, (count / Math.max(1, largest)) * 100);
}
