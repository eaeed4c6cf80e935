// Page furniture: headers, empty states, placeholders, callouts and inline code.
import { CircleCheck, Info, OctagonAlert, TriangleAlert, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";
import { visibleText } from "./visibleText";

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: LucideIcon;
  actions?: ReactNode;
}

export function PageHeader({ title, subtitle, icon: Icon, actions }: PageHeaderProps) {
  return (
    <header className="mb-6 flex flex-wrap items-start justify-between gap-4">
      <div className="flex min-w-0 items-start gap-3">
        {Icon && (
          <span className="flex size-10 shrink-0 items-center justify-center rounded-xl border border-accent/30 bg-accent-soft text-accent">
            <Icon size={20} aria-hidden="true" />
          </span>
        )}
        <div className="min-w-0">
          {/* Focusable by script, so that the focus can be put on a page that was opened. */}
          <h1 tabIndex={-1} className="text-xl font-semibold tracking-tight text-fg">
            {title}
          </h1>
          {subtitle !== undefined && <p className="mt-0.5 text-sm text-fg-muted">{subtitle}</p>}
        </div>
      </div>
      {actions !== undefined && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}

export interface EmptyStateProps {
  icon?: LucideIcon;
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon: Icon = CircleCheck, title, body, action }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center justify-center px-6 py-12 text-center">
      <span className="flex size-12 items-center justify-center rounded-2xl border border-accent/30 bg-accent-soft text-accent">
        <Icon size={22} aria-hidden="true" />
      </span>
      <p className="mt-4 text-base font-semibold text-fg">{title}</p>
      {body !== undefined && <p className="mt-1 max-w-md text-sm text-fg-muted">{body}</p>}
      {action !== undefined && <div className="mt-5">{action}</div>}
    </div>
  );
}

/** A shimmering placeholder block; its size comes from the given classes. */
export function Skeleton({ className }: { className?: string }) {
  return <div className={joinClasses("qvn-skeleton", className)} aria-hidden="true" />;
}

export function Kbd({ children }: { children?: ReactNode }) {
  return (
    <kbd className="qvn-mono inline-flex min-w-5 items-center justify-center rounded border border-line bg-surface-2 px-1 text-[10.5px] leading-4 text-fg-muted">
      {children}
    </kbd>
  );
}

/** A value from the data as inline code; bidirectional controls in it are shown, not applied. */
export function CodeValue({ value, className }: { value: string; className?: string }) {
  return (
    <code
      className={joinClasses(
        "qvn-mono rounded bg-surface-2 px-1.5 py-0.5 text-[12px] break-all text-sky",
        className,
      )}
    >
      {visibleText(value)}
    </code>
  );
}

export type CalloutTone = "info" | "warn" | "danger" | "success";

const CALLOUT_TONES: Record<CalloutTone, { look: string; icon: LucideIcon }> = {
  info: { look: "border-sky/30 bg-sky/8 text-sky", icon: Info },
  warn: { look: "border-medium/30 bg-medium/8 text-medium", icon: TriangleAlert },
  danger: { look: "border-critical/30 bg-critical/8 text-critical", icon: OctagonAlert },
  success: { look: "border-success/30 bg-success/8 text-success", icon: CircleCheck },
};

export interface CalloutProps {
  tone?: CalloutTone;
  /** Replaces the tone's icon. */
  icon?: LucideIcon;
  className?: string;
  children?: ReactNode;
}

export function Callout({ tone = "info", icon, className, children }: CalloutProps) {
  const { look, icon: ToneIcon } = CALLOUT_TONES[tone];
  const Icon = icon ?? ToneIcon;
  return (
    <div
      className={joinClasses(
        "flex items-start gap-2.5 rounded-xl border px-3.5 py-3",
        look,
        className,
      )}
    >
      <Icon size={16} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div className="min-w-0 text-sm text-fg">{children}</div>
    </div>
  );
}
