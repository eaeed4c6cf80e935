// How many unique secrets are handled, in all and per severity; a severity row filters the board.
import {
  Card,
  joinClasses,
  ProgressBar,
  SEVERITY_COLORS,
  SEVERITY_ORDER,
  SeverityBadge,
  type Severity,
} from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { formatNumber } from "../../../i18n/format";
import type { RemediationProgress } from "../../../shared/lanes";
import { handledShare } from "../model";

export interface ProgressBlockProps {
  progress: RemediationProgress;
  filter: Severity | null;
  onFilter: (severity: Severity | null) => void;
}

export function ProgressBlock({ progress, filter, onFilter }: ProgressBlockProps) {
  const t = useTranslate();
  const lang = useLang();
  const n = (v: number) => formatNumber(v, lang);
  return (
    <Card aria-label={t("remediation.progress.label")}>
      <div className="grid gap-6 lg:grid-cols-2">
        <div>
          <p className="text-[11px] font-medium tracking-wider text-fg-subtle uppercase">
            {t("remediation.progress.handled")}
          </p>
          <div className="mt-2 flex items-baseline justify-between gap-3">
            <p className="flex items-baseline gap-2">
              <span className="text-3xl font-semibold text-fg tabular-nums">
                {n(progress.handled)}
              </span>
              <span className="text-sm text-fg-muted">
                {t("remediation.progress.ofTotal", { total: progress.total })}
              </span>
            </p>
            <span className="text-xl font-semibold text-accent tabular-nums">
              {n(progress.percent)}%
            </span>
          </div>
          <ProgressBar
            className="mt-3"
            value={progress.percent}
            label={t("remediation.progress.handled")}
          />
          <p className="mt-2 text-xs text-fg-muted">
            {t("remediation.progress.open", { n: n(progress.open) })}
          </p>
        </div>
        <div>
          <p className="text-[11px] font-medium tracking-wider text-fg-subtle uppercase">
            {t("remediation.progress.bySeverity")}
          </p>
          <p className="mt-0.5 text-xs text-fg-muted">{t("remediation.progress.filterHint")}</p>
          <div className="mt-2 flex flex-col gap-1">
            {SEVERITY_ORDER.map((severity) => {
              const row = progress.bySeverity[severity];
              const active = filter === severity;
              return (
                <button
                  key={severity}
                  type="button"
                  aria-pressed={active}
                  disabled={row.total === 0}
                  onClick={() => {
                    onFilter(active ? null : severity);
                  }}
                  className={joinClasses(
                    "grid grid-cols-[7.5rem_1fr_auto] items-center gap-3 rounded-lg px-2 py-1.5 text-left text-xs transition-colors hover:bg-surface-2 disabled:pointer-events-none disabled:opacity-50",
                    active && "bg-accent-soft hover:bg-accent-soft",
                  )}
                >
                  <span>
                    <SeverityBadge severity={severity} />
                  </span>
                  <span
                    className="h-1.5 overflow-hidden rounded-full bg-surface-3"
                    aria-hidden="true"
                  >
                    <span
                      className="block h-full rounded-full"
                      style={{
                        width: `${handledShare(row)}%`,
                        background: SEVERITY_COLORS[severity],
                      }}
                    />
                  </span>
                  <span className="text-fg-muted tabular-nums">
                    {t("remediation.progress.severityRow", {
                      open: n(row.open),
                      total: n(row.total),
                    })}
                  </span>
                </button>
              );
            })}
          </div>
        </div>
      </div>
    </Card>
  );
}
