// The JSON records that the backend's commands and events send, as the front end reads them.
// Field names are those on the wire.

export type Severity = "info" | "low" | "medium" | "high" | "critical";
export type ConfidenceLevel = "low" | "medium" | "high" | "very_high";
export type AgentKind = "claude_code" | "codex" | "custom";
export type Origin =
  | "user_input"
  | "assistant_output"
  | "tool_call"
  | "tool_result"
  | "system"
  | "file_snapshot"
  | "unknown";
export type Exposure =
  | "possibly_submitted_to_ai"
  | "tool_output_exposure"
  | "assistant_generated"
  | "locally_detected"
  | "unknown";
export type TriageStatus =
  | "new"
  | "investigating"
  | "confirmed"
  | "false_positive"
  | "accepted_risk"
  | "rotation_required"
  | "rotated"
  | "revoked"
  | "resolved";
export type ScanMode = "quick" | "full" | "deep" | "privacy";
export type IssueKind =
  "unreadable" | "malformed_record" | "partial_record" | "oversized" | "skipped" | "decompression";

export interface Location {
  path: string;
  line: number;
  column: number;
  byte_offset: number;
  json_path?: string;
  compressed?: boolean;
}

export interface RiskFactor {
  label: string;
  delta: number;
}

export interface Risk {
  score: number;
  level: Severity;
  factors: RiskFactor[];
}

export interface Finding {
  id: string;
  rule_id: string;
  rule_name: string;
  category: string;
  severity: Severity;
  confidence: number;
  confidence_level: ConfidenceLevel;
  fingerprint: string;
  masked: string;
  secret_len: number;
  agent: AgentKind;
  area: string;
  location: Location;
  origin: Origin;
  exposure: Exposure;
  session_id?: string;
  project?: string;
  timestamp?: string;
  privacy: boolean;
  remediation: string;
  risk: Risk;
  notes?: string[];
}

export interface Summary {
  total: number;
  unique_fingerprints: number;
  by_severity: Record<string, number>;
  by_category: Record<string, number>;
  by_agent: Record<string, number>;
  by_origin: Record<string, number>;
  by_project: Record<string, number>;
  files_with_findings: number;
  sessions_with_findings: number;
  privacy_findings: number;
  posture_score: number;
}

export interface ScanIssue {
  path: string;
  line: number | null;
  kind: IssueKind;
  message: string;
}

export interface ScanRun {
  id: number;
  started_at: string;
  finished_at: string;
  mode: ScanMode;
  files_scanned: number;
  files_unchanged: number;
  bytes: number;
  findings: number;
  duration_ms: number;
  cancelled: boolean;
  rules_version: string;
  summary: Summary;
}

export interface FindingStatus {
  fingerprint: string;
  status: TriageStatus;
  note: string;
  updated_at: string;
}

export interface RuleInfo {
  id: string;
  name: string;
  category: string;
  severity: Severity;
  confidence: number;
  keywords: string[];
  validator: string;
  privacy: boolean;
  deep_only: boolean;
  remediation: string;
  description: string;
  origin: string;
  regex: string;
}

export interface AppInfo {
  version: string;
  rules_version: string;
  rules: number;
  data_dir: string;
  demo: boolean;
  platform: string;
  developer: string;
  website: string;
  user_rule_files: string[];
}

export interface SourceArea {
  id: string;
  agent: AgentKind;
  label: string;
  path: string;
  exists: boolean;
  readable: boolean;
  files: number;
  bytes: number;
  sessions: number;
  compressed_files: number;
  last_modified: string | null;
  default_enabled: boolean;
  deep_only: boolean;
  description: string;
  skipped_links: number;
}

export interface SourceRoot {
  agent: AgentKind;
  root: string;
  root_origin: string;
  exists: boolean;
  status: "not_found" | "unreadable" | "supported";
  areas: SourceArea[];
  files: number;
  bytes: number;
  sessions: number;
  last_modified: string | null;
  format_hint: string;
}

/** The argument of `start_scan`; only `mode` is required. */
export interface ScanOptions {
  mode: ScanMode;
  agents?: string[];
  areas?: string[];
  includeOptional?: boolean;
  project?: string | null;
  categories?: string[];
  customPaths?: string[];
  threads?: number;
}

export interface Snapshot {
  findings: Finding[];
  suppressed: number;
  summary: Summary;
  last_run: ScanRun | null;
  issues: ScanIssue[];
  statuses: FindingStatus[];
  /** Per fingerprint: [first seen, last seen]. */
  seen: Record<string, [string, string]>;
  runs: ScanRun[];
  /**
   * The area ids that the stored scans which ran to their end read, sorted; absent where the
   * reply does not tell (then no area counts as unread).
   */
  scanned_areas?: string[];
  demo: boolean;
}

export interface RemediationAdvice {
  key: string;
  title_en: string;
  title_nl: string;
  steps_en: string[];
  steps_nl: string[];
}

export interface FindingDetail {
  occurrences: Finding[];
  rule: RuleInfo | null;
  advice: RemediationAdvice;
  alwaysEn: string[];
  alwaysNl: string[];
  status: FindingStatus | null;
  firstSeen: string | null;
  lastSeen: string | null;
}

export interface ExceptionEntry {
  id: number;
  kind: string;
  value: string;
  reason: string;
  expires_at: string | null;
  created_at: string;
}

export interface RuleCatalogue {
  rules: RuleInfo[];
  version: string;
  customPath: string;
  customText: string;
  error: string | null;
}

export interface RuleValidation {
  valid: boolean;
  rules: number;
  errors: string[];
}

export interface RedactionSummary {
  source: string;
  output: string;
  redactions: number;
  by_category: Record<string, number>;
  remaining_findings: number;
  valid_jsonl_records: [number, number] | null;
  warning: string;
}

export interface Diagnostics {
  dataDir: string;
  databaseBytes: number;
  keyPresent: boolean;
  rules: number;
  ruleError: string | null;
  runs: ScanRun[];
  issues: ScanIssue[];
  threads: number;
  os: string;
  arch: string;
  monitorRunning: boolean;
}

export interface MonitorStatus {
  running: boolean;
  watched: string[];
  events: number;
  scans: number;
  lastScan: string | null;
  lastError: string | null;
}

/** Payload of "scan://progress". */
export interface ScanProgress {
  files_done: number;
  files_total: number;
  bytes_done: number;
  bytes_total: number;
  findings: number;
  elapsed_ms: number;
}

/** Payload of "scan://finished". */
export interface ScanFinished {
  cancelled: boolean;
  filesScanned: number;
  filesUnchanged: number;
  bytesScanned: number;
  durationMs: number;
  findings: number;
  newHighRisk: number;
  issues: number;
}

/** Payload of "monitor://scan". */
export interface MonitorScan {
  scans: number;
  lastScan: string | null;
  /** The scan's stored finish time: the first sighting of the secrets it found first. */
  finishedAt: string;
  filesScanned: number;
  newHighRisk: number;
}
