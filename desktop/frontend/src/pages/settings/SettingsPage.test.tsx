import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AppInfo } from "../../ipc/types";
import { checklists } from "../../shared/checklist";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import SettingsPage from "./SettingsPage";
import { chooseOption, optionTexts } from "../../test/listbox";

const INFO: AppInfo = {
  version: "0.1.0",
  rules_version: "2026.11.1",
  rules: 98,
  data_dir: "/home/u/.local/share/com.kaldrune.quorvane",
  demo: false,
  platform: "linux",
  developer: "",
  website: "",
  user_rule_files: [],
};

/** A backend whose settings live in `stored`; `refuseWrites` fails every write. */
function backend(stored: Record<string, string>, refuseWrites = false) {
  return installBridge((cmd, args) => {
    const { key, value } = args as { key: string; value: string };
    switch (cmd) {
      case "get_setting":
        return stored[key] ?? null;
      case "set_setting":
        if (refuseWrites) return refuse("invalid setting");
        stored[key] = value;
        return null;
      case "purge_data":
        return null;
      default:
        return null;
    }
  });
}

beforeEach(() => {
  appStore.setState({
    toasts: [],
    info: INFO,
    scan: { running: false, progress: null, last: null, error: null },
  });
  vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(12);
});

// A page and its lazily loaded parts can take seconds to render on a busy machine.
describe("SettingsPage", { timeout: 20_000 }, () => {
  it("lists a stored delay of 1500 between 1 s and 2 s, selected, and 16 saved threads", async () => {
    backend({ monitorDebounceMs: "1500", scanThreads: "16", closeToTray: "true" });
    render(<SettingsPage />);
    const delay = screen.getByRole("combobox", { name: "Live monitor delay" });
    await waitFor(() => {
      expect(delay).toHaveTextContent("1.5 s");
    });
    expect(await optionTexts(delay)).toEqual([
      "500 ms",
      "1 s",
      "1.5 s",
      "2 s",
      "3 s",
      "5 s",
      "10 s",
      "30 s",
      "60 s",
    ]);
    const threads = screen.getByRole("combobox", { name: "Default scan threads" });
    expect(threads).toHaveTextContent("16 threads");
    expect(await optionTexts(threads)).toEqual([
      "Automatic",
      "1 thread",
      "2 threads",
      "4 threads",
      "8 threads",
      "12 threads",
      "16 threads",
    ]);
    expect(screen.getByRole("switch", { name: "Keep running in the system tray" })).toBeChecked();
  });

  it("writes a change as its stored text", async () => {
    const stored: Record<string, string> = {};
    const bridge = backend(stored);
    render(<SettingsPage />);
    const user = userEvent.setup();
    await chooseOption(screen.getByRole("combobox", { name: "Live monitor delay" }), "10 s", user);
    await user.click(screen.getByRole("switch", { name: "Keep running in the system tray" }));
    await waitFor(() => {
      expect(stored).toEqual({ monitorDebounceMs: "10000", closeToTray: "true" });
    });
    expect(bridge.calls.filter((c) => c.cmd === "set_setting")).toHaveLength(2);
  });

  it("puts a value back and says why when it cannot be written", async () => {
    backend({ scanThreads: "4" }, true);
    render(<SettingsPage />);
    const threads = screen.getByRole("combobox", { name: "Default scan threads" });
    await waitFor(() => {
      expect(threads).toHaveTextContent("4 threads");
    });
    await chooseOption(threads, "Automatic");
    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.text)).toEqual([
        "The setting could not be saved: invalid setting",
      ]);
    });
    expect(threads).toHaveTextContent("4 threads");
  });

  it("shows the defaults and the reason when the settings cannot be read", async () => {
    installBridge((cmd) => (cmd === "get_setting" ? refuse("database: locked") : null));
    render(<SettingsPage />);
    expect(
      await screen.findByText("Settings could not be loaded: database: locked"),
    ).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "Live monitor delay" })).toHaveTextContent("3 s");
    expect(screen.getByRole("combobox", { name: "Default scan threads" })).toHaveTextContent(
      "Automatic",
    );
  });

  it("deletes each secret's checklist ticks kept on this device with the data, and nothing else", async () => {
    backend({});
    localStorage.setItem("qvn.checklist.00ff00ff00ff00ff", '{"key":"aws","done":["a0"],"total":3}');
    localStorage.setItem("qvn.checklist.11ee11ee11ee11ee", '{"key":"gh","done":[],"total":2}');
    localStorage.setItem("qvn.lang", "en");
    expect(checklists.read("00ff00ff00ff00ff")).toStrictEqual({
      key: "aws",
      done: ["a0"],
      total: 3,
    });
    render(<SettingsPage />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Delete all data…" }));
    const dialog = screen.getByRole("dialog", { name: "Delete all Quorvane data?" });
    await user.click(within(dialog).getByRole("button", { name: "Delete everything" }));
    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.kind)).toEqual(["success"]);
    });
    expect(Object.keys(localStorage).filter((k) => k.startsWith("qvn.checklist."))).toEqual([]);
    expect(localStorage.getItem("qvn.lang")).toBe("en");
    expect(checklists.read("00ff00ff00ff00ff")).toBeNull();
  });

  it.each<[string, boolean]>([
    ["the real data", false],
    ["demo mode's data", true],
  ])(
    "deleting %s forgets only that mode's checklists and narrowing kept on this device",
    async (_label, demo) => {
      backend({});
      appStore.setState({
        info: { ...INFO, demo },
        narrowed: { categories: ["cloud"], privacy: false, project: null },
      });
      const real = ["qvn.checklist.00ff00ff00ff00ff", "qvn.narrowedScan"];
      const demos = ["qvn.demo.checklist.22dd22dd22dd22dd", "qvn.demo.narrowedScan"];
      checklists.write("00ff00ff00ff00ff", { key: "aws", done: ["a0"], total: 3 }, false);
      checklists.write("22dd22dd22dd22dd", { key: "gh", done: ["w1"], total: 4 }, true);
      localStorage.setItem(
        real[1] ?? "",
        '{"categories":["cloud"],"privacy":false,"project":null}',
      );
      localStorage.setItem(demos[1] ?? "", '{"categories":[],"privacy":true,"project":null}');

      render(<SettingsPage />);
      const user = userEvent.setup();
      await user.click(screen.getByRole("button", { name: "Delete all data…" }));
      const dialog = screen.getByRole("dialog", { name: "Delete all Quorvane data?" });
      await user.click(within(dialog).getByRole("button", { name: "Delete everything" }));
      await waitFor(() => {
        expect(appStore.getState().toasts.map((t) => t.kind)).toEqual(["success"]);
      });
      const [gone, kept] = demo ? [demos, real] : [real, demos];
      expect(
        Object.keys(localStorage)
          .filter((k) => k.startsWith("qvn."))
          .sort(),
      ).toEqual([...kept].sort());
      expect(gone.every((k) => localStorage.getItem(k) === null)).toBe(true);
      expect(checklists.read("00ff00ff00ff00ff", false) === null).toBe(!demo);
      expect(checklists.read("22dd22dd22dd22dd", true) === null).toBe(demo);
      expect(appStore.getState().narrowed).toBeNull();
    },
  );

  it("holds deleting back while a scan runs, also in a dialog opened before the scan", async () => {
    const bridge = backend({});
    render(<SettingsPage />);
    const user = userEvent.setup();
    const busy =
      "Data cannot be deleted while a scan is running. Wait for it to finish or cancel it.";
    await user.click(screen.getByRole("button", { name: "Delete all data…" }));
    const dialog = screen.getByRole("dialog", { name: "Delete all Quorvane data?" });
    const confirm = within(dialog).getByRole("button", { name: "Delete everything" });
    expect(within(dialog).queryByText(busy)).toBeNull();

    act(() => {
      appStore.setState({ scan: { running: true, progress: null, last: null, error: null } });
    });
    expect(confirm).toBeDisabled();
    expect(within(dialog).getByText(busy)).toBeInTheDocument();
    await user.click(confirm);
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("button", { name: "Delete all data…" })).toBeDisabled();
    expect(screen.getByText(busy)).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.cmd === "purge_data")).toEqual([]);

    act(() => {
      appStore.setState({ scan: { running: false, progress: null, last: null, error: null } });
    });
    expect(screen.queryByText(busy)).toBeNull();
    await user.click(screen.getByRole("button", { name: "Delete all data…" }));
    await user.click(screen.getByRole("button", { name: "Delete everything" }));
    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.kind)).toEqual(["success"]);
    });
    expect(bridge.calls.filter((c) => c.cmd === "purge_data")).toHaveLength(1);
  });

  it("keeps the delete dialog open with the reason when deleting fails, and scopes it in demo mode", async () => {
    appStore.setState({ info: { ...INFO, demo: true } });
    installBridge((cmd) => (cmd === "purge_data" ? refuse("database: busy") : null));
    render(<SettingsPage />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Delete all data…" }));
    const dialog = screen.getByRole("dialog", { name: "Delete all Quorvane data?" });
    expect(
      within(dialog).getByText("Demo mode is on: only the demo database is deleted."),
    ).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Delete everything" }));
    await waitFor(() => {
      expect(appStore.getState().toasts.map((t) => t.text)).toEqual([
        "The data could not be deleted: database: busy",
      ]);
    });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});
