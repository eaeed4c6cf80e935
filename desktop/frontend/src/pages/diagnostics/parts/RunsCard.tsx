// The scan history table: newest first, twelve rows until "Show all".
import { ChevronDown, ChevronUp } from "lucide-react";
import { useCallback, useState } from "react";
import { Button, Card, EmptyState, Tag } from "../../../components";
import { TableScroll } from "../../../components/TableScroll";
import { formatBytes, formatDateTime, formatDuration, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { TranslationKey } from "../../../i18n/translate";
import type { ScanRun } from "../../../ipc/types";
import { RUNS_PAGE, speedText, visibleRuns } from "../model";

const MODES = ["quick", "full", "deep", "privacy"] as const;

/** The label of a scan mode, or the mode's own text when this version does not know it. */
export function useModeLabel(): (mode: string) => string {
  const t = useTranslate();
  return useCallback(
    (mode: string) =>
      (MODES as readonly string[]).includes(mode) ? t(`mode.${mode}` as TranslationKey) : mode,
    [t],
  );
}

export function RunsCard({ runs }: { runs: readonly ScanRun[] }) {
  const t = useTranslate();
  const lang = useLang();
  const modeLabel = useModeLabel();
  const [expanded, setExpanded] = useState(false);
  const rows = visibleRuns(runs, expanded);
  const unit = t("diagnostics.perf.axis");
  const th = "py-2 pr-4 font-medium whitespace-nowrap";
  const num = "py-2 pr-4 text-right tabular-nums whitespace-nowrap";
  // The table reaches the card's edges, so that its kept first column does; the first and last
  // cells keep the card's padding.
  const first = "pl-5";
  const last = "pr-5";

  return (
    <Card
      title={t("diagnostics.runs.title")}
      subtitle={t("diagnostics.runs.subtitle")}
      actions={
        runs.length > RUNS_PAGE ? (
          <Button
            variant="ghost"
            size="sm"
            icon={expanded ? ChevronUp : ChevronDown}
            aria-expanded={expanded}
            onClick={() => {
              setExpanded(!expanded);
            }}
          >
            {expanded
              ? t("diagnostics.runs.showFewer")
              : t("diagnostics.runs.showAll", { n: runs.length })}
          </Button>
        ) : undefined
      }
    >
      {runs.length === 0 ? (
        <EmptyState title={t("diagnostics.runs.empty")} body={t("diagnostics.runs.emptyBody")} />
      ) : (
        <TableScroll label={t("diagnostics.runs.caption")} className="-mx-5">
          <table className="qvn-sticky-first w-full min-w-[900px] text-left text-sm">
            <caption className="sr-only">{t("diagnostics.runs.caption")}</caption>
            <thead className="text-[11px] tracking-wider text-fg-subtle uppercase">
              <tr className="border-b border-line">
                <th scope="col" className={`${th} ${first}`}>
                  {t("diagnostics.runs.when")}
                </th>
                <th scope="col" className={th}>
                  {t("diagnostics.runs.mode")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.files")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.unchanged")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.bytes")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.duration")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.speed")}
                </th>
                <th scope="col" className={`${th} text-right`}>
                  {t("diagnostics.runs.findings")}
                </th>
                <th scope="col" className={`${th} ${last}`}>
                  {t("diagnostics.runs.state")}
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.map((run) => {
                const speed = speedText(run);
                return (
                  <tr key={run.id} className="border-b border-line last:border-b-0">
                    <td className={`py-2 pr-4 whitespace-nowrap ${first}`}>
                      <span className="mr-2 text-fg-subtle">#{run.id}</span>
                      {formatDateTime(run.finished_at, lang)}
                    </td>
                    <td className="py-2 pr-4">{modeLabel(run.mode)}</td>
                    <td className={num}>{formatNumber(run.files_scanned, lang)}</td>
                    <td className={`${num} text-fg-muted`}>
                      {formatNumber(run.files_unchanged, lang)}
                    </td>
                    <td className={num}>{formatBytes(run.bytes)}</td>
                    <td className={num}>{formatDuration(run.duration_ms)}</td>
                    <td className={num}>{speed === null ? "—" : `${speed} ${unit}`}</td>
                    <td className={num}>{formatNumber(run.findings, lang)}</td>
                    <td className={`py-2 ${last}`}>
                      {run.cancelled ? (
                        <Tag tone="warn">{t("diagnostics.runs.cancelled")}</Tag>
                      ) : (
                        <Tag tone="success">{t("diagnostics.runs.completed")}</Tag>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </TableScroll>
      )}
    </Card>
  );
}
