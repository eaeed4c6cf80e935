// Bidirectional control characters reorder the text around them, so a path or a matched value
// holding one can look like something it is not. They are shown as named markers instead.

const BIDI_NAMES: Readonly<Record<string, string>> = {
  "\u202a": "LRE",
  "\u202b": "RLE",
  "\u202c": "PDF",
  "\u202d": "LRO",
  "\u202e": "RLO",
  "\u2066": "LRI",
  "\u2067": "RLI",
  "\u2068": "FSI",
  "\u2069": "PDI",
};

const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069]/g;

/** The text with every bidirectional control character replaced by a marker such as "⟨RLO⟩". */
export function visibleText(text: string): string {
  return text.replace(BIDI_CONTROLS, (c) => `⟨${BIDI_NAMES[c] ?? "?"}⟩`);
}

const graphemes = new Intl.Segmenter("en", { granularity: "grapheme" });

/**
 * A text that may hold a secret (a search typed or pasted), cut short for display: up to `max`
 * characters as it is, a longer one as its first `keep` characters and "…". Characters are
 * counted as the reader sees them, so a cut never splits one.
 */
export function cutShort(text: string, max = 12, keep = 4): string {
  const chars = Array.from(graphemes.segment(text), (s) => s.segment);
  return chars.length <= max ? text : `${chars.slice(0, keep).join("")}…`;
}
