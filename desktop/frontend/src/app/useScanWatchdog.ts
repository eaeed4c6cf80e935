// A scan that ends without telling the window (a tray or folder-monitor scan that fails sends no
// event) would leave the header running for ever. While a scan is shown as running and no scan
// event has arrived for a while, ask the backend whether one still runs.
import { useEffect } from "react";
import type { StoreApi } from "zustand";
import type { BackendClient } from "../ipc/client";
import type { AppStore } from "../store/store";

/** How long a running scan may stay silent before the backend is asked. */
export const SCAN_SILENCE_MS = 5000;

export function useScanWatchdog(
  store: StoreApi<AppStore>,
  backend: Pick<BackendClient, "scanRunning">,
): void {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let asked = 0;

    const arm = () => {
      clearTimeout(timer);
      timer = undefined;
      if (!store.getState().scan.running) return;
      timer = setTimeout(check, SCAN_SILENCE_MS);
    };

    const check = () => {
      const seen = store.getState().scan;
      asked += 1;
      const question = asked;
      backend.scanRunning().then(
        (running) => {
          // Every scan event replaces the scan record: an event since the question settles it.
          const now = store.getState().scan;
          if (question !== asked || now !== seen) return;
          if (running) arm();
          else store.setState({ scan: { ...now, running: false } });
        },
        () => {
          if (question === asked && store.getState().scan === seen) arm();
        },
      );
    };

    arm();
    const unsubscribe = store.subscribe((state, previous) => {
      if (state.scan !== previous.scan) arm();
    });
    return () => {
      clearTimeout(timer);
      asked += 1;
      unsubscribe();
    };
  }, [store, backend]);
}
