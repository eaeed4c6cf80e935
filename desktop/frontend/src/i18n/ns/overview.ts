// Texts of the Overview page, English and Dutch: the namespace `overview`.
import type { Texts } from "../texts";

export const en = {
  title: "Overview",
} as const;

export const nl: Texts<typeof en> = {
  title: "Overzicht",
};
