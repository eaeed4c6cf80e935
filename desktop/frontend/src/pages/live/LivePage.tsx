// Live Monitor: starts and stops the backend's folder monitor, shows its state and keeps a feed
// of what happened while the page is open.
import { Activity, Play, ScanSearch, Square, Timer, Zap } from "lucide-react";
import { RelativeTime, Button, Callout, PageHeader, Skeleton, StatCard } from "../../components";
import { sanitizeText } from "../../charts/text";
import { useLang, useTranslate } from "../../i18n/hooks";
import { formatNumber } from "../../i18n/format";
import type { MonitorStatus } from "../../ipc/types";
import { appStore } from "../../store/store";
import { newHighRiskLink } from "./model";
import { ActivityCard, FactsCard, WatchedCard } from "./parts/cards";
import { useLiveMonitor } from "./parts/useLiveMonitor";

function viewNewHighRisk(finishedAt: string) {
  const link = newHighRiskLink(finishedAt);
  appStore.getState().goFindings(link.filter, link.view);
}

function StatusTile({ status }: { status: MonitorStatus | null }) {
  const t = useTranslate();
  const running = status?.running ?? false;
  return (
    <div role="status" aria-label={t("live.state.label")} className="qvn-card block p-4">
      <span className="block text-[11px] font-medium tracking-wider text-fg-subtle uppercase">
        {t("live.state.label")}
      </span>
      {status === null ? (
        <>
          <Skeleton className="mt-2 h-7 w-32" />
          <Skeleton className="mt-2 h-3 w-44" />
        </>
      ) : (
        <>
          <span className="mt-2 flex items-center gap-2 text-2xl font-semibold text-fg">
            <span
              aria-hidden="true"
              className={running ? "qvn-pulse size-2.5 rounded-full" : "size-2.5 rounded-full"}
              style={{ background: running ? "var(--qvn-success)" : "var(--qvn-fg-subtle)" }}
            />
            {running ? t("live.state.running") : t("live.state.stopped")}
          </span>
          <span className="mt-1 block text-xs text-fg-muted">
            {running ? t("live.state.runningHint") : t("live.state.stoppedHint")}
          </span>
        </>
      )}
    </div>
  );
}

export default function LivePage() {
  const t = useTranslate();
  const lang = useLang();
  const { state, toggle, clearFeed } = useLiveMonitor();
  const { status, statusError, busy, feed } = state;
  const running = status?.running ?? false;
  const count = (n: number | undefined) => (n === undefined ? "—" : formatNumber(n, lang));

  return (
    <div className="flex flex-col gap-6">
      <PageHeader
        icon={Activity}
        title={t("live.title")}
        subtitle={t("live.subtitle")}
        actions={
          running ? (
            <Button
              variant="danger"
              icon={Square}
              loading={busy}
              disabled={busy}
              onClick={() => void toggle()}
            >
              {t("live.stop")}
            </Button>
          ) : (
            <Button
              variant="primary"
              icon={Play}
              loading={busy}
              disabled={busy || status === null}
              onClick={() => void toggle()}
            >
              {t("live.start")}
            </Button>
          )
        }
      />

      {statusError !== null && (
        <Callout tone="danger">
          {t("live.statusError", { error: sanitizeText(statusError) })}
        </Callout>
      )}
      {status?.lastError ? (
        <Callout tone="danger">
          <strong>{t("live.lastError")}</strong> {sanitizeText(status.lastError)}
        </Callout>
      ) : null}

      <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        <StatusTile status={status} />
        <StatCard
          icon={Zap}
          label={t("live.stat.events")}
          value={count(status?.events)}
          hint={t("live.stat.eventsHint")}
        />
        <StatCard
          icon={ScanSearch}
          label={t("live.stat.scans")}
          value={count(status?.scans)}
          hint={t("live.stat.scansHint")}
        />
        <StatCard
          icon={Timer}
          label={t("live.stat.lastScan")}
          value={status?.lastScan ? <RelativeTime time={status.lastScan} lang={lang} /> : "—"}
          hint={status?.lastScan ? t("live.stat.lastScanHint") : t("live.stat.noScanYet")}
        />
      </div>

      <div className="grid gap-6 2xl:grid-cols-12">
        <div className="min-w-0 2xl:col-span-7">
          <ActivityCard
            feed={feed}
            running={running}
            onClear={clearFeed}
            onViewFindings={viewNewHighRisk}
          />
        </div>
        <div className="flex min-w-0 flex-col gap-6 2xl:col-span-5">
          <FactsCard />
          <WatchedCard status={status} />
        </div>
      </div>
    </div>
  );
}
