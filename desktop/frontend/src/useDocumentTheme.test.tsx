import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Theme } from "./store/store";
import { useDocumentTheme } from "./useDocumentTheme";

/** A system colour-scheme preference that the test can flip. */
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    listeners,
    set(next: boolean) {
      query.matches = next;
      for (const l of listeners) l();
    },
  };
}

const theme = () => document.documentElement.getAttribute("data-theme");

describe("useDocumentTheme", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("puts a fixed theme and the language on the document, ignoring the system", () => {
    const system = fakeSystemScheme(true);
    const { rerender } = renderHook(
      ({ t, l }) => {
        useDocumentTheme(t, l);
      },
      {
        initialProps: { t: "light" as Theme, l: "nl" as const },
      },
    );
    expect(theme()).toBe("light");
    expect(document.documentElement.lang).toBe("nl");
    expect(system.listeners.size).toBe(0);
    rerender({ t: "dark", l: "nl" });
    expect(theme()).toBe("dark");
  });

  it("follows the system only while the theme is system", () => {
    const system = fakeSystemScheme(false);
    const { rerender } = renderHook(
      ({ t }) => {
        useDocumentTheme(t, "en");
      },
      {
        initialProps: { t: "system" as Theme },
      },
    );
    expect(theme()).toBe("light");
    system.set(true);
    expect(theme()).toBe("dark");
    rerender({ t: "light" });
    expect(system.listeners.size).toBe(0);
    system.set(true);
    expect(theme()).toBe("light");
  });
});
