import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChartColors } from "../../charts/colors";
import type { ChartProps } from "../../charts/types";
import type { Finding, Snapshot } from "../../ipc/types";
import { appStore } from "../../store/store";
import ExposurePage from "./ExposurePage";
import { finding } from "./testData";
import { chooseOption } from "../../test/listbox";

// The graph's stand-in: one button per drawn node, which clicks the node as the canvas would.
vi.mock("../../charts/Chart", () => ({
  Chart: ({ option, onClick, ariaLabel }: ChartProps) => {
    const colors = new Proxy({} as ChartColors, { get: () => "#000" });
    const [series] = option(colors).series as { data: { id: string }[] }[];
    return (
      <div role="img" aria-label={ariaLabel}>
        {series?.data.map((data) => (
          <button key={data.id} type="button" onClick={() => onClick?.({ data } as never)}>
            {`node ${data.id}`}
          </button>
        ))}
      </div>
    );
  },
}));

const pristine = { ...appStore.getState() };

function show(findings: Finding[]) {
  const snapshot: Snapshot = {
    findings,
    suppressed: 0,
    summary: { ...pristine.snapshot?.summary } as Snapshot["summary"],
    last_run: null,
    issues: [],
    statuses: [],
    seen: {},
    runs: [],
    demo: false,
  };
  appStore.setState({ ...pristine, lang: "en", snapshot });
  return render(<ExposurePage />);
}

const details = () => screen.getByRole("complementary", { name: "Details of the selected node" });

afterEach(() => {
  appStore.setState(pristine);
});

describe("Exposure map page", () => {
  const findings = [
    finding({
      fingerprint: "k1",
      agent: "codex",
      session_id: "sess-codex",
      project: "/w/api",
      rule_name: "Stripe key",
    }),
    finding({
      fingerprint: "k1",
      agent: "claude_code",
      session_id: "sess-claude",
      project: "/w/web",
      rule_name: "Stripe key",
    }),
    finding({
      fingerprint: "k2",
      agent: "claude_code",
      session_id: "sess-claude",
      project: "/w/web",
    }),
  ];

  it("keeps a selected session through an agent that hides it and shows it again on return", async () => {
    show(findings);
    fireEvent.click(screen.getByRole("button", { name: "node session:sess-codex" }));
    expect(within(details()).getByRole("heading", { name: "sess-cod…" })).toBeInTheDocument();

    const agent = screen.getByRole("combobox", { name: "AI agent" });
    await chooseOption(agent, "Claude Code");
    expect(within(details()).getByText("Select a node")).toBeInTheDocument();
    await chooseOption(agent, "OpenAI Codex");
    expect(within(details()).getByRole("heading", { name: "sess-cod…" })).toBeInTheDocument();
    expect(within(details()).getByText("sess-codex")).toBeInTheDocument();
  });

  it("selects a reused credential from its list and hands its fingerprint to Findings", () => {
    show(findings);
    const reused = screen.getByRole("heading", { name: "Reused credentials" }).closest("section");
    if (!reused) throw new Error("no reused credentials card");
    const entry = within(reused).getByRole("button", { name: /Stripe key/ });
    fireEvent.click(entry);
    expect(entry).toHaveAttribute("aria-pressed", "true");
    expect(
      within(details()).getByText("Seen in 2 sessions, 2 projects and 2 agents"),
    ).toBeInTheDocument();
    fireEvent.click(
      within(details()).getByRole("button", { name: "Show all 2 occurrences in Findings" }),
    );
    expect(appStore.getState()).toMatchObject({ route: "findings", findingsView: "all" });
    expect(appStore.getState().filter).toEqual({ fingerprint: "k1" });
  });

  it("shows an empty map for filters that leave nothing, and clears them", () => {
    show(findings);
    fireEvent.click(screen.getByRole("radio", { name: "7 d" }));
    expect(screen.getByText("No nodes match these filters")).toBeInTheDocument();
    expect(screen.queryByRole("img", { name: /^Exposure map/ })).not.toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Clear filters" })[0] as HTMLElement);
    expect(
      screen.getByRole("img", { name: "Exposure map: 2 secrets, 2 sessions and 2 projects" }),
    ).toBeInTheDocument();
  });

  it("offers no Findings filter for an agent the Findings page does not know", () => {
    show([finding({ agent: "gemini" as Finding["agent"] })]);
    fireEvent.click(screen.getByRole("button", { name: "node agent:gemini" }));
    expect(within(details()).getByRole("heading", { name: "gemini" })).toBeInTheDocument();
    expect(
      within(details()).queryByRole("button", { name: /in Findings/ }),
    ).not.toBeInTheDocument();
  });
});
