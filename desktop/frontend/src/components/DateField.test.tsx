import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { DateField } from "./DateField";
import { formatDateText, parseDateText } from "./dateText";

describe("date text", () => {
  it.each<[string, string | null]>([
    ["", ""],
    ["  ", ""],
    ["31-12-2026", "2026-12-31"],
    ["31/12/2026", "2026-12-31"],
    ["1.2.2027", "2027-02-01"],
    ["29-02-2028", "2028-02-29"],
    ["2026-12-31", "2026-12-31"],
    ["29-02-2027", null],
    ["31-04-2026", null],
    ["12-31-2026", null],
    ["31-12-26", null],
    ["0-1-2026", null],
    ["morgen", null],
  ])("%j is %j", (text, iso) => {
    expect(parseDateText(text)).toBe(iso);
  });

  it("writes day, month and year in the language's order", () => {
    expect(formatDateText("2026-03-01", "nl")).toBe("01-03-2026");
    expect(formatDateText("2026-03-01", "en")).toBe("01/03/2026");
    expect(formatDateText("", "nl")).toBe("");
  });
});

function Kept({
  lang = "en",
  onChange,
}: {
  lang?: "en" | "nl";
  onChange: (value: string, valid: boolean) => void;
}) {
  const [value, setValue] = useState("");
  return (
    <>
      <DateField
        label="Expires"
        lang={lang}
        value={value}
        onChange={(v, valid) => {
          setValue(v);
          onChange(v, valid);
        }}
      />
      <button
        type="button"
        onClick={() => {
          setValue("");
        }}
      >
        Reset
      </button>
    </>
  );
}

describe("DateField", () => {
  it.each([
    ["nl", "dd-mm-jjjj", "1-3-2027", "01-03-2027"],
    ["en", "dd/mm/yyyy", "1/3/2027", "01/03/2027"],
  ] as const)(
    "%s: empty at first, shows its pattern, takes the day first and hands on an ISO date",
    async (lang, pattern, typed, shown) => {
      const onChange = vi.fn();
      render(<Kept lang={lang} onChange={onChange} />);
      const box = screen.getByRole("textbox", { name: "Expires" });
      expect(box).toHaveValue("");
      expect(box).toHaveAttribute("placeholder", pattern);
      await userEvent.type(box, typed);
      expect(onChange).toHaveBeenLastCalledWith("2027-03-01", true);
      // Left, the date is written out in full in the language's order.
      await userEvent.tab();
      expect(box).toHaveValue(shown);
      expect(box).not.toHaveAttribute("aria-invalid", "true");
    },
  );

  it("hands on text that is no date as unreadable and marks it once left", async () => {
    const onChange = vi.fn();
    render(<Kept onChange={onChange} />);
    const box = screen.getByRole("textbox", { name: "Expires" });
    await userEvent.type(box, "31/02/2027");
    expect(onChange).toHaveBeenLastCalledWith("", false);
    expect(box).toHaveAttribute("aria-invalid", "false");
    await userEvent.tab();
    expect(box).toHaveAttribute("aria-invalid", "true");
    expect(box).toHaveValue("31/02/2027");
    // Emptied, it is a valid "no date".
    await userEvent.clear(box);
    expect(onChange).toHaveBeenLastCalledWith("", true);
  });

  it.each([
    ["leaving the box", "en", "{Tab}", "Enter a valid date."],
    ["Enter", "en", "{Enter}", "Enter a valid date."],
    ["Enter in Dutch", "nl", "{Enter}", "Vul een geldige datum in."],
  ] as const)(
    "refuses text that is no date in words on %s, keeping it",
    async (_, lang, key, said) => {
      render(<Kept lang={lang} onChange={vi.fn()} />);
      const box = screen.getByRole("textbox", { name: "Expires" });
      await userEvent.type(box, "30/02/2026");
      expect(screen.queryByRole("alert")).toBeNull();
      await userEvent.keyboard(key);
      const refusal = screen.getByRole("alert");
      expect(refusal).toHaveTextContent(said);
      expect(box).toHaveAccessibleDescription(said);
      expect(box).toHaveAttribute("aria-invalid", "true");
      expect(box).toHaveValue("30/02/2026");
      // Typing again takes the refusal away until the box is left or Enter is pressed again.
      await userEvent.click(box);
      await userEvent.type(box, "{Backspace}7");
      expect(screen.queryByRole("alert")).toBeNull();
    },
  );

  it("keeps the focus on Tab while it holds no date when asked to, and lets it go once corrected", async () => {
    render(
      <>
        <DateField label="To" lang="en" value="" holdUnreadable onChange={vi.fn()} />
        <button type="button">Next</button>
      </>,
    );
    const box = screen.getByRole("textbox", { name: "To" });
    await userEvent.type(box, "30/02/2026");
    await userEvent.tab();
    expect(box).toHaveFocus();
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a valid date.");
    await userEvent.clear(box);
    await userEvent.type(box, "28/02/2026");
    await userEvent.tab();
    expect(screen.getByRole("button", { name: "Next" })).toHaveFocus();
  });

  it("leaves saying what is wrong to an owner that says it itself", async () => {
    render(
      <>
        <DateField
          label="Expires"
          lang="en"
          value=""
          describedBy="own"
          invalid
          onChange={vi.fn()}
        />
        <p id="own">Not like that.</p>
      </>,
    );
    const box = screen.getByRole("textbox", { name: "Expires" });
    await userEvent.type(box, "morgen{Enter}");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(box).toHaveAccessibleDescription("Not like that.");
  });

  it("follows a value set from outside and a change of language", async () => {
    const { rerender } = render(<Kept onChange={vi.fn()} />);
    const box = screen.getByRole("textbox", { name: "Expires" });
    await userEvent.type(box, "2027-03-01");
    await userEvent.tab();
    expect(box).toHaveValue("01/03/2027");
    rerender(<Kept lang="nl" onChange={vi.fn()} />);
    expect(box).toHaveValue("01-03-2027");
    await userEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(box).toHaveValue("");
  });

  it("puts back a date its owner did not take once left", async () => {
    render(<DateField label="From" lang="en" value="2027-03-01" onChange={vi.fn()} />);
    const box = screen.getByRole("textbox", { name: "From" });
    expect(box).toHaveValue("01/03/2027");
    await userEvent.clear(box);
    await userEvent.type(box, "05/03/2027");
    await userEvent.tab();
    expect(box).toHaveValue("01/03/2027");
  });
});
