// Checks the built page against the desktop shell's content security policy (no inline script,
// no inline style, no script evaluation, nothing remote, no data: fonts) and the size budget of
// its entry chunk. Usage: node scripts/check-dist.mjs [built folder, default dist]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

/** The entry chunk's budget in bytes: pages and charts load lazily, the rest stays small. */
const ENTRY_BUDGET = 300_000;

const dist = process.argv[2]
  ? resolve(process.argv[2]) + "/"
  : new URL("../dist/", import.meta.url).pathname;
const problems = [];

const html = readFileSync(join(dist, "index.html"), "utf8");
for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)) {
  if (!/\bsrc=/.test(m[1] ?? "") || (m[2] ?? "").trim() !== "")
    problems.push("index.html: inline script");
}
if (/<style\b|\sstyle=/.test(html)) problems.push("index.html: inline style");
if (/\b(?:src|href)="(?:https?:)?\/\//.test(html)) problems.push("index.html: remote reference");

// The entry chunks: the module scripts the document itself loads.
for (const m of html.matchAll(/<script\b[^>]*\bsrc="\/?([^"]+\.js)"[^>]*>/g)) {
  const name = m[1] ?? "";
  const size = statSync(join(dist, name)).size;
  const kb = (n) => `${(n / 1000).toFixed(1)} kB`;
  console.log(`check-dist: entry chunk ${name}: ${kb(size)} (budget ${kb(ENTRY_BUDGET)})`);
  if (size > ENTRY_BUDGET) {
    problems.push(
      `${name}: the entry chunk is ${kb(size)}, above its budget of ${kb(ENTRY_BUDGET)}`,
    );
  }
}

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)],
  );
}

for (const file of walk(dist)) {
  const name = file.slice(dist.length);
  if (file.endsWith(".js")) {
    const js = readFileSync(file, "utf8");
    if (/\beval\s*\(|\bnew Function\s*\(/.test(js)) problems.push(`${name}: script evaluation`);
  } else if (file.endsWith(".css")) {
    const css = readFileSync(file, "utf8");
    if (/url\(\s*["']?data:font/.test(css)) problems.push(`${name}: inlined font`);
    if (/url\(\s*["']?(?:https?:)?\/\//.test(css)) problems.push(`${name}: remote url()`);
  }
}

if (problems.length > 0) {
  console.error(`check-dist: the built page fails its checks:\n${problems.join("\n")}`);
  process.exit(1);
}
