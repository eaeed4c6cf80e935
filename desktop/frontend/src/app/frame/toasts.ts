// The toasts as shown: identical messages (same kind and text) collapse into one entry that
// counts them, so a failure repeated by quick clicks reads once.
import type { Toast, ToastKind } from "../../store/store";

export interface ShownToast {
  /** Stable while the message is listed: its kind and text. */
  key: string;
  kind: ToastKind;
  text: string;
  /** Ids of the store's toasts it stands for, oldest first. */
  ids: number[];
}

/** One entry per distinct kind and text, in the order each message first appears. */
export function collapseToasts(toasts: readonly Toast[]): ShownToast[] {
  const byKey = new Map<string, ShownToast>();
  for (const toast of toasts) {
    const key = `${toast.kind}\u0000${toast.text}`;
    const shown = byKey.get(key);
    if (shown) shown.ids.push(toast.id);
    else byKey.set(key, { key, kind: toast.kind, text: toast.text, ids: [toast.id] });
  }
  return [...byKey.values()];
}
