import { afterEach, describe, expect, it, vi } from "vitest";
import { dictionaries as complete, type TranslationKey } from "./translate";

/** A translate module of its own, as the application starts: without the page texts. */
async function freshTranslate() {
  vi.resetModules();
  return import("./translate");
}

const key = (k: string) => k as TranslationKey;

afterEach(() => {
  vi.doUnmock("./pageTexts");
});

describe("the page texts", () => {
  it("are absent until one shared load brings them into both languages", async () => {
    const { dictionaries, loadPageTexts, pageTextsLoaded, translate } = await freshTranslate();
    expect(pageTextsLoaded()).toBe(false);
    expect(translate("nl", "misc.loading")).toBe("Laden…");
    expect(translate("nl", "findings.drawer.title")).toBe("findings.drawer.title");
    expect(translate("de", "overview.title")).toBe("overview.title");

    const first = loadPageTexts();
    expect(loadPageTexts()).toBe(first);
    await first;

    expect(pageTextsLoaded()).toBe(true);
    expect(translate("nl", "findings.drawer.title")).toBe("Details van de bevinding");
    expect(translate("de", "overview.title")).toBe("Overview");
    expect(translate("en", key("overview.nowhere"))).toBe("overview.nowhere");
    // The same namespaces in the same order as the dictionaries the tests start with.
    expect(dictionaries).toStrictEqual(complete);
    await loadPageTexts();
    expect(dictionaries).toStrictEqual(complete);
  });

  it("load again after a failed load", async () => {
    let calls = 0;
    vi.doMock("./pageTexts", async (importOriginal) => {
      calls += 1;
      if (calls === 1) throw new Error("Failed to fetch dynamically imported module");
      return importOriginal();
    });
    const { loadPageTexts, pageTextsLoaded, translate } = await freshTranslate();
    await expect(loadPageTexts()).rejects.toThrow();
    expect(pageTextsLoaded()).toBe(false);
    expect(translate("en", "overview.title")).toBe("overview.title");

    await loadPageTexts();
    expect(pageTextsLoaded()).toBe(true);
    expect(translate("en", "overview.title")).toBe("Overview");
    expect(calls).toBe(2);
  });
});
