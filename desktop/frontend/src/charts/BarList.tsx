import { useCallback, useMemo } from "react";
import { useLang } from "../i18n/hooks";
import { formatNumber } from "../i18n/format";
import { Chart } from "./Chart";
import type { ChartColorName, ChartColors } from "./colors";
import type { ChartOption } from "./option";
import { dataKey, tooltipNote, tooltipRow, tooltipStyle, tooltipTitle } from "./presets";
import { truncateLabel } from "./text";
import type { ChartClick } from "./types";

export interface BarItem {
  /** Handed back on a click. */
  key: string;
  label: string;
  value: number;
  /** Shown under the value in the tooltip. */
  note?: string;
}

/** One row of 30 px a bar plus 12 px, never below 96 px. */
export function barListHeight(count: number): number {
  return Math.max(96, 30 * count + 12);
}

interface BarDatum {
  value: number;
  key: string;
  label: string;
  note?: string;
}

/** The description of a horizontal bar list, first item at the top. */
export function barListOption(
  items: readonly BarItem[],
  unit: string,
  color: ChartColorName,
  labelWidth: number,
  lang: string,
): (colors: ChartColors) => ChartOption {
  const labelChars = Math.floor(labelWidth / 6.2);
  const data: BarDatum[] = items.map((i) => ({
    value: i.value,
    key: i.key,
    label: i.label,
    ...(i.note !== undefined && { note: i.note }),
  }));
  return (colors) => ({
    grid: {
      top: 4,
      bottom: 4,
      left: 4,
      right: 44,
      outerBoundsMode: "same",
      outerBoundsContain: "axisLabel",
    },
    xAxis: { type: "value", axisLabel: { show: false }, splitLine: { show: false } },
    yAxis: {
      type: "category",
      inverse: true,
      data: items.map((i) => truncateLabel(i.label, labelChars)),
      axisLine: { show: false },
      axisTick: { show: false },
      axisLabel: { color: colors.muted, fontSize: 12, width: labelWidth, overflow: "truncate" },
    },
    tooltip: tooltipStyle(colors, {
      trigger: "item",
      formatter: (params: unknown) => {
        const { data: item, marker } = params as { data: BarDatum; marker: unknown };
        return (
          tooltipTitle(item.label) +
          tooltipRow(marker, unit, formatNumber(item.value, lang)) +
          (item.note !== undefined ? tooltipNote(item.note) : "")
        );
      },
    }),
    series: [
      {
        type: "bar",
        data: data as unknown as number[],
        barMaxWidth: 14,
        barMinHeight: 2,
        itemStyle: { color: colors[color], borderRadius: [0, 4, 4, 0] },
        emphasis: { itemStyle: { opacity: 0.8 } },
        label: {
          show: true,
          position: "right",
          color: colors.fg,
          fontSize: 12,
          formatter: (p: unknown) => formatNumber((p as { value: number }).value, lang),
        },
      },
    ],
  });
}

export interface BarListProps {
  items: readonly BarItem[];
  /** The name of the values, shown in the tooltip. */
  unit: string;
  ariaLabel: string;
  /** Receives the clicked item's key; without it the bars are not clickable. */
  onPick?: (key: string) => void;
  color?: ChartColorName;
  labelWidth?: number;
}

/** A horizontal bar chart of labelled values. */
export function BarList({
  items,
  unit,
  ariaLabel,
  onPick,
  color = "accent",
  labelWidth = 150,
}: BarListProps) {
  const lang = useLang();
  const option = useMemo(
    () => barListOption(items, unit, color, labelWidth, lang),
    [items, unit, color, labelWidth, lang],
  );
  const onClick = useCallback(
    (event: ChartClick) => {
      const key = dataKey(event.data);
      if (key !== null) onPick?.(key);
    },
    [onPick],
  );
  return (
    <Chart
      option={option}
      height={barListHeight(items.length)}
      ariaLabel={ariaLabel}
      onClick={onPick ? onClick : undefined}
    />
  );
}
