// The frame of a table that may be wider than its place. It scrolls sideways, shows a shadow at
// each edge beyond which columns lie, and then takes the keyboard focus so that arrow keys scroll
// it. A table with the class qvn-sticky-first keeps its first column in place while it scrolls.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface ScrollEdges {
  /** Columns lie to the left, out of view. */
  before: boolean;
  /** Columns lie to the right, out of view. */
  after: boolean;
}

/** Which edges of a sideways scroller have content beyond them (half a pixel of rounding kept). */
export function scrollEdges(scrollLeft: number, clientWidth: number, scrollWidth: number) {
  return {
    before: scrollLeft > 0.5,
    after: scrollLeft + clientWidth < scrollWidth - 0.5,
  } satisfies ScrollEdges;
}

export interface TableScrollProps {
  /** Names the scrolling region once it scrolls (the table's caption). */
  label: string;
  className?: string;
  children?: ReactNode;
}

export function TableScroll({ label, className, children }: TableScrollProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState<ScrollEdges>({ before: false, after: false });

  const measure = useCallback(() => {
    const el = scroller.current;
    if (el === null) return;
    const next = scrollEdges(el.scrollLeft, el.clientWidth, el.scrollWidth);
    setEdges((old) => (old.before === next.before && old.after === next.after ? old : next));
  }, []);

  useLayoutEffect(() => {
    measure();
    const el = scroller.current;
    if (el === null || typeof ResizeObserver !== "function") return;
    // The frame and the table each change size on their own: a window resized, rows added.
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    if (el.firstElementChild !== null) observer.observe(el.firstElementChild);
    return () => {
      observer.disconnect();
    };
  }, [measure]);

  const scrolls = edges.before || edges.after;
  const edge = "pointer-events-none absolute inset-y-0 z-[2] w-4 from-[var(--qvn-table-edge)]";
  return (
    <div
      className={joinClasses("relative min-w-0", className)}
      data-scrolled={edges.before || undefined}
    >
      <div
        ref={scroller}
        onScroll={measure}
        // Focusable only while it scrolls, so that the keyboard can reach the hidden columns.
        tabIndex={scrolls ? 0 : undefined}
        role={scrolls ? "region" : undefined}
        aria-label={scrolls ? label : undefined}
        className="overflow-x-auto rounded-[inherit]"
      >
        {children}
      </div>
      {edges.after && (
        <div aria-hidden="true" data-edge="after" className={`${edge} right-0 bg-linear-to-l`} />
      )}
    </div>
  );
}
