import { useTranslate } from "../i18n/hooks";

export interface LogoProps {
  /** Accessible name; the product name when absent. */
  title?: string;
  /** Classes giving its size. */
  className?: string;
}

/** The product mark: a shield holding a magnifying glass with a keyhole. */
export function Logo({ title, className }: LogoProps) {
  const t = useTranslate();
  const name = title ?? t("app.name");
  return (
    <svg viewBox="200 130 624 770" role="img" aria-label={name} className={className}>
      <title>{name}</title>
      <defs>
        <linearGradient id="qvn-logo-edge" x1="0.15" y1="0" x2="0.85" y2="1">
          <stop offset="0" stopColor="#2DD4BF" />
          <stop offset="1" stopColor="#38BDF8" />
        </linearGradient>
      </defs>
      <path
        d="M512 150 L800 252 V492 C800 676 682 812 512 878 C342 812 224 676 224 492 V252 Z"
        fill="#14B8A6"
        fillOpacity={0.12}
        stroke="url(#qvn-logo-edge)"
        strokeWidth={44}
        strokeLinejoin="round"
      />
      <circle cx={486} cy={470} r={138} fill="none" stroke="currentColor" strokeWidth={44} />
      <line
        x1={590}
        y1={574}
        x2={676}
        y2={660}
        stroke="currentColor"
        strokeWidth={56}
        strokeLinecap="round"
      />
      <circle cx={486} cy={444} r={38} fill="#14B8A6" />
      <path d="M466 460 H506 L520 542 H452 Z" fill="#14B8A6" />
    </svg>
  );
}
