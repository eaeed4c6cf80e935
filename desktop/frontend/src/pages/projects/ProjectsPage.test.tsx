import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Finding, Snapshot } from "../../ipc/types";
import { appStore, type Route } from "../../store/store";
import ProjectsPage from "./ProjectsPage";
import { finding } from "./testData";

const pristine = { ...appStore.getState() };

function snapshotOf(findings: Finding[]): Snapshot {
  return {
    findings,
    suppressed: 0,
    summary: {
      total: findings.length,
      unique_fingerprints: 0,
      by_severity: {},
      by_category: {},
      by_agent: {},
      by_origin: {},
      by_project: {},
      files_with_findings: 0,
      sessions_with_findings: 0,
      privacy_findings: 0,
      posture_score: 100,
    },
    last_run: null,
    issues: [],
    statuses: [],
    seen: {},
    runs: [],
    demo: false,
  };
}

function show(route: Route, findings: Finding[]) {
  appStore.setState({ ...pristine, lang: "en", route, snapshot: snapshotOf(findings) });
  return render(<ProjectsPage />);
}

const bodyRows = () => screen.getAllByRole("row").slice(1);

beforeEach(() => {
  appStore.setState(pristine);
});
afterEach(() => {
  appStore.setState(pristine);
});

describe("Projects view", { timeout: 20_000 }, () => {
  const findings = [
    finding({ project: "/w/shop", severity: "critical" }),
    finding({ project: "/w/shop" }),
    finding({ project: "/w/api", agent: "codex" }),
    finding({}),
  ];

  it("opens a project's findings with Enter, and does nothing for the row without a project", async () => {
    show("projects", findings);
    const shop = screen.getByRole("row", { name: "Show findings for project shop" });
    shop.focus();
    await userEvent.keyboard("{Enter}");
    expect(appStore.getState().route).toBe("findings");
    expect(appStore.getState().filter).toStrictEqual({ project: "/w/shop" });
    expect(appStore.getState().findingsView).toBe("all");

    appStore.setState({ route: "projects", filter: {} });
    await userEvent.click(
      screen.getByRole("row", { name: "Show findings for project No project recorded" }),
    );
    expect(appStore.getState().route).toBe("projects");
    expect(appStore.getState().filter).toStrictEqual({});
  });

  it("sorts by a new column descending first and flips on the next click", async () => {
    show("projects", findings);
    const header = screen.getByRole("columnheader", { name: /Agents/ });
    expect(screen.getByRole("columnheader", { name: /Findings/ })).toHaveAttribute(
      "aria-sort",
      "descending",
    );
    await userEvent.click(within(header).getByRole("button"));
    expect(header).toHaveAttribute("aria-sort", "descending");
    expect(bodyRows()[0]).toHaveAccessibleName("Show findings for project api");
    await userEvent.click(within(header).getByRole("button"));
    expect(header).toHaveAttribute("aria-sort", "ascending");
    // Equal agent lists keep the default order: shop (2 findings) before the no-project row.
    expect(bodyRows().map((r) => r.getAttribute("aria-label"))).toEqual([
      "Show findings for project shop",
      "Show findings for project No project recorded",
      "Show findings for project api",
    ]);
  });

  it("filters by project text and says so when nothing matches", async () => {
    show("projects", findings);
    const search = screen.getByPlaceholderText("Filter by project path…");
    await userEvent.type(search, " SHO");
    expect(bodyRows()).toHaveLength(1);
    expect(screen.getByText("1 of 3")).toBeInTheDocument();
    await userEvent.type(search, "x");
    expect(screen.getByText("No matches")).toBeInTheDocument();
  });

  it("shows 200 rows and 200 more on each request", () => {
    // Counted by selector and clicked directly: role queries over hundreds of rows are slow in jsdom.
    const { container } = show(
      "projects",
      Array.from({ length: 450 }, (_, i) => finding({ project: `/w/p${i}` })),
    );
    const count = () => container.querySelectorAll("tbody tr").length;
    expect(count()).toBe(200);
    fireEvent.click(screen.getByText("Show more (250 remaining)"));
    expect(count()).toBe(400);
    fireEvent.click(screen.getByText("Show more (50 remaining)"));
    expect(count()).toBe(450);
    expect(screen.queryByText(/Show more/)).toBeNull();
  }, 30_000); // rendering 450 table rows in jsdom takes seconds on a busy machine
});

describe("Sessions view", { timeout: 20_000 }, () => {
  it("opens one agent's session and switches views through the tabs", async () => {
    show("sessions", [
      finding({ session_id: "0123456789abcdef", agent: "codex" }),
      finding({ session_id: "0123456789abcdef", agent: "claude_code" }),
      finding({ project: "/w/none" }),
    ]);
    expect(screen.getByRole("heading", { level: 1, name: "Sessions" })).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: "Sessions · 2" })).toBeChecked();
    const rows = screen.getAllByRole("row", { name: "Show findings for session 01234567…cdef" });
    expect(rows).toHaveLength(2);
    await userEvent.click(within(rows[0] as HTMLElement).getByText("OpenAI Codex"));
    expect(appStore.getState().filter).toEqual({ session: "0123456789abcdef", agent: ["codex"] });

    act(() => {
      appStore.setState({ route: "sessions" });
    });
    await userEvent.click(screen.getByRole("radio", { name: "Projects · 2" }));
    expect(appStore.getState().route).toBe("projects");
  });

  it("tells an empty view apart from a loading one", () => {
    show("sessions", [finding({})]);
    expect(
      screen.getByText("No findings with a session ID yet. Run a scan first."),
    ).toBeInTheDocument();
    act(() => {
      appStore.setState({ snapshot: null });
    });
    expect(screen.getByRole("status", { name: "Loading…" })).toBeInTheDocument();
  });
});
