import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { Finding, Snapshot } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge } from "../../test/fakeBridge";
import PrivacyPage from "./PrivacyPage";
import { finding } from "./testData";

const pristine = { ...appStore.getState() };

function show(findings: Finding[], lastRun: Snapshot["last_run"] = null) {
  const snapshot = { findings, last_run: lastRun } as Snapshot;
  appStore.setState({ ...pristine, lang: "en", snapshot });
  return render(<PrivacyPage />);
}

const RUN = { id: 1 } as Snapshot["last_run"];

afterEach(() => {
  appStore.setState(pristine);
});

describe("PrivacyPage", { timeout: 20_000 }, () => {
  it("starts a privacy scan from the header", async () => {
    const bridge = installBridge();
    show([finding({ category: "personal-data", privacy: true })], RUN);
    await userEvent.click(screen.getByRole("button", { name: "Start Privacy Scan" }));
    expect(bridge.calls.filter((c) => c.cmd === "start_scan")).toEqual([
      { cmd: "start_scan", args: { options: { mode: "privacy" } } },
    ]);
    expect(screen.getByRole("button", { name: "Start Privacy Scan" })).toBeDisabled();
  });

  it("opens findings by kind, by rule and for other categories", async () => {
    show(
      [
        finding({
          rule_id: "email",
          rule_name: "E-mail",
          category: "personal-data",
          privacy: true,
        }),
        finding({
          rule_id: "email",
          rule_name: "E-mail",
          category: "personal-data",
          privacy: false,
        }),
        finding({
          rule_id: "term",
          rule_name: "Own term",
          category: "confidential",
          privacy: true,
        }),
      ],
      RUN,
    );
    await userEvent.click(screen.getByRole("button", { name: /^Personal data/ }));
    expect(appStore.getState().filter).toEqual({ category: ["personal-data"] });
    await userEvent.click(screen.getByRole("button", { name: /Own term/ }));
    expect(appStore.getState().filter).toEqual({ ruleId: "term", privacy: true });
    await userEvent.click(
      screen.getByRole("button", { name: /1 privacy finding in other categories/ }),
    );
    expect(appStore.getState().filter).toEqual({ privacyData: true });
    // A figure without findings opens nothing.
    expect(screen.queryByRole("button", { name: /^Financial data/ })).toBeNull();
  });

  it("leaves out unflagged infrastructure findings", () => {
    show([finding({ category: "infrastructure", privacy: false })], RUN);
    expect(screen.getByText("No possible privacy data found")).toBeInTheDocument();
  });

  it("offers a privacy scan before any scan, without the header button", () => {
    show([]);
    expect(screen.getByText("No privacy scan yet")).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Start Privacy Scan" })).toHaveLength(1);
    expect(screen.getByText("GDPR / AVG guidance")).toBeInTheDocument();
  });
});
