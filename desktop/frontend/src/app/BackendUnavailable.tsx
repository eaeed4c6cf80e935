// Shown instead of everything else when the page runs outside the desktop shell.
import { TriangleAlert } from "lucide-react";
import { EmptyState } from "../components";
import { useTranslate } from "../i18n/hooks";

export function BackendUnavailable() {
  const t = useTranslate();
  return (
    <main className="qvn-glow flex h-full items-center justify-center p-8">
      <EmptyState
        icon={TriangleAlert}
        title={t("misc.backendUnavailable")}
        body="Developers: start the desktop application (or the test host), which serves this page from qvn://app/ with its bridge; an ordinary browser or the Vite server has no backend."
      />
    </main>
  );
}
