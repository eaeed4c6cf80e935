import { describe, expect, it } from "vitest";
import { barListHeight, barListOption } from "./BarList";
import type { ChartColors } from "./colors";
import {
  categoryAxis,
  dataKey,
  mergeLook,
  tooltipNote,
  tooltipRow,
  tooltipTitle,
  tooltipStyle,
  valueAxis,
} from "./presets";

const colors: ChartColors = {
  fg: "#fff",
  muted: "#aaa",
  subtle: "#777",
  line: "#333",
  surface: "#111",
  surface2: "#222",
  accent: "#0a0",
  sky: "#0af",
  critical: "#f00",
  high: "#f80",
  medium: "#ff0",
  low: "#00f",
  info: "#999",
  success: "#0f0",
  series: ["#0a0", "#0af"],
};

const project = "<b>shop</b>\u202Ecod.exe";

describe("tooltip HTML", () => {
  it("shows a project with angle brackets and U+202E as text, a space in place of the control", () => {
    const html = tooltipTitle(project) + tooltipRow("", project, 3) + tooltipNote(project);
    expect(html).not.toContain("<b>shop");
    expect(html).not.toContain("\u202E");
    const box = document.createElement("div");
    box.innerHTML = html;
    expect(box.querySelectorAll("b")).toHaveLength(1); // the row's own bold value
    expect(box.textContent).toBe(`<b>shop</b> cod.exe<b>shop</b> cod.exe3<b>shop</b> cod.exe`);
  });

  it("inserts the library's marker as it is and escapes label and value", () => {
    const marker = '<span class="m"></span>';
    const row = tooltipRow(marker, 'a"b', "<i>1</i>");
    expect(row).toContain(`${marker}a&quot;b`);
    expect(row).toContain("&lt;i&gt;1&lt;/i&gt;");
    expect(tooltipRow(undefined, "x", 1)).toContain("<span>x</span>");
  });
});

describe("looks", () => {
  it("merge the caller's extra one level deep", () => {
    const axis = categoryAxis(colors, { type: "category", axisLabel: { rotate: 30 } });
    expect(axis).toEqual({
      type: "category",
      axisLine: { lineStyle: { color: "#333" } },
      axisTick: { show: false },
      axisLabel: { color: "#aaa", fontSize: 11, rotate: 30 },
    });
    expect(valueAxis(colors, { splitLine: { show: false } }).splitLine).toEqual({
      show: false,
      lineStyle: { color: "#333", type: "dashed", opacity: 0.6 },
    });
    expect(valueAxis(colors).minInterval).toBe(1);
    expect(tooltipStyle(colors, { trigger: "axis" })).toMatchObject({
      trigger: "axis",
      backgroundColor: "#111",
      borderColor: "#333",
      confine: true,
      textStyle: { color: "#fff", fontSize: 12 },
    });
    expect(mergeLook({ a: [1] }, { a: [2, 3] })).toEqual({ a: [2, 3] });
  });
});

describe("dataKey", () => {
  it.each([
    [{ key: "critical", value: 3 }, "critical"],
    [{ key: 3 }, null],
    [{ value: 3 }, null],
    ["critical", null],
    [null, null],
    [undefined, null],
  ])("%j → %j", (item, key) => {
    expect(dataKey(item)).toBe(key);
  });
});

describe("bar list", () => {
  it.each([
    [0, 96],
    [1, 96],
    [3, 102],
    [10, 312],
  ])("%i items are %i px high", (count, height) => {
    expect(barListHeight(count)).toBe(height);
  });

  it("describes one bar per item, first at the top, with escaped tooltips", () => {
    const items = [
      {
        key: "p1",
        label: "a-very-long-project-name-that-goes-on",
        value: 1234,
        note: "<3 sessions>",
      },
      { key: "p2", label: "x\u202Ey", value: 2 },
    ];
    const option = barListOption(items, "Findings", "high", 62, "nl")(colors);
    const yAxis = option.yAxis as { inverse: boolean; data: string[] };
    expect(yAxis.inverse).toBe(true);
    expect(yAxis.data).toEqual(["a-very-lo…", "x y"]);
    const [series] = option.series as { data: { key: string }[]; itemStyle: { color: string } }[];
    expect(series?.data.map((d) => d.key)).toEqual(["p1", "p2"]);
    expect(series?.itemStyle.color).toBe("#f80");

    const tooltip = option.tooltip as { formatter: (p: unknown) => string };
    const html = tooltip.formatter({ data: series?.data[0], marker: "" });
    expect(html).toContain("a-very-long-project-name-that-goes-on");
    expect(html).toContain("1.234");
    expect(html).toContain("&lt;3 sessions&gt;");
    expect(tooltip.formatter({ data: series?.data[1], marker: "" })).not.toContain("opacity");
  });
});
