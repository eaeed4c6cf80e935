// Using the list select (components/Select.tsx) the way a user does: open it, then click an option.
import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";

type User = ReturnType<typeof userEvent.setup>;

/** Opens `combobox` and clicks its option named `option`. */
export async function chooseOption(
  combobox: HTMLElement,
  option: string,
  user: User = userEvent.setup(),
): Promise<void> {
  await user.click(combobox);
  await user.click(within(screen.getByRole("listbox")).getByRole("option", { name: option }));
}

/** The texts of the options of `combobox`, read with its list open; the list is closed again. */
export async function optionTexts(
  combobox: HTMLElement,
  user: User = userEvent.setup(),
): Promise<string[]> {
  await user.click(combobox);
  const texts = within(screen.getByRole("listbox"))
    .getAllByRole("option")
    .map((o) => o.textContent);
  await user.keyboard("{Escape}");
  return texts;
}
