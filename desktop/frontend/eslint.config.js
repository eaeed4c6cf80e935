import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import reactHooks from "eslint-plugin-react-hooks";
import jsxA11y from "eslint-plugin-jsx-a11y";
import globals from "globals";
import { dirname, relative, resolve } from "node:path";
import tseslint from "typescript-eslint";

// Which parts of src/ a module may import, by the area it lives in: shared components know
// nothing of the store, the backend or the pages; a page never imports another page; nothing
// below the frame imports the frame.
const src = resolve(import.meta.dirname, "src");
const AREA_LIMITS = {
  components: ["store", "ipc", "pages", "app", "shared", "charts"],
  charts: ["pages", "app", "shared"],
  shared: ["pages", "app"],
  pages: ["app"],
  i18n: ["pages", "app", "shared", "charts", "components"],
  ipc: ["pages", "app", "shared", "charts", "components", "store"],
};

/** The area of a path under src/ ("pages/findings" for a page), or null outside src/. */
function areaOf(path) {
  const rel = relative(src, path);
  if (rel.startsWith("..")) return null;
  const [top, sub] = rel.split("/");
  return top === "pages" && sub !== undefined ? `pages/${sub}` : top;
}

const boundaries = {
  rules: {
    imports: {
      meta: { type: "problem", schema: [] },
      create(context) {
        const from = areaOf(context.filename);
        if (from === null) return {};
        const top = from.split("/")[0];
        return {
          ImportDeclaration(node) {
            const spec = node.source.value;
            if (typeof spec !== "string" || !spec.startsWith(".")) return;
            const to = areaOf(resolve(dirname(context.filename), spec));
            if (to === null || to === from) return;
            const toTop = to.split("/")[0];
            if (
              (AREA_LIMITS[top] ?? []).includes(toTop) ||
              (top === "pages" && toTop === "pages")
            ) {
              context.report({ node, message: `${from} may not import ${to}` });
            }
          },
        };
      },
    },
  },
};

export default tseslint.config(
  { ignores: ["dist", "node_modules", "e2e/node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.strictTypeChecked],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { "react-hooks": reactHooks, "jsx-a11y": jsxA11y, boundaries },
    rules: {
      ...reactHooks.configs.recommended.rules,
      ...jsxA11y.flatConfigs.recommended.rules,
      "boundaries/imports": "error",
      "no-eval": "error",
      "no-implied-eval": "off",
      "@typescript-eslint/no-implied-eval": "error",
      "no-new-func": "error",
      "@typescript-eslint/restrict-template-expressions": ["error", { allowNumber: true }],
    },
  },
  {
    files: ["**/*.{js,mjs}"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
  },
  {
    // Browser tests: functions passed to the page run there.
    files: ["e2e/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  prettier,
);
