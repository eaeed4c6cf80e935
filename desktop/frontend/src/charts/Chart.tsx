import { lazy, Suspense } from "react";
import { joinClasses } from "../components";
import { DEFAULT_CHART_HEIGHT, type ChartProps } from "./types";

const ChartCanvas = lazy(() => import("./ChartCanvas"));

/**
 * A canvas chart in the theme's colours that follows its box's size and reports clicks. The chart
 * library is fetched with the first chart shown; until then the box keeps its place.
 */
export function Chart(props: ChartProps) {
  const { height = DEFAULT_CHART_HEIGHT, ariaLabel, className } = props;
  return (
    <Suspense
      fallback={
        <div
          role="img"
          aria-label={ariaLabel}
          aria-busy="true"
          className={joinClasses("w-full", className)}
          style={{ height }}
        />
      }
    >
      <ChartCanvas {...props} />
    </Suspense>
  );
}
