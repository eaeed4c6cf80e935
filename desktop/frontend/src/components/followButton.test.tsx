import { render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useFollowButton } from "./followButton";

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A filter button on the first row of its bar. */
const FIRST_ROW: Box = { left: 700, top: 120, width: 58, height: 32 };

let box: Box = FIRST_ROW;

function Probe({ open, place }: { open: boolean; place: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  useFollowButton(button, open, place);
  return (
    <button ref={button} type="button">
      Rule
    </button>
  );
}

beforeEach(() => {
  box = FIRST_ROW;
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() =>
    DOMRect.fromRect({ x: box.left, y: box.top, width: box.width, height: box.height }),
  );
});

afterEach(() => {
  vi.useRealTimers();
});

const frames = (n: number) => {
  for (let i = 0; i < n; i++) vi.advanceTimersToNextFrame();
};

describe("useFollowButton", () => {
  it.each<[string, Partial<Box>, number]>([
    // [what happens to the button while the list is open, its box then, times placed again]
    ["it stays where it is", {}, 0],
    ["it moves less than half a pixel", { left: 700.3, top: 119.8 }, 0],
    ["a count it gains wraps it to the next row", { left: 24, top: 160, width: 72 }, 1],
    ["it grows by a count where it stands", { width: 72 }, 1],
    ["it grows taller", { height: 40 }, 1],
    ["the page area scrolls it up", { top: 60 }, 1],
  ])("when %s, the list is placed again that often, once per move", (_, moved, times) => {
    const place = vi.fn();
    render(<Probe open place={place} />);
    frames(2);
    box = { ...FIRST_ROW, ...moved };
    frames(3);
    expect(place).toHaveBeenCalledTimes(times);
  });

  it("follows every move, with the latest placing given, and stops once the list closes", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<Probe open place={first} />);
    box = { ...FIRST_ROW, top: 160 };
    frames(1);
    rerender(<Probe open place={latest} />);
    box = FIRST_ROW;
    frames(1);
    expect([first.mock.calls.length, latest.mock.calls.length]).toEqual([1, 1]);

    rerender(<Probe open={false} place={latest} />);
    expect(vi.getTimerCount()).toBe(0);
    box = { ...FIRST_ROW, top: 160 };
    frames(2);
    expect(latest).toHaveBeenCalledTimes(1);
  });
});
