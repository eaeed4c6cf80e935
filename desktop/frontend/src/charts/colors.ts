// The theme's colours as a chart needs them, read from the document root each time.

export interface ChartColors {
  fg: string;
  muted: string;
  subtle: string;
  line: string;
  surface: string;
  surface2: string;
  accent: string;
  sky: string;
  critical: string;
  high: string;
  medium: string;
  low: string;
  info: string;
  success: string;
  /** Colours for series without a meaning of their own, accent and sky first. */
  series: string[];
}

const VARIABLES = {
  fg: "--qvn-fg",
  muted: "--qvn-fg-muted",
  subtle: "--qvn-fg-subtle",
  line: "--qvn-line",
  surface: "--qvn-surface",
  surface2: "--qvn-surface-2",
  accent: "--qvn-accent",
  sky: "--qvn-sky",
  critical: "--qvn-critical",
  high: "--qvn-high",
  medium: "--qvn-medium",
  low: "--qvn-low",
  info: "--qvn-info",
  success: "--qvn-success",
} as const satisfies Record<Exclude<keyof ChartColors, "series">, string>;

/** A variable that is not set reads as this grey. */
export const UNSET_COLOR = "#888";

/** The chart colours from the theme variables in force on `root`. */
export function readChartColors(root: Element = document.documentElement): ChartColors {
  const style = getComputedStyle(root);
  const read = (name: string) => style.getPropertyValue(name).trim() || UNSET_COLOR;
  const named = Object.fromEntries(
    Object.entries(VARIABLES).map(([field, variable]) => [field, read(variable)]),
  ) as Record<keyof typeof VARIABLES, string>;
  return {
    ...named,
    series: [
      named.accent,
      named.sky,
      "#a78bfa",
      "#f472b6",
      "#fb923c",
      "#facc15",
      "#4ade80",
      "#94a3b8",
    ],
  };
}

/** The names of the single colours, for callers that let the user of a chart pick one. */
export type ChartColorName = keyof typeof VARIABLES;
