// A first look at the results: posture score, key figures and findings by severity.
import { LoaderCircle, RotateCcw, Search } from "lucide-react";
import {
  Button,
  Callout,
  EmptyState,
  SEVERITY_COLORS,
  SEVERITY_ORDER,
  SeverityBadge,
} from "../../../components";
import { formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { Snapshot } from "../../../ipc/types";
import { scanCompleted } from "../../../shared/findings";
import { NarrowedNotice } from "../../../shared/narrowing";
import type { ScanNarrowing } from "../../../store/store";
import { RATING_COLORS, onboardingRating, severityBar, urgentSecrets } from "../model";
import { ProgressRing } from "./ProgressRing";
import { Panel, StepHeading } from "./StepHeading";

export function OverviewStep({
  snapshot,
  narrowing,
  resultsLoading,
  onFinish,
  onReview,
  onScanAgain,
  onScanEverything,
}: {
  snapshot: Snapshot | null;
  /** What the scans behind the results looked for, while none looked for everything. */
  narrowing: ScanNarrowing | null;
  /** A finished scan's results are on their way. */
  resultsLoading: boolean;
  onFinish: () => void;
  onReview: () => void;
  /** Back to the scan step, starting the scan anew. */
  onScanAgain: () => void;
  /** Back to the scan step, starting a scan that looks for everything. */
  onScanEverything: () => void;
}) {
  const t = useTranslate();
  const lang = useLang();
  const cta = (
    <Button variant="primary" size="lg" onClick={onFinish}>
      {t("onboarding.overview.cta")}
    </Button>
  );
  if (!snapshot?.last_run) {
    return (
      <div>
        <StepHeading
          eyebrow={t("onboarding.overview.eyebrow")}
          title={t("onboarding.overview.title")}
        />
        <Panel>
          {resultsLoading ? (
            <p
              role="status"
              className="flex items-center justify-center gap-2 py-12 text-sm text-fg-muted"
            >
              <LoaderCircle size={16} aria-hidden="true" className="animate-spin text-accent" />
              {t("scan.loadingResults")}
            </p>
          ) : (
            <EmptyState
              title={t("onboarding.overview.noScanTitle")}
              body={t("onboarding.overview.noScanBody")}
              action={cta}
            />
          )}
        </Panel>
      </div>
    );
  }
  const { summary } = snapshot;
  // Until a scan has read everything it meant to, and one has looked for everything, there is no
  // score and no "nothing found".
  const ranToEnd = scanCompleted(snapshot);
  const complete = ranToEnd && narrowing === null;
  const score = summary.posture_score;
  const rating = onboardingRating(score);
  const ratingText = t(`onboarding.overview.rating.${rating}`);
  const ringColor = complete ? RATING_COLORS[rating] : "var(--qvn-medium)";
  const counts = SEVERITY_ORDER.map((s) => [s, summary.by_severity[s] ?? 0] as const);
  const largest = Math.max(1, ...counts.map(([, c]) => c));
  const urgent = urgentSecrets(snapshot);
  const figures: [string, number][] = [
    [t("onboarding.overview.findings"), summary.total],
    [t("onboarding.overview.unique"), summary.unique_fingerprints],
    [t("onboarding.overview.privacy"), summary.privacy_findings],
    [t("onboarding.overview.sessions"), summary.sessions_with_findings],
  ];
  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.overview.eyebrow")}
        title={t("onboarding.overview.title")}
        lead={t(snapshot.demo ? "onboarding.overview.demoLead" : "onboarding.overview.lead")}
      />
      {narrowing !== null && (
        <NarrowedNotice
          className="mb-4"
          narrowing={narrowing}
          busy={false}
          onScanAll={onScanEverything}
        />
      )}
      {!ranToEnd && (
        <Callout tone="warn" className="mb-4">
          <p>{t("onboarding.overview.incompleteBody")}</p>
          <Button className="mt-2" size="sm" icon={RotateCcw} onClick={onScanAgain}>
            {t("onboarding.scan.again")}
          </Button>
        </Callout>
      )}
      <div className="grid gap-4 md:grid-cols-[auto_1fr]">
        <Panel className="flex flex-col items-center text-center">
          <section
            aria-label={
              complete
                ? t("onboarding.overview.postureAria", { score, rating: ratingText })
                : narrowing !== null
                  ? t("onboarding.overview.narrowedAria")
                  : t("onboarding.overview.incompleteAria")
            }
            className="flex flex-col items-center"
          >
            <ProgressRing
              value={complete ? score / 100 : 0}
              size={204}
              color={ringColor}
              label={t("onboarding.overview.posture")}
            >
              <span className="text-5xl font-semibold text-fg tabular-nums">
                {complete ? score : "—"}
              </span>
              {complete && (
                <span className="text-xs text-fg-muted">{t("onboarding.overview.outOf")}</span>
              )}
            </ProgressRing>
            <p className="mt-3 text-sm text-fg-muted">{t("onboarding.overview.posture")}</p>
            <p className="text-lg font-semibold" style={{ color: ringColor }}>
              {complete ? ratingText : t("onboarding.overview.incomplete")}
            </p>
            <p className="mt-1 max-w-56 text-xs text-fg-subtle">
              {t("onboarding.overview.postureHint")}
            </p>
          </section>
        </Panel>
        <div className="flex flex-col gap-4">
          <div className="grid grid-cols-2 gap-3">
            {figures.map(([label, value]) => (
              <Panel key={label}>
                <p className="text-xs text-fg-muted">{label}</p>
                <p className="text-2xl font-semibold text-fg tabular-nums">
                  {formatNumber(value, lang)}
                </p>
              </Panel>
            ))}
          </div>
          <Panel>
            <h2 className="mb-3 text-sm font-semibold text-fg">
              {t("onboarding.overview.bySeverity")}
            </h2>
            {summary.total === 0 && complete ? (
              <Callout tone="success">
                <strong>{t("onboarding.overview.cleanTitle")}</strong>.{" "}
                {t("onboarding.overview.cleanBody")}
              </Callout>
            ) : (
              <ul className="flex flex-col gap-2">
                {counts.map(([severity, count]) => (
                  <li
                    key={severity}
                    className="grid grid-cols-[8.5rem_1fr_3rem] items-center gap-3"
                  >
                    <SeverityBadge severity={severity} />
                    <div className="h-2 rounded-full bg-surface-3">
                      <div
                        className="h-2 rounded-full"
                        style={{
                          width: `${severityBar(count, largest)}%`,
                          background: SEVERITY_COLORS[severity],
                        }}
                      />
                    </div>
                    <span className="text-right text-sm text-fg tabular-nums">
                      {formatNumber(count, lang)}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </Panel>
        </div>
      </div>
      {urgent > 0 && (
        <Callout tone="warn" className="mt-4">
          {t("onboarding.overview.highRisk", { n: urgent })}
        </Callout>
      )}
      <div className="mt-6 flex flex-wrap gap-3">
        {cta}
        {summary.total > 0 && (
          <Button size="lg" icon={Search} onClick={onReview}>
            {t("onboarding.overview.review")}
          </Button>
        )}
      </div>
    </div>
  );
}
