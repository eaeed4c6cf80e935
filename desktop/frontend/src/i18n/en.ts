// English texts. The shape of this dictionary is the shape of every other: a language that lacks
// a key, or has one more, fails the type check.
// This file holds the common namespaces, always at hand; the namespaces of the pages and areas
// follow them in the dictionary once loaded (pageTexts.ts, one file per namespace under ns/).
import type { PageDictionary } from "./pageTexts";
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
    saving: "Saving the results…",
    loadingResults: "Loading the scan's results…",
    narrowed: {
      lookedFor: "The last scan looked only for: {what}.",
      lookedForIn: "The last scan looked only for: {what}, in project {project}.",
      lookedIn: "The last scan looked only at project {project}.",
      personalData: "personal data",
      hint: "Secrets it did not look for may be stored as well, so there is no score and no all-clear until a scan looks for everything.",
      action: "Scan for everything",
      unread: "No scan has read these yet: {what}.",
      wholeHome: "{agent} (every area)",
      someAreas: "{agent}: {areas}",
      unreadHint:
        "Secrets may be stored there as well, so there is no score and no all-clear until a scan reads them.",
    },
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
    datePattern: "dd/mm/yyyy",
    invalidDate: "Enter a valid date.",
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
} as const;

/** The common namespaces of a dictionary, shaped like the English ones. */
export type CommonDictionary = Texts<typeof en>;

/** A dictionary: namespaces down to texts, the common ones and then those of the pages. */
export type Dictionary = CommonDictionary & PageDictionary;
