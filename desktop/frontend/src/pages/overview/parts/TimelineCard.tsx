// The exposure timeline: findings per day, week or month, stacked by severity.
import { useCallback, useMemo } from "react";
import { Card } from "../../../components";
import { Chart } from "../../../charts/Chart";
import { dataKey } from "../../../charts/presets";
import { ChartPlaceholder } from "../../../shared/pageStates";
import type { FindingsLink } from "../../../store/store";
import { parseSegmentKey, timelineOption } from "../charts";
import { segmentLink, type Timeline } from "../model";
import { ScopeTag } from "./ScopeTag";
import { useChartText } from "../../../shared/pageStates";

const PER = {
  day: "overview.timeline.perDay",
  week: "overview.timeline.perWeek",
  month: "overview.timeline.perMonth",
} as const;

export interface TimelineCardProps {
  timeline: Timeline;
  onFilter: (link: FindingsLink) => void;
}

export function TimelineCard({ timeline, onFilter }: TimelineCardProps) {
  const text = useChartText();
  const { t } = text;
  const option = useMemo(() => timelineOption(timeline, text), [timeline, text]);
  const onClick = useCallback(
    (item: { data?: unknown }) => {
      const segment = parseSegmentKey(dataKey(item.data) ?? "");
      if (segment) onFilter(segmentLink(segment, segment.severity));
    },
    [onFilter],
  );
  return (
    <Card
      title={t("overview.timeline.title")}
      subtitle={`${t("overview.timeline.subtitle")} · ${t(PER[timeline.granularity])}`}
      actions={<ScopeTag />}
    >
      {timeline.buckets.length === 0 ? (
        <ChartPlaceholder height={240}>{t("overview.timeline.empty")}</ChartPlaceholder>
      ) : (
        <Chart
          option={option}
          height={260}
          onClick={onClick}
          ariaLabel={t("overview.timeline.aria")}
        />
      )}
      {timeline.undated > 0 && (
        <p className="mt-2 text-xs text-fg-subtle">
          {t("overview.timeline.undated", { n: timeline.undated })}
        </p>
      )}
    </Card>
  );
}
