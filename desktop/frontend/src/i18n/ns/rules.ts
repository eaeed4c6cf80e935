// Texts of the Rules page, English and Dutch: the namespace `rules`.
import type { Texts } from "../texts";

export const en = {
  title: "Rules",
} as const;

export const nl: Texts<typeof en> = {
  title: "Regels",
};
