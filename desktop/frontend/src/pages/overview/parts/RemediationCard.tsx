// Remediation progress: the share of unique secrets that are closed, and the secrets per status.
import { Card, CLOSED_STATUSES, StatusBadge, STATUS_ORDER } from "../../../components";
import { formatNumber, formatPercent } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { FindingsLink } from "../../../store/store";
import { statusLink, type Progress } from "../model";
import { ScopeTag } from "./ScopeTag";

export interface RemediationCardProps {
  progress: Progress;
  onFilter: (link: FindingsLink) => void;
}

export function RemediationCard({ progress, onFilter }: RemediationCardProps) {
  const t = useTranslate();
  const lang = useLang();
  const { total, closed, byStatus } = progress;
  const open = total - closed;
  return (
    <Card
      title={t("overview.remediation.title")}
      subtitle={t("overview.remediation.subtitle")}
      actions={<ScopeTag />}
    >
      <div className="flex items-baseline gap-3">
        <span className="text-3xl font-semibold text-fg tabular-nums">
          {formatPercent(closed, total)}
        </span>
        <span className="text-xs text-fg-muted">
          {t("overview.remediation.closedOf", {
            closed: formatNumber(closed, lang),
            total,
          })}
        </span>
      </div>
      <div
        className="mt-3 flex h-2 overflow-hidden rounded-full"
        role="img"
        aria-label={`${t("overview.remediation.aria")}: ${formatNumber(closed, lang)} ${t("overview.remediation.closed")}, ${formatNumber(open, lang)} ${t("overview.remediation.open")}`}
      >
        {closed > 0 && <span className="bg-success" style={{ flexGrow: closed }} />}
        {open > 0 && <span className="bg-surface-3" style={{ flexGrow: open }} />}
      </div>
      <ul className="mt-3 space-y-1">
        {STATUS_ORDER.filter((s) => byStatus[s] > 0).map((status) => (
          <li key={status}>
            <button
              type="button"
              className="flex w-full items-center gap-2 rounded-md px-1.5 py-1 text-left text-xs hover:bg-surface-2"
              onClick={() => {
                onFilter(statusLink(status));
              }}
            >
              <StatusBadge status={status} />
              <span className="flex-1 text-fg-muted">
                {CLOSED_STATUSES.includes(status)
                  ? t("overview.remediation.closed")
                  : t("overview.remediation.open")}
              </span>
              <span className="font-semibold text-fg tabular-nums">
                {formatNumber(byStatus[status], lang)}
              </span>
              <span className="w-10 text-right text-fg-subtle tabular-nums">
                {formatPercent(byStatus[status], total)}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </Card>
  );
}
