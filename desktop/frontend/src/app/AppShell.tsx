// The application shell: sidebar, demo strip, header, the page area, and the overlays (finding
// drawer, command palette, toasts).
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { useAppStore, appStore } from "../store/store";
import { FindingDrawer } from "./drawer/FindingDrawer";
import { AppHeader } from "./frame/AppHeader";
import { CommandPalette } from "./frame/CommandPalette";
import { DemoBanner } from "./frame/DemoBanner";
import { NavSidebar } from "./frame/NavSidebar";
import { ToastStack } from "./frame/ToastStack";
import { PageArea } from "./PageArea";

/** Ctrl+K or Cmd+K anywhere opens the palette. */
function usePaletteShortcut(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        appStore.getState().setPalette(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, []);
}

/**
 * Puts the main area back at its top whenever a page is opened, the page already shown included
 * (a link that gives the Findings page new filters shows their rows from the first). Done before
 * the browser paints; a page that still loads then fills in below the top. The drawer and the
 * dialogs open no page and leave the scroll position alone.
 */
function useTopOnOpen(): RefObject<HTMLElement | null> {
  const main = useRef<HTMLElement>(null);
  const route = useAppStore((s) => s.route);
  const visit = useAppStore((s) => s.visit);
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [route, visit]);
  return main;
}

export function AppShell() {
  const route = useAppStore((s) => s.route);
  const main = useTopOnOpen();
  usePaletteShortcut();
  return (
    <div className="flex h-full">
      {/* Hidden, it is placed by its own offsets: left at its place in the row, the web view
          would lay it out and repaint it with every layout of the page. */}
      <a
        href="#main"
        className="sr-only top-0 left-0 z-[70] rounded-lg bg-accent px-3 py-2 text-sm font-semibold text-[#04201d] focus:not-sr-only focus:fixed focus:top-3 focus:left-3"
      >
        Skip to content
      </a>
      <NavSidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <DemoBanner />
        <AppHeader />
        {/* Placed against itself (relative), the page area holds what a page places absolutely,
            such as its visually hidden labels: they scroll with the page and never reach past the
            window. */}
        <main
          ref={main}
          id="main"
          tabIndex={-1}
          className="qvn-glow relative min-h-0 flex-1 overflow-y-auto"
        >
          {/* Recreated on every route change: each page starts fresh with its entrance. */}
          <div key={route} className="qvn-page mx-auto w-full max-w-[1440px] p-6">
            <PageArea />
          </div>
        </main>
      </div>
      <FindingDrawer />
      <CommandPalette />
      <ToastStack />
    </div>
  );
}
