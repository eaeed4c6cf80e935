import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, useAppStore } from "../../store/store";
import { installBridge } from "../../test/fakeBridge";
import { FindingDrawer } from "../drawer/FindingDrawer";
import { allowSlowMachine, finding, detail, resetStore } from "../test/fixtures";
import { PointerProvider } from "../../components";
import { CommandPalette } from "./CommandPalette";

allowSlowMachine();

function openPalette() {
  act(() => {
    appStore.getState().setPalette(true);
  });
}

const input = () => screen.getByRole("combobox");
const labels = () => screen.queryAllByRole("option").map((o) => o.textContent);
const highlighted = () =>
  screen.getAllByRole("option").find((o) => o.getAttribute("aria-selected") === "true")
    ?.textContent;

describe("CommandPalette", () => {
  beforeEach(() => {
    resetStore({ onboarded: true });
  });

  it("lists all 22 entries, Remediation twice, with the input focused", async () => {
    render(<CommandPalette />);
    openPalette();
    expect(await screen.findByRole("dialog", { name: "Type a command or page…" })).toBeVisible();
    expect(input()).toHaveAccessibleName("Type a command or page…");
    await vi.waitFor(() => {
      expect(input()).toHaveFocus();
    });
    expect(labels()).toHaveLength(22);
    expect(labels().filter((l) => l === "Remediation")).toHaveLength(2);
    expect(highlighted()).toBe("Overview");
  });

  it.each<[string, string, string[]]>([
    ["scan", "en", ["Quick Scan", "Full Scan", "Deep Scan", "Privacy Scan"]],
    ["SETTINGS", "en", ["Settings", "Settings: Dark", "Settings: Light"]],
    ["taal", "en", ["Taal: Nederlands"]],
    ["language", "nl", ["Language: English"]],
    ["scan", "nl", ["Snelle scan", "Volledige scan", "Diepe scan", "Privacyscan"]],
  ])("the query %s in %s lists exactly its entries", async (query, lang, expected) => {
    const user = userEvent.setup();
    resetStore({ onboarded: true, lang: lang as "en" | "nl" });
    render(<CommandPalette />);
    openPalette();
    await user.type(input(), query);
    expect(labels()).toStrictEqual(expected);
  });

  it("moves the highlight with the arrows within the list and runs it with Enter", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    openPalette();
    await user.type(input(), "settings");
    await user.keyboard("{ArrowUp}");
    expect(highlighted()).toBe("Settings");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(highlighted()).toBe("Settings: Light");
    await user.keyboard("{ArrowUp}");
    expect(highlighted()).toBe("Settings: Dark");
    await user.type(input(), "{Backspace}");
    expect(highlighted()).toBe("Settings");
    await user.keyboard("{ArrowDown}{Enter}");
    expect(appStore.getState()).toMatchObject({ paletteOpen: false, route: "overview" });
    expect(appStore.getState().theme).toBe("dark");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("runs what the keys chose while the list scrolls under a resting pointer", async () => {
    const user = userEvent.setup();
    render(
      <PointerProvider>
        <CommandPalette />
      </PointerProvider>,
    );
    openPalette();
    const row = (name: string) => screen.getByRole("option", { name });
    // The pointer comes to rest over "Findings", which takes the highlight.
    fireEvent.mouseMove(row("Findings"), { clientX: 280, clientY: 300 });
    expect(highlighted()).toBe("Findings");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(highlighted()).toBe("Privacy Center");
    // The list scrolled: the web view sends a move at the same place, over another row.
    fireEvent.mouseMove(row("Exposure Map"), { clientX: 280, clientY: 300 });
    expect(highlighted()).toBe("Privacy Center");
    // A pointer that really moves still highlights the row under it.
    fireEvent.mouseMove(row("Exposure Map"), { clientX: 281, clientY: 300 });
    expect(highlighted()).toBe("Exposure Map");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    fireEvent.mouseMove(row("Projects"), { clientX: 281, clientY: 300 });
    await user.keyboard("{Enter}");
    expect(appStore.getState()).toMatchObject({ paletteOpen: false, route: "privacy" });
  });

  it("runs a clicked row: a page, or a scan with its mode only", async () => {
    const user = userEvent.setup();
    const bridge = installBridge();
    render(<CommandPalette />);
    openPalette();
    await user.click(screen.getByRole("option", { name: "Rules" }));
    expect(appStore.getState()).toMatchObject({ paletteOpen: false, route: "rules" });
    openPalette();
    await user.click(screen.getByRole("option", { name: "Deep Scan" }));
    expect(bridge.calls).toContainEqual({ cmd: "start_scan", args: { options: { mode: "deep" } } });
  });

  it("shows that nothing matches, where Enter does nothing", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    openPalette();
    await user.type(input(), "zzz{Enter}");
    expect(screen.getByText("No matching command")).toBeVisible();
    expect(labels()).toStrictEqual([]);
    expect(appStore.getState().paletteOpen).toBe(true);
  });

  it("opens afresh: an empty query and the first row", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    openPalette();
    await user.type(input(), "scan{ArrowDown}");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    openPalette();
    expect(input()).toHaveValue("");
    expect(highlighted()).toBe("Overview");
  });

  it("Escape above the open finding drawer closes both", async () => {
    const user = userEvent.setup();
    const f = finding();
    installBridge((cmd) => (cmd === "finding_detail" ? detail([f]) : null));
    render(
      <>
        <FindingDrawer />
        <CommandPalette />
      </>,
    );
    act(() => {
      appStore.getState().openFinding(f.id);
    });
    openPalette();
    const palette = screen.getByRole("dialog", { name: "Type a command or page…" });
    await vi.waitFor(() => {
      expect(within(palette).getByRole("combobox")).toHaveFocus();
    });
    await user.keyboard("{Escape}");
    expect(appStore.getState()).toMatchObject({ paletteOpen: false, selectedFinding: null });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  describe("gives the focus back on closing", () => {
    /** The palette over a page whose heading says which route is shown, and a button. */
    function Frame() {
      const route = useAppStore((s) => s.route);
      return (
        <>
          <button type="button">Opener</button>
          <main>
            <h1 key={route} tabIndex={-1}>
              {route}
            </h1>
          </main>
          <CommandPalette />
        </>
      );
    }
    const opener = () => screen.getByRole("button", { name: "Opener" });

    it.each<[string, string, string]>([
      ["Escape", "{Escape}", "the opener"],
      ["an entry that stays on the page", "Settings: Light{Enter}", "the opener"],
      ["an entry that opens a page", "Rules{Enter}", "the new page's heading"],
    ])("after %s: %s", async (_how, keys, target) => {
      const user = userEvent.setup();
      render(<Frame />);
      opener().focus();
      openPalette();
      await vi.waitFor(() => {
        expect(input()).toHaveFocus();
      });
      await user.keyboard(keys);
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
      await vi.waitFor(() => {
        expect(
          target === "the opener" ? opener() : screen.getByRole("heading", { name: "rules" }),
        ).toHaveFocus();
      });
    });

    it("to the heading when it was nowhere", async () => {
      const user = userEvent.setup();
      render(<Frame />);
      openPalette();
      await vi.waitFor(() => {
        expect(input()).toHaveFocus();
      });
      await user.keyboard("{Escape}");
      await vi.waitFor(() => {
        expect(screen.getByRole("heading", { name: "overview" })).toHaveFocus();
      });
    });
  });

  it("takes keys typed at once after the opening, before any timer has run", async () => {
    const user = userEvent.setup();
    render(<CommandPalette />);
    openPalette();
    expect(input()).toHaveFocus();
    await user.keyboard("rules{Enter}");
    expect(appStore.getState().route).toBe("rules");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("closes on Escape when the focus has left the input", () => {
    render(<CommandPalette />);
    openPalette();
    input().blur();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(appStore.getState().paletteOpen).toBe(false);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});
