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
