// A round progress indicator: a track and an arc filled to the value, or spinning when unknown.
import type { CSSProperties, ReactNode } from "react";
import { useId } from "react";

const RADIUS = 92;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export interface ProgressRingProps {
  /** 0..1, or null when unknown. */
  value: number | null;
  label: string;
  size?: number;
  color?: string;
  children?: ReactNode;
}

export function ProgressRing({ value, label, size = 228, color, children }: ProgressRingProps) {
  const gradient = useId();
  const stroke = color ?? `url(#${gradient})`;
  const arcStyle = { "--ob-len": CIRCUMFERENCE, "--ob-value": value ?? 0 } as CSSProperties;
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value === null ? undefined : Math.round(value * 100)}
      className="relative grid shrink-0 place-items-center"
      style={{ width: size, height: size }}
    >
      <svg viewBox="0 0 208 208" className="absolute inset-0 size-full" aria-hidden="true">
        <defs>
          <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor="var(--qvn-accent-strong)" />
            <stop offset="1" stopColor="var(--qvn-sky)" />
          </linearGradient>
        </defs>
        <circle
          className="ob-ring-track"
          cx="104"
          cy="104"
          r={RADIUS}
          fill="none"
          strokeWidth="10"
        />
        <circle
          className={value === null ? "ob-ring-indeterminate" : "ob-ring-arc"}
          cx="104"
          cy="104"
          r={RADIUS}
          fill="none"
          stroke={stroke}
          strokeWidth="10"
          strokeLinecap="round"
          style={arcStyle}
        />
      </svg>
      <div className="relative flex flex-col items-center text-center">{children}</div>
    </div>
  );
}
