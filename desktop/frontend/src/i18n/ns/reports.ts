// Texts of the Reports page, English and Dutch: the namespace `reports`.
import type { Texts } from "../texts";

export const en = {
  title: "Reports",
} as const;

export const nl: Texts<typeof en> = {
  title: "Rapporten",
};
