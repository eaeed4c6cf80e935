import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// The built page is served by the desktop shell from qvn://app/ under a content security policy
// that allows no inline script, no eval and nothing remote. Every asset (fonts and icons too) is
// emitted as its own file so that nothing needs a data: URL.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    // The preload polyfill fetch()es modules, which the policy's connect-src does not allow.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Page tests load their modules lazily; on a busy two-core machine that can take seconds.
    testTimeout: 20_000,
    env: { TZ: "Europe/Amsterdam" },
  },
});
