import { render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { allowSlowMachine, INFO, deferred, resetStore, snapshot } from "./app/test/fixtures";
import type { AppInfo } from "./ipc/types";
import { installBridge } from "./test/fakeBridge";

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
});
