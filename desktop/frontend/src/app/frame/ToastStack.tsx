// The store's toasts in the bottom right corner, oldest on top.
import { X } from "lucide-react";
import { joinClasses, visibleText } from "../../components";
import type { ToastKind } from "../../store/store";
import { appStore, useAppStore } from "../../store/store";

const BORDERS: Record<ToastKind, string> = {
  info: "border-l-sky",
  success: "border-l-success",
  error: "border-l-critical",
};

export function ToastStack() {
  const toasts = useAppStore((s) => s.toasts);
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed right-5 bottom-5 z-[60] flex w-96 max-w-[calc(100vw-40px)] flex-col gap-2"
    >
      {toasts.map((toast) => (
        <div
          key={toast.id}
          className={joinClasses(
            "qvn-card qvn-page pointer-events-auto flex items-start gap-2 border-l-4 py-2.5 pr-2 pl-3.5 text-sm text-fg",
            BORDERS[toast.kind],
          )}
        >
          <p className="min-w-0 flex-1 break-words">{visibleText(toast.text)}</p>
          <button
            type="button"
            aria-label="Dismiss"
            title="Dismiss"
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
