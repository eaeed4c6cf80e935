// One entry of the activity feed: its time, an icon by kind and what happened.
import { Play, ScanSearch, Square, TriangleAlert, type LucideIcon } from "lucide-react";
import { Tag } from "../../../components";
import { sanitizeText } from "../../../charts/text";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { feedTime, type LiveEvent } from "../model";

const ICONS: Record<LiveEvent["kind"], { icon: LucideIcon; color: string }> = {
  started: { icon: Play, color: "var(--qvn-fg-muted)" },
  stopped: { icon: Square, color: "var(--qvn-fg-muted)" },
  scan: { icon: ScanSearch, color: "var(--qvn-accent)" },
  error: { icon: TriangleAlert, color: "var(--qvn-critical)" },
};

export interface FeedEntryProps {
  entry: LiveEvent;
  /** Opens the Findings page on the new high-risk secrets of the scan that finished then. */
  onViewFindings: (finishedAt: string) => void;
}

export function FeedEntry({ entry, onViewFindings }: FeedEntryProps) {
  const t = useTranslate();
  const lang = useLang();
  const { icon: Icon, color } = ICONS[entry.kind];
  return (
    <li className="flex items-start gap-3 border-b border-line px-1 py-2.5 text-sm last:border-b-0">
      <span className="qvn-mono shrink-0 pt-px text-xs text-fg-subtle">
        {feedTime(entry.at, lang)}
      </span>
      <Icon size={16} className="mt-0.5 shrink-0" style={{ color }} aria-hidden="true" />
      <div className="flex min-w-0 flex-1 flex-wrap items-center gap-x-2 gap-y-1">
        {entry.kind === "scan" && (
          <>
            <span className="text-fg">{t("live.feed.scan", { files: entry.filesScanned })}</span>
            {entry.newHighRisk > 0 ? (
              <>
                <Tag tone="danger">
                  <TriangleAlert size={12} aria-hidden="true" />
                  {t("live.feed.newHighRisk", { n: entry.newHighRisk })}
                </Tag>
                {entry.finishedAt !== null && (
                  <button
                    type="button"
                    onClick={() => {
                      if (entry.finishedAt !== null) onViewFindings(entry.finishedAt);
                    }}
                    className="text-xs font-medium text-accent underline-offset-2 hover:underline"
                  >
                    {t("live.feed.view")}
                  </button>
                )}
              </>
            ) : (
              <span className="text-xs text-fg-muted">{t("live.feed.noNew")}</span>
            )}
          </>
        )}
        {entry.kind === "error" && (
          <span className="text-fg">
            {t("live.feed.error")}{" "}
            <span className="break-all text-fg-muted">{sanitizeText(entry.message)}</span>
          </span>
        )}
        {entry.kind === "started" && <span className="text-fg">{t("live.feed.started")}</span>}
        {entry.kind === "stopped" && <span className="text-fg">{t("live.feed.stopped")}</span>}
      </div>
    </li>
  );
}
