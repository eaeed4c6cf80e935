// The Settings page's derivations: the monitor-delay and thread-count choices as labelled options.
import { MONITOR_DEBOUNCE_CHOICES, threadChoices } from "../../shared/scanSetup/parse";

/** A choice of a select: the value and the text key with its number. */
export interface CountChoice {
  value: number;
  key: "ms" | "s" | "auto" | "threads";
  n: number;
}

/** The delay's text: below a second in milliseconds, else in seconds (1.5 s for 1500). */
export function debounceChoice(ms: number): CountChoice {
  return ms < 1000 ? { value: ms, key: "ms", n: ms } : { value: ms, key: "s", n: ms / 1000 };
}

/** The offered delays, with the current one added in order when it is none of them. */
export function debounceChoices(current: number): CountChoice[] {
  const values = new Set(MONITOR_DEBOUNCE_CHOICES);
  values.add(current);
  return [...values].sort((a, b) => a - b).map(debounceChoice);
}

/** The offered thread counts for `cpus` processors and the saved count, 0 reading "Automatic". */
export function threadCountChoices(cpus: number, current: number): CountChoice[] {
  return threadChoices(cpus, current).map((n) =>
    n === 0 ? { value: 0, key: "auto", n: 0 } : { value: n, key: "threads", n },
  );
}
