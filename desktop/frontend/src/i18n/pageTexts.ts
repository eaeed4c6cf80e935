// The texts of the pages and areas, English and Dutch: every namespace after the common ones, each
// from its own file under ns/. This module is the chunk they arrive in on first need (see
// loadPageTexts in translate.ts); the entry holds only its types.
import * as about from "./ns/about";
import * as diagnostics from "./ns/diagnostics";
import * as exposureMap from "./ns/exposureMap";
import * as findings from "./ns/findings";
import * as findingsDrawer from "./ns/findingsDrawer";
import * as live from "./ns/live";
import * as onboarding from "./ns/onboarding";
import * as overview from "./ns/overview";
import * as privacy from "./ns/privacy";
import * as projects from "./ns/projects";
import * as remediation from "./ns/remediation";
import * as reports from "./ns/reports";
import * as rules from "./ns/rules";
import * as settings from "./ns/settings";
import * as sources from "./ns/sources";
import type { Texts } from "./texts";

const en = {
  overview: overview.en,
  findings: { ...findings.en, drawer: findingsDrawer.en },
  sources: sources.en,
  projects: projects.en,
  live: live.en,
  exposureMap: exposureMap.en,
  privacy: privacy.en,
  rules: rules.en,
  remediation: remediation.en,
  reports: reports.en,
  diagnostics: diagnostics.en,
  settings: settings.en,
  about: about.en,
  onboarding: onboarding.en,
};

/** The page namespaces of a dictionary, shaped like the English ones. */
export type PageDictionary = Texts<typeof en>;

const nl: PageDictionary = {
  overview: overview.nl,
  findings: { ...findings.nl, drawer: findingsDrawer.nl },
  sources: sources.nl,
  projects: projects.nl,
  live: live.nl,
  exposureMap: exposureMap.nl,
  privacy: privacy.nl,
  rules: rules.nl,
  remediation: remediation.nl,
  reports: reports.nl,
  diagnostics: diagnostics.nl,
  settings: settings.nl,
  about: about.nl,
  onboarding: onboarding.nl,
};

export const pageTexts: { readonly en: typeof en; readonly nl: PageDictionary } = { en, nl };
