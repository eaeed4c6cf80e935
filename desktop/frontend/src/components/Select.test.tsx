import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { useEscapeKey } from "./overlays";
import { PointerProvider } from "./pointer";
import { Select, type ListOption } from "./Select";

const FRUIT: ListOption[] = [
  { value: "apple", label: "Apple" },
  { value: "apricot", label: "Apricot" },
  { value: "banana", label: "Banana", disabled: true },
  { value: "cherry", label: "Cherry" },
  { value: "avocado", label: "Avocado" },
  { value: "date", label: "Date" },
];

/** A select kept by the test, inside something that closes on Escape as the drawer does. */
function Harness({
  initial = "apricot",
  onChange,
  onEscape,
}: {
  initial?: string;
  onChange?: (value: string) => void;
  onEscape?: () => void;
}) {
  const [value, setValue] = useState(initial);
  useEscapeKey(onEscape ?? (() => undefined));
  return (
    <div>
      <span id="fruit-label">Fruit</span>
      <Select
        labelledBy="fruit-label"
        value={value}
        options={FRUIT}
        onChange={(v) => {
          setValue(v);
          onChange?.(v);
        }}
      />
      <button type="button">Elsewhere</button>
    </div>
  );
}

const combobox = () => screen.getByRole("combobox", { name: "Fruit" });
/** The label of the option the combobox names as active, or null when closed. */
const active = () => {
  const id = combobox().getAttribute("aria-activedescendant");
  return id === null ? null : (document.getElementById(id)?.textContent ?? "?");
};

describe("Select", () => {
  it("is a combobox named by its label that opens a listbox of the same name", async () => {
    render(<Harness />);
    const box = combobox();
    expect(box).toHaveAttribute("aria-haspopup", "listbox");
    expect(box).toHaveAttribute("aria-expanded", "false");
    expect(box).toHaveTextContent("Apricot");
    expect(screen.queryByRole("listbox")).toBeNull();

    await userEvent.click(box);
    const list = screen.getByRole("listbox", { name: "Fruit" });
    expect(box).toHaveAttribute("aria-expanded", "true");
    expect(box).toHaveAttribute("aria-controls", list.id);
    expect(screen.getByRole("option", { name: "Apricot" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    expect(screen.getByRole("option", { name: "Apple" })).toHaveAttribute("aria-selected", "false");
    expect(screen.getByRole("option", { name: "Banana" })).toHaveAttribute("aria-disabled", "true");
    // The focus stays on the combobox, which names the active option.
    expect(box).toHaveFocus();
    expect(active()).toBe("Apricot");
  });

  it.each<[string, string, string | null]>([
    ["ArrowDown opens on the chosen option", "{ArrowDown}", "Apricot"],
    ["Enter opens on the chosen option", "{Enter}", "Apricot"],
    ["Space opens on the chosen option", " ", "Apricot"],
    ["Home opens on the first option", "{Home}", "Apple"],
    ["End opens on the last option", "{End}", "Date"],
    ["a step down skips the disabled option", "{ArrowDown}{ArrowDown}", "Cherry"],
    ["a step up stops at the first option", "{ArrowDown}{ArrowUp}{ArrowUp}", "Apple"],
    ["a step down stops at the last option", "{End}{ArrowDown}", "Date"],
    ["End then Home", "{ArrowDown}{End}{Home}", "Apple"],
    ["typing opens on the first match", "c", "Cherry"],
    ["typed letters form one search", "{ArrowDown}av", "Avocado"],
    ["one letter again moves to its next match", "{Home}aa", "Avocado"],
    ["Escape closes without a choice", "{ArrowDown}{ArrowDown}{Escape}", null],
  ])("keyboard: %s", async (_, keys, expected) => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    combobox().focus();
    await userEvent.keyboard(keys);
    expect(active()).toBe(expected);
    expect(combobox()).toHaveAttribute("aria-expanded", String(expected !== null));
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    ["Enter", "{Enter}"],
    ["Space", " "],
  ])("%s chooses the active option, closes and keeps the focus", async (_, key) => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    combobox().focus();
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    await userEvent.keyboard(key);
    expect(onChange.mock.calls).toEqual([["cherry"]]);
    expect(combobox()).toHaveTextContent("Cherry");
    expect(combobox()).toHaveAttribute("aria-expanded", "false");
    expect(combobox()).toHaveFocus();
  });

  it("marks the option the keys reach, after a click too; the mouse moves it unmarked", async () => {
    render(<Harness />);
    const marked = () =>
      screen
        .queryAllByRole("option")
        .flatMap((o) => (o.hasAttribute("data-active") ? [o.textContent] : []));
    await userEvent.click(combobox());
    expect(marked()).toEqual([]);
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    expect(marked()).toEqual(["Avocado"]);
    await userEvent.hover(screen.getByRole("option", { name: "Apple" }));
    expect(active()).toBe("Apple");
    expect(marked()).toEqual([]);
    await userEvent.keyboard("{ArrowDown}");
    expect(marked()).toEqual(["Apricot"]);
  });

  it("keeps the option the keys chose while the list scrolls under a resting pointer", async () => {
    const onChange = vi.fn();
    render(
      <PointerProvider>
        <Harness onChange={onChange} />
      </PointerProvider>,
    );
    await userEvent.click(combobox());
    const option = (name: string) => screen.getByRole("option", { name });
    fireEvent.mouseMove(option("Apple"), { clientX: 60, clientY: 90 });
    expect(active()).toBe("Apple");
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    expect(active()).toBe("Cherry");
    // The list scrolled under the pointer: the web view's move at the same place, over another.
    fireEvent.mouseMove(option("Apricot"), { clientX: 60, clientY: 90 });
    expect(active()).toBe("Cherry");
    fireEvent.mouseMove(option("Apricot"), { clientX: 60, clientY: 91 });
    expect(active()).toBe("Apricot");
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    fireEvent.mouseMove(option("Apple"), { clientX: 60, clientY: 91 });
    await userEvent.keyboard("{Enter}");
    expect(onChange.mock.calls).toEqual([["avocado"]]);
  });

  it("Escape closes the list only, not what holds it", async () => {
    const onEscape = vi.fn();
    render(<Harness onEscape={onEscape} />);
    await userEvent.click(combobox());
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onEscape).not.toHaveBeenCalled();
    // Closed, Escape is the holder's again.
    await userEvent.keyboard("{Escape}");
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it("chooses with the mouse, ignores a disabled option and reports no unchanged choice", async () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    await userEvent.click(combobox());
    await userEvent.click(screen.getByRole("option", { name: "Banana" }));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("option", { name: "Apricot" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    await userEvent.click(combobox());
    await userEvent.click(screen.getByRole("option", { name: "Date" }));
    expect(onChange.mock.calls).toEqual([["date"]]);
    expect(combobox()).toHaveTextContent("Date");
    expect(combobox()).toHaveFocus();
  });

  it("closes without a choice on a click elsewhere, on Tab, and on a second click", async () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    await userEvent.click(combobox());
    await userEvent.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(screen.queryByRole("listbox")).toBeNull();

    await userEvent.click(combobox());
    await userEvent.tab();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { name: "Elsewhere" })).toHaveFocus();

    await userEvent.click(combobox());
    await userEvent.click(combobox());
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps the open list against its button as the button moves to another row", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    let button = { x: 40, y: 100, width: 160, height: 36 };
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      // The list lands where its style puts it, the window being its containing block.
      if (this.getAttribute("role") !== "listbox") return DOMRect.fromRect(button);
      const { left, top } = this.style;
      return DOMRect.fromRect({ x: parseFloat(left), y: parseFloat(top), width: 160, height: 170 });
    });
    try {
      render(<Harness />);
      fireEvent.click(combobox());
      const list = screen.getByRole("listbox");
      const at = () => [list.style.left, list.style.top];
      expect(at()).toEqual(["40px", "140px"]);
      button = { ...button, x: 300, y: 148 };
      vi.advanceTimersToNextFrame();
      expect(at()).toEqual(["300px", "188px"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the placeholder while no option is chosen", async () => {
    render(
      <Select
        label="Owner"
        placeholder="Choose…"
        value={null}
        options={FRUIT}
        onChange={vi.fn()}
      />,
    );
    const box = screen.getByRole("combobox", { name: "Owner" });
    expect(box).toHaveTextContent("Choose…");
    await userEvent.click(box);
    // Nothing chosen: the list opens on its first option that can be chosen.
    expect(
      document.getElementById(box.getAttribute("aria-activedescendant") ?? ""),
    ).toHaveTextContent("Apple");
  });
});
