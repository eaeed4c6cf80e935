import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PointerProvider, usePointerMoved, watchPointer } from "./pointer";

describe("watchPointer", () => {
  it("counts a move only where the pointer lies elsewhere than at the move before", () => {
    const watch = watchPointer();
    const stop = watch.listen(window);
    const target = document.body.appendChild(document.createElement("div"));
    const said: boolean[] = [];
    // Asked while the move is dispatched, as a handler in the page asks.
    target.addEventListener("mousemove", (e) => said.push(watch.moved(e)));
    const moves: [number, number][] = [
      [10, 10], // the first move the window sees
      [10, 10], // the same place again: content scrolled under a resting pointer
      [10, 10],
      [11, 10], // one pixel across
      [11, 12], // two down
      [11, 12],
    ];
    for (const [x, y] of moves) fireEvent.mouseMove(target, { clientX: x, clientY: y });
    expect(said).toEqual([true, false, false, true, true, false]);
    // A move it has not seen is compared with the last one it has.
    expect(watch.moved(new MouseEvent("mousemove", { clientX: 11, clientY: 12 }))).toBe(false);
    expect(watch.moved(new MouseEvent("mousemove", { clientX: 40, clientY: 12 }))).toBe(true);
    stop();
    fireEvent.mouseMove(target, { clientX: 40, clientY: 12 });
    expect(watch.moved(new MouseEvent("mousemove", { clientX: 11, clientY: 12 }))).toBe(false);
    target.remove();
  });

  it("sees the move before a handler that stops it", () => {
    const watch = watchPointer();
    const stop = watch.listen(window);
    const target = document.body.appendChild(document.createElement("div"));
    target.addEventListener("mousemove", (e) => {
      e.stopPropagation();
    });
    fireEvent.mouseMove(target, { clientX: 5, clientY: 5 });
    expect(watch.moved(new MouseEvent("mousemove", { clientX: 5, clientY: 5 }))).toBe(false);
    stop();
    target.remove();
  });
});

/** Writes whether each mouse move over it counted into its data-said, a comma between. */
function Probe() {
  const moved = usePointerMoved();
  return (
    <div
      data-testid="probe"
      onMouseMove={(e) => {
        const said = e.currentTarget.dataset.said;
        const now = String(moved(e.nativeEvent));
        e.currentTarget.dataset.said = said === undefined ? now : `${said},${now}`;
      }}
    />
  );
}

describe("PointerProvider", () => {
  it.each<[string, boolean, string]>([
    ["inside it, a move to the same place does not count", true, "true,false"],
    ["without it, every move counts", false, "true,true"],
  ])("%s", (_, provided, said) => {
    render(
      provided ? (
        <PointerProvider>
          <Probe />
        </PointerProvider>
      ) : (
        <Probe />
      ),
    );
    const probe = screen.getByTestId("probe");
    fireEvent.mouseMove(probe, { clientX: 30, clientY: 30 });
    fireEvent.mouseMove(probe, { clientX: 30, clientY: 30 });
    expect(probe.dataset.said).toBe(said);
  });
});
