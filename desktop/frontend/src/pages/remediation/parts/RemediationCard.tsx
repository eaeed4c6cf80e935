// One secret on the board: its rule and masked value, occurrences and top risk, how far its
// checklist has come, and the picker that moves it to another status.
import { memo } from "react";
import {
  RelativeTime,
  Button,
  CodeValue,
  isSeverity,
  RiskMeter,
  SeverityBadge,
  StatusBadge,
  StatusSelect,
  joinClasses,
  type Status,
} from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { formatNumber } from "../../../i18n/format";
import type { LaneItem } from "../../../shared/lanes";
import { useChecklist } from "../../../shared/checklist";
import { checklistLine } from "../model";

/** The secret's checklist progress, drawn again on every tick in the finding details drawer. */
function useChecklistLine(fingerprint: string) {
  return checklistLine(useChecklist(fingerprint));
}

export interface RemediationCardProps {
  item: LaneItem;
  /** The lane holds several statuses: the card names its own. */
  showStatus: boolean;
  pending: boolean;
  onMove: (item: LaneItem, status: Status) => void;
  onOpen: (findingId: string) => void;
}

export const RemediationCard = memo(function RemediationCard({
  item,
  showStatus,
  pending,
  onMove,
  onOpen,
}: RemediationCardProps) {
  const t = useTranslate();
  const lang = useLang();
  const { group, status } = item;
  const top = group.top;
  const checklist = useChecklistLine(group.fingerprint);
  const open = () => {
    onOpen(top.id);
  };

  return (
    <article
      aria-label={top.rule_name}
      aria-busy={pending}
      className={joinClasses(
        "rounded-xl border border-line bg-surface-2 p-3 transition-opacity",
        pending && "opacity-60",
      )}
    >
      <div className="flex items-start justify-between gap-2">
        <button
          type="button"
          onClick={open}
          title={t("remediation.card.open", { rule: top.rule_name })}
          className="line-clamp-2 text-left text-sm font-medium text-fg hover:text-accent"
        >
          {top.rule_name}
        </button>
        {isSeverity(top.severity) && <SeverityBadge severity={top.severity} compact />}
      </div>
      <CodeValue value={top.masked} className="mt-2 block truncate break-normal" />
      <div className="mt-3 flex items-center justify-between gap-2 text-xs text-fg-muted">
        <span>
          {t("remediation.card.occurrences")}{" "}
          <span className="font-semibold text-fg tabular-nums">
            {formatNumber(group.occurrences.length, lang)}
          </span>
        </span>
        <span className="flex items-center gap-1.5">
          {t("remediation.card.risk")}
          {isSeverity(top.risk.level) && (
            <RiskMeter score={top.risk.score} level={top.risk.level} />
          )}
        </span>
      </div>
      <div className="mt-2 text-xs text-fg-muted">
        {checklist === null ? (
          t("remediation.card.checklistNotStarted")
        ) : (
          <div className="flex items-center gap-2">
            <span
              className="h-1 flex-1 overflow-hidden rounded-full bg-surface-3"
              aria-hidden="true"
            >
              <span
                className="block h-full rounded-full bg-accent"
                style={{ width: `${checklist.percent}%` }}
              />
            </span>
            <span className="tabular-nums">
              {t("remediation.card.checklist", { done: checklist.done, total: checklist.total })}
            </span>
          </div>
        )}
      </div>
      {(showStatus || group.last !== null) && (
        <div className="mt-2 flex flex-wrap items-center gap-2 text-xs text-fg-subtle">
          {showStatus && <StatusBadge status={status} />}
          {group.last !== null && (
            <span>
              <RelativeTime
                time={group.last}
                lang={lang}
                template={(when) => t("remediation.card.lastSeen", { when })}
              />
            </span>
          )}
        </div>
      )}
      <div className="mt-3 flex items-center gap-2">
        <StatusSelect
          size="sm"
          className="min-w-0 flex-1"
          label={t("remediation.card.moveLabel", { rule: top.rule_name })}
          placeholder={t("remediation.card.move")}
          value={status}
          disabled={pending}
          onChange={(next) => {
            onMove(item, next);
          }}
        />
        <Button variant="ghost" size="sm" onClick={open}>
          {t("actions.details")}
        </Button>
      </div>
    </article>
  );
});
