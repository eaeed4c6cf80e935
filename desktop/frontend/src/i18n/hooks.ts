import { useCallback } from "react";
import { useAppStore } from "../store/store";
import { translate, type Lang, type Params, type TranslationKey } from "./translate";

/** The interface language in force; pass it to the formatters. */
export function useLang(): Lang {
  return useAppStore((s) => s.lang);
}

/** A translate function bound to the interface language; the view redraws when it changes. */
export function useTranslate(): (key: TranslationKey, params?: Params) => string {
  const lang = useLang();
  return useCallback((key, params) => translate(lang, key, params), [lang]);
}
