// Root of the interface: puts theme and language on the document, starts the store, and shows one
// of three screens: the missing-backend screen, the first-run setup, or the application shell.
import { Suspense, useEffect } from "react";
import { AppShell } from "./app/AppShell";
import { BackendUnavailable } from "./app/BackendUnavailable";
import { LazyPage, PageBoundary } from "./app/PageBoundary";
import { ONBOARDING } from "./app/routes";
import { useContextMenuGuard } from "./app/useContextMenuGuard";
import { useScanWatchdog } from "./app/useScanWatchdog";
import { useTranslate } from "./i18n/hooks";
import { backend } from "./ipc/client";
import { appStore, useAppStore } from "./store/store";
import { useDocumentTheme } from "./useDocumentTheme";

export function App() {
  const t = useTranslate();
  const backendMissing = useAppStore((s) => s.loadError === "backend");
  const onboarded = useAppStore((s) => s.onboarded);
  useDocumentTheme(
    useAppStore((s) => s.theme),
    useAppStore((s) => s.lang),
  );
  useContextMenuGuard();
  useScanWatchdog(appStore, backend);

  useEffect(() => {
    void appStore.getState().init();
  }, []);

  if (backendMissing) return <BackendUnavailable />;
  if (!onboarded) {
    return (
      <PageBoundary
        retryLabel={t("actions.refresh")}
        onRetry={() => {
          ONBOARDING.retry();
        }}
      >
        <Suspense fallback={null}>
          <LazyPage module={ONBOARDING} />
        </Suspense>
      </PageBoundary>
    );
  }
  return <AppShell />;
}
