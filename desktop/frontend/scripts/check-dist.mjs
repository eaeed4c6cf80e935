// Checks the built page against the desktop shell's content security policy: no inline script,
// no inline style, no script evaluation, nothing remote, no data: fonts.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dist = new URL("../dist/", import.meta.url).pathname;
const problems = [];

const html = readFileSync(join(dist, "index.html"), "utf8");
for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)) {
  if (!/\bsrc=/.test(m[1] ?? "") || (m[2] ?? "").trim() !== "")
    problems.push("index.html: inline script");
}
if (/<style\b|\sstyle=/.test(html)) problems.push("index.html: inline style");
if (/\b(?:src|href)="(?:https?:)?\/\//.test(html)) problems.push("index.html: remote reference");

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
  console.error(
    `check-dist: the built page breaks the content security policy:\n${problems.join("\n")}`,
  );
  process.exit(1);
}
