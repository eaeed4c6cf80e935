// Texts of the Live Monitor page, English and Dutch: the namespace `live`.
import type { Texts } from "../texts";

export const en = {
  title: "Live Monitor",
} as const;

export const nl: Texts<typeof en> = {
  title: "Live monitor",
};
