import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { PageBoundary } from "./PageBoundary";
import { NAV_ENTRIES, PAGES, lazyModule, navRouteOf } from "./routes";
import { allowSlowMachine } from "./test/fixtures";

allowSlowMachine();

describe("the route table", () => {
  it("has thirteen navigation entries; Sessions shares the Projects module and entry", () => {
    expect(NAV_ENTRIES.map((e) => e.route)).toStrictEqual([
      "overview",
      "live",
      "sources",
      "findings",
      "exposure",
      "projects",
      "privacy",
      "remediation",
      "reports",
      "rules",
      "diagnostics",
      "settings",
      "about",
    ]);
    expect(PAGES.sessions).toBe(PAGES.projects);
    expect(navRouteOf("sessions")).toBe("projects");
  });
});

describe("a page that fails to load", () => {
  it("shows the failure and loads the module again on request", async () => {
    const user = userEvent.setup();
    const load = vi
      .fn()
      .mockRejectedValueOnce(new Error("Failed to fetch dynamically imported module"))
      .mockResolvedValue({ default: () => <h1>Rules page</h1> });
    const page = lazyModule(load);
    const Page = () => <page.Component />;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <PageBoundary
        retryLabel="Refresh"
        onRetry={() => {
          page.retry();
        }}
      >
        <Suspense fallback={null}>
          <Page />
        </Suspense>
      </PageBoundary>,
    );
    expect(await screen.findByText("Failed to fetch dynamically imported module")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("heading", { name: "Rules page" })).toBeVisible();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
