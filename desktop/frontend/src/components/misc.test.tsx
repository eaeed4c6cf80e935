import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Card, StatCard } from "./Card";
import { CopyButton } from "./CopyButton";
import { CodeValue } from "./layout";
import { Logo } from "./Logo";
import { ProgressBar } from "./ProgressBar";

describe("ProgressBar", () => {
  it.each([
    { value: 0, now: "0", width: "0%" },
    { value: 49.6, now: "50", width: "49.6%" },
    { value: 100, now: "100", width: "100%" },
    { value: 130, now: "100", width: "100%" },
    { value: -5, now: "0", width: "0%" },
    { value: Number.NaN, now: "0", width: "0%" },
  ])("value $value is announced as $now and drawn $width wide", ({ value, now, width }) => {
    render(<ProgressBar value={value} label="Scan" />);
    const bar = screen.getByRole("progressbar", { name: "Scan" });
    expect(bar).toHaveAttribute("aria-valuemin", "0");
    expect(bar).toHaveAttribute("aria-valuemax", "100");
    expect(bar).toHaveAttribute("aria-valuenow", now);
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(width);
  });

  it("indeterminate: no current value and the sweeping glow", () => {
    render(<ProgressBar value={40} indeterminate />);
    const bar = screen.getByRole("progressbar");
    expect(bar).not.toHaveAttribute("aria-valuenow");
    expect(bar.firstElementChild).toHaveClass("qvn-scanbar");
  });
});

describe("CopyButton", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function setup(write: (text: string) => Promise<void>) {
    const writeText = vi.fn(write);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<CopyButton text="AKIA…Q7" label="Copy path" />);
    const click = async (name: string) => {
      await act(async () => {
        fireEvent.click(screen.getByRole("button", { name }));
        await Promise.resolve();
      });
    };
    return { writeText, click };
  }

  it("reads Copied for 1.5 s after a copy; a second copy does not extend it", async () => {
    const { writeText, click } = setup(() => Promise.resolve());
    await click("Copy path");
    expect(writeText).toHaveBeenCalledWith("AKIA…Q7");
    expect(screen.getByRole("button", { name: "Copied" })).toHaveAttribute("title", "Copied");

    act(() => {
      vi.advanceTimersByTime(1000);
    });
    await click("Copied");
    expect(writeText).toHaveBeenCalledTimes(2);
    act(() => {
      vi.advanceTimersByTime(499);
    });
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByRole("button", { name: "Copy path" })).toHaveAttribute("title", "Copy path");
  });

  it.each([
    ["refuses", () => Promise.reject(new Error("denied"))],
    [
      "throws",
      () => {
        throw new TypeError("no clipboard");
      },
    ],
  ])("changes nothing when the clipboard %s", async (_, write: () => Promise<void>) => {
    const { writeText, click } = setup(write);
    const icon = screen.getByRole("button", { name: "Copy path" }).innerHTML;
    await click("Copy path");
    expect(writeText).toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(screen.getByRole("button", { name: "Copy path" }).innerHTML).toBe(icon);
  });
});

describe("Card and StatCard", () => {
  it("a card has a header only with a title or actions", () => {
    const { rerender } = render(<Card>Body</Card>);
    expect(screen.queryByRole("heading")).toBeNull();
    rerender(
      <Card
        title="Sources"
        subtitle="Where we looked"
        actions={<button type="button">Add</button>}
      />,
    );
    expect(screen.getByRole("heading", { level: 2, name: "Sources" })).toBeInTheDocument();
    expect(screen.getByText("Where we looked")).toBeInTheDocument();
  });

  it("a stat card is a button only with a click handler", async () => {
    const onClick = vi.fn();
    const { rerender } = render(<StatCard label="Open" value={12} />);
    expect(screen.queryByRole("button")).toBeNull();
    rerender(<StatCard label="Open" value={12} hint="3 critical" onClick={onClick} />);
    await userEvent.click(screen.getByRole("button", { name: /Open\s*12\s*3 critical/ }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("CodeValue and Logo", () => {
  it("CodeValue shows bidirectional controls as markers", () => {
    render(<CodeValue value={"notes\u202Etxt.sh"} />);
    expect(screen.getByText("notes⟨RLO⟩txt.sh")).toBeInTheDocument();
  });

  it("Logo is an image named after the product unless titled", () => {
    const { rerender } = render(<Logo />);
    expect(screen.getByRole("img", { name: "Quorvane" })).toBeInTheDocument();
    rerender(<Logo title="Home" />);
    expect(screen.getByRole("img", { name: "Home" })).toBeInTheDocument();
  });
});
