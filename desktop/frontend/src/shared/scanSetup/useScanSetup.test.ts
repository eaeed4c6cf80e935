import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { SourceRoot } from "../../ipc/types";
import { TWO_AGENTS } from "./fixtures";
import { withAgent } from "./selection";
import { useScanSetup } from "./useScanSetup";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A client whose settings live in a map; getSetting of a key in `failing` is refused. */
function fakeClient(saved: Record<string, string>, failing: string[] = []) {
  return {
    discover: vi.fn((): Promise<SourceRoot[]> => Promise.resolve(TWO_AGENTS)),
    getSetting: vi.fn((key: string) =>
      failing.includes(key)
        ? Promise.reject(new Error("locked"))
        : Promise.resolve(saved[key] ?? null),
    ),
    setSetting: vi.fn((key: string, value: string) => {
      saved[key] = value;
      return Promise.resolve(null);
    }),
  };
}

describe("useScanSetup", () => {
  it("loads the reply with the saved selection and thread count", async () => {
    const client = fakeClient({
      scanSelection: '{"v":1,"agents":{"codex":false}}',
      scanThreads: " 8 ",
    });
    const { result } = renderHook(() => useScanSetup(client));
    expect(result.current.loading).toBe(true);
    expect(result.current.sources).toBeNull();
    await waitFor(() => {
      expect(result.current.loading).toBe(false);
    });
    expect(result.current.sources).toBe(TWO_AGENTS);
    expect(result.current.selection).toEqual({ agents: { codex: false }, areas: {} });
    expect(result.current.threads).toBe(8);
    expect(result.current.error).toBeNull();
  });

  it("treats settings that cannot be read as absent and reports nothing", async () => {
    const client = fakeClient({ scanThreads: "4" }, ["scanSelection", "scanThreads"]);
    const { result } = renderHook(() => useScanSetup(client));
    await waitFor(() => {
      expect(result.current.loading).toBe(false);
    });
    expect(result.current.selection).toEqual({ agents: {}, areas: {} });
    expect(result.current.threads).toBe(0);
    expect(result.current.error).toBeNull();
  });

  it("keeps the previous reply when discovery fails again, and shows why", async () => {
    const client = fakeClient({ scanThreads: "2" });
    const { result } = renderHook(() => useScanSetup(client));
    await waitFor(() => {
      expect(result.current.sources).toBe(TWO_AGENTS);
    });
    client.discover.mockRejectedValueOnce("Backend not available");
    act(() => {
      void result.current.reload();
    });
    await waitFor(() => {
      expect(result.current.error).toBe("Backend not available");
    });
    expect(result.current.loading).toBe(false);
    expect(result.current.sources).toBe(TWO_AGENTS);
    expect(result.current.threads).toBe(2);
  });

  it("saves changes at once and keeps a value whose save failed", async () => {
    const saved: Record<string, string> = {};
    const client = fakeClient(saved);
    const { result } = renderHook(() => useScanSetup(client));
    await waitFor(() => {
      expect(result.current.loading).toBe(false);
    });
    act(() => {
      result.current.setSelection(withAgent(result.current.selection, "codex", false));
      result.current.setThreads(4);
    });
    expect(saved).toEqual({
      scanSelection: '{"v":1,"agents":{"codex":false},"areas":{}}',
      scanThreads: "4",
    });

    client.setSetting.mockRejectedValueOnce(new Error("disk full"));
    act(() => {
      result.current.setThreads(16);
    });
    await waitFor(() => {
      expect(result.current.error).toBe("disk full");
    });
    expect(result.current.threads).toBe(16);
    expect(saved.scanThreads).toBe("4");
  });

  it("drops a reply that arrives after the page has gone", async () => {
    const client = fakeClient({});
    const late = deferred<SourceRoot[]>();
    client.discover.mockReturnValueOnce(late.promise);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { result, unmount } = renderHook(() => useScanSetup(client));
    unmount();
    late.resolve(TWO_AGENTS);
    await late.promise;
    expect(result.current.sources).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("applies only the latest of overlapping loads", async () => {
    const client = fakeClient({});
    const first = deferred<SourceRoot[]>();
    client.discover.mockReturnValueOnce(first.promise);
    const { result } = renderHook(() => useScanSetup(client));
    const newer = [TWO_AGENTS[1]] as SourceRoot[];
    client.discover.mockResolvedValueOnce(newer);
    act(() => {
      void result.current.reload();
    });
    await waitFor(() => {
      expect(result.current.sources).toBe(newer);
    });
    await act(async () => {
      first.resolve(TWO_AGENTS);
      await first.promise;
    });
    expect(result.current.sources).toBe(newer);
    expect(result.current.loading).toBe(false);
  });
});
