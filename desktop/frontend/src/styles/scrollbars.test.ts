// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const sheets = ["index.css", "onboarding.css"].map((name) => ({
  name,
  // Comments blanked out, so that their words and braces count for nothing.
  css: readFileSync(new URL(`./${name}`, import.meta.url), "utf8").replace(/\/\*[\s\S]*?\*\//g, ""),
}));

/** The preludes of the blocks around `at` ("@layer base", "*", …), outermost first. */
function blocksAround(css: string, at: number): string[] {
  const open: string[] = [];
  let start = 0;
  for (let i = 0; i < at; i++) {
    if (css[i] === "{") open.push(css.slice(start, i).trim());
    if (css[i] === "}") open.pop();
    if (css[i] === "{" || css[i] === "}" || css[i] === ";") start = i + 1;
  }
  return open;
}

describe("scroll bars", () => {
  // Given the standard properties, the web view draws its own overlay scroll bars instead of the
  // page's -webkit- ones, and fades them out after every move of the pointer, repainting the page
  // under them 60 times a second for three seconds.
  it.each(sheets)(
    "in $name take the standard properties only without -webkit- scroll bars",
    ({ css }) => {
      const uses = [...css.matchAll(/scrollbar-(?:width|color)\s*:/g)];
      for (const use of uses) {
        expect(blocksAround(css, use.index), use[0]).toContain(
          "@supports not selector(::-webkit-scrollbar)",
        );
      }
    },
  );
});
