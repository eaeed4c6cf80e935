import { describe, expect, it } from "vitest";
import { debounceChoices, threadCountChoices } from "./model";

describe("monitor delay choices", () => {
  it.each([
    [
      "a stored 1500 between 1 s and 2 s",
      1500,
      [500, 1000, 1500, 2000, 3000, 5000, 10000, 30000, 60000],
    ],
    ["a stored choice adds nothing", 3000, [500, 1000, 2000, 3000, 5000, 10000, 30000, 60000]],
    [
      "a stored 750 between 500 ms and 1 s",
      750,
      [500, 750, 1000, 2000, 3000, 5000, 10000, 30000, 60000],
    ],
  ])("%s", (_, current, values) => {
    expect(debounceChoices(current).map((c) => c.value)).toEqual(values);
  });

  it("labels below a second in ms, others in seconds", () => {
    expect(
      debounceChoices(1500)
        .slice(0, 4)
        .map((c) => [c.key, c.n]),
    ).toEqual([
      ["ms", 500],
      ["s", 1],
      ["s", 1.5],
      ["s", 2],
    ]);
    expect(debounceChoices(750)[1]).toEqual({ value: 750, key: "ms", n: 750 });
  });
});

describe("thread count choices", () => {
  it.each([
    ["12 CPUs with 16 saved", 12, 16, [0, 1, 2, 4, 8, 12, 16]],
    ["8 CPUs, automatic", 8, 0, [0, 1, 2, 4, 8]],
    ["64 CPUs with 48 saved (at most 32)", 64, 48, [0, 1, 2, 4, 8, 16, 32]],
  ])("%s", (_, cpus, current, values) => {
    expect(threadCountChoices(cpus, current).map((c) => c.value)).toEqual(values);
  });

  it("reads 0 as automatic and other counts as threads", () => {
    expect(threadCountChoices(2, 0)).toEqual([
      { value: 0, key: "auto", n: 0 },
      { value: 1, key: "threads", n: 1 },
      { value: 2, key: "threads", n: 2 },
    ]);
  });
});
