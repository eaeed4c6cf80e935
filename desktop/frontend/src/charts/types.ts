import type { ECElementEvent } from "echarts/core";
import type { ChartColors } from "./colors";
import type { ChartOption } from "./option";

/** A click on a chart item; `data` is the item's entry in the description (it may carry a key). */
export type ChartClick = ECElementEvent;

export interface ChartProps {
  /** Builds the description from the theme's colours; a new function redraws the chart. */
  option: (colors: ChartColors) => ChartOption;
  /** Pixels; 260 when absent. */
  height?: number;
  onClick?: (event: ChartClick) => void;
  ariaLabel: string;
  className?: string;
}

export const DEFAULT_CHART_HEIGHT = 260;
