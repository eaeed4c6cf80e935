// The Overview's chart descriptions: the severity donut, the exposure timeline and new versus
// resolved secrets per run. Pure functions from the model (and the interface texts) to a
// function of the theme's colours, as the chart component takes it.
import type { ChartColors } from "../../charts/colors";
import type { ChartOption } from "../../charts/option";
import {
  categoryAxis,
  tooltipNote,
  tooltipRow,
  tooltipStyle,
  tooltipTitle,
  valueAxis,
} from "../../charts/presets";
import { truncateLabel } from "../../charts/text";
import { formatDateTime, formatDuration, formatNumber, formatPercent } from "../../i18n/format";
import type { Lang, Params, TranslationKey } from "../../i18n/translate";
import type { Severity } from "../../ipc/types";
import { SEVERITIES, type RunPoint, type SeverityCounts, type Timeline } from "./model";

export type ColorOption = (colors: ChartColors) => ChartOption;

/** The interface texts a chart description needs (the shape of the shared chart texts). */
export interface ChartTexts {
  lang: Lang;
  t: (key: TranslationKey, params?: Params) => string;
  /** The text of `namespace.key`, or the cleaned key when the dictionary has none. */
  label: (namespace: string, key: string) => string;
}

/** What an ECharts tooltip formatter receives for one item. */
interface TipParams {
  marker?: unknown;
  seriesName?: string;
  name?: string;
  dataIndex?: number;
  value?: unknown;
  data?: unknown;
}

/**
 * The chart's accessible description: the chart library writes its own over the box's label
 * unless it is given one.
 */
export function ariaOf(description: string): ChartOption["aria"] {
  return { enabled: true, decal: { show: false }, label: { description } };
}

function asList(params: unknown): TipParams[] {
  return (Array.isArray(params) ? params : [params]) as TipParams[];
}

// ---------------------------------------------------------------------------------------------
// Severity donut

export const DONUT_SIZE = 168;

export function severityDonut(
  counts: SeverityCounts,
  total: number,
  text: ChartTexts,
): ColorOption {
  const { t, lang } = text;
  return (c) => ({
    aria: ariaOf(t("overview.severity.aria")),
    tooltip: {
      ...tooltipStyle(c),
      trigger: "item",
      formatter: (params: unknown) => {
        const [p] = asList(params);
        const count = typeof p?.value === "number" ? p.value : 0;
        return (
          tooltipTitle(p?.name ?? "") +
          tooltipRow(p?.marker, t("overview.unit.findings"), formatNumber(count, lang)) +
          tooltipNote(t("overview.tip.share", { pct: formatPercent(count, total) }))
        );
      },
    },
    series: [
      {
        type: "pie",
        name: t("overview.severity.title"),
        radius: ["62%", "88%"],
        avoidLabelOverlap: false,
        label: { show: false },
        labelLine: { show: false },
        itemStyle: { borderColor: c.surface, borderWidth: 2 },
        emphasis: { scale: true, scaleSize: 4, label: { show: false } },
        data: SEVERITIES.filter((s) => counts[s] > 0).map((s) => ({
          key: s,
          name: t(`severity.${s}`),
          value: counts[s],
          itemStyle: { color: c[s] },
        })),
      },
    ],
  });
}

// ---------------------------------------------------------------------------------------------
// Timeline

/** Above this many buckets the timeline can be zoomed and gets a slider. */
export const ZOOM_BUCKETS = 70;

const dayFormats = new Map<string, Intl.DateTimeFormat>();

function utcFormat(lang: Lang, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const locale = lang === "nl" ? "nl-NL" : "en-GB";
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = dayFormats.get(key);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(locale, { timeZone: "UTC", ...options });
    dayFormats.set(key, format);
  }
  return format;
}

function utcDay(day: string): Date {
  return new Date(`${day}T00:00:00Z`);
}

/** The axis label of a bucket: month and year per month, else day and month, in UTC. */
export function bucketLabel(
  from: string,
  granularity: Timeline["granularity"],
  lang: Lang,
): string {
  const options: Intl.DateTimeFormatOptions =
    granularity === "month"
      ? { month: "short", year: "numeric" }
      : { day: "numeric", month: "short" };
  return utcFormat(lang, options).format(utcDay(from));
}

/** The tooltip title of a bucket: the full date, the week's two dates, or the month. */
export function bucketTitle(
  bucket: { from: string; to: string },
  granularity: Timeline["granularity"],
  lang: Lang,
): string {
  if (granularity === "month") return bucketLabel(bucket.from, granularity, lang);
  const full = utcFormat(lang, { day: "numeric", month: "long", year: "numeric" });
  if (granularity === "day") return full.format(utcDay(bucket.from));
  return `${full.format(utcDay(bucket.from))} – ${full.format(utcDay(bucket.to))}`;
}

/** The key a timeline bar segment carries: its severity and the bucket's first and last day. */
export function segmentKey(severity: Severity, from: string, to: string): string {
  return `${severity}|${from}|${to}`;
}

export function parseSegmentKey(
  key: string,
): { severity: Severity; from: string; to: string } | null {
  const [severity, from, to] = key.split("|");
  if (!severity || !from || !to || !(SEVERITIES as readonly string[]).includes(severity))
    return null;
  return { severity: severity as Severity, from, to };
}

export function timelineOption(timeline: Timeline, text: ChartTexts): ColorOption {
  const { t, lang } = text;
  const { buckets, granularity } = timeline;
  const zoom = buckets.length > ZOOM_BUCKETS;
  // Bottom to top: critical first.
  return (c) => ({
    aria: ariaOf(t("overview.timeline.aria")),
    grid: {
      left: 4,
      right: 4,
      top: 28,
      bottom: zoom ? 28 : 4,
      outerBoundsMode: "same",
      outerBoundsContain: "axisLabel",
    },
    legend: {
      top: 0,
      icon: "roundRect",
      itemWidth: 10,
      itemHeight: 10,
      textStyle: { color: c.muted, fontSize: 11 },
    },
    tooltip: {
      ...tooltipStyle(c),
      trigger: "axis",
      axisPointer: { type: "shadow" },
      formatter: (params: unknown) => {
        const list = asList(params);
        const bucket = buckets[list[0]?.dataIndex ?? -1];
        if (!bucket) return "";
        const rows = [...list]
          .reverse()
          .filter((p) => typeof p.value === "number" && p.value > 0)
          .map((p) => tooltipRow(p.marker, p.seriesName, formatNumber(p.value as number, lang)));
        return (
          tooltipTitle(bucketTitle(bucket, granularity, lang)) +
          rows.join("") +
          tooltipRow("", t("misc.total"), formatNumber(bucket.total, lang))
        );
      },
    },
    xAxis: categoryAxis(c, {
      type: "category" as const,
      data: buckets.map((b) => bucketLabel(b.from, granularity, lang)),
      axisLabel: { hideOverlap: true },
    }),
    yAxis: valueAxis(c, { type: "value" as const }),
    dataZoom: zoom
      ? [
          { type: "inside" },
          {
            type: "slider",
            height: 14,
            bottom: 4,
            borderColor: c.line,
            textStyle: { color: c.subtle },
          },
        ]
      : [],
    series: SEVERITIES.map((s) => ({
      type: "bar" as const,
      name: t(`severity.${s}`),
      stack: "severity",
      barMaxWidth: 22,
      emphasis: { focus: "series" as const },
      itemStyle: { color: c[s], borderColor: c.surface, borderWidth: zoom ? 0 : 1 },
      data: buckets.map((b) => ({ value: b.counts[s], key: segmentKey(s, b.from, b.to) })),
    })),
  });
}

// ---------------------------------------------------------------------------------------------
// New versus resolved

const runFormats = new Map<Lang, Intl.DateTimeFormat>();

function runTime(point: RunPoint): number | null {
  for (const text of [point.finishedAt, point.startedAt]) {
    const ms = text ? Date.parse(text) : Number.NaN;
    if (!Number.isNaN(ms)) return ms;
  }
  return null;
}

/** A run's axis label: day, month, hour and minute of its end (else start), or "#id". */
export function runLabel(point: RunPoint, lang: Lang): string {
  const ms = runTime(point);
  if (ms === null) return truncateLabel(`#${point.id}`, 18);
  let format = runFormats.get(lang);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(lang === "nl" ? "nl-NL" : "en-GB", {
      day: "numeric",
      month: "short",
      hour: "2-digit",
      minute: "2-digit",
    });
    runFormats.set(lang, format);
  }
  return truncateLabel(format.format(new Date(ms)), 18);
}

/**
 * The tooltip title of a run: its full time, mode and duration. The duration is the run's stored
 * one; the times, to the second only, give it only for a run without one.
 */
export function runTitle(point: RunPoint, text: ChartTexts): string {
  const ms = runTime(point);
  const parts = [
    ms === null ? `#${point.id}` : formatDateTime(new Date(ms).toISOString(), text.lang),
    text.label("mode", point.mode),
  ];
  const started = Date.parse(point.startedAt);
  const finished = Date.parse(point.finishedAt);
  if (Number.isFinite(point.durationMs) && point.durationMs >= 0) {
    parts.push(formatDuration(point.durationMs));
  } else if (!Number.isNaN(started) && !Number.isNaN(finished)) {
    parts.push(formatDuration(Math.max(0, finished - started)));
  }
  return parts.join(" · ");
}

export function historyOption(points: readonly RunPoint[], text: ChartTexts): ColorOption {
  const { t, lang } = text;
  return (c) => ({
    aria: ariaOf(t("overview.history.aria")),
    grid: {
      left: 4,
      right: 4,
      top: 28,
      bottom: 4,
      outerBoundsMode: "same",
      outerBoundsContain: "axisLabel",
    },
    legend: {
      top: 0,
      icon: "roundRect",
      itemWidth: 10,
      itemHeight: 10,
      textStyle: { color: c.muted, fontSize: 11 },
    },
    tooltip: {
      ...tooltipStyle(c),
      trigger: "axis",
      axisPointer: { type: "shadow" },
      formatter: (params: unknown) => {
        const list = asList(params);
        const point = points[list[0]?.dataIndex ?? -1];
        if (!point) return "";
        return (
          tooltipTitle(runTitle(point, text)) +
          list
            .map((p) => tooltipRow(p.marker, p.seriesName, formatNumber(Number(p.value), lang)))
            .join("") +
          tooltipNote(t("overview.history.tipFindings", { n: point.findings })) +
          (point.cancelled ? tooltipNote(t("overview.history.cancelled")) : "")
        );
      },
    },
    xAxis: categoryAxis(c, {
      type: "category" as const,
      data: points.map((p) => runLabel(p, lang)),
      axisLabel: { hideOverlap: true },
    }),
    yAxis: valueAxis(c, { type: "value" as const }),
    series: [
      {
        type: "bar",
        name: t("overview.history.new"),
        barMaxWidth: 12,
        barGap: "20%",
        itemStyle: { color: c.sky, borderRadius: [3, 3, 0, 0] },
        data: points.map((p) => p.newSecrets),
      },
      {
        type: "bar",
        name: t("overview.history.resolved"),
        barMaxWidth: 12,
        barGap: "20%",
        itemStyle: { color: c.success, borderRadius: [3, 3, 0, 0] },
        data: points.map((p) => p.closed),
      },
    ],
  });
}
