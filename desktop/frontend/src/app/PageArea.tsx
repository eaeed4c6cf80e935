// The page of the current route, loaded on first use with the page texts, inside its own error
// boundary.
import { Suspense } from "react";
import { useTranslate } from "../i18n/hooks";
import { useAppStore } from "../store/store";
import { LazyPage, PageBoundary } from "./PageBoundary";
import { PageSkeleton } from "./PageSkeleton";
import { PAGES } from "./routes";

export function PageArea() {
  const t = useTranslate();
  const route = useAppStore((s) => s.route);
  const ready = useAppStore((s) => s.info !== null);
  if (!ready) return <PageSkeleton />;
  const page = PAGES[route];
  return (
    <PageBoundary
      retryLabel={t("actions.refresh")}
      onRetry={() => {
        page.retry();
      }}
    >
      <Suspense fallback={<PageSkeleton />}>
        <LazyPage module={page} />
      </Suspense>
    </PageBoundary>
  );
}
