// Texts from the data on their way into a chart: labels are cleaned of control characters, and
// tooltip texts (tooltips are HTML) are escaped as well.

/** C0 and C1 controls, the directional marks and the bidirectional embeddings and isolates. */
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const UNSAFE = /[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** The text with every control or directional character replaced by a space, then trimmed. */
export function sanitizeText(text: string): string {
  return text.replace(UNSAFE, " ").trim();
}

const ENTITIES: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
  "`": "&#96;",
};

/** Any value as text fit to stand in HTML: sanitised, then the markup characters escaped. */
export function escapeHtml(value: unknown): string {
  return sanitizeText(String(value)).replace(/[&<>"'`]/g, (c) => ENTITIES[c] ?? c);
}

/** The sanitised text, cut to `max` characters with "…" as the last one when it is longer. */
export function truncateLabel(text: string, max = 26): string {
  const clean = sanitizeText(text);
  const chars = Array.from(clean);
  return chars.length > max ? `${chars.slice(0, Math.max(0, max - 1)).join("")}…` : clean;
}

const compactFormats = new Map<string, Intl.NumberFormat>();

/** Counts from this one up are shown compactly in the middle of a ring. */
export const RING_EXACT_BELOW = 100_000;

/**
 * A count for the middle of a ring, where about six figures fit: the exact number below
 * RING_EXACT_BELOW, else the language's compact form ("100K", "1.2M"; Dutch "1,2 mln."). Callers
 * keep the exact number in the accessible name.
 */
export function ringCount(n: number, lang: string): { text: string; compact: boolean } {
  const locale = lang === "nl" ? "nl-NL" : "en-US";
  if (Math.abs(n) < RING_EXACT_BELOW) {
    return { text: new Intl.NumberFormat(locale).format(n), compact: false };
  }
  let format = compactFormats.get(locale);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, { notation: "compact", maximumFractionDigits: 1 });
    compactFormats.set(locale, format);
  }
  return { text: format.format(n), compact: true };
}
