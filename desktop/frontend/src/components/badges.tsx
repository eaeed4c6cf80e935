// Tinted labels: severities, statuses, free tags and the risk meter.
import type { ReactNode } from "react";
import { useTranslate } from "../i18n/hooks";
import { SEVERITY_COLORS, SEVERITY_ICONS, type Severity, type Status } from "./constants";
import { joinClasses } from "./joinClasses";

const BADGE = "inline-flex items-center gap-1 whitespace-nowrap rounded-md border font-medium";
const NEUTRAL = "border-line bg-surface-2 text-fg-muted";

const SEVERITY_TONES: Record<Severity, string> = {
  critical: "border-critical/35 bg-critical/12 text-critical",
  high: "border-high/35 bg-high/12 text-high",
  medium: "border-medium/35 bg-medium/12 text-medium",
  low: "border-low/35 bg-low/12 text-low",
  info: "border-info/30 bg-info/12 text-info",
};

export interface SeverityBadgeProps {
  severity: Severity;
  /** Icon only; the label stays for screen readers. */
  compact?: boolean;
}

export function SeverityBadge({ severity, compact = false }: SeverityBadgeProps) {
  const t = useTranslate();
  const Icon = SEVERITY_ICONS[severity];
  const label = t(`severity.${severity}`);
  return (
    <span
      className={joinClasses(
        BADGE,
        SEVERITY_TONES[severity],
        compact ? "p-1" : "px-1.5 py-0.5 text-[10.5px] tracking-wide uppercase",
      )}
      title={compact ? label : undefined}
    >
      <Icon size={12} aria-hidden="true" />
      {compact ? <span className="sr-only">{label}</span> : label}
    </span>
  );
}

const STATUS_TONES: Record<Status, string> = {
  new: "border-sky/30 bg-sky/10 text-sky",
  investigating: "border-medium/30 bg-medium/10 text-medium",
  confirmed: "border-high/30 bg-high/10 text-high",
  rotation_required: "border-critical/30 bg-critical/10 text-critical",
  false_positive: NEUTRAL,
  accepted_risk: NEUTRAL,
  rotated: "border-success/30 bg-success/10 text-success",
  revoked: "border-success/30 bg-success/10 text-success",
  resolved: "border-success/30 bg-success/10 text-success",
};

export function StatusBadge({ status }: { status: Status }) {
  const t = useTranslate();
  return (
    <span className={joinClasses(BADGE, STATUS_TONES[status], "px-1.5 py-0.5 text-[11px]")}>
      {t(`status.${status}`)}
    </span>
  );
}

export type TagTone = "neutral" | "accent" | "sky" | "warn" | "danger" | "success";

const TAG_TONES: Record<TagTone, string> = {
  neutral: NEUTRAL,
  accent: "border-accent/30 bg-accent-soft text-accent",
  sky: "border-sky/30 bg-sky/10 text-sky",
  warn: "border-medium/30 bg-medium/10 text-medium",
  danger: "border-critical/30 bg-critical/10 text-critical",
  success: "border-success/30 bg-success/10 text-success",
};

export interface TagProps {
  tone?: TagTone;
  className?: string;
  children?: ReactNode;
}

export function Tag({ tone = "neutral", className, children }: TagProps) {
  return (
    <span className={joinClasses(BADGE, TAG_TONES[tone], "px-1.5 py-0.5 text-[11px]", className)}>
      {children}
    </span>
  );
}

export interface RiskMeterProps {
  /** 0 to 100. */
  score: number;
  level: Severity;
}

/** The risk score as a number and a short bar, both in the colour of the risk level. */
export function RiskMeter({ score, level }: RiskMeterProps) {
  const shown = Math.round(Math.min(100, Math.max(0, score)));
  const color = SEVERITY_COLORS[level];
  return (
    <span className="inline-flex items-center gap-2" title={`Risk ${shown}/100`}>
      <span className="w-6 text-right text-xs font-semibold tabular-nums" style={{ color }}>
        {shown}
      </span>
      <span
        className="block h-1.5 w-12 overflow-hidden rounded-full bg-surface-3"
        aria-hidden="true"
      >
        <span
          className="block h-full rounded-full"
          style={{ width: `${shown}%`, background: color }}
        />
      </span>
    </span>
  );
}
