import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { errorText } from "../ipc/client";

export interface Reply<T> {
  /** The last successful reply; an earlier one stays when a reload fails. */
  reply: T | null;
  /** The text of the last failure, cleared by the next success. */
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/**
 * Calls `fetch` on mount and on every `reload`. Only the answer of the latest call is kept, and
 * nothing is kept once the component has closed.
 */
export function useReply<T>(fetch: () => Promise<T>): Reply<T> {
  const [reply, setReply] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const mounted = useMounted();
  const ticket = useRef(0);

  const load = useCallback(() => {
    ticket.current += 1;
    const mine = ticket.current;
    const current = () => mounted.current && mine === ticket.current;
    fetch().then(
      (value) => {
        if (!current()) return;
        setReply(value);
        setError(null);
        setLoading(false);
      },
      (reason: unknown) => {
        if (!current()) return;
        setError(errorText(reason));
        setLoading(false);
      },
    );
  }, [fetch, mounted]);

  useEffect(() => {
    load();
  }, [load]);

  const reload = useCallback(() => {
    setLoading(true);
    load();
  }, [load]);

  return { reply, error, loading, reload };
}

/** True while the component is mounted: answers that arrive after it closed are dropped. */
export function useMounted(): RefObject<boolean> {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
