import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { writeChecklist } from "../../shared/checklist";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { Finding, FindingStatus, Severity, Snapshot, TriageStatus } from "../../ipc/types";
import { appStore } from "../../store/store";
import { installBridge, refuse } from "../../test/fakeBridge";
import RemediationPage from "./RemediationPage";
import { translate } from "../../i18n/translate";
import { chooseOption } from "../../test/listbox";

// A busy machine can take more than the default second to load modules and draw.
configure({ asyncUtilTimeout: 5000 });

const fp = (i: number) => i.toString(16).padStart(16, "0");

function finding(i: number, severity: Severity = "high", score = 80 - i): Finding {
  return {
    id: `${fp(i)}0000`,
    rule_id: "r",
    rule_name: `Rule ${i}`,
    category: "cloud",
    severity,
    confidence: 90,
    confidence_level: "very_high",
    fingerprint: fp(i),
    masked: `tok_****${i}`,
    secret_len: 20,
    agent: "claude_code",
    area: "transcripts",
    location: { path: "/p", line: 1, column: 1, byte_offset: 0 },
    origin: "user_input",
    exposure: "possibly_submitted_to_ai",
    privacy: false,
    remediation: "generic",
    risk: { score, level: severity, factors: [] },
  };
}

function row(i: number, status: TriageStatus, note = ""): FindingStatus {
  return { fingerprint: fp(i), status, note, updated_at: "2026-03-01T10:00:00Z" };
}

function snapshot(findings: Finding[], statuses: FindingStatus[] = []): Snapshot {
  return { findings, statuses } as unknown as Snapshot;
}

const lane = (name: string) => screen.getByRole("region", { name });
/** The cards of a lane by rule name (read from the DOM: role queries over 95 cards are slow). */
const cardsIn = (name: string) =>
  [...lane(name).querySelectorAll("article")].map((a) => a.getAttribute("aria-label"));

async function moveTo(rule: string, status: TriageStatus) {
  await chooseOption(
    screen.getByRole("combobox", { name: `Move ${rule} to another status` }),
    translate("en", `status.${status}`),
  );
}

beforeEach(() => {
  appStore.setState({ toasts: [], snapshot: null, loadError: null, selectedFinding: null });
});

describe("moving a card", () => {
  it("sends the fingerprint alone with the status and an empty note, then shows it in its lane", async () => {
    const before = snapshot([finding(1), finding(2)]);
    const after = snapshot(before.findings, [row(1, "false_positive")]);
    appStore.setState({ snapshot: before });
    const bridge = installBridge((cmd) =>
      cmd === "snapshot" ? after : cmd === "set_status" ? 1 : null,
    );
    render(<RemediationPage />);
    expect(cardsIn("New")).toEqual(["Rule 1", "Rule 2"]);

    await moveTo("Rule 1", "false_positive");
    await waitFor(() => {
      expect(cardsIn("False positive / accepted risk")).toEqual(["Rule 1"]);
    });
    expect(bridge.calls.filter((c) => c.cmd === "set_status").map((c) => c.args)).toEqual([
      { fingerprints: [fp(1)], status: "false_positive", note: "" },
    ]);
    expect(appStore.getState().toasts).toMatchObject([
      { kind: "success", text: "Moved to “False positive”" },
    ]);
    expect(cardsIn("New")).toEqual(["Rule 2"]);
  });

  it("keeps the secret's note, and names the status of each card in the done lane", async () => {
    const before = snapshot([finding(1)], [row(1, "revoked", "revoked in the console")]);
    appStore.setState({ snapshot: before });
    const bridge = installBridge((cmd) =>
      cmd === "snapshot"
        ? snapshot(before.findings, [row(1, "resolved", "revoked in the console")])
        : 1,
    );
    render(<RemediationPage />);
    const done = lane("Rotated / revoked / resolved");
    expect(within(done).getByText("Revoked", { selector: "span" })).toBeInTheDocument();

    await moveTo("Rule 1", "resolved");
    expect(await within(done).findByText("Resolved", { selector: "span" })).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.cmd === "set_status")?.args).toEqual({
      fingerprints: [fp(1)],
      status: "resolved",
      note: "revoked in the console",
    });
  });

  it.each([
    [
      "the status change is refused",
      () => refuse("invalid fingerprint"),
      () => snapshot([]),
      "invalid fingerprint",
    ],
    ["the reload fails", () => 1, () => refuse("database is locked"), "database is locked"],
  ])("shows an error and leaves the card usable when %s", async (_, setStatus, reload, text) => {
    appStore.setState({ snapshot: snapshot([finding(1)]) });
    installBridge((cmd) =>
      cmd === "set_status" ? setStatus() : cmd === "snapshot" ? reload() : null,
    );
    render(<RemediationPage />);
    await moveTo("Rule 1", "confirmed");
    const select = screen.getByRole("combobox", { name: "Move Rule 1 to another status" });
    await waitFor(() => {
      expect(select).toBeEnabled();
    });
    expect(appStore.getState().toasts).toEqual([expect.objectContaining({ kind: "error", text })]);
    expect(cardsIn("New")).toEqual(["Rule 1"]);
  });
});

describe("the board", () => {
  it("shows a lane 40 cards at a time", () => {
    appStore.setState({
      snapshot: snapshot(Array.from({ length: 95 }, (_, i) => finding(i, "high", 50))),
    });
    installBridge();
    render(<RemediationPage />);
    expect(cardsIn("New")).toHaveLength(40);
    fireEvent.click(screen.getByText("Show more (55 remaining)"));
    expect(cardsIn("New")).toHaveLength(80);
    fireEvent.click(screen.getByText("Show more (15 remaining)"));
    expect(cardsIn("New")).toHaveLength(95);
    expect(screen.queryByText(/Show more/)).toBeNull();
    // 95 cards take a while to draw in jsdom on a busy machine.
  }, 20_000);

  it("filters the lanes by severity and leaves the progress over all secrets", async () => {
    appStore.setState({
      snapshot: snapshot(
        [finding(1, "high"), finding(2, "medium"), finding(3, "high"), finding(4, "critical")],
        [row(3, "rotated")],
      ),
    });
    installBridge();
    render(<RemediationPage />);
    const progress = screen.getByRole("region", { name: "Remediation progress" });
    expect(within(progress).getByRole("progressbar", { name: "Handled" })).toHaveAttribute(
      "aria-valuenow",
      "25",
    );
    expect(progress).toHaveTextContent("3 still open");
    expect(within(progress).getByRole("button", { name: /Low/ })).toBeDisabled();

    const high = within(progress).getByRole("button", { name: /High/ });
    await userEvent.click(high);
    expect(high).toHaveAttribute("aria-pressed", "true");
    expect(cardsIn("New")).toEqual(["Rule 1"]);
    expect(cardsIn("Rotated / revoked / resolved")).toEqual(["Rule 3"]);
    expect(progress).toHaveTextContent("3 still open");

    await userEvent.click(high);
    expect(cardsIn("New")).toEqual(["Rule 1", "Rule 2", "Rule 4"]);
  });

  it("shows each card's checklist progress as stored", () => {
    writeChecklist(fp(1), { key: "g", done: ["a0", "w1"], total: 5 });
    writeChecklist(fp(2), { key: "g", done: [], total: 0 });
    appStore.setState({ snapshot: snapshot([finding(1), finding(2)]) });
    installBridge();
    render(<RemediationPage />);
    expect(
      within(screen.getByRole("article", { name: "Rule 1" })).getByText("2/5 steps"),
    ).toBeInTheDocument();
    expect(
      within(screen.getByRole("article", { name: "Rule 2" })).getByText("Checklist not started"),
    ).toBeInTheDocument();
  });

  it("opens the details of a card's top occurrence", async () => {
    appStore.setState({ snapshot: snapshot([finding(1)]) });
    installBridge();
    render(<RemediationPage />);
    await userEvent.click(screen.getByRole("button", { name: "Details" }));
    expect(appStore.getState().selectedFinding).toBe(`${fp(1)}0000`);
  });

  it("says there is nothing to remediate without findings", () => {
    appStore.setState({ snapshot: snapshot([]) });
    installBridge();
    render(<RemediationPage />);
    expect(screen.getByText("Nothing to remediate")).toBeInTheDocument();
  });
});
