import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tickingClock } from "./clock";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-02T12:00:00.400Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("tickingClock", () => {
  it("ticks only while it has listeners, with a time that holds between ticks", () => {
    const at = (text: string) => Date.parse(text);
    const clock = tickingClock(1000);
    expect(clock.now()).toBe(at("2026-03-02T12:00:00.400Z"));
    vi.advanceTimersByTime(999);
    expect(clock.now()).toBe(at("2026-03-02T12:00:00.400Z"));
    vi.advanceTimersByTime(4001);
    expect(vi.getTimerCount()).toBe(0);
    expect(clock.now()).toBe(at("2026-03-02T12:00:05.400Z"));

    const a = vi.fn();
    const b = vi.fn();
    const stopA = clock.subscribe(a);
    const stopB = clock.subscribe(b);
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(2500);
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([2, 2]);
    expect(clock.now()).toBe(at("2026-03-02T12:00:07.400Z"));

    stopA();
    vi.advanceTimersByTime(1000);
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([2, 3]);
    stopB();
    expect(vi.getTimerCount()).toBe(0);
  });
});
