import { joinClasses } from "./joinClasses";

export interface ProgressBarProps {
  /** 0 to 100; values outside are drawn clamped. */
  value?: number;
  indeterminate?: boolean;
  /** Accessible name. */
  label?: string;
  className?: string;
}

/** A 6 px bar; indeterminate, a glow sweeps across and no value is announced. */
export function ProgressBar({
  value = 0,
  indeterminate = false,
  label,
  className,
}: ProgressBarProps) {
  const clamped = Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={indeterminate ? undefined : Math.round(clamped)}
      className={joinClasses(
        "relative h-1.5 w-full overflow-hidden rounded-full bg-surface-3",
        className,
      )}
    >
      {indeterminate ? (
        <div className="qvn-scanbar absolute inset-y-0 left-0 w-1/3 rounded-full bg-accent shadow-[0_0_12px_var(--qvn-accent)]" />
      ) : (
        <div
          className="h-full rounded-full bg-linear-to-r from-accent to-sky transition-[width] duration-300 ease-out"
          style={{ width: `${clamped}%` }}
        />
      )}
    </div>
  );
}
