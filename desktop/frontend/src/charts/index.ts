// Charts: the one chart component (its library loads on first use), the bar list, and the
// helpers that keep data out of tooltip HTML.
export { Chart } from "./Chart";
export type { ChartClick, ChartProps } from "./types";
export type { ChartOption } from "./option";
export { readChartColors, type ChartColors, type ChartColorName } from "./colors";
export { sanitizeText, escapeHtml, truncateLabel } from "./text";
export {
  tooltipStyle,
  categoryAxis,
  valueAxis,
  tooltipRow,
  tooltipTitle,
  tooltipNote,
  dataKey,
  mergeLook,
} from "./presets";
export { BarList, barListHeight, barListOption, type BarItem, type BarListProps } from "./BarList";
