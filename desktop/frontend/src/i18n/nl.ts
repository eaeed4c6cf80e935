// Dutch texts, key for key the same as the English dictionary.
import type { Dictionary } from "./en";
import * as overview from "./ns/overview";
import * as findings from "./ns/findings";
import * as sources from "./ns/sources";
import * as projects from "./ns/projects";
import * as live from "./ns/live";
import * as exposureMap from "./ns/exposureMap";
import * as privacy from "./ns/privacy";
import * as rules from "./ns/rules";
import * as remediation from "./ns/remediation";
import * as reports from "./ns/reports";
import * as diagnostics from "./ns/diagnostics";
import * as settings from "./ns/settings";
import * as about from "./ns/about";
import * as onboarding from "./ns/onboarding";
import * as findingsDrawer from "./ns/findingsDrawer";

export const nl: Dictionary = {
  app: {
    name: "Quorvane",
    category: "AI Session Security & Privacy Intelligence",
    tagline: "Je AI schrijft code. Wij bewaken de geheimen.",
  },
  nav: {
    groupMonitor: "Monitoren",
    groupAnalyze: "Analyseren",
    groupRespond: "Afhandelen",
    groupSystem: "Systeem",
    overview: "Overzicht",
    findings: "Bevindingen",
    sources: "AI-bronnen",
    projects: "Projecten",
    live: "Live monitor",
    exposure: "Blootstellingskaart",
    privacy: "Privacycentrum",
    rules: "Regels",
    remediation: "Herstel",
    reports: "Rapporten",
    diagnostics: "Diagnostiek",
    settings: "Instellingen",
    about: "Over",
  },
  actions: {
    quickScan: "Snelle scan",
    fullScan: "Volledige scan",
    deepScan: "Diepe scan",
    privacyScan: "Privacyscan",
    cancel: "Annuleren",
    close: "Sluiten",
    refresh: "Vernieuwen",
    copied: "Gekopieerd",
    openInEditor: "Openen in VS Code",
    reveal: "Tonen in map",
    details: "Details",
    back: "Terug",
    next: "Volgende",
    skip: "Overslaan",
    clearFilters: "Filters wissen",
  },
  severity: {
    critical: "Kritiek",
    high: "Hoog",
    medium: "Middel",
    low: "Laag",
    info: "Informatief",
  },
  confidence: {
    low: "Laag",
    medium: "Middel",
    high: "Hoog",
    very_high: "Zeer hoog",
  },
  agent: {
    claude_code: "Claude Code",
    codex: "OpenAI Codex",
    custom: "Eigen selectie",
  },
  origin: {
    user_input: "Gebruikersbericht",
    assistant_output: "Uitvoer van de AI",
    tool_call: "Tool-aanroep",
    tool_result: "Tool-uitvoer",
    system: "Systeem / metadata",
    file_snapshot: "Bestandssnapshot",
    unknown: "Onbekend",
  },
  exposure: {
    possibly_submitted_to_ai: "Mogelijk naar AI verstuurd",
    tool_output_exposure: "Blootgesteld via tool-uitvoer",
    assistant_generated: "Door AI gegenereerd",
    locally_detected: "Lokaal aangetroffen",
    unknown: "Onbekend",
  },
  status: {
    new: "Nieuw",
    investigating: "In onderzoek",
    confirmed: "Bevestigd",
    false_positive: "Vals positief",
    accepted_risk: "Geaccepteerd risico",
    rotation_required: "Rotatie vereist",
    rotated: "Geroteerd",
    revoked: "Ingetrokken",
    resolved: "Opgelost",
  },
  category: {
    passwords: "Wachtwoorden",
    "api-keys": "API-keys",
    cloud: "Cloud",
    databases: "Databases",
    "private-keys": "Private keys",
    authentication: "Authenticatie",
    infrastructure: "Infrastructuur",
    financial: "Financieel",
    "personal-data": "Persoonsgegevens",
    confidential: "Vertrouwelijk",
  },
  mode: {
    quick: "Snel",
    full: "Volledig",
    deep: "Diep",
    privacy: "Privacy",
  },
  scan: {
    running: "Bezig met scannen…",
    noData: "Nog geen scan",
    lastScan: "Laatste scan {when}",
  },
  demo: {
    badge: "DEMO",
    banner:
      "Demomodus — alleen synthetische gegevens. Niets op deze pagina komt uit je echte AI-geschiedenis.",
    exit: "Demo verlaten",
  },
  palette: {
    placeholder: "Typ een opdracht of pagina…",
    hint: "Ctrl K",
    noResults: "Geen overeenkomende opdracht",
  },
  misc: {
    loading: "Laden…",
    none: "Geen",
    unknown: "Onbekend",
    all: "Alle",
    total: "Totaal",
    backendUnavailable: "De desktop-backend is niet beschikbaar.",
    localOnly: "Alleen lokaal · geen netwerk",
    masked: "Waarden zijn gemaskeerd — volledige geheimen bereiken dit venster nooit.",
    notGuaranteed:
      "Detectie is heuristisch: Quorvane kan niet garanderen dat elk geheim wordt gevonden.",
  },
  theme: {
    dark: "Donker",
    light: "Licht",
    system: "Systeem",
  },
  // Pages and areas.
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
