// The browser suite: the built front end in Debian's Chromium (never a downloaded browser)
// against the real command dispatcher of the test host (fixtures/host.mjs).
import { defineConfig } from "@playwright/test";
import { ORIGIN } from "./fixtures/page.mjs";

export const CHROMIUM = process.env.QVN_CHROMIUM || "/usr/bin/chromium";

export default defineConfig({
  testDir: "tests",
  globalSetup: "./global-setup.mjs",
  outputDir: "test-results",
  // A test starts its own host and browser context; an ASan host makes scans slow.
  timeout: 60_000,
  expect: { timeout: 10_000 },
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
