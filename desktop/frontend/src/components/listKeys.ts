// The keys of a list of options, shared by the single-choice list (Select) and the multi-choice
// filter lists: where arrows, Home, End and Page Up/Down move the active option, and which option
// typing the start of its text finds. Pure functions over the options; the caller keeps the state.

export interface KeyedOption {
  label: string;
  disabled?: boolean;
}

/** How long typed characters stay one search ("rev" rather than "r", "e", "v"). */
export const TYPE_AHEAD_MS = 700;
/** Options moved by Page Up and Page Down. */
export const LIST_PAGE = 8;

/** The next enabled option from `from` in direction `step`, staying at the ends; -1 when none. */
export function nextEnabled(options: readonly KeyedOption[], from: number, step: number): number {
  for (let i = from; i >= 0 && i < options.length; i += step) if (!options[i]?.disabled) return i;
  return -1;
}

/**
 * The active option after a navigation key (ArrowDown, ArrowUp, Home, End, PageDown, PageUp):
 * the next enabled one that way, or `active` itself when there is none; null for another key.
 */
export function moveKey(
  key: string,
  options: readonly KeyedOption[],
  active: number,
): number | null {
  const last = options.length - 1;
  let found: number;
  switch (key) {
    case "ArrowDown":
      found = nextEnabled(options, active + 1, 1);
      break;
    case "ArrowUp":
      found = nextEnabled(options, active - 1, -1);
      break;
    case "Home":
      found = nextEnabled(options, 0, 1);
      break;
    case "End":
      found = nextEnabled(options, last, -1);
      break;
    case "PageDown":
      found = nextEnabled(options, Math.min(last, active + LIST_PAGE), -1);
      break;
    case "PageUp":
      found = nextEnabled(options, Math.max(0, active - LIST_PAGE), 1);
      break;
    default:
      return null;
  }
  return found < 0 ? active : found;
}

/** The first enabled option whose label starts with `query`, searched from `start` round. */
function matchTyped(options: readonly KeyedOption[], query: string, start: number): number {
  const q = query.toLocaleLowerCase();
  for (let k = 0; k < options.length; k++) {
    const i = (start + k) % options.length;
    const o = options[i];
    if (o && !o.disabled && o.label.toLocaleLowerCase().startsWith(q)) return i;
  }
  return -1;
}

/** What has been typed so far, and when the last character came (ms). */
export interface Typed {
  text: string;
  at: number;
}

/** Whether a key press is a character typed to find an option (not Space, no modifier key). */
export function isTypedCharacter(e: {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}): boolean {
  return e.key.length === 1 && e.key !== " " && !e.ctrlKey && !e.metaKey && !e.altKey;
}

/**
 * The option a typed character finds, searching from the one after `from` (the active option, -1
 * for none); -1 when none. Characters typed within 700 ms of each other make one search text
 * (`typed` is updated); one character repeated steps through the options that start with it.
 */
export function typeAhead(
  typed: Typed,
  key: string,
  now: number,
  options: readonly KeyedOption[],
  from: number,
): number {
  typed.text = now - typed.at < TYPE_AHEAD_MS ? typed.text + key : key;
  typed.at = now;
  const single = typed.text === key.repeat(typed.text.length);
  const query = single ? key : typed.text;
  const start = single || from < 0 ? from + 1 : from;
  return matchTyped(options, query, Math.max(0, start));
}
