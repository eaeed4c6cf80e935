// The agent roots that discovery reports, asked again whenever the last scan run changes.
import { useEffect, useState } from "react";
import { backend } from "../../../ipc/client";
import type { SourceRoot } from "../../../ipc/types";

export interface Discovery {
  roots: SourceRoot[];
  pending: boolean;
}

const NO_ROOTS: SourceRoot[] = [];

/**
 * Runs `discover` when the page opens and when `runId` changes. A failure counts as no roots; a
 * reply that arrives after the page closed or after a newer request started is dropped.
 */
export function useDiscover(runId: number, discover = backend.discover): Discovery {
  const [state, setState] = useState<{ runId: number | null; roots: SourceRoot[] }>({
    runId: null,
    roots: NO_ROOTS,
  });
  useEffect(() => {
    let current = true;
    discover().then(
      (roots) => {
        if (current) setState({ runId, roots });
      },
      () => {
        if (current) setState({ runId, roots: NO_ROOTS });
      },
    );
    return () => {
      current = false;
    };
  }, [runId, discover]);
  return { roots: state.roots, pending: state.runId !== runId };
}
