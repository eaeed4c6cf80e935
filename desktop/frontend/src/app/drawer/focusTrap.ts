// Keeps Tab and Shift+Tab inside a dialog panel.

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The elements of `panel` that Tab can reach, in document order. */
export function focusables(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex !== -1);
}

/**
 * Handles one keydown for a trap around `panel`: focus outside the panel, or on the panel itself,
 * moves to its first focusable element (Shift+Tab: the last); Tab on the last wraps to the first
 * and Shift+Tab on the first to the last. Any other Tab acts normally.
 */
export function trapTab(event: KeyboardEvent, panel: HTMLElement): void {
  if (event.key !== "Tab") return;
  const items = focusables(panel);
  const first = items[0];
  const last = items.at(-1);
  if (first === undefined || last === undefined) return;
  const active = document.activeElement;
  let target: HTMLElement | null = null;
  if (active === panel || !(active instanceof Node) || !panel.contains(active)) {
    target = event.shiftKey ? last : first;
  } else if (!event.shiftKey && active === last) {
    target = first;
  } else if (event.shiftKey && active === first) {
    target = last;
  }
  if (target !== null) {
    event.preventDefault();
    target.focus();
  }
}
