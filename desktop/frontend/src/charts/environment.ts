// What a chart reads from its surroundings: the root's theme attribute and the motion preference.
import { useSyncExternalStore } from "react";

function subscribeTheme(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => {
    observer.disconnect();
  };
}

function currentTheme(): string | null {
  return document.documentElement.getAttribute("data-theme");
}

/** The root's data-theme attribute; the caller redraws when it changes. */
export function useRootTheme(): string | null {
  return useSyncExternalStore(subscribeTheme, currentTheme, () => null);
}

export function prefersReducedMotion(): boolean {
  return (
    typeof window.matchMedia === "function" &&
    window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}
