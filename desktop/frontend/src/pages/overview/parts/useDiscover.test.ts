import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { SourceRoot } from "../../../ipc/types";
import { useDiscover } from "./useDiscover";

/** A discover stand-in whose calls the test answers one by one. */
function pendingDiscover() {
  const calls: { resolve: (roots: SourceRoot[]) => void; reject: (e: unknown) => void }[] = [];
  const discover = () =>
    new Promise<SourceRoot[]>((resolve, reject) => {
      calls.push({ resolve, reject });
    });
  return { calls, discover };
}

const root = (agent: SourceRoot["agent"]) => ({ agent, exists: true }) as SourceRoot;

describe("useDiscover", () => {
  it("asks again for a new run and drops the answer of the older request", async () => {
    const { calls, discover } = pendingDiscover();
    const { result, rerender } = renderHook(({ run }) => useDiscover(run, discover), {
      initialProps: { run: 1 },
    });
    expect(result.current).toEqual({ roots: [], pending: true });
    rerender({ run: 2 });
    expect(calls).toHaveLength(2);
    await act(async () => {
      calls[1]?.resolve([root("codex")]);
      calls[0]?.resolve([root("claude_code")]);
      await Promise.resolve();
    });
    expect(result.current).toEqual({ roots: [root("codex")], pending: false });
  });

  it("counts a failure as no roots, and ignores answers after the page closed", async () => {
    const { calls, discover } = pendingDiscover();
    const { result, rerender, unmount } = renderHook(({ run }) => useDiscover(run, discover), {
      initialProps: { run: 0 },
    });
    await act(async () => {
      calls[0]?.reject("discovery failed");
      await Promise.resolve();
    });
    expect(result.current).toEqual({ roots: [], pending: false });
    rerender({ run: 3 });
    unmount();
    await act(async () => {
      calls[1]?.resolve([root("codex")]);
      await Promise.resolve();
    });
    expect(result.current.roots).toEqual([]);
  });
});
