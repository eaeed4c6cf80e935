// Findings by severity: a donut with the total in its middle, and a row per severity.
import { useCallback, useMemo } from "react";
import { Card, SEVERITY_COLORS, SEVERITY_ICONS, SEVERITY_ORDER } from "../../../components";
import { Chart } from "../../../charts/Chart";
import { dataKey } from "../../../charts/presets";
import { ringCount } from "../../../charts/text";
import { formatNumber, formatPercent } from "../../../i18n/format";
import type { FindingsLink } from "../../../store/store";
import { DONUT_SIZE, severityDonut } from "../charts";
import { severityLink, type SeverityCounts } from "../model";
import { ScopeTag } from "./ScopeTag";
import { STACK, STACKED } from "./stack";
import { useChartText } from "../../../shared/pageStates";

export interface SeverityCardProps {
  counts: SeverityCounts;
  onFilter: (link: FindingsLink) => void;
}

export function SeverityCard({ counts, onFilter }: SeverityCardProps) {
  const text = useChartText();
  const { t, lang } = text;
  const total = SEVERITY_ORDER.reduce((sum, s) => sum + counts[s], 0);
  const ring = ringCount(total, lang);
  const option = useMemo(() => severityDonut(counts, total, text), [counts, total, text]);
  const onClick = useCallback(
    (item: { data?: unknown }) => {
      const key = dataKey(item.data);
      if (key !== null) onFilter(severityLink(key));
    },
    [onFilter],
  );
  return (
    <Card
      title={t("overview.severity.title")}
      subtitle={t("overview.severity.subtitle")}
      actions={<ScopeTag />}
    >
      <div className="flex flex-wrap items-center gap-5">
        <div className={`${STACK} shrink-0`} style={{ width: DONUT_SIZE, height: DONUT_SIZE }}>
          <Chart
            className={STACKED}
            option={option}
            height={DONUT_SIZE}
            onClick={onClick}
            ariaLabel={t("overview.severity.aria")}
          />
          <div
            className={`${STACKED} pointer-events-none flex flex-col items-center justify-center`}
          >
            {/* The ring's middle holds about six figures: larger totals read compactly ("100K");
                the exact number is what assistive technology reads. */}
            <span
              aria-hidden="true"
              data-testid="severity-total"
              className="text-2xl font-semibold text-fg tabular-nums"
            >
              {ring.text}
            </span>
            <span aria-hidden="true" className="text-xs text-fg-muted">
              {t("overview.unit.counted", { n: total })}
            </span>
            <span className="sr-only">
              {formatNumber(total, lang)} {t("overview.unit.counted", { n: total })}
            </span>
          </div>
        </div>
        <ul className="min-w-40 flex-1 space-y-0.5">
          {SEVERITY_ORDER.map((s) => {
            const Icon = SEVERITY_ICONS[s];
            return (
              <li key={s}>
                <button
                  type="button"
                  disabled={counts[s] === 0}
                  onClick={() => {
                    onFilter(severityLink(s));
                  }}
                  className="flex w-full items-center gap-2 rounded-md px-1.5 py-1 text-left text-sm hover:bg-surface-2 disabled:cursor-default disabled:opacity-45 disabled:hover:bg-transparent"
                >
                  <Icon size={14} aria-hidden="true" style={{ color: SEVERITY_COLORS[s] }} />
                  <span className="flex-1 text-fg">{t(`severity.${s}`)}</span>
                  <span className="font-semibold text-fg tabular-nums">
                    {formatNumber(counts[s], lang)}
                  </span>
                  <span className="w-10 text-right text-xs text-fg-subtle tabular-nums">
                    {formatPercent(counts[s], total)}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </Card>
  );
}
