// Puts the chosen colour theme and language on the document's root element.
import { useEffect } from "react";
import type { Lang } from "./i18n/translate";
import type { Theme } from "./store/store";

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
}

/**
 * Sets data-theme to "dark" or "light" ("system" follows the system's colour-scheme preference,
 * also when it changes later) and lang to the interface language.
 */
export function useDocumentTheme(theme: Theme, lang: Lang): void {
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", lang);
    const query = theme === "system" ? systemQuery() : null;
    const apply = () => {
      const dark = theme === "dark" || (theme === "system" && (query?.matches ?? true));
      root.setAttribute("data-theme", dark ? "dark" : "light");
    };
    apply();
    query?.addEventListener("change", apply);
    return () => {
      query?.removeEventListener("change", apply);
    };
  }, [theme, lang]);
}
