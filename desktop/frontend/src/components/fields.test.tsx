import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { Status } from "./constants";
import { chooseOption, optionTexts } from "../test/listbox";
import { Checkbox, SegmentedControl, SelectField, StatusSelect, Switch, TextField } from "./fields";

describe("StatusSelect", () => {
  it("lists the nine statuses in order and shows the value", async () => {
    render(<StatusSelect label="Status" value="investigating" onChange={vi.fn()} />);
    const select = screen.getByRole("combobox", { name: "Status" });
    expect(select).toHaveTextContent("Investigating");
    expect(await optionTexts(select)).toEqual([
      "New",
      "Investigating",
      "Confirmed",
      "False positive",
      "Accepted risk",
      "Rotation required",
      "Rotated",
      "Revoked",
      "Resolved",
    ]);
  });

  it("without a value shows no status and marks none chosen", async () => {
    render(<StatusSelect label="Status" onChange={vi.fn()} />);
    const select = screen.getByRole("combobox", { name: "Status" });
    expect(select).toHaveTextContent(/^$/);
    await userEvent.click(select);
    for (const option of screen.getAllByRole("option"))
      expect(option).toHaveAttribute("aria-selected", "false");
  });

  it("with a placeholder: keeps showing it and offers only other statuses", async () => {
    const picked: Status[] = [];
    function Picker() {
      const [status, setStatus] = useState<Status>("confirmed");
      return (
        <StatusSelect
          label="Set status"
          placeholder="Set status…"
          value={status}
          onChange={(s) => {
            picked.push(s);
            setStatus(s);
          }}
        />
      );
    }
    render(<Picker />);
    const select = screen.getByRole("combobox", { name: "Set status" });
    expect(select).toHaveTextContent("Set status…");
    await userEvent.click(select);
    expect(screen.getByRole("option", { name: "Confirmed" })).toHaveAttribute(
      "aria-disabled",
      "true",
    );
    // The current status cannot be picked: the click leaves the list open.
    await userEvent.click(screen.getByRole("option", { name: "Confirmed" }));
    expect(picked).toEqual([]);
    expect(select).toHaveAttribute("aria-expanded", "true");

    await userEvent.click(screen.getByRole("option", { name: "Revoked" }));
    expect(picked).toEqual(["revoked"]);
    expect(select).toHaveTextContent("Set status…");
    // Now the new current status is the one that cannot be picked again.
    await userEvent.click(select);
    expect(screen.getByRole("option", { name: "Revoked" })).toHaveAttribute(
      "aria-disabled",
      "true",
    );
    expect(screen.getByRole("option", { name: "Confirmed" })).not.toHaveAttribute("aria-disabled");
  });

  it("disabled: nothing can be picked", async () => {
    const onChange = vi.fn();
    render(<StatusSelect label="Status" value="new" onChange={onChange} disabled size="sm" />);
    const select = screen.getByRole("combobox", { name: "Status" });
    expect(select).toBeDisabled();
    await userEvent.click(select);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("SegmentedControl", () => {
  it("marks the chosen option and reports every click, the checked option too", async () => {
    const onChange = vi.fn();
    render(
      <SegmentedControl
        label="Range"
        value="week"
        onChange={onChange}
        options={[
          { value: "day", label: "Day" },
          { value: "week", label: "Week" },
        ]}
      />,
    );
    expect(screen.getByRole("radiogroup", { name: "Range" })).toBeInTheDocument();
    const week = screen.getByRole("radio", { name: "Week" });
    expect(week).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("radio", { name: "Day" })).toHaveAttribute("aria-checked", "false");
    await userEvent.click(week);
    await userEvent.click(week);
    await userEvent.click(screen.getByRole("radio", { name: "Day" }));
    expect(onChange.mock.calls).toEqual([["week"], ["week"], ["day"]]);
  });
});

describe("Switch", () => {
  it("toggles from a click anywhere on its row and from the keyboard", async () => {
    const onChange = vi.fn();
    render(
      <Switch
        checked={false}
        onChange={onChange}
        label="Dark mode"
        description="Easy on the eyes"
      />,
    );
    const control = screen.getByRole("switch", { name: "Dark mode" });
    expect(control).toHaveAttribute("aria-checked", "false");
    expect(control).toHaveAccessibleDescription("Easy on the eyes");
    await userEvent.click(screen.getByText("Easy on the eyes"));
    await userEvent.click(control);
    control.focus();
    await userEvent.keyboard(" ");
    expect(onChange.mock.calls).toEqual([[true], [true], [true]]);
  });

  it("disabled: a click changes nothing and the row is dimmed", async () => {
    const onChange = vi.fn();
    const { container } = render(<Switch checked onChange={onChange} label="Monitor" disabled />);
    const control = screen.getByRole("switch", { name: "Monitor" });
    expect(control).toBeDisabled();
    await userEvent.click(screen.getByText("Monitor"));
    await userEvent.click(control);
    expect(onChange).not.toHaveBeenCalled();
    expect(container.firstElementChild).toHaveClass("opacity-50");
  });
});

describe("form fields", () => {
  it("TextField: the label names the input", async () => {
    const onChange = vi.fn();
    render(<TextField label="Note" value="" onChange={onChange} maxLength={10} />);
    const input = screen.getByRole("textbox", { name: "Note" });
    expect(input).toHaveAttribute("maxLength", "10");
    await userEvent.type(input, "x");
    expect(onChange).toHaveBeenCalled();
  });

  it("SelectField: reports the chosen option's value", async () => {
    const onChange = vi.fn();
    render(
      <SelectField
        label="Layout"
        value="force"
        onChange={onChange}
        options={[
          { value: "force", label: "Force" },
          { value: "circle", label: "Circle" },
        ]}
      />,
    );
    const select = screen.getByRole("combobox", { name: "Layout" });
    expect(select).toHaveTextContent("Force");
    await chooseOption(select, "Circle");
    expect(onChange).toHaveBeenCalledWith("circle");
  });

  it("Checkbox: named by its label, shows its state, and a click on the text toggles it", async () => {
    function Box({ disabled = false }: { disabled?: boolean }) {
      const [on, setOn] = useState(false);
      return <Checkbox checked={on} onChange={setOn} label="Claude Code" disabled={disabled} />;
    }
    const { rerender } = render(<Box />);
    const box = screen.getByRole("checkbox", { name: "Claude Code" });
    expect(box).not.toBeChecked();
    await userEvent.click(screen.getByText("Claude Code"));
    expect(box).toBeChecked();
    box.focus();
    await userEvent.keyboard(" ");
    expect(box).not.toBeChecked();

    rerender(<Box disabled />);
    await userEvent.click(screen.getByText("Claude Code"));
    expect(box).toBeDisabled();
    expect(box).not.toBeChecked();
  });
});
