import { en, type CommonDictionary, type Dictionary } from "./en";
import { nl } from "./nl";
import { selectPlurals } from "./plural";
import type { PageDictionary } from "./pageTexts";

export type Lang = "en" | "nl";

// The module's mutable state, and the only one: the page texts, merged once into `dictionaries`
// when they arrive, and `pages`, which says whether they are in or on their way.

/** The texts translate reads: the common namespaces, then those of the pages once loaded. */
export const dictionaries: Record<Lang, CommonDictionary & Partial<PageDictionary>> = {
  en: { ...en },
  nl: { ...nl },
};

let pages: "absent" | "in" | Promise<void> = "absent";

/** Merges the page namespaces into the dictionaries. */
export function registerPageTexts(texts: Readonly<Record<Lang, PageDictionary>>): void {
  Object.assign(dictionaries.en, texts.en);
  Object.assign(dictionaries.nl, texts.nl);
  pages = "in";
}

/** Whether the page namespaces are in the dictionaries. */
export function pageTextsLoaded(): boolean {
  return pages === "in";
}

/**
 * Loads the page namespaces, in a chunk of their own, and merges them into the dictionaries. Every
 * call before the load ends shares it; after a failure, the next call tries again.
 */
export function loadPageTexts(): Promise<void> {
  if (pages === "in") return Promise.resolve();
  if (pages === "absent") {
    pages = import("./pageTexts").then(
      (module) => {
        registerPageTexts(module.pageTexts);
      },
      (error: unknown) => {
        pages = "absent";
        throw error;
      },
    );
  }
  return pages;
}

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

function fill(lang: string, text: string, params: Params): string {
  return selectPlurals(text, params, lang).replace(/\{(\w+)\}/g, (marker, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : marker,
  );
}

/**
 * The text of `key` in `lang`, falling back to English and then to the key itself. With params,
 * each plural block (`{n, plural, one {# file} other {# files}}`, see plural.ts) whose count is a
 * field of params takes the form the language's plural rules give for it, then each `{name}`
 * marker whose name is a field of params is replaced by that value as text; other markers and
 * blocks stay. Pass counts as numbers: a block words them in the language.
 */
export function translateKey(lang: string, key: string, params?: Params): string {
  const own = lang === "en" || lang === "nl" ? lookup(dictionaries[lang], key) : undefined;
  const text = own ?? lookup(dictionaries.en, key) ?? key;
  return params === undefined ? text : fill(lang, text, params);
}

export function translate(lang: string, key: TranslationKey, params?: Params): string {
  return translateKey(lang, key, params);
}
