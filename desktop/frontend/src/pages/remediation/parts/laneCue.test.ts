import { describe, expect, it } from "vitest";
import { lanesOutOfView, type Span } from "./laneCue";

/** Six lanes of 272 px with 16 px between them, the first at x = 0. */
const LANES: Span[] = [0, 1, 2, 3, 4, 5].map((i) => ({ left: i * 288, right: i * 288 + 272 }));

describe("lanesOutOfView", () => {
  it.each<[string, Span, number, number]>([
    // [case, view, before, after]
    ["all lanes fit", { left: 0, right: 1712 }, 0, 0],
    [
      "a view 1160 px wide at the start: two lanes and the cut one after",
      { left: 0, right: 1160 },
      0,
      2,
    ],
    ["scrolled to the end", { left: 552, right: 1712 }, 2, 0],
    ["scrolled halfway", { left: 300, right: 1460 }, 2, 1],
    [
      "a lane edge half a pixel past the view still counts as shown",
      { left: 0, right: 1711.5 },
      0,
      0,
    ],
  ])("%s", (_, view, before, after) => {
    expect(lanesOutOfView(LANES, view)).toStrictEqual({ before, after });
  });
});
