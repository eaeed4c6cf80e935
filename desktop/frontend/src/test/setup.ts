import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { pageTexts } from "../i18n/pageTexts";
import { registerPageTexts } from "../i18n/translate";

// The application loads the page texts on first need; unit tests have every text from the start.
registerPageTexts(pageTexts);

afterEach(() => {
  if (typeof window === "undefined") return;
  cleanup();
  delete window.__QVN__;
  localStorage.clear();
});
