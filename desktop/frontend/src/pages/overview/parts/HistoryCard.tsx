// New versus resolved secrets over the last scan runs.
import { useMemo } from "react";
import { Card } from "../../../components";
import { Chart } from "../../../charts/Chart";
import { ChartPlaceholder } from "../../../shared/pageStates";
import { historyOption } from "../charts";
import type { RunPoint } from "../model";
import { ScopeTag } from "./ScopeTag";
import { useChartText } from "../../../shared/pageStates";

export function HistoryCard({ points }: { points: readonly RunPoint[] }) {
  const text = useChartText();
  const { t } = text;
  const option = useMemo(() => historyOption(points, text), [points, text]);
  return (
    <Card
      title={t("overview.history.title")}
      subtitle={t("overview.history.subtitle")}
      actions={<ScopeTag history />}
    >
      {points.length === 0 ? (
        <ChartPlaceholder height={220}>{t("overview.history.empty")}</ChartPlaceholder>
      ) : (
        <Chart option={option} height={220} ariaLabel={t("overview.history.aria")} />
      )}
      <p className="mt-2 text-xs text-fg-subtle">{t("overview.history.note")}</p>
    </Card>
  );
}
