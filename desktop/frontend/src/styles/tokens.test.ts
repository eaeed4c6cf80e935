// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./index.css", import.meta.url), "utf8");

/** The custom properties declared in the first block whose selector list is `selector`. */
function declared(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`no block ${selector}`);
  const body = css.slice(css.indexOf("{", start) + 1, css.indexOf("}", start));
  return new Map(
    [...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1] ?? "", (m[2] ?? "").trim()]),
  );
}

describe("theme tokens", () => {
  const dark = declared(':root,\n  [data-theme="dark"]');
  const light = declared('[data-theme="light"]');

  it("are defined in both palettes", () => {
    expect([...light.keys()].sort()).toStrictEqual([...dark.keys()].sort());
    expect(dark.size).toBe(24);
  });

  it("back every colour name of the utility classes", () => {
    const names = declared("@theme inline");
    const colours = [...names].filter(
      ([name]) => name.startsWith("--color-") && name !== "--color-*",
    );
    expect(colours).toHaveLength(19);
    for (const [name, value] of colours) {
      expect(value, name).toBe(`var(--qvn-${name.slice("--color-".length)})`);
      expect(dark.has(`--qvn-${name.slice("--color-".length)}`), name).toBe(true);
    }
  });
});
