// The posture gauge: the summary's score on a 270° arc in the colour of its rating, the rating,
// and a shortcut to the open high-risk secrets.
import {
  CircleCheck,
  CircleDashed,
  OctagonAlert,
  ShieldAlert,
  TriangleAlert,
  type LucideIcon,
} from "lucide-react";
import { Button, Card } from "../../../components";
import { formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { postureRating, postureScore, type PostureRating } from "../model";
import { ScopeTag } from "./ScopeTag";
import { STACK, STACKED } from "./stack";

const RATINGS: Record<PostureRating, { color: string; icon: LucideIcon }> = {
  strong: { color: "var(--qvn-success)", icon: CircleCheck },
  moderate: { color: "var(--qvn-medium)", icon: TriangleAlert },
  weak: { color: "var(--qvn-high)", icon: ShieldAlert },
  critical: { color: "var(--qvn-critical)", icon: OctagonAlert },
};

const RADIUS = 54;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const TRACK = CIRCUMFERENCE * 0.75;

export interface PostureCardProps {
  /**
   * Null while no scan has run to its end, or none has looked for everything: the results are
   * incomplete and get no score.
   */
  score: number | null;
  /** Why a null score has none: no scan has looked for everything (else none ran to its end). */
  narrowed?: boolean;
  openHigh: number;
  onReview: () => void;
}

export function PostureCard({ score, narrowed = false, openHigh, onReview }: PostureCardProps) {
  const t = useTranslate();
  const lang = useLang();
  const shown = score === null ? 0 : postureScore(score);
  const rating = score === null ? null : postureRating(score);
  const { color, icon: Icon } =
    rating === null ? { color: "var(--qvn-fg-muted)", icon: CircleDashed } : RATINGS[rating];
  const label =
    rating === null ? t("overview.posture.incomplete") : t(`overview.posture.${rating}`);
  const value = (TRACK * shown) / 100;
  const review =
    openHigh > 0
      ? t("overview.posture.openHigh", { n: openHigh })
      : t("overview.posture.noOpenHigh");
  return (
    <Card title={t("overview.posture.title")} actions={<ScopeTag />}>
      <div className="flex flex-col items-center text-center">
        <div
          className={STACK}
          style={{ width: 150, height: 150 }}
          role="img"
          aria-label={
            rating === null
              ? t(narrowed ? "overview.posture.narrowedAria" : "overview.posture.incompleteAria")
              : t("overview.posture.aria", { score: shown, rating: label })
          }
        >
          <svg
            viewBox="0 0 128 128"
            width={150}
            height={150}
            aria-hidden="true"
            className={STACKED}
          >
            <g transform="rotate(135 64 64)" fill="none" strokeWidth={9} strokeLinecap="round">
              <circle
                cx={64}
                cy={64}
                r={RADIUS}
                stroke="var(--qvn-surface-3)"
                strokeDasharray={`${TRACK} ${CIRCUMFERENCE}`}
              />
              {shown > 0 && (
                <circle
                  data-testid="posture-value"
                  cx={64}
                  cy={64}
                  r={RADIUS}
                  stroke={color}
                  strokeDasharray={`${value} ${CIRCUMFERENCE}`}
                  style={{ transition: "stroke-dasharray 500ms ease-out" }}
                />
              )}
            </g>
          </svg>
          <div className={`${STACKED} flex flex-col items-center justify-center`}>
            <span
              data-testid="posture-figure"
              className="text-4xl font-semibold text-fg tabular-nums"
            >
              {rating === null ? "—" : formatNumber(shown, lang)}
            </span>
            <span className="text-xs text-fg-muted">{t("overview.posture.outOf")}</span>
          </div>
        </div>
        <p className="mt-2 flex items-center gap-1.5 text-sm font-semibold" style={{ color }}>
          <Icon size={16} aria-hidden="true" />
          {label}
        </p>
        <p className="mt-2 text-xs text-fg-muted">
          {rating === null
            ? t(
                narrowed
                  ? "overview.posture.narrowedExplain"
                  : "overview.posture.incompleteExplain",
              )
            : t("overview.posture.explain")}
        </p>
        <Button
          className="mt-4 w-full"
          size="sm"
          wrap
          variant={openHigh > 0 ? "primary" : "secondary"}
          disabled={openHigh === 0}
          onClick={onReview}
          title={review}
        >
          {review}
        </Button>
      </div>
    </Card>
  );
}
