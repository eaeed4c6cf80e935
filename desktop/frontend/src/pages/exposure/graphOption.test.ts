import { describe, expect, it } from "vitest";
import type { ChartColors } from "../../charts/colors";
import type { Finding } from "../../ipc/types";
import {
  displayName,
  graphOption,
  isLarge,
  labelShown,
  linkWidth,
  nodeTooltip,
  symbolSize,
} from "./graphOption";
import { forceLayout, NORMAL_FORCES } from "./layout";
import { buildExposureGraph, NO_FILTERS, type ExposureNode } from "./model";
import { finding } from "./testData";

const colors = new Proxy({} as ChartColors, {
  get: (_, name) => (name === "series" ? [] : `#${String(name)}`),
});
const graphOf = (findings: Finding[]) =>
  buildExposureGraph(findings, NO_FILTERS, new Intl.Collator("en"));

const node = (spec: Partial<ExposureNode>): ExposureNode => ({
  id: "x",
  kind: "secret",
  raw: "x",
  label: "x",
  level: "high",
  score: 70,
  occurrences: 1,
  ...spec,
});

describe("drawing rules", () => {
  it.each([
    ["agent", 1, 34],
    ["agent", 1000, 34],
    ["project", 3, 20],
    ["project", 1000, 30],
    ["session", 1, 10.5],
    ["session", 1000, 18],
    ["secret", 1, 15],
    ["secret", 1000, 40],
  ] as const)("a %s node of %i occurrences is %s wide", (kind, occurrences, size) => {
    expect(symbolSize(node({ kind, occurrences }))).toBeCloseTo(size, 5);
  });

  it.each([
    [1, 1],
    [2, 2],
    [4, 3],
    [100, 4],
  ])("a link of weight %i is %i wide", (weight, width) => {
    expect(linkWidth(weight)).toBe(width);
  });

  it("hides session labels, and secret labels on large graphs unless reused", () => {
    const reused = node({
      secret: {
        findingId: "f",
        ruleName: "r",
        masked: "m",
        agents: 2,
        projects: 1,
        sessions: 1,
        reused: true,
        first: null,
        last: null,
      },
    });
    expect([
      labelShown(node({ kind: "session" }), false),
      labelShown(node({ kind: "project" }), true),
      labelShown(node({}), false),
      labelShown(node({}), true),
      labelShown(reused, true),
    ]).toEqual([false, true, true, false, true]);
  });

  it("names agents and placeholders in the interface language", () => {
    expect(displayName(node({ kind: "agent", raw: "codex" }), "en")).toBe("OpenAI Codex");
    expect(displayName(node({ kind: "agent", raw: "gemini\u202e" }), "en")).toBe("gemini");
    expect(displayName(node({ kind: "project", raw: "", placeholder: "other" }), "nl")).toBe(
      "Overige projecten",
    );
  });

  it("escapes names in the tooltip and marks a reused secret", () => {
    const html = nodeTooltip(
      node({
        kind: "project",
        label: "<img src=x>\u202eevil",
        level: "critical",
        score: 91,
      }),
      "en",
    );
    expect(html).toContain("Project · &lt;img src=x&gt; evil");
    expect(html).toContain("Critical (91/100)");
    expect(html).not.toContain("<img");
  });
});

describe("the graph's description", () => {
  const findings = [
    finding({ fingerprint: "s", project: "/w/a", session_id: "one", score: 80, level: "high" }),
    finding({ fingerprint: "s", project: "/w/b", session_id: "two", score: 80, level: "high" }),
  ];

  it("places every node where the layout put it and marks the selected one", () => {
    const graph = graphOf(findings);
    const positions = forceLayout(graph, NORMAL_FORCES);
    const option = graphOption({
      graph,
      positions,
      selected: "secret:s",
      lang: "en",
      ariaLabel: "map",
    })(colors);
    const [series] = option.series as {
      draggable: boolean;
      data: {
        id: string;
        x: number;
        y: number;
        itemStyle: { borderWidth: number; borderColor: string };
      }[];
      links: { source: string; target: string; value: number }[];
    }[];
    expect(isLarge(graph)).toBe(false);
    expect(series?.draggable).toBe(true);
    for (const d of series?.data ?? []) expect([d.x, d.y]).toEqual(positions.get(d.id));
    expect(series?.data.find((d) => d.id === "secret:s")?.itemStyle).toMatchObject({
      borderWidth: 3,
      borderColor: "#fg",
    });
    expect(series?.links).toHaveLength(graph.links.length);
    expect(option.aria).toMatchObject({ label: { description: "map" } });
  });

  it("lays out the same graph the same way for a seed, and apart for another", () => {
    const graph = graphOf(findings);
    const a = forceLayout(graph, NORMAL_FORCES, 3);
    expect(forceLayout(graph, NORMAL_FORCES, 3)).toEqual(a);
    expect(forceLayout(graph, NORMAL_FORCES, 4)).not.toEqual(a);
    const points = [...a.values()];
    expect(points.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y))).toBe(true);
    // No two nodes end up on top of each other.
    for (let i = 0; i < points.length; i++)
      for (let j = i + 1; j < points.length; j++) {
        const [xi = 0, yi = 0] = points[i] ?? [];
        const [xj = 0, yj = 0] = points[j] ?? [];
        expect(Math.hypot(xi - xj, yi - yj)).toBeGreaterThan(5);
      }
  });
});
