// Texts of the finding details drawer, English and Dutch: the group `findings.drawer`.
import type { Texts } from "../texts";

export const en = {
  title: "Finding details",
} as const;

export const nl: Texts<typeof en> = {
  title: "Details van de bevinding",
};
