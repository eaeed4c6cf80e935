// The Diagnostics page: the state of the local engine from the `diagnostics` command. It reloads
// on opening, after every finished scan and on "Refresh"; it changes nothing.
import { Activity, BookCheck, Database, History, RefreshCw, Stethoscope } from "lucide-react";
import { useEffect } from "react";
import { Button, Callout, Card, PageHeader, Skeleton, StatCard, Tag } from "../../components";
import { formatBytes, formatNumber } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import { backend } from "../../ipc/client";
import type { Diagnostics } from "../../ipc/types";
import { appStore } from "../../store/store";
import { IssuesCard } from "./parts/IssuesCard";
import { RunsCard } from "./parts/RunsCard";
import { ThroughputCard } from "./parts/ThroughputCard";
import { useReply } from "../../shared/useReply";

export default function DiagnosticsPage() {
  const t = useTranslate();
  const { reply, error, loading, reload } = useReply(backend.diagnostics);

  // Every finished scan changes the history and the issues.
  useEffect(
    () =>
      appStore.subscribe((state, previous) => {
        if (state.scan.last !== previous.scan.last) reload();
      }),
    [reload],
  );

  return (
    <div>
      <PageHeader
        icon={Stethoscope}
        title={t("diagnostics.title")}
        subtitle={t("diagnostics.subtitle")}
        actions={
          <Button icon={RefreshCw} loading={loading} onClick={reload}>
            {t("actions.refresh")}
          </Button>
        }
      />
      <div className="space-y-4">
        {error !== null && (
          <Callout tone="danger">{t("diagnostics.loadFailed", { error })}</Callout>
        )}
        {reply !== null ? (
          <Report reply={reply} />
        ) : (
          error === null && (
            <div aria-busy="true" className="space-y-4">
              <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
                {[0, 1, 2, 3].map((i) => (
                  <Skeleton key={i} className="h-24" />
                ))}
              </div>
              <Skeleton className="h-72" />
            </div>
          )
        )}
      </div>
    </div>
  );
}

function Report({ reply }: { reply: Diagnostics }) {
  const t = useTranslate();
  const lang = useLang();
  const ruleError = reply.ruleError !== null && reply.ruleError !== "";
  return (
    <>
      <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        <StatCard
          icon={Database}
          label={t("diagnostics.stat.database")}
          value={formatBytes(reply.databaseBytes)}
          hint={t("diagnostics.stat.databaseHint")}
        />
        <StatCard
          icon={BookCheck}
          tone={ruleError ? "var(--qvn-high)" : undefined}
          label={t("diagnostics.stat.rules")}
          value={formatNumber(reply.rules, lang)}
          hint={ruleError ? t("diagnostics.stat.rulesError") : t("diagnostics.stat.rulesOk")}
        />
        <StatCard
          icon={History}
          label={t("diagnostics.stat.scans")}
          value={formatNumber(reply.runs.length, lang)}
          hint={t("diagnostics.stat.scansHint")}
        />
        <StatCard
          icon={Activity}
          tone={reply.monitorRunning ? "var(--qvn-success)" : undefined}
          label={t("diagnostics.stat.monitor")}
          value={
            reply.monitorRunning
              ? t("diagnostics.stat.monitorOn")
              : t("diagnostics.stat.monitorOff")
          }
          hint={t("diagnostics.stat.monitorHint")}
        />
      </div>
      <SystemCard reply={reply} />
      <ThroughputCard runs={reply.runs} />
      <RunsCard runs={reply.runs} />
      <IssuesCard issues={reply.issues} />
    </>
  );
}

function SystemCard({ reply }: { reply: Diagnostics }) {
  const t = useTranslate();
  const lang = useLang();
  const row = "grid gap-1 py-2.5 sm:grid-cols-[200px_minmax(0,1fr)] sm:gap-4";
  const term = "text-sm text-fg-muted";
  return (
    <Card title={t("diagnostics.system.title")}>
      <dl className="divide-y divide-line">
        <div className={row}>
          <dt className={term}>{t("diagnostics.system.dataDir")}</dt>
          <dd className="qvn-mono text-sm break-all text-fg">{reply.dataDir}</dd>
        </div>
        <div className={row}>
          <dt className={term}>{t("diagnostics.system.key")}</dt>
          <dd>
            {reply.keyPresent ? (
              <Tag tone="success">{t("diagnostics.system.keyPresent")}</Tag>
            ) : (
              <Tag>{t("diagnostics.system.keyMissing")}</Tag>
            )}
            <p className="mt-1 text-xs text-fg-muted">{t("diagnostics.system.keyHint")}</p>
          </dd>
        </div>
        <div className={row}>
          <dt className={term}>{t("diagnostics.system.os")}</dt>
          <dd className="qvn-mono text-sm text-fg">{reply.os}</dd>
        </div>
        <div className={row}>
          <dt className={term}>{t("diagnostics.system.arch")}</dt>
          <dd className="qvn-mono text-sm text-fg">{reply.arch}</dd>
        </div>
        <div className={row}>
          <dt className={term}>{t("diagnostics.system.threads")}</dt>
          <dd className="text-sm text-fg tabular-nums">{formatNumber(reply.threads, lang)}</dd>
        </div>
        {reply.ruleError !== null && reply.ruleError !== "" && (
          <div className={row}>
            <dt className={term}>{t("diagnostics.system.ruleError")}</dt>
            <dd className="text-sm whitespace-pre-wrap text-high">{reply.ruleError}</dd>
          </div>
        )}
      </dl>
    </Card>
  );
}
