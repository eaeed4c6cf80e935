// The screenshots in docs/screenshots: the browser suite's set-up with the screenshot scripts
// instead of the tests. `npx playwright test -c screenshots.config.mjs` (see screenshots/).
import base from "./playwright.config.mjs";

export default { ...base, testDir: "screenshots", outputDir: "test-results/screenshots" };
