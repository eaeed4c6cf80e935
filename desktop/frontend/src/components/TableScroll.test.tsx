import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TableScroll, scrollEdges } from "./TableScroll";

describe("scrollEdges", () => {
  it.each([
    { case: "a table that fits", left: 0, client: 800, scroll: 800, before: false, after: false },
    { case: "at the start", left: 0, client: 800, scroll: 1100, before: false, after: true },
    { case: "halfway", left: 150, client: 800, scroll: 1100, before: true, after: true },
    { case: "at the end", left: 300, client: 800, scroll: 1100, before: true, after: false },
    // Zoomed pages report fractions: half a pixel short of the end is the end.
    {
      case: "rounding at the end",
      left: 299.6,
      client: 800,
      scroll: 1100,
      before: true,
      after: false,
    },
    {
      case: "rounding at the start",
      left: 0.4,
      client: 800,
      scroll: 1100,
      before: false,
      after: true,
    },
  ])("$case", ({ left, client, scroll, before, after }) => {
    expect(scrollEdges(left, client, scroll)).toEqual({ before, after });
  });
});

/** Gives the scrolling element the sizes a browser would lay out, then tells it it scrolled. */
function layOut(scroller: HTMLElement, sizes: { left: number; client: number; scroll: number }) {
  Object.defineProperty(scroller, "clientWidth", { configurable: true, value: sizes.client });
  Object.defineProperty(scroller, "scrollWidth", { configurable: true, value: sizes.scroll });
  scroller.scrollLeft = sizes.left;
  fireEvent.scroll(scroller);
}

describe("TableScroll", () => {
  const table = (
    <TableScroll label="Recorded scans">
      <table>
        <tbody>
          <tr>
            <td>#1</td>
          </tr>
        </tbody>
      </table>
    </TableScroll>
  );

  it("is a plain frame while the table fits", () => {
    const { container } = render(table);
    const scroller = container.querySelector("table")?.parentElement as HTMLElement;
    layOut(scroller, { left: 0, client: 800, scroll: 800 });
    expect(screen.queryByRole("region")).not.toBeInTheDocument();
    expect(scroller).not.toHaveAttribute("tabindex");
    expect(container.querySelector("[data-edge]")).toBeNull();
  });

  it("says where hidden columns lie and takes the focus while the table is wider", () => {
    const { container } = render(table);
    const scroller = container.querySelector("table")?.parentElement as HTMLElement;
    const frame = container.firstElementChild as HTMLElement;

    layOut(scroller, { left: 0, client: 800, scroll: 1100 });
    expect(screen.getByRole("region", { name: "Recorded scans" })).toBe(scroller);
    expect(scroller).toHaveAttribute("tabindex", "0");
    expect(container.querySelector('[data-edge="after"]')).not.toBeNull();
    expect(frame).not.toHaveAttribute("data-scrolled");

    layOut(scroller, { left: 300, client: 800, scroll: 1100 });
    expect(container.querySelector('[data-edge="after"]')).toBeNull();
    expect(frame).toHaveAttribute("data-scrolled", "true");
    expect(screen.getByRole("region", { name: "Recorded scans" })).toBe(scroller);
  });
});
