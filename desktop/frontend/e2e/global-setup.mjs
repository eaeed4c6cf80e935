// Fails the run at once, with the paths, when the host program or the browser is missing.
import { accessSync, constants, statSync } from "node:fs";
import { CHROMIUM } from "./playwright.config.mjs";
import { DIST_FOLDER } from "./fixtures/dist.mjs";
import { requireHostProgram } from "./fixtures/host.mjs";

export default function globalSetup() {
  requireHostProgram();
  try {
    accessSync(CHROMIUM, constants.X_OK);
  } catch {
    throw new Error(`the browser ${CHROMIUM} is missing: install Debian's chromium package`);
  }
  if (DIST_FOLDER !== null && !statSync(DIST_FOLDER, { throwIfNoEntry: false })?.isDirectory()) {
    throw new Error(`QVN_E2E_DIST names ${DIST_FOLDER}, which is not a folder`);
  }
}
