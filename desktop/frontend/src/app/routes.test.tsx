import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Suspense } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "../i18n/translate";
import { LazyPage, PageBoundary } from "./PageBoundary";
import { NAV_ENTRIES, PAGES, lazyModule, navRouteOf, type LazyModule } from "./routes";
import { allowSlowMachine, deferred } from "./test/fixtures";

vi.mock("../i18n/translate", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../i18n/translate")>();
  return { ...actual, loadPageTexts: vi.fn(actual.loadPageTexts) };
});

allowSlowMachine();

afterEach(() => {
  vi.mocked(loadPageTexts).mockReset();
});

/** The page of `page` inside the frame's boundary, which loads it again on request. */
function renderPage(page: LazyModule) {
  return render(
    <PageBoundary
      retryLabel="Refresh"
      onRetry={() => {
        page.retry();
      }}
    >
      <Suspense fallback={null}>
        <LazyPage module={page} />
      </Suspense>
    </PageBoundary>,
  );
}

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
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderPage(page);
    expect(await screen.findByText("Failed to fetch dynamically imported module")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("heading", { name: "Rules page" })).toBeVisible();
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe("a page and the page texts", () => {
  it("shows the page only once the texts are in as well", async () => {
    const texts = deferred<undefined>();
    vi.mocked(loadPageTexts).mockReturnValue(texts.promise);
    const module = Promise.resolve({ default: () => <h1>Rules page</h1> });
    renderPage(lazyModule(() => module));
    await act(() => module);
    expect(screen.queryByRole("heading", { name: "Rules page" })).not.toBeInTheDocument();
    texts.resolve(undefined);
    expect(await screen.findByRole("heading", { name: "Rules page" })).toBeVisible();
  });

  it("shows a failed load of the texts and loads them again with the module on request", async () => {
    const user = userEvent.setup();
    vi.mocked(loadPageTexts)
      .mockRejectedValueOnce(new Error("Failed to fetch dynamically imported module: pageTexts"))
      .mockResolvedValue(undefined);
    const load = vi.fn().mockResolvedValue({ default: () => <h1>Rules page</h1> });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderPage(lazyModule(load));
    expect(
      await screen.findByText("Failed to fetch dynamically imported module: pageTexts"),
    ).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("heading", { name: "Rules page" })).toBeVisible();
    expect(loadPageTexts).toHaveBeenCalledTimes(2);
  });
});
