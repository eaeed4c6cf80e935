import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { area, root } from "./fixtures";
import { AreaTable, EMPTY_SELECTION, ScanModePicker, withArea } from "./parts";

describe("ScanModePicker", { timeout: 20_000 }, () => {
  it("offers the four modes as one radio group and reports a choice", async () => {
    const onChange = vi.fn();
    render(<ScanModePicker value="full" onChange={onChange} />);
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => r.getAttribute("value"))).toEqual([
      "quick",
      "full",
      "deep",
      "privacy",
    ]);
    expect(new Set(radios.map((r) => r.getAttribute("name"))).size).toBe(1);
    expect(screen.getByRole("radio", { name: /^Full/ })).toBeChecked();
    await userEvent.click(screen.getByRole("radio", { name: /^Deep/ }));
    expect(onChange).toHaveBeenCalledWith("deep");
  });

  it("takes no choice while disabled", async () => {
    const onChange = vi.fn();
    render(<ScanModePicker value="full" onChange={onChange} disabled />);
    await userEvent.click(screen.getByRole("radio", { name: /^Quick/ }));
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("AreaTable", { timeout: 20_000 }, () => {
  const source = root("claude_code", [
    area("claude.history", { files: 2, bytes: 2048, sessions: 0, compressed_files: 1 }),
    area("claude.novel", {
      label: "Novel area",
      description: "From the reply",
      default_enabled: false,
    }),
    area("claude.debug", {
      exists: false,
      readable: false,
      files: 0,
      deep_only: true,
      skipped_links: 2,
    }),
  ]);

  it("shows dictionary texts, the reply's texts for unknown areas, and dashes for missing ones", () => {
    render(<AreaTable source={source} selection={EMPTY_SELECTION} onToggle={vi.fn()} />);
    const rows = {
      history: screen.getByRole("row", { name: /Prompt history/ }),
      novel: screen.getByRole("row", { name: /Novel area/ }),
      debug: screen.getByRole("row", { name: /Debug logs/ }),
    };
    expect(within(rows.history).getByText("Prompt history")).toBeInTheDocument();
    expect(within(rows.history).getByText("1 compressed")).toBeInTheDocument();
    expect(within(rows.novel).getByText("Novel area")).toBeInTheDocument();
    expect(within(rows.novel).getByText("From the reply")).toBeInTheDocument();
    expect(within(rows.novel).getByText("Opt-in")).toBeInTheDocument();
    expect(within(rows.debug).getByText("Deep only")).toBeInTheDocument();
    expect(within(rows.debug).getByText("Not present")).toBeInTheDocument();
    expect(within(rows.debug).getByText("2 links skipped")).toBeInTheDocument();
    expect(within(rows.debug).getAllByText("—")).toHaveLength(4);
    expect(screen.getByRole("table", { name: /Areas of Claude Code/ })).toBeInTheDocument();
  });

  it("ticks by selection and default, and reports a toggle", async () => {
    const onToggle = vi.fn();
    const selection = withArea(EMPTY_SELECTION, "claude.history", false);
    render(<AreaTable source={source} selection={selection} onToggle={onToggle} />);
    const history = screen.getByRole("checkbox", { name: "Include Prompt history" });
    expect(history).not.toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Include Novel area" })).not.toBeChecked();
    await userEvent.click(history);
    expect(onToggle).toHaveBeenCalledWith("claude.history", true);
  });

  it("leaves out sessions, last change and state when compact", () => {
    render(<AreaTable source={source} selection={EMPTY_SELECTION} onToggle={vi.fn()} compact />);
    const headers = screen.getAllByRole("columnheader").map((h) => h.textContent);
    expect(headers).toEqual(["Scan", "Area", "Inclusion", "Files", "Size"]);
  });

  it("locks every box while disabled", () => {
    render(<AreaTable source={source} selection={EMPTY_SELECTION} onToggle={vi.fn()} disabled />);
    for (const box of screen.getAllByRole("checkbox")) expect(box).toBeDisabled();
  });
});
