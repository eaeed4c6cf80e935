// The scan performance chart: throughput of the newest runs, oldest to newest.
import { useCallback, useMemo } from "react";
import { Chart, type ChartColors } from "../../../charts";
import { Card } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import type { ScanRun } from "../../../ipc/types";
import { throughputOption } from "../chart";
import { hasThroughput, throughputSeries } from "../model";
import { useModeLabel } from "./RunsCard";

export function ThroughputCard({ runs }: { runs: readonly ScanRun[] }) {
  const t = useTranslate();
  const modeLabel = useModeLabel();
  const series = useMemo(() => throughputSeries(runs), [runs]);
  const unit = t("diagnostics.perf.axis");
  const option = useCallback(
    (colors: ChartColors) => throughputOption(series, { unit, modeLabel }, colors),
    [series, unit, modeLabel],
  );
  return (
    <Card title={t("diagnostics.perf.title")} subtitle={t("diagnostics.perf.subtitle")}>
      {hasThroughput(series) ? (
        <Chart height={240} ariaLabel={t("diagnostics.perf.aria")} option={option} />
      ) : (
        <p className="flex min-h-24 items-center justify-center text-sm text-fg-muted">
          {t("diagnostics.perf.empty")}
        </p>
      )}
    </Card>
  );
}
