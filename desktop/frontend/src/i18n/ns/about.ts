// Texts of the About page, English and Dutch: the namespace `about`.
import type { Texts } from "../texts";

export const en = {
  title: "About",
} as const;

export const nl: Texts<typeof en> = {
  title: "Over",
};
