import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { RiskMeter, SeverityBadge, StatusBadge } from "./badges";

describe("SeverityBadge", () => {
  it("shows the icon and the upper-case label", () => {
    const { container } = render(<SeverityBadge severity="info" />);
    expect(container).toHaveTextContent("Informational");
    expect(container.firstElementChild).toHaveClass("uppercase");
    expect(container.querySelector("svg")).not.toBeNull();
  });

  it("compact: the label is only for screen readers", () => {
    render(<SeverityBadge severity="critical" compact />);
    expect(screen.getByText("Critical")).toHaveClass("sr-only");
  });
});

describe("StatusBadge", () => {
  it("shows the status label", () => {
    render(<StatusBadge status="rotation_required" />);
    expect(screen.getByText("Rotation required")).toBeInTheDocument();
  });
});

describe("RiskMeter", () => {
  function fillOf(container: HTMLElement): HTMLElement {
    const fill = container.querySelector<HTMLElement>("[aria-hidden] > span");
    if (!fill) throw new Error("no bar");
    return fill;
  }

  it.each([
    { score: 0, level: "low", width: "0%", shown: "0" },
    { score: 100, level: "critical", width: "100%", shown: "100" },
    // The colour follows the level, not the score.
    { score: 95, level: "info", width: "95%", shown: "95" },
    { score: 72.4, level: "high", width: "72%", shown: "72" },
    { score: 130, level: "medium", width: "100%", shown: "100" },
  ] as const)("score $score at level $level", ({ score, level, width, shown }) => {
    const { container } = render(<RiskMeter score={score} level={level} />);
    const fill = fillOf(container);
    expect(fill.style.width).toBe(width);
    expect(fill.style.background).toBe(`var(--qvn-${level})`);
    expect(screen.getByText(shown)).toHaveStyle({ color: `var(--qvn-${level})` });
    expect(container.firstElementChild).toHaveAttribute("title", `Risk ${shown}/100`);
  });
});
