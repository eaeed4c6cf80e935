// Plural blocks in dictionary texts: `{n, plural, one {# finding} other {# findings}}`.
//
// A block names a parameter and lists forms, each a selector and a text in braces. The selector is
// `=N` (exactly the number N) or a plural category of the language's rules (`zero`, `one`, `two`,
// `few`, `many`, `other`); `other` is the form of last resort. Inside a form, `#` stands for the
// count written in the language, and forms may hold markers and blocks of their own.
import { formatNumber, pluralCategory } from "./number";

const BLOCK_START = /\{(\w+)\s*,\s*plural\s*,/.source;

/** The index just past the brace that closes the one at `open`, or -1 when it is never closed. */
function closing(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i += 1) {
    const c = text[i];
    if (c === "{") depth += 1;
    else if (c === "}") {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
  }
  return -1;
}

interface Block {
  name: string;
  forms: Map<string, string>;
  end: number;
}

/** The forms of a block from `body` (just past "plural,") on, or null when it is not well formed. */
function parseBlock(text: string, name: string, body: number): Block | null {
  const forms = new Map<string, string>();
  let i = body;
  for (;;) {
    while (i < text.length && /\s/.test(text[i] ?? "")) i += 1;
    if (i >= text.length) return null;
    if (text[i] === "}") break;
    const selector = /^(=\d+|\w+)\s*\{/.exec(text.slice(i));
    if (selector === null) return null;
    const open = i + selector[0].length - 1;
    const end = closing(text, open);
    if (end < 0) return null;
    forms.set(selector[1] ?? "", text.slice(open + 1, end - 1));
    i = end;
  }
  if (!forms.has("other")) return null;
  return { name, forms, end: i + 1 };
}

function choose(forms: Map<string, string>, value: unknown, lang: string): string {
  if (typeof value !== "number") return forms.get("other") ?? "";
  return (
    forms.get(`=${value}`) ?? forms.get(pluralCategory(value, lang)) ?? forms.get("other") ?? ""
  );
}

/**
 * The text with each plural block whose parameter is a field of params replaced by its form for
 * that value: the form of the language's plural category for a number, `other` for any other
 * value. `#` in the chosen form becomes the number written in the language (any other value as
 * text). A block whose parameter is missing, and one that is not well formed, stays as it is.
 */
export function selectPlurals(text: string, params: Record<string, unknown>, lang: string): string {
  if (!text.includes("plural")) return text;
  const start = new RegExp(BLOCK_START, "g");
  let out = "";
  let from = 0;
  for (let m = start.exec(text); m !== null; m = start.exec(text)) {
    const name = m[1] ?? "";
    const block = parseBlock(text, name, start.lastIndex);
    if (block === null || !Object.hasOwn(params, name)) continue;
    const value = params[name];
    const count = typeof value === "number" ? formatNumber(value, lang) : String(value);
    const form = selectPlurals(choose(block.forms, value, lang), params, lang);
    out += text.slice(from, m.index) + form.replace(/#/g, () => count);
    from = block.end;
    start.lastIndex = block.end;
  }
  return out + text.slice(from);
}
