import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ClockProvider } from "../i18n/clock";
import { RelativeTime } from "./RelativeTime";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-02T12:00:00.400Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("RelativeTime", () => {
  it("moves on while shown, without redrawing the views around it", () => {
    let outerDraws = 0;
    function Page() {
      outerDraws += 1;
      return (
        <p>
          <RelativeTime
            time="2026-03-02T12:00:00Z"
            lang="en"
            template={(when) => `Last scan ${when}`}
          />
        </p>
      );
    }
    render(
      <ClockProvider>
        <Page />
      </ClockProvider>,
    );
    expect(screen.getByText("Last scan now")).toBeInTheDocument();
    act(() => {
      vi.advanceTimersByTime(85_000);
    });
    expect(screen.getByText("Last scan 1 minute ago")).toBeInTheDocument();
    expect(outerDraws).toBe(1);
  });

  it("stops the clock when the last relative time is gone", () => {
    const view = render(
      <ClockProvider>
        <RelativeTime time="2026-03-02T11:59:00Z" lang="nl" />
      </ClockProvider>,
    );
    expect(screen.getByText("1 minuut geleden")).toBeInTheDocument();
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
