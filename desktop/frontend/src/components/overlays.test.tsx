import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createRef, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { Drawer, Modal } from "./overlays";

interface OverlayProps {
  open: boolean;
  onClose: () => void;
  children?: ReactNode;
}

const overlays: [string, (p: OverlayProps) => ReactNode][] = [
  ["Drawer", (p) => <Drawer title="Finding" {...p} />],
  ["Modal", (p) => <Modal title="Finding" footer={<button type="button">Done</button>} {...p} />],
];

describe.each(overlays)("%s", (_, Overlay) => {
  it("renders nothing while closed, yet Escape still calls onClose", async () => {
    const onClose = vi.fn();
    render(<Overlay open={false} onClose={onClose} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("is a labelled modal dialog that takes the focus when it opens", () => {
    const { rerender } = render(
      <>
        <button type="button">Outside</button>
        <Overlay open={false} onClose={vi.fn()} />
      </>,
    );
    screen.getByRole("button", { name: "Outside" }).focus();
    rerender(
      <>
        <button type="button">Outside</button>
        <Overlay open onClose={vi.fn()} />
      </>,
    );
    const dialog = screen.getByRole("dialog", { name: "Finding" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveFocus();
  });

  it("closes from Escape, the Close button and the backdrop, not from a click inside", async () => {
    const onClose = vi.fn();
    const { baseElement } = render(
      <Overlay open onClose={onClose}>
        <p>Body text</p>
      </Overlay>,
    );
    await userEvent.click(screen.getByText("Body text"));
    await userEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();

    await userEvent.keyboard("{Escape}");
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    const backdrop = baseElement.querySelector<HTMLElement>("div[aria-hidden='true']");
    if (!backdrop) throw new Error("no backdrop");
    await userEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("calls the latest onClose without registering again", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<Overlay open onClose={first} />);
    rerender(<Overlay open onClose={second} />);
    await userEvent.keyboard("{Escape}");
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("stops listening for Escape once unmounted", async () => {
    const onClose = vi.fn();
    const { unmount } = render(<Overlay open onClose={onClose} />);
    unmount();
    await userEvent.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("Drawer", () => {
  it("hands its panel to the caller's ref while open, and null once closed", () => {
    const panel = createRef<HTMLDivElement | null>();
    const { rerender } = render(<Drawer open onClose={vi.fn()} title="Finding" ref={panel} />);
    expect(panel.current).toBe(screen.getByRole("dialog"));
    rerender(<Drawer open={false} onClose={vi.fn()} title="Finding" ref={panel} />);
    expect(panel.current).toBeNull();
  });
});

describe("Modal", () => {
  it("shows the footer only when given", () => {
    const { rerender } = render(
      <Modal open onClose={vi.fn()} title="Purge" footer={<button type="button">Purge</button>} />,
    );
    expect(screen.getByRole("button", { name: "Purge" })).toBeInTheDocument();
    rerender(<Modal open onClose={vi.fn()} title="Purge" />);
    expect(screen.getAllByRole("button")).toHaveLength(1);
  });
});
