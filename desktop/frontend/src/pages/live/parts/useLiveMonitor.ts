// The Live Monitor page's link to the backend: the status read every few seconds and after each
// monitor scan, the scan events, and starting and stopping the monitor. Replies and events that
// arrive after the page has gone are ignored.
import { useCallback, useEffect, useReducer } from "react";
import { backend, errorText, type Unsubscribe } from "../../../ipc/client";
import { appStore } from "../../../store/store";
import {
  initialLiveState,
  LIVE_POLL_MS,
  liveReducer,
  monitorDelay,
  type LiveState,
} from "../model";

const now = () => new Date().toISOString();

/** The stored monitor delay to send at a start; none when it cannot be read. */
function storedDelay(): Promise<number | null> {
  return backend.getSetting("monitorDebounceMs").then(monitorDelay, () => null);
}

export interface LiveMonitor {
  state: LiveState;
  /** Starts the monitor when it is stopped, stops it when it runs. */
  toggle: () => Promise<void>;
  clearFeed: () => void;
}

export function useLiveMonitor(): LiveMonitor {
  const [state, dispatch] = useReducer(liveReducer, initialLiveState);

  useEffect(() => {
    let alive = true;
    let unsubscribe: Unsubscribe | null = null;

    const poll = () => {
      backend.monitorStatus().then(
        (status) => {
          if (alive) dispatch({ type: "status", status, at: now() });
        },
        (e: unknown) => {
          if (alive) dispatch({ type: "statusFailed", error: errorText(e) });
        },
      );
    };

    poll();
    const timer = setInterval(poll, LIVE_POLL_MS);
    backend
      .onMonitorScan((payload) => {
        if (!alive) return;
        dispatch({ type: "scan", payload, at: now() });
        poll();
      })
      .then(
        (stop) => {
          // A subscription that completes after the page has gone is undone at once.
          if (alive) unsubscribe = stop;
          else void stop();
        },
        (e: unknown) => {
          if (alive) dispatch({ type: "statusFailed", error: errorText(e) });
        },
      );

    return () => {
      alive = false;
      clearInterval(timer);
      if (unsubscribe !== null) void unsubscribe();
    };
  }, []);

  const running = state.status?.running ?? false;
  const toggle = useCallback(async () => {
    dispatch({ type: "busy", busy: true });
    try {
      if (running) {
        const status = await backend.monitorStop();
        dispatch({ type: "stopped", status, at: now() });
      } else {
        const status = await backend.monitorStart(await storedDelay());
        dispatch({ type: "started", status, at: now() });
      }
    } catch (e) {
      const text = errorText(e);
      dispatch({ type: "failed", error: text, at: now() });
      appStore.getState().toast(text, "error");
    }
    dispatch({ type: "busy", busy: false });
  }, [running]);

  const clearFeed = useCallback(() => {
    dispatch({ type: "clear" });
  }, []);

  return { state, toggle, clearFeed };
}
