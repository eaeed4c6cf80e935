import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TIP_DELAY_MS, TIP_GAP, TIP_MAX_WIDTH, tipPlacement, useCellTip } from "./CellTip";

describe("tipPlacement", () => {
  const view = { width: 1080, height: 800 };
  it.each([
    {
      case: "under the cell, at its left edge",
      anchor: { left: 300, top: 200, bottom: 240 },
      placement: { left: 300, top: 240 + TIP_GAP },
    },
    {
      case: "above a cell near the window's bottom",
      anchor: { left: 300, top: 720, bottom: 760 },
      placement: { left: 300, bottom: 800 - 720 + TIP_GAP },
    },
    {
      case: "moved left where it would pass the right edge",
      anchor: { left: 900, top: 200, bottom: 240 },
      placement: { left: 1080 - TIP_MAX_WIDTH - TIP_GAP, top: 240 + TIP_GAP },
    },
    {
      case: "inside the left edge for a cell scrolled partly out of view",
      anchor: { left: -40, top: 200, bottom: 240 },
      placement: { left: TIP_GAP, top: 240 + TIP_GAP },
    },
  ])("$case", ({ anchor, placement }) => {
    expect(tipPlacement(anchor, view)).toEqual(placement);
  });
});

function Grid({ enabled }: { enabled: boolean }) {
  const tips = useCellTip(enabled);
  return (
    <div data-testid="grid" {...tips.handlers}>
      <div data-testid="cut" data-tip="/home/me/work/shop/src/config.ts">
        <span data-testid="inner">…/src/config.ts</span>
      </div>
      <div data-testid="plain">Claude Code</div>
      {tips.element}
    </div>
  );
}

describe("useCellTip", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const rest = () => {
    act(() => {
      vi.advanceTimersByTime(TIP_DELAY_MS);
    });
  };
  const tip = () => screen.queryByRole("tooltip");

  it("shows a cell's full text once the pointer rests on it, and hides it when it leaves", () => {
    render(<Grid enabled />);
    fireEvent.pointerOver(screen.getByTestId("inner"));
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toHaveTextContent("/home/me/work/shop/src/config.ts");
    // Within the same cell it stays.
    fireEvent.pointerOver(screen.getByTestId("cut"));
    expect(tip()).not.toBeNull();
    fireEvent.pointerOver(screen.getByTestId("plain"));
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toBeNull();
  });

  it.each([
    ["a press", (grid: HTMLElement) => fireEvent.pointerDown(grid)],
    ["a scroll", (grid: HTMLElement) => fireEvent.scroll(grid)],
    ["leaving the grid", (grid: HTMLElement) => fireEvent.pointerLeave(grid)],
  ])("goes on %s, and one about to show never does", (_name, interrupt) => {
    render(<Grid enabled />);
    const grid = screen.getByTestId("grid");
    fireEvent.pointerOver(screen.getByTestId("cut"));
    rest();
    interrupt(grid);
    expect(tip()).toBeNull();
    fireEvent.pointerOver(screen.getByTestId("plain"));
    fireEvent.pointerOver(screen.getByTestId("cut"));
    interrupt(grid);
    rest();
    expect(tip()).toBeNull();
  });

  it("goes while turned off (the drawer is open) and does not come back after", () => {
    const { rerender } = render(<Grid enabled />);
    fireEvent.pointerOver(screen.getByTestId("cut"));
    rest();
    expect(tip()).not.toBeNull();
    rerender(<Grid enabled={false} />);
    expect(tip()).toBeNull();
    rerender(<Grid enabled />);
    rest();
    expect(tip()).toBeNull();

    // Turned off while one is about to show, it never shows.
    fireEvent.pointerOver(screen.getByTestId("plain"));
    fireEvent.pointerOver(screen.getByTestId("cut"));
    rerender(<Grid enabled={false} />);
    rest();
    rerender(<Grid enabled />);
    expect(tip()).toBeNull();
  });
});
