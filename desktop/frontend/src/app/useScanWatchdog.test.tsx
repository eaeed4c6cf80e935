import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../store/store";
import { deferred, resetStore } from "./test/fixtures";
import { SCAN_SILENCE_MS, useScanWatchdog } from "./useScanWatchdog";

const PROGRESS = {
  files_done: 1,
  files_total: 4,
  bytes_done: 10,
  bytes_total: 40,
  findings: 0,
  elapsed_ms: 5,
};

function watch(answers: (() => Promise<boolean>)[]) {
  const scanRunning = vi.fn(() => answers.shift()?.() ?? Promise.resolve(true));
  renderHook(() => {
    useScanWatchdog(appStore, { scanRunning });
  });
  return scanRunning;
}

const running = () => appStore.getState().scan.running;

describe("useScanWatchdog", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetStore({ scan: { running: true, progress: null, last: null, error: null } });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("ends a running state that the backend no longer knows, after a silence", async () => {
    const asked = watch([() => Promise.resolve(false)]);
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS - 1);
    expect(asked).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toHaveBeenCalledOnce();
    expect(running()).toBe(false);
  });

  it("keeps asking while the backend says a scan runs", async () => {
    const asked = watch([() => Promise.resolve(true), () => Promise.resolve(false)]);
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS);
    expect(running()).toBe(true);
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS);
    expect(asked).toHaveBeenCalledTimes(2);
    expect(running()).toBe(false);
  });

  it("waits again after every scan event, and never asks while idle", async () => {
    const asked = watch([]);
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS - 100);
    appStore.setState({ scan: { ...appStore.getState().scan, progress: PROGRESS } });
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS - 100);
    expect(asked).not.toHaveBeenCalled();
    appStore.setState({ scan: { ...appStore.getState().scan, running: false } });
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS * 3);
    expect(asked).not.toHaveBeenCalled();
  });

  it("trusts an event that arrives while the question is on its way", async () => {
    const answer = deferred<boolean>();
    watch([() => answer.promise]);
    await vi.advanceTimersByTimeAsync(SCAN_SILENCE_MS);
    appStore.setState({ scan: { ...appStore.getState().scan, progress: PROGRESS } });
    answer.resolve(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(running()).toBe(true);
  });
});
