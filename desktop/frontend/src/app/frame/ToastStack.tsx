// The store's toasts in the bottom right corner, oldest on top; identical messages show once with
// their count. While the finding drawer is open the column stands left of it, clear of its
// controls.
import { X } from "lucide-react";
import { joinClasses, visibleText } from "../../components";
import { formatNumber } from "../../i18n/format";
import { useLang } from "../../i18n/hooks";
import type { ToastKind } from "../../store/store";
import { appStore, useAppStore } from "../../store/store";
import { DRAWER_WIDTH } from "../drawer/FindingDrawer";
import { collapseToasts } from "./toasts";

const BORDERS: Record<ToastKind, string> = {
  info: "border-l-sky",
  success: "border-l-success",
  error: "border-l-critical",
};

/** The drawer is at most 92 % of the window wide. */
const BESIDE_DRAWER = `calc(min(${DRAWER_WIDTH}px, 92vw) + 20px)`;

export function ToastStack() {
  const lang = useLang();
  const toasts = useAppStore((s) => s.toasts);
  const drawerOpen = useAppStore((s) => s.selectedFinding !== null);
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed right-5 bottom-5 z-[60] flex w-96 max-w-[calc(100vw-40px)] flex-col gap-2"
      style={drawerOpen ? { right: BESIDE_DRAWER } : undefined}
    >
      {collapseToasts(toasts).map((toast) => (
        <div
          key={toast.key}
          className={joinClasses(
            "qvn-card qvn-page pointer-events-auto flex items-start gap-2 border-l-4 py-2.5 pr-2 pl-3.5 text-sm text-fg",
            BORDERS[toast.kind],
          )}
        >
          <p className="min-w-0 flex-1 break-words">{visibleText(toast.text)}</p>
          {toast.ids.length > 1 && (
            <span className="mt-0.5 shrink-0 rounded-md bg-surface-2 px-1.5 text-xs font-semibold text-fg-muted tabular-nums">
              ×{formatNumber(toast.ids.length, lang)}
            </span>
          )}
          <button
            type="button"
            aria-label="Dismiss"
            title="Dismiss"
            className="flex size-6 shrink-0 items-center justify-center rounded-md text-fg-subtle hover:bg-surface-2 hover:text-fg"
            onClick={() => {
              const store = appStore.getState();
              for (const id of toast.ids) store.dismissToast(id);
            }}
          >
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}
