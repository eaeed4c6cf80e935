// The chart itself, on ECharts. This module and the library load in a chunk of their own, the
// first time a chart is shown (see Chart.tsx).
import { BarChart, GraphChart, LineChart, PieChart } from "echarts/charts";
import {
  AriaComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  GridComponent,
  LegendComponent,
  TitleComponent,
  TooltipComponent,
} from "echarts/components";
import { init, use as registerModules, type EChartsType } from "echarts/core";
import { LabelLayout } from "echarts/features";
import { CanvasRenderer } from "echarts/renderers";
import { useEffect, useRef } from "react";
import { joinClasses } from "../components";
import { readChartColors } from "./colors";
import { prefersReducedMotion, useRootTheme } from "./environment";
import { composeOption } from "./option";
import { DEFAULT_CHART_HEIGHT, type ChartProps } from "./types";

registerModules([
  PieChart,
  BarChart,
  GraphChart,
  LineChart,
  TooltipComponent,
  GridComponent,
  LegendComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  AriaComponent,
  TitleComponent,
  // Without it a chart's `labelLayout` (overlapping labels hidden) is silently ignored.
  LabelLayout,
  CanvasRenderer,
]);

export default function ChartCanvas({
  option,
  height = DEFAULT_CHART_HEIGHT,
  onClick,
  ariaLabel,
  className,
}: ChartProps) {
  const box = useRef<HTMLDivElement>(null);
  const chart = useRef<EChartsType | null>(null);
  const latestClick = useRef(onClick);
  const theme = useRootTheme();

  useEffect(() => {
    latestClick.current = onClick;
  });

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const instance = init(element, undefined, { renderer: "canvas" });
    chart.current = instance;
    instance.on("click", (event) => {
      latestClick.current?.(event);
    });
    const observer =
      typeof ResizeObserver === "function"
        ? new ResizeObserver(() => {
            instance.resize();
          })
        : null;
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      instance.dispose();
      chart.current = null;
    };
  }, []);

  const clickable = onClick !== undefined;
  useEffect(() => {
    const instance = chart.current;
    if (!instance) return;
    const colors = readChartColors();
    instance.setOption(
      composeOption(option(colors), colors, prefersReducedMotion(), clickable, ariaLabel),
      {
        notMerge: true,
      },
    );
  }, [option, theme, clickable, ariaLabel]);

  return (
    <div
      ref={box}
      role="img"
      aria-label={ariaLabel}
      className={joinClasses("w-full", className)}
      style={{ height }}
    />
  );
}
