import { en, type Dictionary } from "./en";
import { nl } from "./nl";

export type Lang = "en" | "nl";

export const dictionaries: Record<Lang, Dictionary> = { en, nl };

type Keys<T, P extends string = ""> = {
  [K in keyof T & string]: T[K] extends string ? `${P}${K}` : Keys<T[K], `${P}${K}.`>;
}[keyof T & string];

/** A dotted key of a text (`nav.overview`); a key that names no text fails the type check. */
export type TranslationKey = Keys<Dictionary>;

export type Params = Record<string, unknown>;

/** The text at a dotted key, or undefined when the walk ends anywhere but on a text. */
function lookup(dict: unknown, key: string): string | undefined {
  let node: unknown = dict;
  for (const name of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.hasOwn(node, name)) return undefined;
    node = (node as Record<string, unknown>)[name];
  }
  return typeof node === "string" ? node : undefined;
}

function fill(text: string, params: Params): string {
  return text.replace(/\{(\w+)\}/g, (marker, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : marker,
  );
}

/**
 * The text of `key` in `lang`, falling back to English and then to the key itself. With params,
 * each `{name}` marker whose name is a field of params is replaced by that value as text; other
 * markers stay.
 */
export function translateKey(lang: string, key: string, params?: Params): string {
  const own = lang === "en" || lang === "nl" ? lookup(dictionaries[lang], key) : undefined;
  const text = own ?? lookup(en, key) ?? key;
  return params === undefined ? text : fill(text, params);
}

export function translate(lang: string, key: TranslationKey, params?: Params): string {
  return translateKey(lang, key, params);
}
