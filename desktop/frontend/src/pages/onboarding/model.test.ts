import { describe, expect, it } from "vitest";
import type { ScanFinished, ScanProgress } from "../../ipc/types";
import type { ScanState } from "../../store/store";
import {
  FIRST_STEP,
  categoriesOption,
  clampStep,
  finishedSpeed,
  moveTo,
  onboardingRating,
  ownsKeys,
  progressFraction,
  progressSpeed,
  scanPhase,
  severityBar,
  stepEnabled,
  stepForKey,
  toggleCategory,
  type StepState,
  urgentSecrets,
} from "./model";
import { OPEN_HIGH_LINK } from "../../shared/findings";
import { finding } from "../../test/findings";
import { rowsOpened, snapshotOf } from "../../test/linkedRows";

describe("moving between steps", () => {
  it.each<[number, number]>([
    [-3, 0],
    [2.9, 2],
    [99, 6],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("target %d is step %d", (target, step) => {
    expect(clampStep(target)).toBe(step);
  });

  it("remembers the furthest step and the direction", () => {
    const at4 = moveTo(FIRST_STEP, 4, false);
    expect(at4).toEqual({ current: 4, furthest: 4, dir: "forward" });
    expect(moveTo(at4, 1, false)).toEqual({ current: 1, furthest: 4, dir: "back" });
    expect(moveTo(at4, 4, false)).toBe(at4);
    expect(moveTo(at4, 5, true)).toBe(at4);
  });

  it("limits the stepper to steps reached, and to the current one while busy", () => {
    const state: StepState = { current: 1, furthest: 3, dir: "back" };
    expect([0, 1, 2, 3, 4, 5, 6].map((i) => stepEnabled(i, state, false))).toEqual([
      true,
      true,
      true,
      true,
      false,
      false,
      false,
    ]);
    expect([0, 1, 2].map((i) => stepEnabled(i, state, true))).toEqual([false, true, false]);
  });
});

describe("keys", () => {
  const plain = { altKey: false, ctrlKey: false, metaKey: false, target: document.body };

  it.each<[string, number, boolean, number | null]>([
    ["ArrowRight", 0, false, 1],
    ["PageDown", 2, false, 3],
    ["ArrowRight", 6, false, null],
    ["ArrowRight", 2, true, null],
    ["ArrowLeft", 0, false, null],
    ["PageUp", 3, false, 2],
    ["ArrowLeft", 3, true, 2], // moves are refused later while busy
    ["Enter", 2, false, null],
  ])("%s on step %d (busy %s) goes to %s", (key, current, busy, expected) => {
    expect(stepForKey({ ...plain, key }, current, busy)).toBe(expected);
  });

  it("leaves keys with a modifier alone", () => {
    expect(stepForKey({ ...plain, key: "ArrowRight", ctrlKey: true }, 0, false)).toBeNull();
    expect(stepForKey({ ...plain, key: "ArrowRight", altKey: true }, 0, false)).toBeNull();
  });

  it.each<[string, string, boolean]>([
    ["input", "<input>", true],
    ["select", "<select></select>", true],
    ["text area", "<textarea></textarea>", true],
    ["radio button", '<button role="radio"></button>', true],
    ["slider", '<div role="slider"></div>', true],
    ["tab", '<button role="tab"></button>', true],
    ["list select", '<button role="combobox"></button>', true],
    ["plain button", "<button></button>", false],
  ])("a %s keeps its keys: %s", (_name, html, owns) => {
    const box = document.createElement("div");
    box.innerHTML = html;
    const el = box.firstElementChild;
    expect(ownsKeys(el)).toBe(owns);
    expect(stepForKey({ ...plain, key: "ArrowRight", target: el }, 0, false)).toBe(owns ? null : 1);
  });

  it("leaves keys in an editable element alone", () => {
    const el = document.createElement("div");
    Object.defineProperty(el, "isContentEditable", { value: true });
    expect(ownsKeys(el)).toBe(true);
  });
});

describe("scanPhase", () => {
  const finished = (cancelled: boolean): ScanFinished => ({
    cancelled,
    filesScanned: 3,
    filesUnchanged: 1,
    bytesScanned: 2_097_152,
    durationMs: 2000,
    findings: 4,
    newHighRisk: 0,
    issues: 0,
  });
  const scan = (change: Partial<ScanState>): ScanState => ({
    running: false,
    progress: null,
    last: null,
    error: null,
    ...change,
  });
  const before = finished(false);

  it.each<[string, ScanState, ScanFinished | null | undefined, string]>([
    ["a scan finished before the page opened", scan({ last: before }), undefined, "idle"],
    ["running", scan({ running: true, last: before }), before, "running"],
    ["started, not yet finished", scan({ last: before }), before, "idle"],
    ["failed", scan({ error: "busy" }), null, "error"],
    ["finished", scan({ last: finished(false) }), before, "done"],
    ["cancelled", scan({ last: finished(true) }), null, "cancelled"],
  ])("%s", (_name, state, baseline, phase) => {
    expect(scanPhase(state, baseline)).toBe(phase);
  });

  it("measures the speed of a finished scan", () => {
    expect(finishedSpeed(finished(false))).toBe(1);
    expect(finishedSpeed({ ...finished(false), durationMs: 0 })).toBe(0);
    expect(finishedSpeed(null)).toBe(0);
  });
});

describe("progress", () => {
  const p = (change: Partial<ScanProgress>): ScanProgress => ({
    files_done: 0,
    files_total: 0,
    bytes_done: 0,
    bytes_total: 0,
    findings: 0,
    elapsed_ms: 0,
    ...change,
  });

  it.each<[string, ScanProgress | null, number | null]>([
    ["no payload", null, null],
    ["by bytes", p({ bytes_done: 25, bytes_total: 100, files_done: 9, files_total: 10 }), 0.25],
    ["by files when no bytes are known", p({ files_done: 1, files_total: 4 }), 0.25],
    ["unknown with nothing to count", p({}), null],
    ["clamped", p({ bytes_done: 150, bytes_total: 100 }), 1],
  ])("%s", (_name, payload, fraction) => {
    expect(progressFraction(payload)).toBe(fraction);
  });

  it("measures the speed in MB/s", () => {
    expect(progressSpeed(p({ bytes_done: 3_145_728, elapsed_ms: 2000 }))).toBe(1.5);
    expect(progressSpeed(p({ bytes_done: 10, elapsed_ms: 0 }))).toBe(0);
  });
});

describe("onboardingRating", () => {
  it.each<[number, string]>([
    [100, "strong"],
    [85, "strong"],
    [84, "moderate"],
    [60, "moderate"],
    [59, "weak"],
    [30, "weak"],
    [29, "critical"],
    [0, "critical"],
  ])("%d is %s", (score, rating) => {
    expect(onboardingRating(score)).toBe(rating);
  });
});

describe("categories", () => {
  it("keeps the list order whatever the click order", () => {
    const ticked = toggleCategory(toggleCategory([], "cloud", true), "passwords", true);
    expect(ticked).toEqual(["passwords", "cloud"]);
    expect(categoriesOption(ticked)).toEqual(["passwords", "cloud"]);
    expect(toggleCategory(ticked, "cloud", false)).toEqual(["passwords"]);
  });

  it("sends no categories when all or none are ticked", () => {
    const all = [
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
    ];
    expect(categoriesOption(all)).toEqual([]);
    expect(categoriesOption([])).toEqual([]);
  });
});

describe("severityBar", () => {
  it.each<[number, number, number]>([
    [0, 10, 0],
    [1, 100, 3],
    [5, 10, 50],
    [10, 10, 100],
  ])("%d of %d gives a width of %d", (count, largest, width) => {
    expect(severityBar(count, largest)).toBe(width);
  });
});

describe("the secrets the results ask to look at first", () => {
  it("counts what the Overview's high-risk figure counts and opens, not severities", () => {
    // Severity and risk level disagree, a secret is met twice, and one is closed: the severity
    // counts would say 4 critical or high findings.
    const snap = snapshotOf(
      [
        finding({ fingerprint: "a", severity: "critical", level: "critical", score: 90 }),
        finding({ fingerprint: "a", severity: "critical", level: "critical", score: 90 }),
        finding({ fingerprint: "b", severity: "high", level: "medium", score: 50 }),
        finding({ fingerprint: "c", severity: "medium", level: "high", score: 70 }),
        finding({ fingerprint: "d", severity: "high", level: "high", score: 70 }),
      ],
      { d: "resolved" },
    );
    expect(urgentSecrets(snap)).toBe(2);
    expect(rowsOpened(snap, OPEN_HIGH_LINK)).toBe(2);
  });
});
