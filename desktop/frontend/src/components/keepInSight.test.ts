import { afterEach, describe, expect, it, vi } from "vitest";
import { focusInSight, keepInSight, nearestScroll } from "./keepInSight";

// A view of 320 px, scrolled 100 px down: it shows [100, 420).
const SCROLL = 100;
const SIZE = 320;

describe("nearestScroll", () => {
  it.each<[string, number, number, number]>([
    // [what, the span's start, its end, the offset wanted]
    ["a span in sight stays where it is", 150, 186, SCROLL],
    ["a span touching both edges stays where it is", 100, 420, SCROLL],
    ["a span below comes in at the bottom edge", 420, 456, 136],
    ["a span partly below comes in at the bottom edge", 400, 436, 116],
    ["a span above comes in at the top edge", 20, 56, 20],
    ["a span partly above comes in at the top edge", 80, 116, 80],
    ["a span taller than the view shows its top", 300, 800, 300],
    ["a span taller than the view, its top above, shows its top", 40, 600, 40],
  ])("%s", (_, start, end, want) => {
    expect(nearestScroll(SCROLL, SIZE, start, end)).toBe(want);
  });
});

const AREA_TOP = 40;

/** Gives `el` a box in the window, `top()` px down it and `height` px tall. */
function place(el: HTMLElement, top: () => number, height: number) {
  vi.spyOn(el, "getBoundingClientRect").mockImplementation(
    () => new DOMRect(0, top(), 200, height),
  );
}

/** An area of 320 px showing its content from `scrollTop`, its top 40 px down the window. */
function scrollingArea(scrollTop: number) {
  const area = document.createElement("div");
  area.style.overflowY = "auto";
  Object.defineProperty(area, "clientHeight", { value: SIZE });
  Object.defineProperty(area, "scrollHeight", { value: 3 * SIZE });
  area.scrollTop = scrollTop;
  place(area, () => AREA_TOP, SIZE);
  document.body.append(area);
  return area;
}

/** Places `el` in `area`'s content, `offset` px below its top, so that it moves as it scrolls. */
function placeIn(area: HTMLElement, el: HTMLElement, offset: number, height: number) {
  place(el, () => AREA_TOP + offset - area.scrollTop, height);
}

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe("keepInSight", () => {
  it("scrolls the nearest scrolling ancestor alone, by what the element lies past its edge", () => {
    const outer = scrollingArea(0);
    const area = scrollingArea(SCROLL);
    outer.append(area);
    const row = document.createElement("div");
    area.append(document.createElement("span"), row);
    // 36 px tall, 300 px into the area's view: 16 px past its bottom edge.
    placeIn(area, row, SCROLL + 300, 36);
    keepInSight(row);
    expect(area.scrollTop).toBe(SCROLL + 16);
    expect(outer.scrollTop).toBe(0);
  });

  it.each<[string, number, number]>([
    // [what, the row's place in the content, the offset wanted]
    ["the first row brings in the list's top edge", 6, 0],
    ["the last row brings in the list's bottom edge", 3 * SIZE - 6 - 36, 2 * SIZE],
  ])("%s, its padding with it", (_, offset, want) => {
    const area = scrollingArea(SCROLL);
    area.style.padding = "6px";
    const row = document.createElement("div");
    area.append(row);
    placeIn(area, row, offset, 36);
    keepInSight(row);
    expect(area.scrollTop).toBe(want);
  });

  it("passes an area that scrolls only sideways for the one around it", () => {
    const area = scrollingArea(SCROLL);
    const wide = document.createElement("div");
    wide.style.overflowX = "auto";
    wide.style.overflowY = "auto";
    Object.defineProperty(wide, "clientHeight", { value: 200 });
    Object.defineProperty(wide, "scrollHeight", { value: 200 });
    const row = document.createElement("div");
    wide.append(row);
    area.append(wide);
    placeIn(area, row, SCROLL + SIZE, 36);
    keepInSight(row);
    expect(area.scrollTop).toBe(SCROLL + 36);
  });

  it("leaves everything where it is without a scrolling ancestor", () => {
    const row = document.createElement("div");
    document.body.append(row);
    place(row, () => 2000, 36);
    expect(() => {
      keepInSight(row);
    }).not.toThrow();
  });
});

describe("focusInSight", () => {
  it("focuses the field without letting the browser scroll, then brings the form in whole", () => {
    const area = scrollingArea(SCROLL);
    const form = document.createElement("form");
    const field = document.createElement("input");
    form.append(field);
    area.append(form);
    // The form opened at the foot of the area's view: 180 px tall, 250 px into it.
    placeIn(area, form, SCROLL + 250, 180);
    placeIn(area, field, SCROLL + 290, 36);
    const focus = vi.spyOn(field, "focus");
    focusInSight(form, field);
    expect(focus).toHaveBeenCalledWith({ preventScroll: true });
    expect(document.activeElement).toBe(field);
    expect(area.scrollTop).toBe(SCROLL + 250 + 180 - SIZE);
  });
});
