// The store's messages while the setup is shown; the application frame and its toasts are not.
import { X } from "lucide-react";
import { joinClasses, visibleText } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { appStore, useAppStore } from "../../../store/store";

export function SetupToasts() {
  const t = useTranslate();
  const toasts = useAppStore((s) => s.toasts);
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed right-5 bottom-5 z-[60] flex w-96 max-w-[calc(100vw-40px)] flex-col gap-2"
    >
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role={toast.kind === "error" ? "alert" : "status"}
          className={joinClasses(
            "qvn-card pointer-events-auto flex items-start gap-2 border-l-4 py-2.5 pr-2 pl-3.5 text-sm text-fg",
            toast.kind === "error"
              ? "border-l-critical"
              : toast.kind === "success"
                ? "border-l-success"
                : "border-l-sky",
          )}
        >
          <p className="min-w-0 flex-1 break-words">{visibleText(toast.text)}</p>
          <button
            type="button"
            aria-label={t("actions.close")}
            title={t("actions.close")}
            className="flex size-6 shrink-0 items-center justify-center rounded-md text-fg-subtle hover:bg-surface-2 hover:text-fg"
            onClick={() => {
              appStore.getState().dismissToast(toast.id);
            }}
          >
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}
