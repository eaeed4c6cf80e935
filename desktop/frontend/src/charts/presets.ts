// Building blocks of chart descriptions: the tooltip look, the two axis looks and the HTML of
// tooltip contents. Tooltips are HTML, so every text from the data goes through escapeHtml here.
import type { ChartColors } from "./colors";
import { TOOLTIP_SHADOW } from "./option";
import { escapeHtml } from "./text";

type Plain = Record<string, unknown>;

function isPlain(value: unknown): value is Plain {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** `extra` over `look`; where both hold an object under one name, their fields are merged. */
export function mergeLook<L extends object, E extends object>(look: L, extra: E): L & E {
  const out = { ...look } as Plain;
  for (const [name, value] of Object.entries(extra)) {
    const base = out[name];
    out[name] = isPlain(base) && isPlain(value) ? { ...base, ...value } : value;
  }
  return out as L & E;
}

/** Tooltip look: surface, line border, fg text of 12 px, rounded, at most 340 px wide, kept inside. */
export function tooltipStyle<const E extends object = object>(colors: ChartColors, extra?: E) {
  return mergeLook(
    {
      backgroundColor: colors.surface,
      borderColor: colors.line,
      borderWidth: 1,
      padding: [8, 10],
      confine: true,
      textStyle: { color: colors.fg, fontSize: 12 },
      extraCssText: `border-radius:10px;box-shadow:${TOOLTIP_SHADOW};max-width:340px;white-space:normal;overflow-wrap:anywhere;`,
    },
    extra ?? ({} as E),
  );
}

/** Category axis look: line-coloured axis, no ticks, muted 11 px labels. */
export function categoryAxis<const E extends object = object>(colors: ChartColors, extra?: E) {
  return mergeLook(
    {
      axisLine: { lineStyle: { color: colors.line } },
      axisTick: { show: false },
      axisLabel: { color: colors.muted, fontSize: 11 },
    },
    extra ?? ({} as E),
  );
}

/** Value axis look: whole-number steps, subtle 11 px labels, dashed split lines. */
export function valueAxis<const E extends object = object>(colors: ChartColors, extra?: E) {
  return mergeLook(
    {
      minInterval: 1,
      axisLabel: { color: colors.subtle, fontSize: 11 },
      splitLine: { lineStyle: { color: colors.line, type: "dashed" as const, opacity: 0.6 } },
    },
    extra ?? ({} as E),
  );
}

/**
 * One tooltip row: the series marker (made by the chart library, inserted as it is) and the
 * label at the left, the value in bold tabular figures at the right.
 */
export function tooltipRow(marker: unknown, label: unknown, value: unknown): string {
  const mark = typeof marker === "string" ? marker : "";
  return (
    `<div style="display:flex;justify-content:space-between;gap:14px;align-items:center">` +
    `<span>${mark}${escapeHtml(label)}</span>` +
    `<b style="font-variant-numeric:tabular-nums">${escapeHtml(value)}</b></div>`
  );
}

export function tooltipTitle(text: unknown): string {
  return `<div style="font-weight:600;margin-bottom:4px">${escapeHtml(text)}</div>`;
}

export function tooltipNote(text: unknown): string {
  return `<div style="opacity:.7;font-size:11px;margin-top:4px">${escapeHtml(text)}</div>`;
}

/** The `key` an item of a chart description carries, or null. */
export function dataKey(item: unknown): string | null {
  return isPlain(item) && typeof item.key === "string" ? item.key : null;
}
