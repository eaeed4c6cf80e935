// The Live Monitor page's cards: the activity feed, what monitoring does, and the watched folders.
import {
  BellRing,
  CircleOff,
  Clock,
  EyeOff,
  Folder,
  Hourglass,
  Radio,
  ShieldAlert,
  type LucideIcon,
} from "lucide-react";
import { Button, Card, EmptyState, Skeleton } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import type { TranslationKey } from "../../../i18n/translate";
import type { MonitorStatus } from "../../../ipc/types";
import { feedSummary, watchedFolders, type LiveEvent } from "../model";
import { FeedEntry } from "./FeedEntry";

export interface ActivityCardProps {
  feed: readonly LiveEvent[];
  running: boolean;
  onClear: () => void;
  /** Opens the Findings page on the new high-risk secrets of the scan that finished then. */
  onViewFindings: (finishedAt: string) => void;
}

export function ActivityCard({ feed, running, onClear, onViewFindings }: ActivityCardProps) {
  const t = useTranslate();
  const summary = feedSummary(feed);
  const empty = feed.length === 0;
  return (
    <Card
      title={t("live.feed.title")}
      subtitle={
        empty
          ? t("live.feed.subtitle")
          : t("live.feed.summary", {
              scans: summary.scans,
              files: summary.files,
              high: summary.newHighRisk,
            })
      }
      actions={
        empty ? undefined : (
          <Button variant="ghost" size="sm" onClick={onClear}>
            {t("live.feed.clear")}
          </Button>
        )
      }
    >
      {empty ? (
        running ? (
          <EmptyState
            icon={Hourglass}
            title={t("live.feed.waitingTitle")}
            body={t("live.feed.waitingBody")}
          />
        ) : (
          <EmptyState
            icon={CircleOff}
            title={t("live.feed.idleTitle")}
            body={t("live.feed.idleBody")}
          />
        )
      ) : (
        <ol
          aria-label={t("live.feed.title")}
          aria-live="polite"
          className="max-h-[520px] overflow-y-auto"
        >
          {feed.map((entry) => (
            <FeedEntry key={entry.id} entry={entry} onViewFindings={onViewFindings} />
          ))}
        </ol>
      )}
      <p className="mt-4 text-xs text-fg-subtle">{t("live.feed.bounded")}</p>
    </Card>
  );
}

const FACTS: readonly [TranslationKey, LucideIcon][] = [
  ["live.facts.afterWrite", Clock],
  ["live.facts.notPreventive", ShieldAlert],
  ["live.facts.debounce", Radio],
  ["live.facts.notifications", BellRing],
  ["live.facts.appOpen", EyeOff],
];

export function FactsCard() {
  const t = useTranslate();
  return (
    <Card title={t("live.facts.title")}>
      <ul className="flex flex-col gap-3">
        {FACTS.map(([key, Icon]) => (
          <li key={key} className="flex items-start gap-3 text-sm text-fg-muted">
            <Icon size={16} className="mt-0.5 shrink-0 text-accent" aria-hidden="true" />
            <span>{t(key)}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function WatchedCard({ status }: { status: MonitorStatus | null }) {
  const t = useTranslate();
  const folders = status === null ? null : watchedFolders(status);
  return (
    <Card
      title={t("live.watched.title")}
      subtitle={folders === null ? undefined : t("live.watched.count", { n: folders.length })}
    >
      {folders === null ? (
        <div className="flex flex-col gap-2">
          <Skeleton className="h-4 w-3/4" />
          <Skeleton className="h-4 w-2/3" />
        </div>
      ) : folders.length === 0 ? (
        <p className="text-sm text-fg-muted">
          {status?.running ? t("live.watched.none") : t("live.watched.stopped")}
        </p>
      ) : (
        <ul className="flex flex-col gap-2">
          {folders.map((folder, i) => (
            <li key={`${i}:${folder}`} className="flex items-start gap-2 text-sm">
              <Folder size={14} className="mt-0.5 shrink-0 text-fg-subtle" aria-hidden="true" />
              <span className="qvn-mono break-all text-fg">{folder}</span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
