// Fixed orders and colours of severities and statuses, shared by every page.
import { Circle, Info, OctagonAlert, ShieldAlert, TriangleAlert } from "lucide-react";
import type { LucideIcon } from "lucide-react";

/** Severities, most severe first. */
export const SEVERITY_ORDER = ["critical", "high", "medium", "low", "info"] as const;
export type Severity = (typeof SEVERITY_ORDER)[number];

/** The nine triage statuses in the order status pickers list them. */
export const STATUS_ORDER = [
  "new",
  "investigating",
  "confirmed",
  "false_positive",
  "accepted_risk",
  "rotation_required",
  "rotated",
  "revoked",
  "resolved",
] as const;
export type Status = (typeof STATUS_ORDER)[number];

/**
 * A secret in one of these statuses is no longer open; every other status, and none at all,
 * counts as open ("rotation_required" is still open: the secret has yet to be rotated).
 */
export const CLOSED_STATUSES: readonly Status[] = [
  "false_positive",
  "accepted_risk",
  "rotated",
  "revoked",
  "resolved",
];

export const SEVERITY_ICONS: Readonly<Record<Severity, LucideIcon>> = {
  critical: OctagonAlert,
  high: ShieldAlert,
  medium: TriangleAlert,
  low: Info,
  info: Circle,
};

export const SEVERITY_COLORS: Readonly<Record<Severity, string>> = {
  critical: "var(--qvn-critical)",
  high: "var(--qvn-high)",
  medium: "var(--qvn-medium)",
  low: "var(--qvn-low)",
  info: "var(--qvn-info)",
};

export function isSeverity(value: string): value is Severity {
  return (SEVERITY_ORDER as readonly string[]).includes(value);
}

export function isStatus(value: string): value is Status {
  return (STATUS_ORDER as readonly string[]).includes(value);
}
