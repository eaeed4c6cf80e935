import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { installBridge } from "./test/fakeBridge";

describe("App", () => {
  it("says so when the page runs outside the desktop shell", async () => {
    render(<App />);
    expect(await screen.findByRole("status")).toHaveTextContent(
      "The desktop backend is not available.",
    );
  });

  it("starts the store against the shell's bridge", async () => {
    const bridge = installBridge((cmd) => (cmd === "scan_running" ? false : { version: "0.1.0" }));
    render(<App />);
    expect(
      await screen.findByText("Your AI writes code. We watch the secrets."),
    ).toBeInTheDocument();
    expect(bridge.calls.map((c) => c.cmd)).toStrictEqual([
      "plugin:event|listen",
      "plugin:event|listen",
      "plugin:event|listen",
      "app_info",
      "scan_running",
      "snapshot",
    ]);
  });
});
