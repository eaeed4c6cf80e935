import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChartOption } from "./option";
import type { ChartColors } from "./colors";

// No canvas in this test environment: the chart library's instance is a recording fake.
const fake = vi.hoisted(() => {
  const instances: {
    setOption: ReturnType<typeof vi.fn>;
    on: ReturnType<typeof vi.fn>;
    resize: ReturnType<typeof vi.fn>;
    dispose: ReturnType<typeof vi.fn>;
  }[] = [];
  return { instances };
});

vi.mock("echarts/core", () => ({
  use: vi.fn(),
  init: vi.fn(() => {
    const instance = { setOption: vi.fn(), on: vi.fn(), resize: vi.fn(), dispose: vi.fn() };
    fake.instances.push(instance);
    return instance;
  }),
}));

const { Chart } = await import("./Chart");
// Loaded up front, so that the lazy chart settles at once.
await import("./ChartCanvas");

const style = document.createElement("style");
style.textContent =
  ":root { --qvn-accent: #14b8a6; --qvn-surface: #111827; } " +
  "[data-theme='light'] { --qvn-accent: #0d9488; --qvn-surface: #ffffff; }";

function lastOption(index = 0): ChartOption {
  const calls = fake.instances[index]?.setOption.mock.calls ?? [];
  const last = calls.at(-1);
  if (!last) throw new Error("no option set");
  expect(last[1]).toEqual({ notMerge: true });
  return last[0] as ChartOption;
}

function setReducedMotion(reduce: boolean) {
  window.matchMedia = vi.fn((query: string) => ({
    matches: reduce && query === "(prefers-reduced-motion: reduce)",
  })) as unknown as typeof window.matchMedia;
}

const pie = (c: ChartColors): ChartOption => ({
  series: [{ type: "pie", data: [{ value: 1, name: "a", itemStyle: { color: c.accent } }] }],
});

async function renderChart(props: Partial<Parameters<typeof Chart>[0]> = {}) {
  const view = render(<Chart option={pie} ariaLabel="Findings by severity" {...props} />);
  await waitFor(() => {
    expect(fake.instances.length).toBeGreaterThan(0);
  });
  return view;
}

beforeEach(() => {
  fake.instances.length = 0;
  document.head.append(style);
  document.documentElement.setAttribute("data-theme", "dark");
  setReducedMotion(false);
});

afterEach(() => {
  style.remove();
  document.documentElement.removeAttribute("data-theme");
  // @ts-expect-error -- jsdom has no matchMedia of its own
  delete window.matchMedia;
});

describe("Chart", () => {
  it("registers the label layout, without which overlapping labels are never hidden", async () => {
    const { use } = await import("echarts/core");
    const { LabelLayout } = await import("echarts/features");
    expect(vi.mocked(use).mock.calls.flat(2)).toContain(LabelLayout);
  });

  it("draws into a named image box of the given height with the theme's colours", async () => {
    await renderChart({ height: 180 });
    const box = screen.getByRole("img", { name: "Findings by severity" });
    expect(box.style.height).toBe("180px");
    const option = lastOption();
    expect(option).toMatchObject({
      backgroundColor: "transparent",
      animation: true,
      animationDuration: 500,
      // The library writes its description onto the box: it must keep the box's own name.
      aria: {
        enabled: true,
        decal: { show: false },
        label: { description: "Findings by severity" },
      },
      tooltip: { backgroundColor: "#111827" },
      series: [{ type: "pie", cursor: "default", data: [{ itemStyle: { color: "#14b8a6" } }] }],
    });
  });

  it("appears without animation when reduced motion is preferred", async () => {
    setReducedMotion(true);
    await renderChart({ option: () => ({ ...pie({} as ChartColors), animation: true }) });
    expect(lastOption().animation).toBe(false);
  });

  it("re-colours when the theme attribute changes", async () => {
    await renderChart();
    const before = fake.instances[0]?.setOption.mock.calls.length ?? 0;
    act(() => {
      document.documentElement.setAttribute("data-theme", "light");
    });
    await waitFor(() => {
      expect(fake.instances[0]?.setOption.mock.calls.length).toBe(before + 1);
    });
    expect(lastOption()).toMatchObject({
      tooltip: { backgroundColor: "#ffffff" },
      series: [{ data: [{ itemStyle: { color: "#0d9488" } }] }],
    });
  });

  it("reads an unset colour as grey", async () => {
    style.remove();
    await renderChart();
    expect(lastOption()).toMatchObject({ series: [{ data: [{ itemStyle: { color: "#888" } }] }] });
  });

  it("hands clicks to the latest callback and points only when clickable", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = await renderChart({ onClick: first });
    expect(lastOption()).toMatchObject({ series: [{ cursor: "pointer" }] });
    rerender(<Chart option={pie} ariaLabel="Findings by severity" onClick={second} />);

    const instance = fake.instances[0];
    expect(instance?.on).toHaveBeenCalledTimes(1);
    const [event, handler] = instance?.on.mock.calls[0] as [string, (e: unknown) => void];
    expect(event).toBe("click");
    handler({ data: { key: "critical" } });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ data: { key: "critical" } });

    rerender(<Chart option={pie} ariaLabel="Findings by severity" />);
    expect(lastOption()).toMatchObject({ series: [{ cursor: "default" }] });
    handler({ data: { key: "high" } });
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("lets the page's description override the base and disposes of the chart on unmount", async () => {
    const { unmount } = await renderChart({
      option: () => ({ backgroundColor: "#000", tooltip: { show: false }, series: [] }),
    });
    expect(lastOption()).toMatchObject({ backgroundColor: "#000", tooltip: { show: false } });
    expect(lastOption().tooltip).not.toHaveProperty("backgroundColor");
    unmount();
    expect(fake.instances[0]?.dispose).toHaveBeenCalledTimes(1);
  });
});
