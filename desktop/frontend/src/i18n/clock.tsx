// The time that relative times ("5 minutes ago") are measured from. One clock serves the window:
// its timer runs only while something subscribes to it, and a tick redraws only the views that
// read the time through useNow, never the pages around them.
import { createContext, useContext, useState, useSyncExternalStore, type ReactNode } from "react";
import { formatRelative } from "./format";

export interface Clock {
  /** Calls the listener on every tick until the returned function is called. */
  subscribe: (listener: () => void) => () => void;
  /** The time in milliseconds since the epoch as of the last tick; unchanged between ticks. */
  now: () => number;
}

const TICK_MS = 1000;

/** A clock that ticks every `tickMs` while it has listeners, reading the time from `read`. */
export function tickingClock(tickMs = TICK_MS, read: () => number = Date.now): Clock {
  const listeners = new Set<() => void>();
  let timer: ReturnType<typeof setInterval> | undefined;
  let time = read();
  return {
    subscribe(listener) {
      listeners.add(listener);
      timer ??= setInterval(() => {
        time = read();
        for (const notify of [...listeners]) notify();
      }, tickMs);
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && timer !== undefined) {
          clearInterval(timer);
          timer = undefined;
        }
      };
    },
    now() {
      // Between ticks the time holds still, as a snapshot must; a clock without listeners takes
      // the time afresh once its last reading is a tick old.
      if (timer === undefined && Math.abs(read() - time) >= tickMs) time = read();
      return time;
    },
  };
}

/** Without a provider: the time when the view is drawn, to the second, and no ticks. */
const STILL: Clock = {
  subscribe: () => () => undefined,
  now: () => Math.floor(Date.now() / TICK_MS) * TICK_MS,
};

const ClockContext = createContext<Clock>(STILL);

/** Gives the views below one ticking clock. */
export function ClockProvider({ children, clock }: { children: ReactNode; clock?: Clock }) {
  const [own] = useState(() => clock ?? tickingClock());
  return <ClockContext.Provider value={own}>{children}</ClockContext.Provider>;
}

/** The current time of the clock; the view redraws on every tick while it is shown. */
export function useNow(): number {
  const clock = useContext(ClockContext);
  return useSyncExternalStore(clock.subscribe, clock.now);
}

/** formatRelative of the time text, kept up to date while the view is shown. */
export function useRelativeTime(text: string | null | undefined, lang: string): string {
  return formatRelative(text, lang, useNow());
}
