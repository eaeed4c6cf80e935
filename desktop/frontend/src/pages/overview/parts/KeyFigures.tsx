// The eight key figures: totals of the current results and facts of the last scan run.
import {
  Clock,
  FileSearch,
  Fingerprint,
  History,
  Layers,
  MessagesSquare,
  OctagonAlert,
  ShieldAlert,
} from "lucide-react";
import { RelativeTime, StatCard } from "../../../components";
import { formatBytes, formatDateTime, formatDuration, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { Snapshot } from "../../../ipc/types";
import { useChartText } from "../../../shared/pageStates";
import type { FindingsLink } from "../../../store/store";
import { KEY_FIGURE_LINKS, type SeverityCounts } from "../model";

export interface KeyFiguresProps {
  snapshot: Snapshot;
  counts: SeverityCounts;
  openHigh: number;
  onFilter: (link: FindingsLink) => void;
}

export function KeyFigures({ snapshot, counts, openHigh, onFilter }: KeyFiguresProps) {
  const t = useTranslate();
  const lang = useLang();
  const { label } = useChartText();
  const n = (value: number) => formatNumber(value, lang);
  const { summary, last_run: run, suppressed } = snapshot;
  const noScan = t("scan.noData");
  return (
    <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
      <StatCard
        label={t("overview.kpi.total")}
        value={n(summary.total)}
        hint={
          suppressed > 0
            ? t("overview.kpi.suppressed", { n: n(suppressed) })
            : t("overview.kpi.totalHint")
        }
        icon={Layers}
        onClick={() => {
          onFilter(KEY_FIGURE_LINKS.total);
        }}
      />
      <StatCard
        label={t("overview.kpi.critical")}
        value={n(counts.critical)}
        hint={t("overview.kpi.criticalHint", { high: n(counts.high) })}
        icon={OctagonAlert}
        tone={counts.critical > 0 ? "var(--qvn-critical)" : undefined}
        onClick={() => {
          onFilter(KEY_FIGURE_LINKS.critical);
        }}
      />
      <StatCard
        label={t("overview.kpi.openHigh")}
        value={n(openHigh)}
        hint={t("overview.kpi.openHighHint")}
        icon={ShieldAlert}
        tone={openHigh > 0 ? "var(--qvn-high)" : undefined}
        onClick={() => {
          onFilter(KEY_FIGURE_LINKS.openHigh);
        }}
      />
      <StatCard
        label={t("overview.kpi.unique")}
        value={n(summary.unique_fingerprints)}
        hint={t("overview.kpi.uniqueHint", { n: summary.privacy_findings })}
        icon={Fingerprint}
        onClick={() => {
          onFilter(KEY_FIGURE_LINKS.unique);
        }}
      />
      <StatCard
        label={t("overview.kpi.files")}
        value={run ? n(run.files_scanned) : "—"}
        hint={
          run
            ? t("overview.kpi.filesHint", {
                unchanged: n(run.files_unchanged),
                bytes: formatBytes(run.bytes),
              })
            : noScan
        }
        icon={FileSearch}
      />
      <StatCard
        label={t("overview.kpi.sessions")}
        value={n(summary.sessions_with_findings)}
        hint={t("overview.kpi.sessionsHint", { files: summary.files_with_findings })}
        icon={MessagesSquare}
      />
      <StatCard
        label={t("overview.kpi.lastScan")}
        value={run ? <RelativeTime time={run.finished_at} lang={lang} /> : "—"}
        hint={
          run ? `${formatDateTime(run.finished_at, lang)} · ${label("mode", run.mode)}` : noScan
        }
        icon={History}
      />
      <StatCard
        label={t("overview.kpi.duration")}
        value={run ? formatDuration(run.duration_ms) : "—"}
        hint={run ? t("overview.kpi.durationHint", { version: run.rules_version }) : noScan}
        icon={Clock}
      />
    </div>
  );
}
