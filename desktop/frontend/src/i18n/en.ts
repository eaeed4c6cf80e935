// English texts. The shape of this dictionary is the shape of every other: a language that lacks
// a key, or has one more, fails the type check.
// Namespaces: the common ones first, then one per page or area, each in its own file under ns/.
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
import type { Texts } from "./texts";

export const en = {
  app: {
    name: "Quorvane",
    category: "AI Session Security & Privacy Intelligence",
    tagline: "Your AI writes code. We watch the secrets.",
  },
  nav: {
    groupMonitor: "Monitor",
    groupAnalyze: "Analyze",
    groupRespond: "Respond",
    groupSystem: "System",
    overview: "Overview",
    findings: "Findings",
    sources: "AI Sources",
    projects: "Projects",
    live: "Live Monitor",
    exposure: "Exposure Map",
    privacy: "Privacy Center",
    rules: "Rules",
    remediation: "Remediation",
    reports: "Reports",
    diagnostics: "Diagnostics",
    settings: "Settings",
    about: "About",
  },
  actions: {
    quickScan: "Quick Scan",
    fullScan: "Full Scan",
    deepScan: "Deep Scan",
    privacyScan: "Privacy Scan",
    cancel: "Cancel",
    close: "Close",
    refresh: "Refresh",
    copied: "Copied",
    openInEditor: "Open in VS Code",
    reveal: "Show in folder",
    details: "Details",
    back: "Back",
    next: "Next",
    skip: "Skip",
    clearFilters: "Clear filters",
  },
  severity: {
    critical: "Critical",
    high: "High",
    medium: "Medium",
    low: "Low",
    info: "Informational",
  },
  confidence: {
    low: "Low",
    medium: "Medium",
    high: "High",
    very_high: "Very high",
  },
  agent: {
    claude_code: "Claude Code",
    codex: "OpenAI Codex",
    custom: "Custom",
  },
  origin: {
    user_input: "User message",
    assistant_output: "Assistant output",
    tool_call: "Tool call",
    tool_result: "Tool output",
    system: "System / metadata",
    file_snapshot: "File snapshot",
    unknown: "Unknown",
  },
  exposure: {
    possibly_submitted_to_ai: "Possibly submitted to AI",
    tool_output_exposure: "Tool output exposure",
    assistant_generated: "Assistant-generated",
    locally_detected: "Locally detected",
    unknown: "Unknown",
  },
  status: {
    new: "New",
    investigating: "Investigating",
    confirmed: "Confirmed",
    false_positive: "False positive",
    accepted_risk: "Accepted risk",
    rotation_required: "Rotation required",
    rotated: "Rotated",
    revoked: "Revoked",
    resolved: "Resolved",
  },
  category: {
    passwords: "Passwords",
    "api-keys": "API keys",
    cloud: "Cloud",
    databases: "Databases",
    "private-keys": "Private keys",
    authentication: "Authentication",
    infrastructure: "Infrastructure",
    financial: "Financial",
    "personal-data": "Personal data",
    confidential: "Confidential",
  },
  mode: {
    quick: "Quick",
    full: "Full",
    deep: "Deep",
    privacy: "Privacy",
  },
  scan: {
    running: "Scanning…",
    noData: "No scan yet",
    lastScan: "Last scan {when}",
  },
  demo: {
    badge: "DEMO",
    banner:
      "Demo mode — synthetic data only. Nothing on this page comes from your real AI history.",
    exit: "Exit demo",
  },
  palette: {
    placeholder: "Type a command or page…",
    hint: "Ctrl K",
    noResults: "No matching command",
  },
  misc: {
    loading: "Loading…",
    none: "None",
    unknown: "Unknown",
    all: "All",
    total: "Total",
    backendUnavailable: "The desktop backend is not available.",
    localOnly: "Local only · no network",
    masked: "Values are masked — full secrets never reach this window.",
    notGuaranteed: "Detection is heuristic: Quorvane cannot guarantee that every secret is found.",
  },
  theme: {
    dark: "Dark",
    light: "Light",
    system: "System",
  },
  // Pages and areas.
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
} as const;

/** A dictionary: namespaces down to texts, shaped like the English one. */
export type Dictionary = Texts<typeof en>;
