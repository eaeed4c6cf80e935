// The side drawer and the modal dialog, both closed by Escape, the backdrop and a Close button.
import { X } from "lucide-react";
import { useEffect, useId, useImperativeHandle, useRef, type ReactNode, type Ref } from "react";
import { useTranslate } from "../i18n/hooks";
import { IconButton } from "./Button";

/**
 * Calls `callback` on every Escape keydown on the window for as long as the calling component is
 * mounted, whatever has focus. The latest callback is called; a new one needs no re-registration.
 */
export function useEscapeKey(callback: () => void): void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, []);
}

/** A ref to the panel that focuses it whenever `open` becomes true and is handed on to `outer`. */
function usePanelRef(open: boolean, outer: Ref<HTMLDivElement | null> | undefined) {
  const panel = useRef<HTMLDivElement | null>(null);
  useImperativeHandle<HTMLDivElement | null, HTMLDivElement | null>(outer, () => panel.current);
  useEffect(() => {
    if (open) panel.current?.focus();
  }, [open]);
  return panel;
}

export interface DrawerProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  /** Pixels; 560 when absent. At most 92 % of the window. */
  width?: number;
  children?: ReactNode;
  /** The dialog panel. */
  ref?: Ref<HTMLDivElement | null>;
}

export function Drawer({ open, onClose, title, width = 560, children, ref }: DrawerProps) {
  const t = useTranslate();
  const titleId = useId();
  useEscapeKey(onClose);
  const panelRef = usePanelRef(open, ref);
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-40 flex justify-end">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[#000]/40 backdrop-blur-[2px]"
        onClick={onClose}
      />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="qvn-drawer relative flex h-full max-w-[92vw] flex-col border-l border-line bg-surface shadow-2xl"
        style={{ width }}
      >
        <div className="flex shrink-0 items-center gap-3 border-b border-line px-5 py-3">
          <div id={titleId} className="min-w-0 flex-1">
            {title}
          </div>
          <IconButton icon={X} label={t("actions.close")} onClick={onClose} />
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
      </div>
    </div>
  );
}

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  footer?: ReactNode;
  /** Pixels; 520 when absent. */
  width?: number;
  children?: ReactNode;
  /** The dialog. */
  ref?: Ref<HTMLDivElement | null>;
}

export function Modal({ open, onClose, title, footer, width = 520, children, ref }: ModalProps) {
  const t = useTranslate();
  const titleId = useId();
  useEscapeKey(onClose);
  const panelRef = usePanelRef(open, ref);
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-6">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[#000]/50 backdrop-blur-sm"
        onClick={onClose}
      />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="qvn-card qvn-page relative flex max-h-[86vh] max-w-full flex-col"
        style={{ width }}
      >
        <div className="flex shrink-0 items-center gap-3 px-5 pt-4 pb-2">
          <h2 id={titleId} className="min-w-0 flex-1 text-[15px] font-semibold text-fg">
            {title}
          </h2>
          <IconButton icon={X} label={t("actions.close")} onClick={onClose} />
        </div>
        <div className="max-h-[64vh] min-h-0 overflow-y-auto px-5 pb-5">{children}</div>
        {footer !== undefined && (
          <div className="flex shrink-0 items-center justify-end gap-2 border-t border-line px-5 py-3">
            {footer}
          </div>
        )}
      </div>
    </div>
  );
}
