import { describe, expect, it } from "vitest";
import {
  fitAcross,
  landedOffset,
  listStyle,
  NO_OFFSET,
  placeUnder,
  type Across,
  type Offset,
} from "./listPlacement";

const WINDOW = 800;
const LIST_HEIGHT = 170;

interface Block {
  left: number;
  top: number;
  bottom: number;
}

/** The window as the containing block of fixed elements. */
const VIEWPORT: Block = { left: 0, top: 0, bottom: WINDOW };
/** The first-run setup's frosted panel around its Resource limit. */
const PANEL: Block = { left: 327, top: 578, bottom: 706 };
/** A transformed ancestor, and one scrolled partly above the window. */
const MOVED: Block = { left: 240, top: 120, bottom: 900 };
const SCROLLED: Block = { left: -8, top: -400, bottom: 500 };

/** Where a fixed list with this style lands in the window, its containing block at `block`. */
function landing(style: ReturnType<typeof listStyle>, block: Block) {
  const left = block.left + style.left;
  if (style.top !== undefined) {
    const top = block.top + style.top;
    return { left, top, bottom: top + LIST_HEIGHT };
  }
  const bottom = block.bottom - (style.bottom ?? 0);
  return { left, top: bottom - LIST_HEIGHT, bottom };
}

// A button high in the window opens its list below it, 4 px under its bottom edge; one low in the
// window above it, 4 px over its top edge.
const HIGH = { left: 120, top: 200, bottom: 236, width: 176 };
const BELOW_HIGH = { left: 120, top: 240 };
const LOW = { left: 347, top: 650, bottom: 686, width: 256 };
const ABOVE_LOW = { left: 347, bottom: 646 };

describe("landedOffset", () => {
  it.each<[string, typeof HIGH, object, Block, Offset]>([
    // [what, button, where the list is to land, its containing block, the offset last measured]
    ["in the window, opening below", HIGH, BELOW_HIGH, VIEWPORT, NO_OFFSET],
    ["in the window, opening above", LOW, ABOVE_LOW, VIEWPORT, NO_OFFSET],
    ["in the setup's panel, opening above", LOW, ABOVE_LOW, PANEL, NO_OFFSET],
    ["in a transformed ancestor, opening below", HIGH, BELOW_HIGH, MOVED, NO_OFFSET],
    ["in a transformed ancestor, opening above", LOW, ABOVE_LOW, MOVED, NO_OFFSET],
    ["in an ancestor scrolled partly away, opening below", HIGH, BELOW_HIGH, SCROLLED, NO_OFFSET],
    // The ancestor's animation ended since the last measure: the window is the block again.
    ["in the window again, opening below", HIGH, BELOW_HIGH, VIEWPORT, { x: 327, y: -94 }],
    ["in the window again, opening above", LOW, ABOVE_LOW, VIEWPORT, { x: 327, y: -94 }],
  ])("puts the list against its button %s", (_, button, want, block, from) => {
    const p = placeUnder(button, WINDOW);
    const offset = landedOffset(p, landing(listStyle(p, from), block), from, WINDOW) ?? from;
    const landed = landing(listStyle(p, offset), block);
    expect(landed).toMatchObject(want);
    // Measured again where it now lies, it stays.
    expect(landedOffset(p, landed, offset, WINDOW)).toBeNull();
  });

  it("leaves a list within half a pixel of its place where it is", () => {
    const p = placeUnder(HIGH, WINDOW);
    const landed = { left: HIGH.left + 0.4, top: HIGH.bottom + 4 - 0.4, bottom: 0 };
    expect(landedOffset(p, landed, NO_OFFSET, WINDOW)).toBeNull();
  });
});

describe("fitAcross", () => {
  // A window 1080 px wide, its edges kept 8 px clear; a button 90 px wide.
  const ROOM: Across = { left: 8, right: 1072 };
  const at = (left: number): Across => ({ left, right: left + 90 });
  it.each<[string, Across, number, "left" | "right", number]>([
    // [what, button, the list's width, the edge it is aligned with, its left edge]
    ["one that fits stays under the button's left edge", at(300), 300, "left", 300],
    ["one that fits stays under the button's right edge", at(300), 300, "right", 90],
    ["one that fits to the room's very edge stays", at(772), 300, "left", 772],
    ["one passing the right side opens against the button's right edge", at(929), 300, "left", 719],
    ["one passing the left side opens against the button's left edge", at(40), 300, "right", 40],
    // Too wide for either side of the button: moved in just far enough.
    ["one passing the right side either way moves in", at(500), 1000, "left", 72],
    ["one passing the left side either way moves in", at(500), 1000, "right", 8],
    ["one wider than the room lies against its left edge", at(500), 1200, "left", 8],
  ])("%s", (_, button, width, align, left) => {
    expect(fitAcross(button, width, ROOM, align)).toBe(left);
  });
});
