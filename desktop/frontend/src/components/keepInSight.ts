// Keeping an element in sight inside the area that scrolls it: the option the keys reach in a
// list, a form opened below its button. Only that area moves, and no further than it must: the
// page around it, and the document, stay where they are. The web views differ here: Chromium
// scrolls a focused element in by itself, WebKitGTK does not, and neither moves a list for an
// option that is only named active (aria-activedescendant).

/**
 * The scroll offset that shows the span [start, end) in a view of `size` now at `scroll`: the same
 * offset when the span is in sight, else the one that brings in its nearest edge; its start when
 * it is larger than the view, so that as much of it shows as fits, its top first.
 */
export function nearestScroll(scroll: number, size: number, start: number, end: number): number {
  if (start < scroll || end - start > size) return start;
  if (end > scroll + size) return end - size;
  return scroll;
}

/**
 * The nearest ancestor of `el` that scrolls its content up and down; null when there is none. An
 * area that scrolls only sideways (a wide table's) has room for all of its height and is passed.
 */
export function scrollingArea(el: Element): HTMLElement | null {
  for (let a = el.parentElement; a !== null && a !== document.body; a = a.parentElement) {
    const { overflowY } = getComputedStyle(a);
    if ((overflowY === "auto" || overflowY === "scroll") && a.scrollHeight > a.clientHeight)
      return a;
  }
  return null;
}

/**
 * Scrolls `area` (the nearest scrolling ancestor by default) alone, to bring `el` into sight with
 * the area's own padding around it: the first option of a list shows the list's top edge, the
 * last its bottom edge.
 */
export function keepInSight(el: Element, area: HTMLElement | null = scrollingArea(el)): void {
  if (area === null) return;
  const view = area.getBoundingClientRect();
  const box = el.getBoundingClientRect();
  const { paddingTop, paddingBottom } = getComputedStyle(area);
  // The element's place in the area's content, from the top of its padding box.
  const top = box.top - view.top - area.clientTop + area.scrollTop;
  const start = top - (parseFloat(paddingTop) || 0);
  const end = top + box.height + (parseFloat(paddingBottom) || 0);
  const next = nearestScroll(area.scrollTop, area.clientHeight, start, end);
  if (Math.abs(next - area.scrollTop) >= 1) area.scrollTop = next;
}

/**
 * Gives `target` (inside `panel`) the focus as a panel or form opens below its button: the panel
 * comes into sight whole in the area that scrolls it (as much of it as fits, its top first), then
 * the target inside it, in a scrolling list of the panel's own when it has one.
 */
export function focusInSight(panel: HTMLElement, target: HTMLElement = panel): void {
  target.focus({ preventScroll: true });
  keepInSight(panel);
  if (target !== panel) keepInSight(target);
}
