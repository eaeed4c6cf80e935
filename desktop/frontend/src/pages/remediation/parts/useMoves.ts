// Moving secrets between statuses from the board: one fingerprint a call, its note kept, the
// snapshot reloaded, and the outcome told in a toast. Several moves may run at once.
import { useCallback, useState } from "react";
import type { Status } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { backend, errorText } from "../../../ipc/client";
import type { LaneItem } from "../../../shared/lanes";
import { appStore } from "../../../store/store";
import { noteOf } from "../model";

export interface Moves {
  /** Fingerprints whose move has not answered yet. */
  pending: ReadonlySet<string>;
  move: (item: LaneItem, status: Status) => void;
}

export function useMoves(): Moves {
  const t = useTranslate();
  const [pending, setPending] = useState<ReadonlySet<string>>(() => new Set());

  const move = useCallback(
    (item: LaneItem, status: Status) => {
      const fingerprint = item.group.fingerprint;
      setPending((p) => new Set(p).add(fingerprint));
      const store = appStore.getState();
      const note = noteOf(store.snapshot, fingerprint);
      const run = async () => {
        try {
          await backend.setStatus([fingerprint], status, note);
          // A failed reload does not reject: the store records it, and it is a failure here too.
          await appStore.getState().refresh();
          const failure = appStore.getState().loadError;
          if (failure !== null) store.toast(failure, "error");
          else store.toast(t("remediation.moved", { status: t(`status.${status}`) }), "success");
        } catch (e) {
          store.toast(errorText(e), "error");
        }
        setPending((p) => {
          const next = new Set(p);
          next.delete(fingerprint);
          return next;
        });
      };
      void run();
    },
    [t],
  );

  return { pending, move };
}
