// Whether a mouse move is the user's. The desktop web view sends a mouse move when content scrolls
// under a pointer that stays where it is, so that hover styles follow; a list that let such a move
// highlight the row under the pointer would take the choice from the keys that scrolled it (Down
// pressed with the pointer resting over the palette moved the highlight back to the row under it).
// A move counts only when the pointer lies elsewhere than at the window's mouse move before it.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

export interface PointerWatch {
  /** Whether the pointer of this mouse move lies elsewhere than it did at the move before it. */
  moved: (e: MouseEvent) => boolean;
}

/** A watch of the mouse moves, and how to make it listen to a window's. */
export interface ListeningPointerWatch extends PointerWatch {
  /**
   * Watches the mouse moves that reach `target`, seen before any handler in the page can stop
   * them, until the returned function is called.
   */
  listen: (target: Window) => () => void;
}

/** A watch that has seen no move yet. A move it has not seen is compared with the last it has. */
export function watchPointer(): ListeningPointerWatch {
  let last: { x: number; y: number } | null = null;
  let seen: MouseEvent | null = null;
  let seenMoved = true;
  const apart = (e: MouseEvent) => last === null || last.x !== e.clientX || last.y !== e.clientY;
  const onMove = (e: MouseEvent) => {
    seenMoved = apart(e);
    seen = e;
    last = { x: e.clientX, y: e.clientY };
  };
  return {
    moved: (e) => (e === seen ? seenMoved : apart(e)),
    listen: (target) => {
      target.addEventListener("mousemove", onMove, { capture: true, passive: true });
      return () => {
        target.removeEventListener("mousemove", onMove, { capture: true });
      };
    },
  };
}

/** Without a provider every move counts, as the web view sends it. */
const EVERY_MOVE: PointerWatch = { moved: () => true };

const PointerContext = createContext<PointerWatch>(EVERY_MOVE);

/** Gives the views below one watch of the window's mouse moves, for as long as it is shown. */
export function PointerProvider({ children }: { children: ReactNode }) {
  const [watch] = useState(watchPointer);
  useEffect(() => watch.listen(window), [watch]);
  return <PointerContext.Provider value={watch}>{children}</PointerContext.Provider>;
}

/** Whether a mouse move over a list is the user's own: the pointer really moved. */
export function usePointerMoved(): PointerWatch["moved"] {
  return useContext(PointerContext).moved;
}
