// The browser suite: the built front end in Debian's Chromium (never a downloaded browser)
// against the real command dispatcher of the test host (fixtures/host.mjs).
import { defineConfig } from "@playwright/test";
import { basename } from "node:path";
import { DIST_FOLDER } from "./fixtures/dist.mjs";
import { ORIGIN } from "./fixtures/page.mjs";

export const CHROMIUM = process.env.QVN_CHROMIUM || "/usr/bin/chromium";

export default defineConfig({
  testDir: "tests",
  globalSetup: "./global-setup.mjs",
  // Traces and screenshots of failed tests. A run empties its folder first, so runs against
  // different builds (QVN_E2E_DIST) keep folders of their own.
  outputDir: `test-results/${DIST_FOLDER === null ? "embedded" : basename(DIST_FOLDER)}`,
  // A test starts its own host and browser context, and the sanitiser build of the host is slow,
  // the more so on a busy machine: generous limits, which only a failing test ever reaches.
  timeout: 90_000,
  expect: { timeout: 15_000 },
  fullyParallel: true,
  // A 2-core CI machine: one Chromium and one host per worker.
  workers: Number(process.env.QVN_E2E_WORKERS) || 2,
  forbidOnly: Boolean(process.env.CI),
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    baseURL: ORIGIN,
    launchOptions: {
      executablePath: CHROMIUM,
      args: [
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        "--disable-domain-reliability",
        "--disable-sync",
        "--no-first-run",
        "--no-default-browser-check",
        "--metrics-recording-only",
      ],
    },
    headless: true,
    timezoneId: "Europe/Amsterdam",
    locale: "en-US",
    reducedMotion: "reduce",
    colorScheme: "dark",
    serviceWorkers: "block",
    viewport: { width: 1280, height: 800 },
    trace: "retain-on-failure",
    screenshot: "only-on-failure",
  },
});
