// One lane of the board: its title, count and hint, then its first cards and "Show more".
import { Button, type Status } from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { formatNumber } from "../../../i18n/format";
import type { LaneItem, RemediationLane } from "../../../shared/lanes";
import { lanePage } from "../model";
import { RemediationCard } from "./RemediationCard";

export interface LaneProps {
  lane: RemediationLane;
  items: readonly LaneItem[];
  shown: number;
  pending: ReadonlySet<string>;
  onShowMore: (lane: RemediationLane) => void;
  onMove: (item: LaneItem, status: Status) => void;
  onOpen: (findingId: string) => void;
}

export function Lane({ lane, items, shown, pending, onShowMore, onMove, onOpen }: LaneProps) {
  const t = useTranslate();
  const lang = useLang();
  const title = t(lane.title);
  const page = lanePage(items, shown);
  return (
    <section
      aria-label={title}
      className="flex min-h-0 flex-col rounded-2xl border border-line bg-surface"
    >
      <header className="border-b border-line px-3 py-3">
        <h2 className="flex items-start gap-2 text-sm font-semibold text-fg">
          <span
            aria-hidden="true"
            className="mt-1.5 size-2 shrink-0 rounded-full"
            style={{ background: lane.color }}
          />
          <span className="min-w-0 flex-1 break-words">{title}</span>
          <span className="text-xs leading-5 font-medium text-fg-muted tabular-nums">
            {formatNumber(items.length, lang)}
          </span>
        </h2>
        <p className="mt-1 text-xs text-fg-subtle">{t(lane.hint)}</p>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-2">
        {items.length === 0 ? (
          <p className="rounded-xl border border-dashed border-line px-3 py-6 text-center text-xs text-fg-subtle">
            {t("remediation.laneEmpty")}
          </p>
        ) : (
          page.visible.map((item) => (
            <RemediationCard
              key={item.group.fingerprint}
              item={item}
              showStatus={lane.statuses.length > 1}
              pending={pending.has(item.group.fingerprint)}
              onMove={onMove}
              onOpen={onOpen}
            />
          ))
        )}
        {page.remaining > 0 && (
          <Button
            variant="ghost"
            className="w-full"
            onClick={() => {
              onShowMore(lane);
            }}
          >
            {t("remediation.showMore", { n: formatNumber(page.remaining, lang) })}
          </Button>
        )}
      </div>
    </section>
  );
}
