import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { ONBOARDING } from "./app/routes";
import { allowSlowMachine, INFO, deferred, resetStore, snapshot } from "./app/test/fixtures";
import { loadPageTexts } from "./i18n/translate";
import type { AppInfo } from "./ipc/types";
import { installBridge } from "./test/fakeBridge";

vi.mock("./i18n/translate", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./i18n/translate")>();
  return { ...actual, loadPageTexts: vi.fn(actual.loadPageTexts) };
});

allowSlowMachine();

vi.mock("./pages/onboarding/OnboardingPage", () => ({
  default: () => <h1>First-run setup</h1>,
}));
vi.mock("./pages/overview/OverviewPage", () => ({
  default: () => <h1>Overview page</h1>,
}));

function answers(info: Promise<AppInfo> | AppInfo = INFO) {
  return (cmd: string) => {
    switch (cmd) {
      case "app_info":
        return info;
      case "scan_running":
        return false;
      case "snapshot":
        return snapshot();
      default:
        return null;
    }
  };
}

describe("App", () => {
  beforeEach(() => {
    resetStore({ onboarded: true });
  });

  afterEach(() => {
    vi.mocked(loadPageTexts).mockReset();
  });

  it("starts the store against the shell's bridge", async () => {
    const bridge = installBridge(answers());
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Overview page" })).toBeInTheDocument();
    expect(bridge.calls.map((c) => c.cmd)).toStrictEqual([
      "plugin:event|listen",
      "plugin:event|listen",
      "plugin:event|listen",
      "app_info",
      "scan_running",
      "snapshot",
    ]);
  });

  it.each([
    ["after the first-run setup", true],
    ["before the first-run setup", false],
  ])("outside the desktop shell shows only the missing backend, %s", async (_label, onboarded) => {
    resetStore({ onboarded });
    render(<App />);
    expect(await screen.findByText("The desktop backend is not available.")).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).not.toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "First-run setup" })).not.toBeInTheDocument();
  });

  it("shows only the first-run setup until it is finished, while the store starts", async () => {
    resetStore({ onboarded: false });
    const bridge = installBridge(answers());
    render(<App />);
    expect(await screen.findByRole("heading", { name: "First-run setup" })).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).not.toBeInTheDocument();
    expect(screen.queryByRole("banner")).not.toBeInTheDocument();
    expect(
      screen.queryByRole("button", { name: /Type a command or page/ }),
    ).not.toBeInTheDocument();
    await vi.waitFor(() => {
      expect(bridge.calls.map((c) => c.cmd)).toContain("snapshot");
    });
  });

  it("shows the shell with a page skeleton until the application information arrives", async () => {
    const info = deferred<AppInfo>();
    installBridge(answers(info.promise));
    render(<App />);
    const nav = screen.getByRole("navigation", { name: "Main" });
    expect(within(nav).getByRole("button", { name: "Overview" })).toHaveAttribute(
      "aria-current",
      "page",
    );
    expect(screen.getByRole("button", { name: "Full Scan" })).toBeDisabled();
    expect(screen.queryByRole("heading", { name: "Overview page" })).not.toBeInTheDocument();
    info.resolve(INFO);
    expect(await screen.findByRole("heading", { name: "Overview page" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Full Scan" })).toBeEnabled();
  });

  it("offers to load the first-run setup again when its texts fail to load", async () => {
    const user = userEvent.setup();
    resetStore({ onboarded: false });
    installBridge(answers());
    vi.mocked(loadPageTexts).mockRejectedValueOnce(
      new Error("Failed to fetch dynamically imported module"),
    );
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    ONBOARDING.retry(); // a load of its own, as at start-up, whatever the tests before loaded
    render(<App />);
    expect(await screen.findByText("Failed to fetch dynamically imported module")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("heading", { name: "First-run setup" })).toBeVisible();
  });
});
