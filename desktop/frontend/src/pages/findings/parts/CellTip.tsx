// The full text of a grid cell as a tooltip drawn by the page. A browser tooltip stays where it
// was drawn until the pointer moves, so a click that opens the drawer left it standing over the
// drawer. This one goes when the pointer leaves its cell, on a press, a key or a scroll, and while
// it is turned off (the drawer is open); it lies in a layer under the drawer's, so that it can
// never cover it either.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { createPortal } from "react-dom";

/** How long the pointer rests on a cell before its tooltip shows. */
export const TIP_DELAY_MS = 500;
export const TIP_MAX_WIDTH = 480;
/** Room kept between the tooltip and its cell, and between the tooltip and the window's edges. */
export const TIP_GAP = 6;
/** The height below a cell that keeps the tooltip under it; less and it goes above. */
export const TIP_ROOM_BELOW = 96;

export interface TipAnchor {
  left: number;
  top: number;
  bottom: number;
}

export interface TipPlacement {
  left: number;
  /** From the window's top edge when the tooltip is below its cell. */
  top?: number;
  /** From the window's bottom edge when it is above. */
  bottom?: number;
}

/** Where a tooltip for a cell goes: under it, else above it, never past the window's sides. */
export function tipPlacement(anchor: TipAnchor, view: { width: number; height: number }) {
  const rightmost = Math.max(TIP_GAP, view.width - TIP_MAX_WIDTH - TIP_GAP);
  const left = Math.min(Math.max(anchor.left, TIP_GAP), rightmost);
  const placement: TipPlacement =
    anchor.bottom + TIP_GAP + TIP_ROOM_BELOW <= view.height
      ? { left, top: anchor.bottom + TIP_GAP }
      : { left, bottom: view.height - anchor.top + TIP_GAP };
  return placement;
}

interface Shown {
  text: string;
  placement: TipPlacement;
}

/**
 * Tooltips for the elements with a data-tip attribute inside the element that takes `handlers`
 * (which give the same text to assistive technology themselves); `element` is the tooltip to
 * render, in the document's body.
 */
export function useCellTip(enabled: boolean) {
  const [shown, setShown] = useState<Shown | null>(null);
  // The cell under the pointer: the one whose tooltip shows or is about to.
  const cell = useRef<Element | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const on = useRef(enabled);

  /** Drops the cell under the pointer and a tooltip about to show. */
  const forget = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    cell.current = null;
  }, []);
  const hide = useCallback(() => {
    forget();
    setShown(null);
  }, [forget]);

  // Turned off, the tooltip goes at once and does not come back when turned on again.
  const [wasEnabled, setWasEnabled] = useState(enabled);
  if (wasEnabled !== enabled) {
    setWasEnabled(enabled);
    if (!enabled) setShown(null);
  }
  useEffect(() => {
    on.current = enabled;
    if (!enabled) forget();
  }, [enabled, forget]);
  useEffect(() => forget, [forget]);

  const onPointerOver = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      const target = e.target instanceof Element ? e.target.closest("[data-tip]") : null;
      const over = target !== null && e.currentTarget.contains(target) ? target : null;
      if (over === cell.current) return;
      hide();
      if (over === null || !on.current) return;
      cell.current = over;
      timer.current = setTimeout(() => {
        timer.current = null;
        const text = over.getAttribute("data-tip") ?? "";
        if (text === "" || !over.isConnected || !on.current) return;
        const box = over.getBoundingClientRect();
        const view = { width: window.innerWidth, height: window.innerHeight };
        setShown({ text, placement: tipPlacement(box, view) });
      }, TIP_DELAY_MS);
    },
    [hide],
  );

  const handlers = {
    onPointerOver,
    onPointerLeave: hide,
    onPointerDown: hide,
    onScroll: hide,
  };
  const element =
    enabled && shown !== null
      ? createPortal(
          <div
            role="tooltip"
            className="pointer-events-none fixed z-30 rounded-md border border-line-strong bg-surface-3 px-2 py-1 text-xs break-all text-fg shadow-lg"
            style={{ ...shown.placement, maxWidth: TIP_MAX_WIDTH }}
          >
            {shown.text}
          </div>,
          document.body,
        )
      : null;
  return { handlers, hide, element };
}
