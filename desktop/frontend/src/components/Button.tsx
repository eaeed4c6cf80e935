import { LoaderCircle, type LucideIcon } from "lucide-react";
import type { ComponentPropsWithRef } from "react";
import { joinClasses } from "./joinClasses";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "subtle";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: LucideIcon;
  /** Shows a spinner in place of the icon; it does not disable the button. */
  loading?: boolean;
  /**
   * Lets a long label wrap onto more lines (the button grows) instead of ending in an ellipsis: for
   * labels that say what the button does.
   */
  wrap?: boolean;
}

const VARIANTS: Record<ButtonVariant, string> = {
  primary:
    "bg-accent text-[#04201d] font-semibold ring-1 ring-accent/40 shadow-[0_0_18px_-6px_var(--qvn-accent)] hover:bg-accent-strong",
  secondary: "border border-line bg-surface-2 text-fg hover:border-line-strong hover:bg-surface-3",
  ghost: "text-fg-muted hover:bg-surface-2 hover:text-fg",
  danger: "border border-critical/30 bg-critical/10 text-critical hover:bg-critical/15",
  subtle: "bg-accent-soft text-accent hover:bg-accent/20",
};

const SIZES: Record<ButtonSize, string> = {
  sm: "gap-1.5 px-2.5 text-xs",
  md: "gap-2 px-3.5 text-sm",
  lg: "gap-2 px-5 text-[15px]",
};

/** The fixed height of one line, or the least height of a wrapping label. */
const HEIGHTS: Record<ButtonSize, [fixed: string, least: string]> = {
  sm: ["h-7", "min-h-7 py-1"],
  md: ["h-9", "min-h-9 py-1.5"],
  lg: ["h-11", "min-h-11 py-2"],
};

/** A native button that never submits a form unless the caller gives it the type "submit". */
export function Button({
  variant = "secondary",
  size = "md",
  icon: Icon,
  loading = false,
  wrap = false,
  type = "button",
  className,
  children,
  ...rest
}: ButtonProps) {
  const iconSize = size === "sm" ? 14 : 16;
  return (
    <button
      type={type}
      className={joinClasses(
        "inline-flex max-w-full shrink-0 select-none items-center justify-center rounded-lg font-medium transition-colors disabled:pointer-events-none disabled:opacity-50",
        wrap ? "text-center" : "whitespace-nowrap",
        HEIGHTS[size][wrap ? 1 : 0],
        SIZES[size],
        VARIANTS[variant],
        className,
      )}
      {...rest}
    >
      {loading ? (
        <LoaderCircle size={iconSize} className="shrink-0 animate-spin" aria-hidden="true" />
      ) : (
        Icon && <Icon size={iconSize} className="shrink-0" aria-hidden="true" />
      )}
      {/* A label longer than the room it has wraps or ends in an ellipsis, never clipped. */}
      {children !== undefined && children !== null && (
        <span className={wrap ? "min-w-0 break-words" : "truncate"}>{children}</span>
      )}
    </button>
  );
}

export interface IconButtonProps extends Omit<ComponentPropsWithRef<"button">, "children"> {
  icon: LucideIcon;
  /** Accessible name and tooltip. */
  label: string;
}

/** A 32 px square button showing only its icon. */
export function IconButton({
  icon: Icon,
  label,
  type = "button",
  className,
  ...rest
}: IconButtonProps) {
  return (
    <button
      type={type}
      aria-label={label}
      title={label}
      className={joinClasses(
        "inline-flex size-8 shrink-0 items-center justify-center rounded-lg text-fg-muted transition-colors hover:bg-surface-2 hover:text-fg disabled:pointer-events-none disabled:opacity-50",
        className,
      )}
      {...rest}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}
