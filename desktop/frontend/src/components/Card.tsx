import type { LucideIcon } from "lucide-react";
import type { ComponentPropsWithoutRef, ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface CardProps extends Omit<ComponentPropsWithoutRef<"section">, "title"> {
  title?: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  /** Pads the content; true when absent. */
  padded?: boolean;
}

/** A section in the card look; the header row appears only with a title or actions. */
export function Card({
  title,
  subtitle,
  actions,
  padded = true,
  className,
  children,
  ...rest
}: CardProps) {
  const hasHeader = title !== undefined || actions !== undefined;
  return (
    <section className={joinClasses("qvn-card min-w-0", className)} {...rest}>
      {hasHeader && (
        <div className="flex items-start justify-between gap-3 px-5 pt-4">
          <div className="min-w-0">
            {title !== undefined && <h2 className="text-sm font-semibold text-fg">{title}</h2>}
            {subtitle !== undefined && <p className="mt-0.5 text-xs text-fg-muted">{subtitle}</p>}
          </div>
          {actions !== undefined && (
            <div className="flex shrink-0 items-center gap-2">{actions}</div>
          )}
        </div>
      )}
      <div className={padded ? (hasHeader ? "px-5 pt-3 pb-5" : "p-5") : undefined}>{children}</div>
    </section>
  );
}

export interface StatCardProps {
  label: ReactNode;
  value: ReactNode;
  hint?: ReactNode;
  icon?: LucideIcon;
  /** A CSS colour for the icon. */
  tone?: string;
  onClick?: () => void;
  className?: string;
}

/** A key-figure tile; a button with a hover border when it has a click handler. */
export function StatCard({
  label,
  value,
  hint,
  icon: Icon,
  tone,
  onClick,
  className,
}: StatCardProps) {
  const body = (
    <>
      <span className="flex items-start justify-between gap-2 text-[11px] font-medium tracking-wider text-fg-subtle uppercase">
        {/* A label says what the figure counts: it wraps rather than being cut. */}
        <span className="min-w-0 break-words">{label}</span>
        {Icon && <Icon size={16} aria-hidden="true" className="shrink-0" style={{ color: tone }} />}
      </span>
      <span className="mt-2 block text-2xl font-semibold text-fg">{value}</span>
      {hint !== undefined && <span className="mt-1 block text-xs text-fg-muted">{hint}</span>}
    </>
  );
  const look = joinClasses("qvn-card block p-4 text-left", className);
  if (onClick) {
    return (
      <button
        type="button"
        onClick={onClick}
        className={joinClasses(look, "w-full transition-colors hover:border-line-strong")}
      >
        {body}
      </button>
    );
  }
  return <div className={look}>{body}</div>;
}
