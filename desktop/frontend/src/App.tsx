// Root of the interface: starts the store and shows the state of the backend connection. The
// application frame with its pages renders here.
import { useEffect } from "react";
import { useTranslate } from "./i18n/hooks";
import { appStore, useAppStore } from "./store/store";
import { useDocumentTheme } from "./useDocumentTheme";

export function App() {
  const t = useTranslate();
  const loadError = useAppStore((s) => s.loadError);
  const info = useAppStore((s) => s.info);
  useDocumentTheme(
    useAppStore((s) => s.theme),
    useAppStore((s) => s.lang),
  );

  useEffect(() => {
    void appStore.getState().init();
  }, []);

  let status: string;
  if (loadError === "backend") status = t("misc.backendUnavailable");
  else if (info === null) status = t("misc.loading");
  else status = t("app.tagline");

  return (
    <main className="qvn-glow flex h-full items-center justify-center p-8">
      <section className="qvn-card qvn-page max-w-md p-8 text-center">
        <h1 className="text-2xl font-semibold">{t("app.name")}</h1>
        <p className="mt-1 text-sm text-fg-muted">{t("app.category")}</p>
        <p className="mt-6 text-fg-subtle" role="status">
          {status}
        </p>
      </section>
    </main>
  );
}
