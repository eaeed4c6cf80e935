import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Snapshot } from "../ipc/types";
import { appStore, type AppStore } from "../store/store";
import { ScanEmptyState, useChartText, useSnapshotState } from "./pageStates";

let initial: AppStore;
beforeEach(() => {
  initial = appStore.getState();
});
afterEach(() => {
  appStore.setState(initial, true);
});

const snapshot = { findings: [] } as unknown as Snapshot;

describe("useSnapshotState", () => {
  it.each([
    { snapshot: null, loadError: null, state: "loading" },
    { snapshot: null, loadError: "store is locked", state: "error" },
    // A snapshot already on screen stays usable when a later refresh fails.
    { snapshot, loadError: "store is locked", state: "ready" },
    { snapshot, loadError: null, state: "ready" },
  ])("snapshot $snapshot, error $loadError: $state", (given) => {
    appStore.setState({ snapshot: given.snapshot, loadError: given.loadError });
    const { result } = renderHook(() => useSnapshotState());
    expect(result.current).toEqual(given);
  });

  it("follows the store", () => {
    appStore.setState({ snapshot: null, loadError: null });
    const { result } = renderHook(() => useSnapshotState());
    expect(result.current.state).toBe("loading");
    act(() => {
      appStore.setState({ snapshot });
    });
    expect(result.current.snapshot).toBe(snapshot);
    expect(result.current.state).toBe("ready");
  });
});

describe("useChartText", () => {
  it.each([
    { lang: "en", ns: "category", key: "api-keys", text: "API keys" },
    { lang: "nl", ns: "category", key: "api-keys", text: "API-keys" },
    { lang: "nl", ns: "agent", key: "custom", text: "Eigen selectie" },
    // Keys without a text show the key itself, cleaned of control characters.
    { lang: "en", ns: "category", key: "internal-tokens", text: "internal-tokens" },
    { lang: "en", ns: "category", key: "\u0007 team\u202Esecrets\n ", text: "team secrets" },
    { lang: "nl", ns: "nowhere", key: "x\u2066y", text: "x y" },
    // A key that names a namespace is not a text either.
    { lang: "en", ns: "app", key: "", text: "" },
  ] as const)("$lang $ns.$key → $text", ({ lang, ns, key, text }) => {
    appStore.setState({ lang });
    const { result } = renderHook(() => useChartText());
    expect(result.current.label(ns, key)).toBe(text);
  });

  it("translates and formats numbers in the current language", () => {
    appStore.setState({ lang: "nl" });
    const { result } = renderHook(() => useChartText());
    expect(result.current.lang).toBe("nl");
    expect(result.current.t("misc.total")).toBe("Totaal");
    expect(result.current.n(12345.5)).toBe("12.345,5");
  });
});

describe("ScanEmptyState", () => {
  it.each([
    { mode: undefined, started: "full" },
    { mode: "privacy", started: "privacy" },
  ] as const)("starts a $started scan", async ({ mode, started }) => {
    const startScan = vi.fn(() => Promise.resolve());
    appStore.setState({ startScan });
    render(<ScanEmptyState title="No scan yet" mode={mode} actionLabel="Scan now" />);
    expect(screen.getByText("No scan yet")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Scan now" }));
    expect(startScan).toHaveBeenCalledWith({ mode: started });
  });

  it("cannot start a second scan while one runs", async () => {
    const startScan = vi.fn(() => Promise.resolve());
    appStore.setState({
      startScan,
      scan: { running: true, progress: null, last: null, error: null },
    });
    render(<ScanEmptyState title="No scan yet" actionLabel="Scan now" />);
    const button = screen.getByRole("button", { name: "Scan now" });
    expect(button).toBeDisabled();
    await userEvent.click(button);
    expect(startScan).not.toHaveBeenCalled();
  });
});
