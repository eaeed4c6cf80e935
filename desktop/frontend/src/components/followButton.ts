// An open list or panel stays placed against its button while the button moves or changes size:
// a count it gains wraps it to the next row of its bar, one it loses brings it back, the area
// around it scrolls. Nothing reports every such move (a resize observer sees only sizes, and a
// button moves when anything before it in its row does), so the button's box in the window is
// read once a frame while the list is open, and the list is placed again when it differs. Placing
// a list never moves its button, so this cannot loop; a list whose button stays put is left alone.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { flushSync } from "react-dom";

type Edges = Pick<DOMRectReadOnly, "left" | "top" | "right" | "bottom">;

/** Whether the boxes lie within half a pixel of each other on every side. */
function sameBox(a: Edges, b: Edges): boolean {
  return (
    Math.abs(a.left - b.left) < 0.5 &&
    Math.abs(a.top - b.top) < 0.5 &&
    Math.abs(a.right - b.right) < 0.5 &&
    Math.abs(a.bottom - b.bottom) < 0.5
  );
}

/**
 * While `open`, calls `place` (the latest one given) whenever the box of `button` in the window
 * is no longer the one it had when the list opened or was last placed again, before the frame
 * that shows the move is drawn.
 */
export function useFollowButton(
  button: RefObject<HTMLElement | null>,
  open: boolean,
  place: () => void,
): void {
  const latest = useRef(place);
  useEffect(() => {
    latest.current = place;
  });
  // A layout effect, so that the first box is read where the list was first placed.
  useLayoutEffect(() => {
    const el = button.current;
    if (!open || el === null) return;
    let last = el.getBoundingClientRect();
    const check = () => {
      const box = el.getBoundingClientRect();
      if (!sameBox(box, last)) {
        last = box;
        // Rendered now, not after this frame, so that no frame shows the list where it was.
        flushSync(latest.current);
      }
      frame = requestAnimationFrame(check);
    };
    let frame = requestAnimationFrame(check);
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [button, open]);
}
