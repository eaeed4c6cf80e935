// Where a drop-down's open list lies: under its button, or above it when there is more room there.
// The list is a fixed element inside the component (a list moved to the end of the body would make
// a click in it a click outside a drawer or dialog). A fixed element is placed against the window
// only while no ancestor makes a containing block of its own: a transform (one an animation still
// holds, even "none"), a filter or backdrop filter, will-change naming one, contain, and the like.
// Under such an ancestor the same numbers place it against that ancestor, so the list is measured
// where it landed and moved by what it is off.
//
// Across, a list or panel lies whole inside the window and inside every area around it that clips
// what passes its sides (the page area among them, which would otherwise scroll sideways): one that
// would pass an edge opens against the other side of its button, or is moved in just far enough.

/** The open list's largest height in pixels; longer lists scroll. */
export const LIST_MAX = 288;

/**
 * Where the list is to lie in the window: its left edge, and either its top edge (under the
 * button) or the distance of its bottom edge from the window's bottom (above the button).
 */
export interface Placement {
  left: number;
  minWidth: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

/**
 * How far right and down the edges the list is placed from lie from the window's: the containing
 * block's left edge, and its top edge (a list under the button) or its bottom edge (above).
 */
export interface Offset {
  x: number;
  y: number;
}

export const NO_OFFSET: Offset = { x: 0, y: 0 };

interface Box {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

/** Below the button, or above it when there is more room there than below. */
export function placeUnder(button: Box, windowHeight: number): Placement {
  const below = windowHeight - button.bottom - 8;
  const above = button.top - 8;
  const base = { left: button.left, minWidth: button.width };
  if (below >= Math.min(LIST_MAX, 160) || below >= above)
    return { ...base, top: button.bottom + 4, maxHeight: Math.max(80, Math.min(LIST_MAX, below)) };
  return { ...base, bottom: windowHeight - button.top + 4, maxHeight: Math.min(LIST_MAX, above) };
}

/** The list's style for a placement in a containing block that lies `offset` off the window. */
export function listStyle(p: Placement, offset: Offset) {
  return {
    left: p.left - offset.x,
    minWidth: p.minWidth,
    top: p.top === undefined ? undefined : p.top - offset.y,
    bottom: p.bottom === undefined ? undefined : p.bottom + offset.y,
    maxHeight: p.maxHeight,
  };
}

/**
 * The containing block's offset learnt from where the list landed when placed with `offset`, or
 * null when it landed within half a pixel of where the placement asks.
 */
export function landedOffset(
  p: Placement,
  landed: Pick<Box, "left" | "top" | "bottom">,
  offset: Offset,
  windowHeight: number,
): Offset | null {
  const dx = landed.left - p.left;
  const dy =
    p.top !== undefined ? landed.top - p.top : landed.bottom - (windowHeight - (p.bottom ?? 0));
  if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) return null;
  return { x: offset.x + dx, y: offset.y + dy };
}

/** The room a list or panel keeps from the edges of what holds it, in pixels. */
const EDGE_GAP = 8;

/** A span across the window: from its left edge to its right edge, in window pixels. */
export interface Across {
  left: number;
  right: number;
}

/**
 * Where the left edge of a list or panel `width` wide goes, opened from `button`: aligned with the
 * button's `align` edge when it lies whole inside `room` there, else with its other edge, else as
 * far from the aligned place as just brings it inside (against room's left edge when it is wider
 * than the room).
 */
export function fitAcross(
  button: Across,
  width: number,
  room: Across,
  align: "left" | "right" = "left",
): number {
  const fits = (left: number) => left >= room.left - 0.5 && left + width <= room.right + 0.5;
  const start = align === "left" ? button.left : button.right - width;
  if (fits(start)) return start;
  const other = align === "left" ? button.right - width : button.left;
  if (fits(other)) return other;
  return Math.max(room.left, Math.min(start, room.right - width));
}

/**
 * The room across for what `el` places against its containing block: the window, narrowed by
 * every ancestor that clips or scrolls its content sideways to the box it shows (its client
 * box, so without a scroll bar), less EDGE_GAP on each side. With `fixed`, the window alone: a
 * fixed element passes the clipping of the areas it lies in.
 */
export function roomAcross(el: Element, fixed = false): Across {
  let left = 0;
  let right = document.documentElement.clientWidth || window.innerWidth;
  for (let a = fixed ? null : el.parentElement; a !== null; a = a.parentElement) {
    if (a === document.body || a === document.documentElement) break;
    if (getComputedStyle(a).overflowX === "visible") continue;
    const box = a.getBoundingClientRect();
    left = Math.max(left, box.left + a.clientLeft);
    right = Math.min(right, box.left + a.clientLeft + a.clientWidth);
  }
  return { left: left + EDGE_GAP, right: right - EDGE_GAP };
}
