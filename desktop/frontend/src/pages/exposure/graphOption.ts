// The chart description of the exposure graph: one symbol per node kind, sized by occurrences and
// coloured by risk level, links as thin lines, hover and selection emphasis, and tooltips.
import type { ChartColors } from "../../charts/colors";
import type { ChartOption } from "../../charts/option";
import { tooltipNote, tooltipRow, tooltipStyle, tooltipTitle } from "../../charts/presets";
import { sanitizeText, truncateLabel } from "../../charts/text";
import { formatNumber } from "../../i18n/format";
import { translate, type Lang, type TranslationKey } from "../../i18n/translate";
import { LARGE_GRAPH, type ExposureGraph, type ExposureNode, type NodeKind } from "./model";

export type ColorOption = (colors: ChartColors) => ChartOption;

const SYMBOLS: Record<NodeKind, string> = {
  agent: "roundRect",
  project: "diamond",
  session: "triangle",
  secret: "circle",
};

export function isLarge(graph: ExposureGraph): boolean {
  return graph.nodes.length > LARGE_GRAPH;
}

/** The size of a node's symbol; t = log2(1 + occurrences). */
export function symbolSize(node: ExposureNode): number {
  const t = Math.log2(1 + node.occurrences);
  switch (node.kind) {
    case "agent":
      return 34;
    case "project":
      return Math.min(30, 16 + 2 * t);
    case "session":
      return Math.min(18, 9 + 1.5 * t);
    case "secret":
      return Math.min(40, 10 + 5 * t);
  }
}

/** The width of a link made by `weight` occurrences. */
export function linkWidth(weight: number): number {
  return Math.min(4, 1 + Math.log2(Math.max(1, weight)));
}

/** The name a node is shown by: agents by their label, the two placeholders by their texts. */
export function displayName(node: ExposureNode, lang: Lang): string {
  if (node.placeholder === "none") return translate(lang, "exposureMap.node.noProject");
  if (node.placeholder === "other") return translate(lang, "exposureMap.node.otherProjects");
  if (node.kind === "agent") {
    const key = `agent.${node.raw}`;
    const text = translate(lang, key as TranslationKey);
    return text === key ? sanitizeText(node.raw) : text;
  }
  return node.label;
}

/** Whether a node's label shows without hovering or selecting it. */
export function labelShown(node: ExposureNode, large: boolean): boolean {
  if (node.kind === "agent" || node.kind === "project") return true;
  if (node.kind === "session") return false;
  return !large || node.secret?.reused === true;
}

export function nodeTooltip(node: ExposureNode, lang: Lang): string {
  const t = (key: TranslationKey, params?: Record<string, unknown>) => translate(lang, key, params);
  const n = (value: number) => formatNumber(value, lang);
  let html =
    tooltipTitle(`${t(`exposureMap.kind.${node.kind}`)} · ${displayName(node, lang)}`) +
    tooltipRow(
      "",
      t("exposureMap.detail.riskLevel"),
      `${t(`severity.${node.level}`)} (${n(node.score)}/100)`,
    ) +
    tooltipRow("", t("exposureMap.detail.occurrences"), n(node.occurrences));
  if (node.secret) {
    html +=
      tooltipRow("", t("exposureMap.detail.sessions"), n(node.secret.sessions)) +
      tooltipRow("", t("exposureMap.detail.projects"), n(node.secret.projects)) +
      tooltipRow("", t("exposureMap.detail.agents"), n(node.secret.agents));
    if (node.secret.reused) html += tooltipNote(t("exposureMap.reuse.flag"));
  }
  return html;
}

export interface GraphDrawing {
  graph: ExposureGraph;
  positions: ReadonlyMap<string, readonly [number, number]>;
  selected: string | null;
  lang: Lang;
  /** The chart's accessible name. */
  ariaLabel: string;
}

export function graphOption({
  graph,
  positions,
  selected,
  lang,
  ariaLabel,
}: GraphDrawing): ColorOption {
  const large = isLarge(graph);
  return (c) => ({
    // The chart library writes its own description over the box's label unless given one.
    aria: { enabled: true, decal: { show: false }, label: { description: ariaLabel } },
    tooltip: {
      ...tooltipStyle(c),
      trigger: "item",
      formatter: (params: unknown) => {
        const p = params as { dataType?: string; data?: { id?: string } };
        const node = p.dataType === "node" && p.data?.id ? graph.byId.get(p.data.id) : undefined;
        return node ? nodeTooltip(node, lang) : "";
      },
    },
    series: [
      {
        type: "graph",
        layout: "none",
        roam: true,
        draggable: !large,
        zoom: large ? 0.7 : 0.95,
        scaleLimit: { min: 0.2, max: 8 },
        labelLayout: { hideOverlap: true },
        emphasis: {
          focus: "adjacency",
          label: { show: true, color: c.fg },
          lineStyle: { width: 2, color: c.accent, opacity: 0.9 },
        },
        blur: {
          itemStyle: { opacity: 0.25 },
          label: { opacity: 0.25 },
          lineStyle: { opacity: 0.08 },
        },
        data: graph.nodes.map((node) => {
          const [x, y] = positions.get(node.id) ?? [0, 0];
          const isSelected = node.id === selected;
          const color = c[node.level];
          const reused = node.secret?.reused === true;
          const border =
            node.kind === "secret"
              ? { borderColor: reused ? c.fg : c.surface, borderWidth: reused ? 2 : 1 }
              : { borderColor: color, borderWidth: 2 };
          return {
            id: node.id,
            key: node.id,
            name: truncateLabel(displayName(node, lang), 30),
            x,
            y,
            symbol: SYMBOLS[node.kind],
            symbolSize: symbolSize(node),
            itemStyle: {
              color: node.kind === "secret" ? color : c.surface2,
              ...border,
              ...(isSelected
                ? { borderColor: c.fg, borderWidth: 3, shadowBlur: 10, shadowColor: c.accent }
                : {}),
            },
            label: {
              show: isSelected || labelShown(node, large),
              position: "right" as const,
              distance: 4,
              fontSize: node.kind === "agent" ? 12 : 10,
              color: isSelected || node.kind === "agent" ? c.fg : c.muted,
              fontWeight: isSelected ? ("bold" as const) : ("normal" as const),
              // A halo in the card's colour keeps a label readable where it crosses a link or a
              // node; labels that would overlap each other are hidden (labelLayout above).
              textBorderColor: c.surface,
              textBorderWidth: 3,
            },
          };
        }),
        links: graph.links.map((l) => ({
          source: l.source,
          target: l.target,
          value: l.weight,
          lineStyle: { color: c.subtle, opacity: 0.35, width: linkWidth(l.weight) },
        })),
      },
    ],
  });
}
