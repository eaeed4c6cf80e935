// The throughput chart's description: one bar per run, oldest to newest.
import {
  categoryAxis,
  sanitizeText,
  tooltipRow,
  tooltipTitle,
  valueAxis,
  type ChartColors,
  type ChartOption,
} from "../../charts";
import type { ThroughputPoint } from "./model";

export interface ThroughputTexts {
  /** The unit on the value axis and after each value ("MB/s"). */
  unit: string;
  /** The display name of a scan mode. */
  modeLabel: (mode: string) => string;
}

const LABEL_SEPARATOR = " · ";

/** "#12 · Full": the run's id and mode; the axis shows only the id. */
export function runLabel(point: ThroughputPoint, texts: ThroughputTexts): string {
  return `#${point.id}${LABEL_SEPARATOR}${sanitizeText(texts.modeLabel(point.mode))}`;
}

/** A value as the tooltip writes it: one decimal and the unit, "—" for none. */
export function throughputText(value: unknown, unit: string): string {
  return typeof value === "number" && Number.isFinite(value) ? `${value.toFixed(1)} ${unit}` : "—";
}

interface AxisItem {
  name?: unknown;
  value?: unknown;
  marker?: unknown;
}

export function throughputOption(
  series: readonly ThroughputPoint[],
  texts: ThroughputTexts,
  colors: ChartColors,
) {
  return {
    // Insets measured from the labels' outer edge: labels stay inside the box.
    grid: {
      left: 8,
      right: 12,
      top: 28,
      bottom: 4,
      outerBoundsMode: "same",
      outerBoundsContain: "axisLabel",
    },
    tooltip: {
      trigger: "axis",
      axisPointer: { type: "shadow" },
      // Every text passes through the escaping helpers.
      formatter: (params: unknown) => {
        const items = (Array.isArray(params) ? params : [params]) as AxisItem[];
        const first = items[0];
        if (first === undefined) return "";
        return (
          tooltipTitle(first.name) +
          items
            .map((i) => tooltipRow(i.marker, texts.unit, throughputText(i.value, texts.unit)))
            .join("")
        );
      },
    },
    xAxis: categoryAxis(colors, {
      type: "category",
      data: series.map((p) => runLabel(p, texts)),
      axisLabel: {
        hideOverlap: true,
        formatter: (label: string) => label.split(LABEL_SEPARATOR)[0] ?? label,
      },
    }),
    yAxis: valueAxis(colors, {
      type: "value",
      name: texts.unit,
      nameTextStyle: { color: colors.subtle },
    }),
    series: [
      {
        type: "bar",
        name: texts.unit,
        data: series.map((p) => p.mbps),
        barMaxWidth: 18,
        barCategoryGap: "35%",
        itemStyle: { color: colors.accent, borderRadius: [4, 4, 0, 0] },
        emphasis: { itemStyle: { color: colors.sky } },
      },
    ],
  } satisfies ChartOption;
}
