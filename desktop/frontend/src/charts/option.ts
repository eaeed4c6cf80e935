// The chart description handed to ECharts, and the base every chart starts from.
import type {
  BarSeriesOption,
  GraphSeriesOption,
  LineSeriesOption,
  PieSeriesOption,
} from "echarts/charts";
import type {
  AriaComponentOption,
  DataZoomComponentOption,
  GridComponentOption,
  LegendComponentOption,
  TitleComponentOption,
  TooltipComponentOption,
} from "echarts/components";
import type { ComposeOption } from "echarts/core";
import type { ChartColors } from "./colors";

export type ChartOption = ComposeOption<
  | PieSeriesOption
  | BarSeriesOption
  | GraphSeriesOption
  | LineSeriesOption
  | TooltipComponentOption
  | GridComponentOption
  | LegendComponentOption
  | DataZoomComponentOption
  | AriaComponentOption
  | TitleComponentOption
>;

export const FONT_FAMILY = '"Inter Variable", "Segoe UI", sans-serif';
export const TOOLTIP_SHADOW = "0 10px 30px -12px rgba(0,0,0,.5)";
export const ANIMATION_MS = 500;

/**
 * The whole description for one (re)configuration: the base look, animation unless reduced motion
 * is preferred, then the page's own description, which wins where both say something. Every
 * series gets a pointer cursor only when the chart reports clicks. The library's accessibility
 * module writes its description onto the chart's box: it is given the box's own (translated)
 * name, so that the name does not turn into the library's English summary.
 */
export function composeOption(
  own: ChartOption,
  colors: ChartColors,
  reducedMotion: boolean,
  clickable: boolean,
  ariaLabel: string,
): ChartOption {
  const merged: ChartOption = {
    backgroundColor: "transparent",
    textStyle: { fontFamily: FONT_FAMILY, color: colors.muted },
    aria: { enabled: true, decal: { show: false }, label: { description: ariaLabel } },
    tooltip: {
      backgroundColor: colors.surface,
      borderColor: colors.line,
      textStyle: { color: colors.fg, fontSize: 12 },
      extraCssText: `border-radius:10px;box-shadow:${TOOLTIP_SHADOW};`,
    },
    animation: !reducedMotion,
    animationDuration: ANIMATION_MS,
    ...own,
  };
  if (reducedMotion) merged.animation = false;
  const cursor = clickable ? "pointer" : "default";
  const series = merged.series;
  if (Array.isArray(series)) merged.series = series.map((s) => ({ cursor, ...s }));
  else if (series !== undefined) merged.series = { cursor, ...series };
  return merged;
}
