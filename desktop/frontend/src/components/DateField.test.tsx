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
