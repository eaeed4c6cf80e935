import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useContextMenuGuard } from "./useContextMenuGuard";

function Page() {
  useContextMenuGuard();
  return (
    <div>
      <p>Plain text</p>
      <input aria-label="Name" />
      <input aria-label="Agree" type="checkbox" />
      <textarea aria-label="Rules" />
      <button type="button">Save</button>
    </div>
  );
}

/** Whether the browser's own menu would open (the event was not cancelled). */
function menuOpens(target: Element): boolean {
  return fireEvent.contextMenu(target);
}

describe("useContextMenuGuard", () => {
  it.each([
    ["plain text", () => screen.getByText("Plain text"), false],
    ["a button", () => screen.getByRole("button", { name: "Save" }), false],
    ["a check box", () => screen.getByRole("checkbox", { name: "Agree" }), false],
    ["a text field", () => screen.getByRole("textbox", { name: "Name" }), true],
    ["a text area", () => screen.getByRole("textbox", { name: "Rules" }), true],
  ])("on %s the menu opens: %s", (_label, target, opens) => {
    render(<Page />);
    expect(menuOpens(target())).toBe(opens);
  });

  it("keeps the menu over selected text, for copying", () => {
    render(<Page />);
    const text = screen.getByText("Plain text");
    const range = document.createRange();
    range.selectNodeContents(text);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    expect(menuOpens(text)).toBe(true);
    selection?.removeAllRanges();
    expect(menuOpens(text)).toBe(false);
  });
});
